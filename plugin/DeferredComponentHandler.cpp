/*
 * Wraps the host's VST3 component handler so that restart and dirty requests are queued and
 * delivered later on the message thread, while edits, group edits and editor requests go straight
 * through. A shared Link holds the host's handler references under a mutex, merges pending restart
 * flags and the latest dirty state in atomics, and keeps at most one async delivery queued at a
 * time. Each delivery holds the Link itself, so it outlives the handler and finds null handlers
 * once detached. Vst3HostLink finds the edit controller among the processor's listeners and, on
 * the controller's thread, replaces the host's handler with a new deferred one. It keeps that
 * handler's Link for re-read requests and falls back to an AsyncUpdater that calls the host
 * directly.
 */
#include "plugin/DeferredComponentHandler.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wunused-parameter", "-Wextra-semi", "-Wextra",
                                     "-Wzero-as-null-pointer-constant", "-Wsign-conversion", "-Wfloat-equal",
                                     "-Wshorten-64-to-32", "-Wcast-align", "-Wimplicit-int-conversion",
                                     "-Wdeprecated-copy-dtor", "-Wdeprecated-declarations",
                                     "-Winconsistent-missing-destructor-override", "-Wsuggest-override",
                                     "-Winconsistent-missing-override")
#include <public.sdk/source/vst/vsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace vornel::vst3
{
using namespace Steinberg;

namespace
{
/** The handler the host set last on JUCE's controller, which is the SDK's EditController. */
Vst::IComponentHandler* hostHandlerOf (Vst::IEditController& controller)
{
    // The static_cast relies on the controller being the SDK's EditController, as the note above
    // says.
    return static_cast<Vst::EditController&> (controller).getComponentHandler();
}
} // namespace

struct DeferredComponentHandler::Link : std::enable_shared_from_this<Link>
{
    explicit Link (Vst::IComponentHandler& hostHandler) : host (&hostHandler)
    {
        Vst::IComponentHandler2* second = nullptr;
        // A successful queryInterface hands back a counted reference, which owned() adopts without
        // adding another.
        if (hostHandler.queryInterface (Vst::IComponentHandler2_iid, reinterpret_cast<void**> (&second)) == kResultOk)
            host2 = owned (second);
    }

    /** The host's handlers while the controller holds ours; null ones once it has let it go. */
    std::pair<IPtr<Vst::IComponentHandler>, IPtr<Vst::IComponentHandler2>> handlers() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return { host, host2 };
    }

    bool isLive() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return host != nullptr;
    }

    void detach()
    {
        // The references are moved out under the lock and released as these locals leave scope,
        // after the mutex is unlocked, so the host's release runs without it held.
        IPtr<Vst::IComponentHandler> oldHost { nullptr };
        IPtr<Vst::IComponentHandler2> oldHost2 { nullptr };
        {
            const std::lock_guard<std::mutex> hold (lock);
            std::swap (oldHost, host);
            std::swap (oldHost2, host2);
        }
        // The references go as the controller's own would: inside the host's call that let go.
    }

    void schedule()
    {
        // If a delivery is already queued, it will pick up whatever was merged into the pending
        // values just before.
        if (scheduled.exchange (true))
            return;

        // When posting fails the flag is cleared, so a later request can try again; the pending
        // values stay for it.
        if (! juce::MessageManager::callAsync ([self = shared_from_this()] { self->deliver(); }))
            scheduled = false;
    }

    void deliver()
    {
        // Cleared before the pending values are taken, so a request arriving mid-delivery queues a
        // new delivery rather than being lost.
        scheduled = false;
        const auto flags = pendingFlags.exchange (0);
        // -1 means no dirty change is pending.
        const auto dirty = pendingDirty.exchange (-1);
        const auto [handler, handler2] = handlers();
        if (handler == nullptr)
            return;

        // Only the last dirty state is sent: setDirty(true) then setDirty(false) before delivery
        // reaches the host as one false.
        if (dirty >= 0 && handler2 != nullptr)
            handler2->setDirty (dirty != 0);
        if (flags != 0)
            handler->restartComponent (flags);
    }

    mutable std::mutex lock;
    IPtr<Vst::IComponentHandler> host { nullptr };
    IPtr<Vst::IComponentHandler2> host2 { nullptr };
    // Flags are OR-ed together, so two kParamValuesChanged requests before delivery become one
    // restart.
    std::atomic<int32> pendingFlags { 0 };
    std::atomic<int> pendingDirty { -1 };
    std::atomic<bool> scheduled { false };
};

DeferredComponentHandler::DeferredComponentHandler (Vst::IComponentHandler& host)
    : link (std::make_shared<Link> (host))
{
}

DeferredComponentHandler::~DeferredComponentHandler()
{
    // Detaching makes any still-queued delivery find null handlers and send nothing.
    link->detach();
}

bool DeferredComponentHandler::restartLater (Link& target, int32 flags)
{
    // False tells callers the handler has been let go, so they can fall back.
    if (! target.isLive())
        return false;

    target.pendingFlags.fetch_or (flags);
    target.schedule();
    return true;
}

tresult PLUGIN_API DeferredComponentHandler::beginEdit (Vst::ParamID id)
{
    const auto handler = link->handlers().first;
    return handler != nullptr ? handler->beginEdit (id) : kResultFalse;
}

tresult PLUGIN_API DeferredComponentHandler::performEdit (Vst::ParamID id, Vst::ParamValue value)
{
    const auto handler = link->handlers().first;
    return handler != nullptr ? handler->performEdit (id, value) : kResultFalse;
}

tresult PLUGIN_API DeferredComponentHandler::endEdit (Vst::ParamID id)
{
    const auto handler = link->handlers().first;
    return handler != nullptr ? handler->endEdit (id) : kResultFalse;
}

tresult PLUGIN_API DeferredComponentHandler::restartComponent (int32 flags)
{
    return restartLater (*link, flags) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API DeferredComponentHandler::setDirty (TBool state)
{
    // Without the host's IComponentHandler2 there is nothing to deliver a dirty state to.
    if (link->handlers().second == nullptr)
        return kNotImplemented;

    link->pendingDirty = state ? 1 : 0;
    link->schedule();
    return kResultOk;
}

tresult PLUGIN_API DeferredComponentHandler::requestOpenEditor (FIDString name)
{
    const auto handler = link->handlers().second;
    return handler != nullptr ? handler->requestOpenEditor (name) : kNotImplemented;
}

tresult PLUGIN_API DeferredComponentHandler::startGroupEdit()
{
    const auto handler = link->handlers().second;
    return handler != nullptr ? handler->startGroupEdit() : kNotImplemented;
}

tresult PLUGIN_API DeferredComponentHandler::finishGroupEdit()
{
    const auto handler = link->handlers().second;
    return handler != nullptr ? handler->finishGroupEdit() : kNotImplemented;
}

tresult PLUGIN_API DeferredComponentHandler::queryInterface (const TUID iid, void** obj)
{
    if (obj == nullptr)
        return kInvalidArgument;

    // Our own interfaces are returned with a reference added below; all others come from the
    // host's handler.
    if (FUnknownPrivate::iidEqual (iid, FUnknown_iid) || FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler_iid))
        *obj = static_cast<Vst::IComponentHandler*> (this);
    else if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler2_iid))
        *obj = static_cast<Vst::IComponentHandler2*> (this);
    else if (const auto handler = link->handlers().first; handler != nullptr)
        return handler->queryInterface (iid, obj); // the host's other interfaces (context menus, buses) as they are
    else
    {
        *obj = nullptr;
        return kNoInterface;
    }

    addRef();
    return kResultOk;
}

uint32 PLUGIN_API DeferredComponentHandler::addRef()
{
    // The count starts at 1 for the creator; interposeHandler drops that reference once the
    // controller holds its own.
    return ++refCount;
}

uint32 PLUGIN_API DeferredComponentHandler::release()
{
    const auto left = --refCount;
    // The last release deletes the handler, and its destructor detaches the Link.
    if (left == 0)
        delete this;
    return left;
}

//==============================================================================
Vst3HostLink::~Vst3HostLink()
{
    // Cancels a queued handleAsyncUpdate so it cannot run after this object is gone.
    cancelPendingUpdate();
}

void Vst3HostLink::listenerAdded (juce::AudioProcessorListener* listener)
{
    // Only a listener that is a VST3 edit controller is tracked; others are ignored.
    auto* added = dynamic_cast<Vst::IEditController*> (listener);
    if (added == nullptr)
        return;

    {
        const std::lock_guard<std::mutex> hold (lock);
        controller = added;
        // The connecting thread is taken as the controller's thread; interposeHandler acts only
        // there.
        controllerThread = std::this_thread::get_id();
        // A new controller drops the link of any handler installed on an earlier one.
        installedLink = nullptr;
    }
    interposeHandler();
}

void Vst3HostLink::listenerRemoved (juce::AudioProcessorListener* listener)
{
    const std::lock_guard<std::mutex> hold (lock);
    // Only the tracked controller's removal clears it; a null listener is ignored.
    if (listener != nullptr && dynamic_cast<Vst::IEditController*> (listener) == controller)
    {
        controller = nullptr;
        installedLink = nullptr;
    }
}

Vst::IEditController* Vst3HostLink::getController() const
{
    const std::lock_guard<std::mutex> hold (lock);
    return controller;
}

std::shared_ptr<DeferredComponentHandler::Link> Vst3HostLink::liveLink() const
{
    const std::lock_guard<std::mutex> hold (lock);
    // A link whose handler the controller has released counts as absent.
    return installedLink != nullptr && installedLink->isLive() ? installedLink : nullptr;
}

void Vst3HostLink::interposeHandler()
{
    if (liveLink() != nullptr)
        return;

    Vst::IEditController* target = nullptr;
    {
        const std::lock_guard<std::mutex> hold (lock);
        // Off the controller's thread nothing is installed, so the host is never called from a
        // foreign thread here.
        if (controller == nullptr || std::this_thread::get_id() != controllerThread)
            return;
        target = controller;
    }

    // JUCE's controller is the SDK's EditController, which keeps the handler the host set last.
    auto* current = hostHandlerOf (*target);
    // The host has not set a handler yet; a later call tries again.
    if (current == nullptr)
        return;

    auto* handler = new DeferredComponentHandler (*current);
    target->setComponentHandler (handler); // the controller's references are now the only ones
    {
        const std::lock_guard<std::mutex> hold (lock);
        // The link is recorded only after the controller holds the handler, matching the invariant
        // on installedLink.
        installedLink = handler->getLink();
    }
    // Drops the creator's reference from construction.
    handler->release();
}

void Vst3HostLink::requestReread()
{
    interposeHandler();
    // With no live deferred handler, the request waits for the message loop instead.
    if (const auto live = liveLink(); live == nullptr || ! DeferredComponentHandler::restartLater (*live, Vst::kParamValuesChanged))
        triggerAsyncUpdate();
}

void Vst3HostLink::handleAsyncUpdate()
{
    // Off the controller's thread no handler of ours was in place: the request waited for the
    // message loop, outside any call of the host's, as JUCE's own restart requests do.
    interposeHandler();
    // A second try on the message thread, which installs the handler if this is the controller's
    // thread.
    if (const auto live = liveLink(); live != nullptr && DeferredComponentHandler::restartLater (*live, Vst::kParamValuesChanged))
        return;

    IPtr<Vst::IComponentHandler> handler { nullptr };
    {
        const std::lock_guard<std::mutex> hold (lock);
        if (controller != nullptr)
            handler = hostHandlerOf (*controller);
    }
    if (handler != nullptr)
        handler->restartComponent (Vst::kParamValuesChanged);
}
} // namespace vornel::vst3
