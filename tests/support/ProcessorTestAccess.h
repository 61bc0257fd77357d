#pragma once

#include "plugin/PluginProcessor.h"

/** Lets tests reach the processor's private driver state and its listener without widening the
    processor's public interface. */
class VornelProcessorTestAccess
{
public:
    explicit VornelProcessorTestAccess (VornelAudioProcessor& p) : processor (p) {}

    void parameterChanged (const juce::String& id, float value)
    {
        static_cast<juce::AudioProcessorValueTreeState::Listener&> (processor).parameterChanged (id, value);
    }

    int osIndex() const { return processor.osIndex; }
    int blockSize() const { return processor.blockSize; }
    bool prepared() const { return processor.prepared; }
    int reportedLatency() const { return processor.reportedLatency; }
    int pendingLatency() const { return processor.pendingLatency.load(); }
    bool latencyChanged() const { return processor.latencyChanged.load(); }
    int dryDelayLength() const { return processor.dryDelayLength; }
    int bypassFadeLength() const { return processor.bypassFadeLength; }
    int bypassFadeState() const { return processor.bypassFadeState; }
    void pollLatency() { processor.latencyPollTimer.timerCallback(); }

    VornelAudioProcessor& processor;
};
