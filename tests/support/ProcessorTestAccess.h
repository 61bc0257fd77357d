#pragma once

#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <array>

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

    /** The stages that recompute from their parameters when their flag is raised. */
    std::array<ChainStage*, 5> recomputingStages()
    {
        return { &processor.equaliser, &processor.consoleStage, &processor.tapeStage, &processor.compressorStage,
                 &processor.enhancerStage };
    }
    bool everyStageDirty()
    {
        const auto stages = recomputingStages();
        return std::all_of (stages.begin(), stages.end(), [] (auto* s) { return s->isDirty(); });
    }
    bool anyStageDirty()
    {
        const auto stages = recomputingStages();
        return std::any_of (stages.begin(), stages.end(), [] (auto* s) { return s->isDirty(); });
    }
    void clearStageFlags()
    {
        for (auto* stage : recomputingStages())
            stage->clearDirty();
    }
    ChainStage& console() { return processor.consoleStage; }
    ChainStage& enhancer() { return processor.enhancerStage; }
    ChainStage* ownerOf (const juce::String& id) const
    {
        const auto found = processor.parameterOwners.find (id);
        return found != processor.parameterOwners.end() ? found->second : nullptr;
    }
    bool knowsParameter (const juce::String& id) const { return processor.parameterOwners.count (id) == 1; }
    std::size_t numOwnedParameters() const { return processor.parameterOwners.size(); }
    /** The IDs whose changes the listener heard from the processing thread lately, in host order. */
    juce::StringArray takeHostStreamParameters() { return processor.takeHostStreamParameters(); }

    bool tapeRestartRequested() const { return processor.tapeStage.isRestartRequested(); }
    void requestTapeRestart() { processor.requestTapeRestart(); }

    VornelAudioProcessor& processor;
};
