#pragma once

// The VST3 host as the processor reaches it: JUCE's edit controller, the host's own thread, and the
// host's component handler behind a guard of ours. The handler hears the plug-in on the host's
// thread, inside the host's call when the host's call caused it, as VST3 and JUCE's hosting
// expect: the values are current when the host's call returns. What another thread asks for (a
// new latency) waits for the host's thread; JUCE's own restart requests, which it would make from
// its own thread, are not used. Ardour holds a lock of its own
// around program changes and state loads, and its handler takes the same lock: there the values
// reach it by other routes (the next blocks' output parameter changes, its own re-read after a
// state), never by a re-read asked for inside its calls.

#include <juce_audio_processors/juce_audio_processors.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace vornel::vst3
{
class HandlerGuard;

class Vst3HostLink final
{
public:
    /** Restart flags asked for and not yet delivered, shared with the guards: the one the host
        lets go drops them. */
    struct PendingRestart
    {
        std::atomic<Steinberg::int32> flags { 0 };
        std::atomic<juce::uint32> since { 0 };
    };

    /** The host's name, as JUCE hands its IHostApplication over when it connects the controller. */
    void setHostApplication (Steinberg::FUnknown* host);
    /** Whether the host (its process or the name it gives) is known to hold its lock around
        program changes and state loads. */
    bool hostHoldsLock() const noexcept { return holdsLock.load(); }

    /** The format wrapper's listeners: JUCE's edit controller is found among them, on the thread
        the host connects it on, which is the host's own from then on. */
    void listenerAdded (juce::AudioProcessorListener* listener);
    void listenerRemoved (juce::AudioProcessorListener* listener);

    /** JUCE's edit controller and its side as a listener, or null. Any thread. */
    Steinberg::Vst::IEditController* getController() const noexcept { return controller.load(); }
    juce::AudioProcessorListener* getControllerListener() const noexcept { return controllerListener.load(); }
    bool isHostThread() const noexcept;

    /** Called wherever the host's own thread reaches the processor: puts the guard in front of the
        handler the host set last, and (deliver) hands the host what other threads asked for
        meanwhile. Does nothing on any other thread. */
    void onHostThread (bool deliver = true);

    /** Asks the host to re-read every value, now, on the host's thread; false off it, when the host
        has set no handler, or when it holds its lock (the values take other routes there). */
    bool rereadNow();

    /** Asks the host to restart with these flags (a new latency): any thread, no lock, no
        allocation. The host hears it on its own thread the next time it reaches the plug-in there
        (onHostThread), or from the message thread once that has not happened for a while
        (deliverOverdue); a host that holds its lock hears it from the message thread at once. A
        handler the host lets go meanwhile drops what was asked of it. */
    void requestRestart (Steinberg::int32 flags) noexcept;
    /** The message thread's part of requestRestart. */
    void deliverOverdue();

private:
    // Atomics: any thread may ask (the audio thread asks for the program, too).
    std::atomic<Steinberg::Vst::IEditController*> controller { nullptr };
    std::atomic<juce::AudioProcessorListener*> controllerListener { nullptr };
    std::atomic<std::thread::id> hostThread {};
    std::atomic<bool> holdsLock { juce::PluginHostType().isArdour() };
    /** The guard last put in front of the host's handler. */
    std::shared_ptr<HandlerGuard> currentGuard() const;
    void deliverPending();
    const std::shared_ptr<PendingRestart> pending = std::make_shared<PendingRestart>();
    mutable std::mutex guardLock;
    std::shared_ptr<HandlerGuard> guard;
};
} // namespace vornel::vst3
