#include "plugin/Vst3HostLink.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wunused-parameter", "-Wextra-semi", "-Wextra",
                                     "-Wzero-as-null-pointer-constant", "-Wsign-conversion", "-Wfloat-equal",
                                     "-Wshorten-64-to-32", "-Wcast-align", "-Wimplicit-int-conversion",
                                     "-Wdeprecated-copy-dtor", "-Wdeprecated-declarations",
                                     "-Winconsistent-missing-destructor-override", "-Wsuggest-override",
                                     "-Winconsistent-missing-override")
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <public.sdk/source/vst/vsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <deque>
#include <mutex>

namespace vornel::vst3
{
using namespace Steinberg;

namespace
{
/** The handler the host set last on JUCE's controller, which is the SDK's EditController. Read
    on the host's thread only, where the host sets it. */
Vst::IComponentHandler* handlerOf (Vst::IEditController& controller)
{
    return static_cast<Vst::EditController&> (controller).getComponentHandler();
}

/** Known only to this file: tells a guard from the host's own handler. */
const TUID guardIid = INLINE_UID (0x5672a1e3, 0x4c0b4d7e, 0x9e1f3b62, 0x0d8a5c47);

/** How long a request from another thread waits for the host's thread before it goes anyway. */
constexpr juce::uint32 overdueMs = 2000;
} // namespace

/** Stands between JUCE's controller and the host's handler. On the host's thread every call passes
    straight through, inside the host's call; a host that holds its lock there hears no value
    re-read. Calls from other threads (edits JUCE makes on its own thread, overdue requests) pass
    under a lock, which the guard also takes when the controller lets it go: once the host has
    replaced or cleared its handler, nothing reaches the old one. */
class HandlerGuard final : public Vst::IComponentHandler, public Vst::IComponentHandler2
{
public:
    /** Puts a new guard in front of the controller's current handler; the guard holds itself
        while the controller holds it. */
    static std::shared_ptr<HandlerGuard> install (Vst::IEditController& controller, Vst::IComponentHandler& host,
                                                  std::thread::id thread, bool holdsLock,
                                                  std::shared_ptr<Vst3HostLink::PendingRestart> pending)
    {
        std::shared_ptr<HandlerGuard> made (new HandlerGuard (host, thread, holdsLock, std::move (pending)));
        made->self = made;
        controller.setComponentHandler (made.get()); // the host's handler now hears the controller through it
        return made;
    }

    ~HandlerGuard() = default;

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if (hostHoldsLock && isHostThread())
            flags &= ~Vst::kParamValuesChanged;
        if (flags == 0)
            return kResultOk;
        return pass ([flags] (auto& host, auto*) { return host.restartComponent (flags); });
    }
    tresult PLUGIN_API setDirty (TBool state) override
    {
        return pass ([state] (auto&, auto* host2) { return host2 != nullptr ? host2->setDirty (state) : kNotImplemented; });
    }
    tresult PLUGIN_API beginEdit (Vst::ParamID id) override
    {
        return pass ([id] (auto& host, auto*) { return host.beginEdit (id); });
    }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        return pass ([id, value] (auto& host, auto*) { return host.performEdit (id, value); });
    }
    tresult PLUGIN_API endEdit (Vst::ParamID id) override
    {
        return pass ([id] (auto& host, auto*) { return host.endEdit (id); });
    }
    tresult PLUGIN_API requestOpenEditor (FIDString name) override
    {
        return pass ([name] (auto&, auto* host2) { return host2 != nullptr ? host2->requestOpenEditor (name) : kNotImplemented; });
    }
    tresult PLUGIN_API startGroupEdit() override
    {
        return pass ([] (auto&, auto* host2) { return host2 != nullptr ? host2->startGroupEdit() : kNotImplemented; });
    }
    tresult PLUGIN_API finishGroupEdit() override
    {
        return pass ([] (auto&, auto* host2) { return host2 != nullptr ? host2->finishGroupEdit() : kNotImplemented; });
    }

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (obj == nullptr)
            return kInvalidArgument;

        if (FUnknownPrivate::iidEqual (iid, FUnknown_iid) || FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler_iid)
            || FUnknownPrivate::iidEqual (iid, guardIid))
            *obj = static_cast<Vst::IComponentHandler*> (this);
        else if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler2_iid))
            *obj = static_cast<Vst::IComponentHandler2*> (this);
        else // the host's other interfaces (context menus, units) as they are
            return pass ([iid, obj] (auto& host, auto*) { return host.queryInterface (iid, obj); });

        addRef();
        return kResultOk;
    }

    uint32 PLUGIN_API addRef() override { return ++refs; }

    uint32 PLUGIN_API release() override
    {
        const auto left = --refs;
        if (left == 0)
        {
            // The controller let go: the host's handler hears nothing more. The object itself
            // goes once the link and the keeper let go too, which may be right here.
            detach();
            const auto lastHold = std::move (self);
        }
        return left;
    }

private:
    HandlerGuard (Vst::IComponentHandler& host, std::thread::id thread, bool holdsLock,
                  std::shared_ptr<Vst3HostLink::PendingRestart> pendingRestart)
        : hostThread (thread), hostHoldsLock (holdsLock), pending (std::move (pendingRestart)), handler (&host)
    {
        Vst::IComponentHandler2* second = nullptr;
        if (host.queryInterface (Vst::IComponentHandler2_iid, reinterpret_cast<void**> (&second)) == kResultOk)
            handler2 = owned (second);
    }

    bool isHostThread() const noexcept { return std::this_thread::get_id() == hostThread; }

    template <typename Call>
    tresult pass (Call&& call)
    {
        // The host sets its handler on its own thread, so there it cannot change meanwhile; and the
        // host's thread must never wait here for a call another thread makes into the host.
        if (isHostThread())
        {
            const IPtr<Vst::IComponentHandler> host = handler;
            const IPtr<Vst::IComponentHandler2> host2 = handler2;
            return host != nullptr ? call (*host, host2.get()) : kResultFalse;
        }

        const std::lock_guard<std::recursive_mutex> hold (lock);
        return handler != nullptr ? call (*handler, handler2.get()) : kResultFalse;
    }

    void detach()
    {
        IPtr<Vst::IComponentHandler> oldHandler { nullptr };
        IPtr<Vst::IComponentHandler2> oldHandler2 { nullptr };
        const std::lock_guard<std::recursive_mutex> hold (lock);
        std::swap (oldHandler, handler);
        std::swap (oldHandler2, handler2);
        pending->flags.store (0); // asked of the handler let go, not of the next one
    }

    const std::thread::id hostThread;
    const bool hostHoldsLock;
    const std::shared_ptr<Vst3HostLink::PendingRestart> pending;
    std::recursive_mutex lock;
    IPtr<Vst::IComponentHandler> handler { nullptr };
    IPtr<Vst::IComponentHandler2> handler2 { nullptr };
    std::atomic<uint32> refs { 0 };
    std::shared_ptr<HandlerGuard> self;
};

namespace
{
/** JUCE's controller calls its handler from its own thread through a plain pointer, which may
    still be on its way when the host lets the handler go: the latest guards stay alive a while
    longer. A guard let go holds nothing of the host's. */
struct GuardKeeper
{
    static constexpr size_t kept = 64;
    std::mutex lock;
    std::deque<std::shared_ptr<HandlerGuard>> guards;

    void keep (const std::shared_ptr<HandlerGuard>& guard)
    {
        std::shared_ptr<HandlerGuard> oldest;
        const std::lock_guard<std::mutex> hold (lock);
        guards.push_back (guard);
        if (guards.size() > kept)
        {
            oldest = guards.front();
            guards.pop_front();
        }
    }
};

GuardKeeper& guardKeeper()
{
    static GuardKeeper keeper;
    return keeper;
}
} // namespace

//==============================================================================
void Vst3HostLink::setHostApplication (FUnknown* host)
{
    if (host == nullptr)
        return;

    Vst::IHostApplication* application = nullptr;
    if (host->queryInterface (Vst::IHostApplication_iid, reinterpret_cast<void**> (&application)) != kResultOk
        || application == nullptr)
        return;

    Vst::String128 name {};
    if (application->getName (name) == kResultOk)
    {
        name[127] = 0;
        const juce::String hostName (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name)));
        if (hostName.containsIgnoreCase ("Ardour"))
            holdsLock.store (true);
    }
    application->release();
}

void Vst3HostLink::listenerAdded (juce::AudioProcessorListener* listener)
{
    auto* added = dynamic_cast<Vst::IEditController*> (listener);
    if (added == nullptr)
        return;

    hostThread.store (std::this_thread::get_id());
    controllerListener.store (listener);
    controller.store (added);
    onHostThread();
}

void Vst3HostLink::listenerRemoved (juce::AudioProcessorListener* listener)
{
    if (listener == nullptr || listener != controllerListener.load())
        return;

    controller.store (nullptr);
    controllerListener.store (nullptr);
    const std::lock_guard<std::mutex> hold (guardLock);
    guard = nullptr;
}

bool Vst3HostLink::isHostThread() const noexcept
{
    return controller.load() != nullptr && std::this_thread::get_id() == hostThread.load();
}

std::shared_ptr<HandlerGuard> Vst3HostLink::currentGuard() const
{
    const std::lock_guard<std::mutex> hold (guardLock);
    return guard;
}

void Vst3HostLink::onHostThread (bool deliver)
{
    if (! isHostThread())
        return;

    auto* target = controller.load();
    auto* current = target != nullptr ? handlerOf (*target) : nullptr;
    if (current == nullptr)
        return;

    void* found = nullptr;
    if (current->queryInterface (guardIid, &found) == kResultOk)
        current->release();
    else
    {
        const auto made = HandlerGuard::install (*target, *current, std::this_thread::get_id(), hostHoldsLock(), pending);
        guardKeeper().keep (made);
        const std::lock_guard<std::mutex> hold (guardLock);
        guard = made;
    }

    // A host that holds its lock may be inside a locked call now: it hears from JUCE's thread.
    if (deliver && ! hostHoldsLock())
        deliverPending();
}

bool Vst3HostLink::rereadNow()
{
    if (hostHoldsLock() || ! isHostThread())
        return false;

    onHostThread();
    auto* target = controller.load();
    const IPtr<Vst::IComponentHandler> handler = target != nullptr ? handlerOf (*target) : nullptr;
    if (handler == nullptr)
        return false;

    handler->restartComponent (Vst::kParamValuesChanged);
    return true;
}

void Vst3HostLink::requestRestart (int32 flags) noexcept
{
    if (flags != 0 && pending->flags.fetch_or (flags) == 0)
        pending->since.store (juce::Time::getMillisecondCounter());
}

void Vst3HostLink::deliverOverdue()
{
    if (pending->flags.load() != 0
        && (hostHoldsLock() || juce::Time::getMillisecondCounter() - pending->since.load() >= overdueMs))
        deliverPending();
}

void Vst3HostLink::deliverPending()
{
    // Checked first, lock-free: this runs on every value the host sets on its own thread, which in
    // some hosts also runs the blocks.
    if (pending->flags.load() == 0)
        return;

    // The guard holds its own references to the host's handler, and none once the host let go.
    if (const auto current = currentGuard(); current != nullptr)
        if (const auto flags = pending->flags.exchange (0); flags != 0)
            current->restartComponent (flags);
}
} // namespace vornel::vst3
