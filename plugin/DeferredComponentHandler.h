#pragma once

// The VST3 host's component handler as the plug-in reaches it. A host may hold a lock of its own
// while it calls into the plug-in, and wait for the same lock when the plug-in calls its handler:
// the plug-in must never ask the host to restart or mark it dirty inside a call the host makes.

#include <juce_audio_processors/juce_audio_processors.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor")
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace vornel::vst3
{
/** Stands between JUCE's edit controller and the host's handler: edits and group edits pass
    straight through, while restartComponent (flags merged) and setDirty reach the host later, on
    the message thread. Once the controller lets it go (the host set another handler or none), the
    host's old handler hears nothing more, even of requests still queued. */
class DeferredComponentHandler final : public Steinberg::Vst::IComponentHandler,
                                       public Steinberg::Vst::IComponentHandler2
{
public:
    /** What a queued delivery needs; it outlives the handler, and says when the handler is gone. */
    struct Link;

    explicit DeferredComponentHandler (Steinberg::Vst::IComponentHandler& host);
    ~DeferredComponentHandler();

    const std::shared_ptr<Link>& getLink() const noexcept { return link; }
    /** Merges flags into the next delivery to a handler still in place (false once it is gone). */
    static bool restartLater (Link&, Steinberg::int32 flags);

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;

    Steinberg::tresult PLUGIN_API setDirty (Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API requestOpenEditor (Steinberg::FIDString name) override;
    Steinberg::tresult PLUGIN_API startGroupEdit() override;
    Steinberg::tresult PLUGIN_API finishGroupEdit() override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    std::shared_ptr<Link> link;
    std::atomic<Steinberg::uint32> refCount { 1 };

    JUCE_DECLARE_NON_COPYABLE (DeferredComponentHandler)
};

/** The processor's side of the VST3 host: finds JUCE's edit controller among the processor's
    listeners, keeps a DeferredComponentHandler between it and whatever handler the host gave it
    last, and asks the host to re-read every value without calling it from inside a host call.
    The host sets its handler on the controller before or after connecting it, or replaces it,
    and JUCE tells the plug-in of none of that: the handler is checked on the thread the host
    calls the controller on (the one that connected it), whenever the plug-in is about to need it. */
class Vst3HostLink final : private juce::AsyncUpdater
{
public:
    ~Vst3HostLink() override;

    void listenerAdded (juce::AudioProcessorListener* listener);
    void listenerRemoved (juce::AudioProcessorListener* listener);

    /** The edit controller listening to the processor, or null. */
    Steinberg::Vst::IEditController* getController() const;

    /** Puts the deferred handler in place when the controller holds the host's own; does
        nothing off the controller's thread. */
    void interposeHandler();

    /** Asks the host to re-read every parameter value, later, on the message thread. */
    void requestReread();

private:
    void handleAsyncUpdate() override;
    /** The deferred handler the controller holds, when it still holds one. */
    std::shared_ptr<DeferredComponentHandler::Link> liveLink() const;

    mutable std::mutex lock;
    Steinberg::Vst::IEditController* controller = nullptr;
    std::thread::id controllerThread;
    /** The link of the handler last put in place. Only the controller holds a handler, so the
        controller holds it exactly while the link says it lives. */
    std::shared_ptr<DeferredComponentHandler::Link> installedLink;
};
} // namespace vornel::vst3
