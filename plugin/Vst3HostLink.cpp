#include "plugin/Vst3HostLink.h"
#include "plugin/Vst3ControllerHandler.h"

#include <mutex>

namespace vornel::vst3
{
using namespace Steinberg;

namespace
{
/** Known only to this file: tells a guard from the host's own handler. */
const TUID guardIid = INLINE_UID (0x5672a1e3, 0x4c0b4d7e, 0x9e1f3b62, 0x0d8a5c47);
} // namespace

/** Stands between JUCE's controller and one handler the host set. Every call passes straight
    through on the caller's thread, with no lock of ours held; in a host that holds its lock, a
    re-read (JUCE asks for one inside the host's state load) is dropped. Once the controller lets
    the guard go (the host replaced or cleared its handler), the host's handler hears nothing more
    from it. */
class HandlerGuard final : public Vst::IComponentHandler, public Vst::IComponentHandler2
{
public:
    /** Starts with one reference, the link's. */
    HandlerGuard (Vst::IComponentHandler& host, bool holdsLock) : hostHoldsLock (holdsLock), handler (&host)
    {
        Vst::IComponentHandler2* second = nullptr;
        if (host.queryInterface (Vst::IComponentHandler2_iid, reinterpret_cast<void**> (&second)) == kResultOk)
            handler2 = owned (second);
    }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if (hostHoldsLock)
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
        if (left == 1 && ! linkLetGo.load())
            detach(); // only the link holds it: the controller let go
        if (left == 0)
            delete this;
        return left;
    }

    /** The instance goes: the guard may outlive it in the controller, holding nothing. */
    void linkGoes()
    {
        linkLetGo.store (true);
        detach();
        release();
    }

private:
    ~HandlerGuard() = default;

    template <typename Call>
    tresult pass (Call&& call)
    {
        IPtr<Vst::IComponentHandler> host { nullptr };
        IPtr<Vst::IComponentHandler2> host2 { nullptr };
        {
            const std::lock_guard<std::mutex> hold (lock);
            host = handler;
            host2 = handler2;
        }
        return host != nullptr ? call (*host, host2.get()) : kResultFalse;
    }

    void detach()
    {
        IPtr<Vst::IComponentHandler> oldHandler { nullptr };
        IPtr<Vst::IComponentHandler2> oldHandler2 { nullptr };
        {
            const std::lock_guard<std::mutex> hold (lock);
            std::swap (oldHandler, handler);
            std::swap (oldHandler2, handler2);
        }
        // The host's handlers are released here, outside the lock.
    }

    const bool hostHoldsLock;
    std::atomic<bool> linkLetGo { false };
    std::mutex lock;
    IPtr<Vst::IComponentHandler> handler { nullptr };
    IPtr<Vst::IComponentHandler2> handler2 { nullptr };
    std::atomic<uint32> refs { 1 };
};

//==============================================================================
Vst3HostLink::Vst3HostLink()
{
    const juce::PluginHostType hostType;
    holdsLock.store (hostType.isArdour()
                     || isArdourFamilyName (juce::File (juce::PluginHostType::getHostPath()).getFileName()));
}

Vst3HostLink::~Vst3HostLink()
{
    std::vector<HandlerGuard*> made;
    {
        const std::lock_guard<std::mutex> hold (guardsLock);
        std::swap (made, guards);
    }
    for (auto* guard : made)
        guard->linkGoes();
}

bool Vst3HostLink::isArdourFamilyName (const juce::String& hostName)
{
    // Ardour's code is also built and sold under other names.
    for (const auto* name : { "Ardour", "Mixbus", "LiveTrax" })
        if (hostName.containsIgnoreCase (name))
            return true;
    return false;
}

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
        if (isArdourFamilyName (hostName))
            holdsLock.store (true);
    }
    application->release();
}

void Vst3HostLink::listenerAdded (juce::AudioProcessorListener* listener)
{
    auto* added = dynamic_cast<Vst::IEditController*> (listener);
    if (added == nullptr)
        return;

    controllerListener.store (listener);
    controller.store (added);
    adoptHandler();
}

void Vst3HostLink::listenerRemoved (juce::AudioProcessorListener* listener)
{
    if (listener == nullptr || listener != controllerListener.load())
        return;

    controller.store (nullptr);
    controllerListener.store (nullptr);
}

HandlerGuard* Vst3HostLink::currentGuard() noexcept
{
    const std::lock_guard<std::mutex> hold (guardsLock);
    return guards.empty() ? nullptr : guards.back();
}

void Vst3HostLink::adoptHandler()
{
    controllerThread.store (std::this_thread::get_id());
    auto* target = controller.load();
    auto* current = target != nullptr ? handlerOf (*target) : nullptr;
    if (current == nullptr)
        return;

    void* found = nullptr;
    if (current->queryInterface (guardIid, &found) == kResultOk)
    {
        current->release();
        return;
    }

    auto* made = new HandlerGuard (*current, hostHoldsLock());
    {
        const std::lock_guard<std::mutex> hold (guardsLock);
        guards.push_back (made);
    }
    target->setComponentHandler (made); // the host's handler now hears the controller through it

    // A latency told while the host had replaced its handler reached nobody: it hears it now, on
    // its own thread (never inside the locked calls of a host that holds its lock).
    if (! hostHoldsLock() && latencyUntold.exchange (false))
        made->restartComponent (Vst::kLatencyChanged);
}

void Vst3HostLink::adoptHandlerOnControllerThread()
{
    if (onControllerThread())
        adoptHandler();
}

void Vst3HostLink::rereadNow()
{
    if (hostHoldsLock())
        return;

    if (auto* guard = currentGuard())
        guard->restartComponent (Vst::kParamValuesChanged);
}

void Vst3HostLink::latencyChanged()
{
    auto* guard = currentGuard();
    if (guard == nullptr || guard->restartComponent (Vst::kLatencyChanged) == kResultFalse)
        latencyUntold.store (true);
}
} // namespace vornel::vst3
