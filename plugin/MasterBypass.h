#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

/** The master bypass and its dry path. Every input sample passes through a ring, so the dry
    signal is the input delayed by exactly the reported latency whenever the bypass fades it in;
    the switch fades over 5 ms in both directions. When the dry path stops (bypass released, or
    the host's own bypass ends) the dry signal keeps sounding for one latency while the chain
    refills with fresh input, then crossfades with the processed signal fading in: both carry the
    same latency, so the sum has no step. Audio thread, but prepare (which sizes the buffers). */
class MasterBypass
{
public:
    enum class State
    {
        processing,
        fadingOut,
        bypassed,
        fadingIn
    };

    /** Sizes the ring for the longest latency the chain can report and the fade for the rate. */
    void prepare (double sampleRate, int longestLatency, int latency);
    /** Silence in the ring, processing at full gain. */
    void reset() noexcept;
    /** Marks the dry path idle until the next prepare; its buffers stay. */
    void release() noexcept { active = false; }
    bool isPrepared() const noexcept { return active && ! dryLeft.empty(); }
    /** The delay of the dry path: the chain's latency. The ring keeps its history, so the dry
        signal stays aligned across an oversampling change. */
    void setLatency (int latency) noexcept { delay = latency; }
    int latency() const noexcept { return delay; }
    int fadeLength() const noexcept { return fadeSamples; }
    State state() const noexcept { return current; }

    /** Starts the fade a block of the host's own bypass asked for; once per block, first. */
    void beginBlock() noexcept;
    /** Follows the switch, read once per block; true while the block plays the dry path alone. */
    bool followSwitch (bool bypassOn) noexcept;
    /** Plays the dry path (bypassed), fading it in where it started from below full gain. */
    void playDry (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    /** A block the host bypasses itself: the input, delayed, so the dry path stays in time. */
    void playHostBypassed (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    /** Takes the input of a processed block into the ring (and the part of a dry signal still
        fading out) before the chain overwrites it; returns how many dry samples mixOutput adds. */
    int takeInput (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    /** Fades the processed block and adds the dry signal still sounding. */
    void mixOutput (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, int releasedDrySamples) noexcept;

private:
    std::vector<float> dryLeft, dryRight;
    bool active = false;
    int writeIndex = 0;
    int delay = 0;

    State current = State::processing;
    float wetGain = 1.0f;
    float dryGain = 1.0f;
    int fadeSamples = 220;
    bool fadeInRequested = false;
    float releaseGain = 0.0f;
    int releaseHold = 0;
    std::array<std::vector<float>, 2> releaseScratch;

    void writeRing (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    void passThroughRing (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    void releaseDryPath() noexcept;
    int captureReleasedDry (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
};
