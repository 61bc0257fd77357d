#pragma once

#include "plugin/PluginProcessor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <memory>
#include <thread>

/** Lets tests reach the processor's private driver state, its collaborators and its listener
    without widening the processor's public interface. */
class VornelProcessorTestAccess
{
public:
    explicit VornelProcessorTestAccess (VornelAudioProcessor& p) : processor (p) {}

    void parameterChanged (const juce::String& id, float value)
    {
        static_cast<juce::AudioProcessorValueTreeState::Listener&> (processor).parameterChanged (id, value);
    }

    int osIndex() const { return processor.chain.oversamplingIndex(); }
    int blockSize() const { return processor.chain.maxSubBlock(); }
    bool prepared() const { return processor.prepared; }
    int reportedLatency() const { return processor.reportedLatency; }
    int pendingLatency() const { return processor.pendingLatency.load(); }
    bool latencyChanged() const { return processor.latencyChanged.load(); }
    int dryDelayLength() const { return processor.bypass.latency(); }
    int bypassFadeLength() const { return processor.bypass.fadeLength(); }
    MasterBypass::State bypassState() const { return processor.bypass.state(); }
    void pollLatency() { processor.latencyPollTimer.timerCallback(); }
    /** One tick of the rule timer, as the message thread runs it. */
    void tickRules() { processor.switchRuleTimer.timerCallback(); }
    /** Whether another thread could take the processor's state right now. */
    bool stateIsFree()
    {
        bool free = false;
        std::thread other ([&] {
            free = processor.stateMutex.try_lock();
            if (free)
                processor.stateMutex.unlock();
        });
        other.join();
        return free;
    }

    /** The flags the audio thread consumes: report the latency again, snap the smoothers. */
    std::atomic<bool>& latencyDirty() { return processor.latencyDirty; }
    std::atomic<bool>& resetSmoothersRequested() { return processor.resetSmoothersRequested; }
    /** The meters, written as the audio thread writes them. */
    ProcessorMeters& meters() { return processor.meters; }
    TapeMachineMemory& tapeMemory() { return processor.tapeMemory; }
    /** Empties slot A or B as a fresh instance never has it (no other thread may run). */
    void emptySlot (bool slotB) { processor.slots.slots[slotB ? 1 : 0].filled = false; }

    /** The stages that recompute from their parameters when their flag is raised. */
    std::array<ChainStage*, 5> recomputingStages()
    {
        auto& chain = processor.chain;
        return { &chain.equaliser, &chain.consoleStage, &chain.tapeStage, &chain.compressorStage, &chain.enhancerStage };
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
    ChainStage& console() { return processor.chain.consoleStage; }
    ChainStage& enhancer() { return processor.chain.enhancerStage; }
    ChainStage* ownerOf (const juce::String& id) const
    {
        const auto& owners = processor.chain.parameterOwners;
        const auto found = owners.find (id);
        return found != owners.end() ? found->second : nullptr;
    }
    bool knowsParameter (const juce::String& id) const { return processor.chain.ownsParameter (id); }
    std::size_t numOwnedParameters() const { return processor.chain.parameterOwners.size(); }
    /** The IDs whose changes the listener heard from the processing thread lately, in host order. */
    juce::StringArray takeHostStreamParameters() { return processor.takeHostStreamParameters(); }

    bool tapeRestartRequested() const { return processor.chain.tapeStage.isRestartRequested(); }
    void requestTapeRestart() { processor.requestTapeRestart(); }

    /** Where the members that must outlive one another lie: members go in reverse order. */
    struct MemberAddresses
    {
        const char *updateService, *listenActive, *undoManager, *parameterStore, *presetManager;
    };
    MemberAddresses memberAddresses() const
    {
        const auto at = [] (const auto& member) { return reinterpret_cast<const char*> (&member); };
        return { at (processor.updateService), at (processor.listenActive), at (processor.undoManager), at (processor.apvts),
                 at (processor.presetManager) };
    }
    std::unique_ptr<hvk::updates::Service>& updateService() { return processor.updateService; }

    VornelAudioProcessor& processor;
};
