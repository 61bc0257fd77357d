#pragma once

// The VST3 host as the processor reaches it: JUCE's edit controller and the host's component
// handler behind a guard of ours. The host hears the plug-in only on a thread it is calling on:
// inside its call when its call caused it (the values are current when a program change returns),
// and what the plug-in starts by itself (a new latency) at the host's next call. Hosts built on
// Ardour's code hold a lock of their own around program changes, state loads and blocks, and their
// handler takes the same lock: there nothing is called inside their calls, and what they should
// hear goes from JUCE's message thread, outside them. No lock of ours is held while the host is
// called, and nothing JUCE or the host may call through a plain pointer goes while the instance
// lives.

#include <juce_audio_processors/juce_audio_processors.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <atomic>
#include <memory>
#include <mutex>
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

    /** The format wrapper's listeners: JUCE's edit controller is found among them. */
    void listenerAdded (juce::AudioProcessorListener* listener);
    void listenerRemoved (juce::AudioProcessorListener* listener);

    /** JUCE's edit controller and its side as a listener, or null. Any thread. */
    Steinberg::Vst::IEditController* getController() const noexcept { return controller.load(); }
    juce::AudioProcessorListener* getControllerListener() const noexcept { return controllerListener.load(); }

    /** Inside a host's call on its controller (where the host also sets its handler): puts a guard
        in front of the handler the host set last. */
    void adoptHandler();

    /** Asks the host to re-read every value, now, inside its call; false when the host has set no
        handler or holds its lock (its re-read is then asked for from the message thread). */
    bool rereadNow();

    /** Tells the host, inside its call, of a value the plug-in changed by itself (the processor's
        parameter at this index), as an edit of the plug-in's; the controller's copy takes it. */
    void tellEdit (int parameterIndex, double normalisedValue);

    /** Asks the host to restart with these flags: any thread, no lock, no allocation. */
    void requestRestart (Steinberg::int32 flags) noexcept;
    /** Hands the host what was asked meanwhile. Called inside a host's call (never in a lock-holding
        host, never on the audio thread), or on the message thread where that may reach the host. */
    void deliverPending();

private:
    std::atomic<Steinberg::Vst::IEditController*> controller { nullptr };
    std::atomic<juce::AudioProcessorListener*> controllerListener { nullptr };
    std::atomic<bool> holdsLock { false };
    std::atomic<Steinberg::int32> pendingFlags { 0 };

    /** Every guard this instance put in front of a handler: JUCE's controller calls its handler
        through a plain pointer, so none goes before the instance does (nor before the controller
        lets it go). */
    std::mutex guardsLock;
    std::vector<HandlerGuard*> guards;
    HandlerGuard* currentGuard() noexcept;
};
} // namespace vornel::vst3
