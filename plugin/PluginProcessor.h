#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "common/Parameters.h"
#include "dsp/ChainStage.h"
#include "dsp/CompressorStage.h"
#include "dsp/ConsoleStage.h"
#include "dsp/DeEsserStage.h"
#include "dsp/DistortionStage.h"
#include "dsp/EnhancerStage.h"
#include "dsp/Equaliser.h"
#include "dsp/Oversampler.h"
#include "dsp/TapeMachine.h"
#include "dsp/TapeMachineSnapshot.h"
#include "dsp/TapeStage.h"
#include "dsp/TrimStages.h"
#include "presets/PresetManager.h"
#include "updates/Service.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

/** The plug-in's processor: owns the parameter store, the stages of the chain in signal order,
    the oversamplers, the master-bypass dry path, the meters, the A/B slots and the tape-machine
    memory, and drives the chain block by block. Every stage is a ChainStage: the processor
    prepares, resets and updates them all alike and runs them in order on each sub-block. */
class VornelAudioProcessor : public juce::AudioProcessor,
                             public juce::VST3ClientExtensions,
                             private juce::AudioProcessorValueTreeState::Listener,
                             private PresetHost
{
public:
    /** One equaliser band: its parameter-ID prefix, the display name used in its parameter names
        and its filter type (0 high-pass, 1 low shelf, 2 bell, 3 high shelf, 4 low-pass). */
    struct BandDefinition
    {
        juce::String id;
        juce::String name;
        int filterType = 2;
    };

    /** Tape machine models, the index of the "SAT_MACHINE" choice. */
    enum TapeMachine : int
    {
        Master = 0,
        Classic = 1,
        Vintage = 2
    };

    using TapeMachineSnapshot = ::TapeMachineSnapshot;
    using TapeMachineState = ::TapeMachineState;

    /** Posts the latency the audio thread computed to the host, on the message thread. */
    class LatencyPollTimer : public juce::Timer
    {
    public:
        explicit LatencyPollTimer (VornelAudioProcessor& o) : owner (o) {}
        ~LatencyPollTimer() override { stopTimer(); }
        void timerCallback() override;

    private:
        VornelAudioProcessor& owner;
    };

    /** Applies the switch rules on the message thread, whether or not an editor is open. */
    class SwitchRuleTimer : public juce::Timer
    {
    public:
        explicit SwitchRuleTimer (VornelAudioProcessor& o) : owner (o) {}
        ~SwitchRuleTimer() override { stopTimer(); }
        void timerCallback() override;

    private:
        VornelAudioProcessor& owner;
    };

    VornelAudioProcessor();
    ~VornelAudioProcessor() override;

    //==============================================================================
    /** The 74 host parameters, in host order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** The eight bands in parameter order. */
    static const std::array<BandDefinition, 8>& getBandDefinitions();

    // Which parameters belong to which section (the section resets), built from the declarations;
    // the master bypass and the tape output are in none.
    static const juce::StringArray& getEqParameterIds();
    static const juce::StringArray& getTapeParameterIds();
    static const juce::StringArray& getDistortionParameterIds();
    static const juce::StringArray& getCompressorParameterIds();
    static const juce::StringArray& getMagicParameterIds();
    static const juce::StringArray& getDeEssParameterIds();
    static const juce::StringArray& getAllParameterIds();
    /** Every parameter the processor listens to, in host order: all but those nothing reads. */
    static const juce::StringArray& getHeardParameterIds();

    //==============================================================================
    const juce::String getName() const override { return "Vornel"; }
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 3.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** A format wrapper or host listening to the processor is reached through a gate that keeps a
        host's own program change from coming back to it as edits (ProcessorHostPrograms.cpp). */
    void addListener (juce::AudioProcessorListener* listener) override;
    void removeListener (juce::AudioProcessorListener* listener) override;
    /** The VST3 host's component handler, through which the host is asked to re-read values. */
    void setIComponentHandler (Steinberg::FUnknown* handler) override { vst3ComponentHandler.store (handler); }

    //==============================================================================
    /** Sets each listed parameter to its default inside one undo transaction (none when the name
        is empty). Throws vornel::params::MissingParameter, changing nothing, when an ID names no
        parameter. */
    void resetParameterGroup (const juce::StringArray& ids, const juce::String& undoName);

    /** Switches to a tape machine and loads its stored settings, as one "Tape Machine" undo step. */
    void selectTapeMachine (TapeMachine machine);

    /** The "SAT_" settings the parameters hold right now. */
    TapeMachineSnapshot readLiveTapeSnapshot() const;

    /** One machine's live snapshot, read field by field (the listener may write it meanwhile). */
    TapeMachineSnapshot getTapeMachineSnapshot (int machine) const noexcept;
    /** Replaces all three live snapshots, field by field. */
    void setTapeMachineSnapshots (const std::array<TapeMachineSnapshot, 3>& snapshots) noexcept;

    /** The three live snapshots as the array that preset files and preset text carry. */
    juce::var captureTapeMachineSnapshotsAsVar() const override;
    /** Takes all three snapshots from that array form (machine defaults where it says nothing);
        anything but an array changes nothing. */
    void restoreTapeMachineSnapshotsFromVar (const juce::var& value) override;

    /** Steps back through the history (false when there is nothing to undo). The selected
        machine's snapshot takes the restored tape values and every stage recomputes at the next
        block. Message thread. */
    bool undo();
    /** Steps forward again (false when there is nothing to redo), with undo's bookkeeping. */
    bool redo();
    /** Resets the tape parameters as one "Reset Tape" step, rebuilds the machine snapshots (the
        selected machine keeps the reset values) and restarts the tape with a crossfade. */
    void resetTape();

    /** Stores the current setting in slot A (false) or B (true). */
    void storeABSlot (bool slotB);
    /** Recalls slot A (false) or B (true), keeping the oversampling and output protection;
        false when the slot holds no parameter tree. */
    bool recallABSlot (bool slotB);

    //==============================================================================
    // The editor reaches these directly.
    std::unique_ptr<hvk::updates::Service> updateService;

    const std::array<BandDefinition, 8> bandDefinitions = getBandDefinitions();

    std::atomic<bool> listenActive { false };
    std::atomic<int> listenBand { 3 };

    std::array<TapeMachineSnapshot, 3> tapeMachineSnapshots {};
    std::array<TapeMachineSnapshot, 3> slotATapeSnapshots {};
    std::array<TapeMachineSnapshot, 3> slotBTapeSnapshots {};

private:
    // Tape change memory of the block driver: the machine and live settings of the last block.

    // Master-bypass dry path: every input sample passes through this ring, so the dry signal is
    // the input delayed by exactly the reported latency whenever the bypass fades it in.
    std::vector<float> dryDelayLeft, dryDelayRight;
    int dryDelayWriteIndex = 0;
    int dryDelayLength = 0;

    // The stages. The de-esser's 5 ms lookahead is always in the path and is part of the
    // reported latency.
    InputTrimStage inputTrim;
    Equaliser equaliser;
    ConsoleStage consoleStage;
    DeEsserStage deEsserStage;
    DistortionStage distortionStage;
    TapeStage tapeStage;
    CompressorStage compressorStage;
    EnhancerStage enhancerStage;
    OutputTrimStage outputTrim;

    static constexpr size_t numStages = 10;
    using StageOrder = std::array<ChainStage*, numStages>;

    /** The chain in signal order, with the equaliser before the de-esser or after the compressor. */
    const StageOrder equaliserPreOrder { &inputTrim, &equaliser.highPass(), &consoleStage, &equaliser, &deEsserStage,
                                         &distortionStage, &tapeStage, &compressorStage, &enhancerStage, &outputTrim };
    const StageOrder equaliserPostOrder { &inputTrim, &equaliser.highPass(), &consoleStage, &deEsserStage, &distortionStage,
                                          &tapeStage, &compressorStage, &equaliser, &enhancerStage, &outputTrim };

    std::array<std::unique_ptr<Oversampler>, 3> oversamplers;

public:
    juce::UndoManager undoManager { 30000, 30 };
    juce::AudioProcessorValueTreeState apvts;
    /** Every parameter as a typed pointer into apvts, bound once at construction. */
    const vornel::Parameters parameters { apvts };

private:
    /** The stage that owns each parameter ID; null for the processor's own. Built once. */
    const std::map<juce::String, ChainStage*> parameterOwners = buildParameterOwners();
    std::map<juce::String, ChainStage*> buildParameterOwners();

public:
    /** The editor's theme, true = dark; atomic because a host may load a state on its own
        thread while the editor reads it. */
    std::atomic<bool> uiThemeDark { false };

private:
    double sampleRate = 44100.0;
    bool prepared = false;
    int osIndex = 0;
    int blockSize = 0;
    int reportedLatency = -1;
    std::atomic<int> pendingLatency { -1 };
    std::atomic<bool> latencyChanged { false };
    LatencyPollTimer latencyPollTimer { *this };
    SwitchRuleTimer switchRuleTimer { *this };

public:
    // Raised by the listener and by state changes, consumed by the audio thread: report the
    // latency again, and snap every stage's smoothers (after a state load).
    std::atomic<bool> latencyDirty { true };
    std::atomic<bool> resetSmoothersRequested { false };

    // Meters, written by the audio thread, read by the editor.
    std::atomic<float> compGainReductionDb { 0.0f };
    std::array<std::atomic<float>, 2> inputPeakDb { -100.0f, -100.0f };
    std::array<std::atomic<float>, 2> inputRmsDb { -100.0f, -100.0f };
    std::array<std::atomic<float>, 2> outputPeakDb { -100.0f, -100.0f };
    std::array<std::atomic<float>, 2> outputRmsDb { -100.0f, -100.0f };
    std::array<std::atomic<bool>, 2> inputClipped { false, false };
    std::array<std::atomic<bool>, 2> outputClipped { false, false };
    std::atomic<float> consoleLevelDb { -100.0f };
    std::atomic<float> tapeLevelDb { -100.0f };
    std::atomic<float> deEssReductionDb { 0.0f };
    std::atomic<double> lastProcessTimeMs { 0.0 };

    /** The machine whose snapshot live "SAT_" changes update. */
    std::atomic<int> currentTapeMachine { Classic };

private:
    // Master-bypass fade: 0 processing, 1 fading out, 2 bypassed, 3 fading in.
    int bypassFadeState = 0;
    float bypassWetGain = 1.0f;
    float bypassDryGain = 1.0f;
    int bypassFadeLength = 220;
    bool bypassFadeInRequested = false;
    // When the dry path stops (bypass released, or the host's own bypass ends) the dry signal
    // is not cut: it keeps sounding for one latency, while the chain refills with fresh input,
    // then crossfades with the processed signal fading in. Both carry the same latency, so the
    // sum has no step.
    float bypassReleaseGain = 0.0f;
    int bypassReleaseHold = 0;
    std::array<std::vector<float>, 2> bypassReleaseScratch;

public:
    // A/B comparison slots: read and written only under slotLock (tests read them directly).
    juce::ValueTree slotAState, slotBState;
    bool hasSlotA = false, hasSlotB = false;
    PresetManager::Source slotAPresetSource = PresetManager::Source::Factory;
    int slotAPresetIndex = 0;
    juce::String slotAPresetName;
    bool slotAPresetFileBacked = false;
    PresetManager::Source slotBPresetSource = PresetManager::Source::Factory;
    int slotBPresetIndex = 0;
    juce::String slotBPresetName;
    bool slotBPresetFileBacked = false;

    std::atomic<bool> tapeSnapshotsRestored { false };

    std::unique_ptr<PresetManager> presetManager;

private:
    //==============================================================================
    // A host's program changes (ProcessorHostPrograms.cpp).
    /** Forwards every call to one listener (a format wrapper, a host), except parameter values and
        gestures written while its thread applies a host's program change silently. */
    class HostListenerGate final : public juce::AudioProcessorListener
    {
    public:
        explicit HostListenerGate (juce::AudioProcessorListener& listener) : target (listener) {}
        juce::AudioProcessorListener& target;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    };
    /** Guards hostListenerGates; never held while a listener is called. */
    juce::CriticalSection gateLock;
    std::vector<std::unique_ptr<HostListenerGate>> hostListenerGates;
    void removeHostListenerGates();

    /** The thread the host last ran a block on. A parameter change arriving on it comes from the
        host's own stream (automation, values a host thread set), delivered in order with the blocks;
        a program change reaches the plug-in later, through the host's message thread. */
    std::atomic<std::thread::id> processingThread {};
    /** Per parameter index: when the host's stream last set its value, in samples the host has
        run (-1: not since the last program change or state load). A program change arriving within
        a second of audio after it must not undo it; one arriving later is the host's later word. */
    std::unique_ptr<std::atomic<juce::int64>[]> hostStreamMarks;
    std::atomic<juce::int64> samplesRun { 0 };
    std::atomic<juce::int64> hostStreamWindow { 48000 };
    /** A program applied off the message thread, still to be filed as an undo step there (-1: none). */
    std::atomic<int> unfiledHostProgram { -1 };

    void noteParameterSource (const juce::String& parameterID) noexcept;
    /** The IDs the host's stream set lately (see hostStreamMarks); clears the marks. */
    juce::StringArray takeHostStreamParameters();
    void clearHostStreamMarks() noexcept;
    /** Files a program applied off the message thread as its own undo step (message thread). */
    void fileHostProgramUndoStep();
    std::atomic<Steinberg::FUnknown*> vst3ComponentHandler { nullptr };
    /** Hands every parameter's value and the program to the VST3 wrapper's edit controller, the
        copy a host reads, and asks the host to re-read them all; no edit reaches the host. False
        when there is no controller or handler to do it with. */
    bool askVst3HostToReread();

    //==============================================================================
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    /** Files a live "SAT_" change into the selected machine's snapshot. */
    void recordTapeSetting (const juce::String& parameterID, float newValue);

    // Saved state (PluginProcessorState.cpp).
    /** Resets the theme, slots and live snapshots and reads them, and the preset identity, from
        the tree's utility child; returns the live snapshots when the state carried some. */
    std::optional<std::array<TapeMachineSnapshot, 3>> syncUtilityStateFromTree (const juce::ValueTree& state);
    void writeTapeMachineSnapshotsToTree (juce::ValueTree& parent, const juce::Identifier& containerType,
                                          const std::array<TapeMachineSnapshot, 3>& snapshots) const;
    bool readTapeMachineSnapshotsFromTree (const juce::ValueTree& parent, const juce::Identifier& containerType,
                                           std::array<TapeMachineSnapshot, 3>& snapshots) const;
    void migrateState (juce::ValueTree& state) const;
    std::array<TapeMachineSnapshot, 3> getTapeMachineSnapshots() const noexcept;

    /** Guards the slot members against a host thread loading a state while the editor stores or
        recalls a slot. Never held while parameters are written. */
    juce::CriticalSection slotLock;
    /** Fills slot A or B; the caller holds slotLock. */
    void fillSlotLocked (bool slotB, const juce::ValueTree& tree, const std::array<TapeMachineSnapshot, 3>& snapshots,
                         const PresetManager::Identity& identity);

    void markAllDirty() noexcept
    {
        for (auto* stage : equaliserPreOrder)
            stage->markDirty();
    }

    void bindParameterValues();
    /** The next block with the tape on crossfades into a freshly started machine. */
    void requestTapeRestart() noexcept { tapeStage.requestRestart(); }

    // The product's rules (ProcessorRules.cpp).
    void historyStepped();
    int selectedTapeMachine() const noexcept;
    /** Switches a dependent switch off where its master forbids it (message thread only: it
        writes parameters). */
    void applySwitchRules();

    void presetApplied() override;
    /** Tells an LV2 host every parameter's current value with the next block (JUCE 7's LV2
        wrapper writes a value only when it hears of a change, and answers no patch:Get). Values
        do not change; other formats hear nothing. Never the audio thread: listeners are locked. */
    void announceValuesToLv2Host();
    void writeParameter (const juce::String& id, float plainValue);
    /** Hands pending parameter values to the store's tree now, so the undo steps they make land
        in the transaction just begun (the store otherwise flushes on its own timer). */
    void flushParameterUndo();
    /** A change the product makes by itself (a switch rule): the parameter and the host take the
        value, the history does not. Message thread only. */
    void writeParameterOutsideHistory (const juce::String& id, float plainValue);
    /** Makes the store's tree hold the parameter's value as the store will flush it, without
        recording anything: a flush then finds nothing to record for it. Message thread only. */
    void settleStoreTreeOutsideHistory (const juce::String& id);

    //==============================================================================
    // Block driver (ProcessorChain.cpp).
    ChainSetup chainSetup() const noexcept;
    double chainRate() const noexcept { return sampleRate * (double) (1 << osIndex); }
    int computeLatencySamples() const noexcept;
    void applyOversamplingChange (int newIndex);
    void processSubBlocks (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, const StageOrder& chain);
    void processChain (juce::dsp::AudioBlock<float>& block, int numChannels, int n, const StageOrder& chain) noexcept;
    void publishStageMeters() noexcept;
    void passThroughDryDelay (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    void writeDryDelay (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    void applyOutputProtection (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    void releaseDryPath() noexcept;
    int captureReleasedDry (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    void applyBypassFade (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, int releasedDrySamples) noexcept;
    void updateInputMeters (const juce::AudioBuffer<float>& buffer) noexcept;
    void updateOutputMeters (const juce::AudioBuffer<float>& buffer) noexcept;
    void updateBypassedMeters (const juce::AudioBuffer<float>& buffer) noexcept;
    void restMeters() noexcept;

    friend class VornelProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornelAudioProcessor)
};
