#pragma once

// The VST3 host as the processor reaches it: JUCE's edit controller and the host's component
// handler behind a guard of ours. The handler is called only where the host can listen: inside
// the host's own program change (its re-read, so the values are current when the call returns),
// and for a new latency from the message thread, with no lock of ours held. Hosts built on
// Ardour's code hold a lock of their own around program changes, state loads and blocks, and their
// handler takes the same lock: no re-read reaches them at all (they learn values from the blocks).
// Nothing JUCE or the host may call through a plain pointer goes while the instance lives.

#include <juce_audio_processors/juce_audio_processors.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace vornel::vst3
{
class HandlerGuard;

class Vst3HostLink final
{
public:
    Vst3HostLink();
    ~Vst3HostLink();

    /** The host's name, as JUCE hands its IHostApplication over when it connects the controller. */
    void setHostApplication (Steinberg::FUnknown* host);
    /** Whether the host is built on Ardour's code (its process or the name it gives), and so holds
        its lock around program changes, state loads and blocks. */
    bool hostHoldsLock() const noexcept { return holdsLock.load(); }
    /** Whether a host of this name is built on Ardour's code. */
    static bool isArdourFamilyName (const juce::String& hostName);

    /** The format wrapper's listeners: JUCE's edit controller is found among them (on the thread
        the host connects it on). */
    void listenerAdded (juce::AudioProcessorListener* listener);
    void listenerRemoved (juce::AudioProcessorListener* listener);

    /** JUCE's edit controller and its side as a listener, or null. Any thread. */
    Steinberg::Vst::IEditController* getController() const noexcept { return controller.load(); }
    juce::AudioProcessorListener* getControllerListener() const noexcept { return controllerListener.load(); }

    /** Inside a host's call on its controller, on the thread it sets its handler on: puts a guard in
        front of the handler the host set last. */
    void adoptHandler();
    /** adoptHandler, where this is the thread the host last called its controller on; elsewhere
        nothing (another thread may be replacing the handler this moment). */
    void adoptHandlerOnControllerThread();
    /** Whether this is the thread the host last called its controller on. */
    bool onControllerThread() const noexcept { return controllerThread.load() == std::this_thread::get_id(); }

    /** Inside the host's call on its controller thread, the guard adopted: asks it to re-read every
        value before its call returns. Nothing in a host that holds its lock. */
    void rereadNow();

    /** Tells the host its latency changed. Any thread but the audio thread, with no lock held.
        Where the host has replaced the handler the guard stood before, it hears it once a guard
        stands before the new one. */
    void latencyChanged();

private:
    std::atomic<Steinberg::Vst::IEditController*> controller { nullptr };
    std::atomic<juce::AudioProcessorListener*> controllerListener { nullptr };
    std::atomic<bool> holdsLock { false };
    std::atomic<std::thread::id> controllerThread {};
    std::atomic<bool> latencyUntold { false };

    /** Every guard this instance put in front of a handler: JUCE's controller calls its handler
        through a plain pointer, so none goes before the instance does (nor before the controller
        lets it go). */
    std::mutex guardsLock;
    std::vector<HandlerGuard*> guards;
    HandlerGuard* currentGuard() noexcept;
};
} // namespace vornel::vst3
