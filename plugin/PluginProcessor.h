#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "common/Parameters.h"
#include "dsp/TapeMachineSnapshot.h"
#include "plugin/ComparisonSlots.h"
#include "plugin/MasterBypass.h"
#include "plugin/ProcessorChain.h"
#include "plugin/ProcessorMeters.h"
#include "plugin/SavedState.h"
#include "plugin/TapeMachineMemory.h"
#include "presets/PresetManager.h"
#include "updates/Service.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vornel::vst3
{
class Vst3HostLink;
}

/** The plug-in's processor: owns the parameter store and the collaborators that do the work (the
    chain, the master bypass with its dry path, the meters, the tape-machine memory, the A/B slots
    and the saved state), answers the host, and keeps the product's rules, which hold whether or
    not an editor is open. */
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

    /** Runs the product's rules on the message thread, whether or not an editor is open. */
    class SwitchRuleTimer : public juce::Timer
    {
    public:
        explicit SwitchRuleTimer (VornelAudioProcessor& o) : owner (o) {}
        ~SwitchRuleTimer() override { stopTimer(); }
        void timerCallback() override;

    private:
        VornelAudioProcessor& owner;
    };

    /** Holds the processor's state (the parameter store's tree, the history, the preset identity,
        the A/B slots, the machine snapshots) for the calling thread: the host's calls, the timers
        and the editor's operations take it in turn, on whatever threads they come. What the format
        wrapper (and so the host) would hear meanwhile reaches it once the outermost hold on this
        thread ends: no lock of ours is held while the host is called. Never on the audio thread. */
    class StateHold
    {
    public:
        explicit StateHold (VornelAudioProcessor& processor);
        ~StateHold();

    private:
        VornelAudioProcessor& owner;
        JUCE_DECLARE_NON_COPYABLE (StateHold)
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
    /** JUCE's VST3 wrapper names the host here as it connects the controller. */
    void setIHostApplication (Steinberg::FUnknown* host) override;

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
    // What the editor and the tests reach, through the collaborators that hold it.
    juce::AudioProcessorValueTreeState& getParameterStore() noexcept { return apvts; }
    const juce::AudioProcessorValueTreeState& getParameterStore() const noexcept { return apvts; }
    juce::UndoManager& getUndoManager() noexcept { return undoManager; }
    /** What brackets a change of the state from outside the processor (StateChange). */
    PresetHost& getStateHost() noexcept { return *this; }
    PresetManager& getPresetManager() noexcept { return *presetManager; }
    /** The update notifier the editor's indicator talks to, started when first asked for
        (message thread). */
    hvk::updates::Service& getUpdateService();
    bool hasUpdateService() const noexcept { return updateService != nullptr; }
    const ProcessorMeters& getMeters() const noexcept { return meters; }
    const TapeMachineMemory& getTapeMachineMemory() const noexcept { return tapeMemory; }
    const ComparisonSlots& getComparisonSlots() const noexcept { return slots; }

    /** The editor's theme, true = dark; kept with the state, as a host may load one on its own
        thread while the editor reads it. */
    bool isDarkTheme() const noexcept { return darkTheme.load(); }
    void setDarkTheme (bool dark) noexcept { darkTheme.store (dark); }

    /** The equaliser's band-listen probe: on or off, and the band it sounds (1 to 6). */
    bool isListening() const noexcept { return listenActive.load(); }
    void setListening (bool on) noexcept { listenActive.store (on); }
    int getListenBand() const noexcept { return listenBand.load(); }
    void setListenBand (int band) noexcept { listenBand.store (band); }

private:
    // Declared first, so destroyed last: the service may outlive nothing it could reach.
    std::unique_ptr<hvk::updates::Service> updateService;

    juce::UndoManager undoManager { 30000, 30 };
    juce::AudioProcessorValueTreeState apvts;
    /** Every parameter as a typed pointer into apvts, bound once at construction. */
    const vornel::Parameters parameters { apvts };

    ProcessorChain chain { parameters };
    MasterBypass bypass;
    ProcessorMeters meters;
    TapeMachineMemory tapeMemory;
    ComparisonSlots slots;
    std::unique_ptr<PresetManager> presetManager;
    std::atomic<bool> darkTheme { false };
    SavedState savedState { apvts, tapeMemory, slots, presetManager, darkTheme };

    std::atomic<bool> listenActive { false };
    std::atomic<int> listenBand { 3 };

    double sampleRate = 44100.0;
    bool prepared = false;
    /** Guards reportedLatency and the latency the processor reports: set as the host prepares the
        plug-in (the host's thread) and by the latency timer (the message thread). */
    std::mutex latencyLock;
    int reportedLatency = -1;
    /** The latency a VST3 host knows: read as it activates the plug-in, or told by the timer. */
    int toldLatency = -1;
    std::atomic<int> pendingLatency { -1 };
    std::atomic<bool> latencyChanged { false };
    LatencyPollTimer latencyPollTimer { *this };
    SwitchRuleTimer switchRuleTimer { *this };

    // Raised by the listener and by state changes, consumed by the audio thread: report the
    // latency again, and snap every stage's smoothers (after a state load).
    std::atomic<bool> latencyDirty { true };
    std::atomic<bool> resetSmoothersRequested { false };

    //==============================================================================
    // The hold on the state (StateHold).
    class HostListenerGate;
    std::recursive_mutex stateMutex;
    std::atomic<std::thread::id> stateHolder {};
    int stateHolds = 0;
    /** A call to a wrapper's listener made while its thread held the state. */
    struct HeldCall
    {
        enum class Kind
        {
            value,
            gestureBegin,
            gestureEnd,
            changed
        };
        std::shared_ptr<HostListenerGate> gate;
        Kind kind = Kind::value;
        int index = -1;
        float value = 0.0f;
        ChangeDetails details;
    };
    std::vector<HeldCall> heldCalls;
    /** Keeps the call for the end of this thread's hold; false when the thread holds nothing. */
    bool holdCall (HostListenerGate& gate, HeldCall::Kind kind, int index, float value = 0.0f,
                   const ChangeDetails& details = {});

    //==============================================================================
    // A host's program changes (ProcessorHostPrograms.cpp).
    /** Forwards every call to one listener (a format wrapper, a host), except parameter values and
        gestures written while its thread applies a host's program change silently. What a thread
        holding the processor's state would tell it waits until the hold ends (StateHold). */
    class HostListenerGate final : public juce::AudioProcessorListener
    {
    public:
        HostListenerGate (VornelAudioProcessor& processor, juce::AudioProcessorListener& listener)
            : owner (processor), target (listener)
        {
        }
        VornelAudioProcessor& owner;
        juce::AudioProcessorListener& target;
        /** Set once the wrapper removed its listener: held calls no longer reach it. */
        std::atomic<bool> removed { false };

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override;
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override;
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override;
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override;
    };
    /** Guards hostListenerGates; never held while a listener is called. */
    juce::CriticalSection gateLock;
    std::vector<std::shared_ptr<HostListenerGate>> hostListenerGates;
    void removeHostListenerGates();

    /** Has the next blocks tell the host every parameter's current value, as the plug-in's own
        output: the one way the host hears what the plug-in changed by itself (a switch rule), and
        how a host that learns values only from the blocks hears a program or a state. JUCE 7's LV2
        wrapper writes a value to its notify port only when it hears of a change (and answers no
        patch:Get); its VST3 wrapper puts it into the blocks' output parameter changes. Some hosts
        run the plug-in into scratch buffers they throw away unread (Ardour does right after
        instantiating it and while loading a session), so every value goes out with each of the
        next announcedBlocks blocks. Any thread. */
    void announceValuesToHost() noexcept;
    /** The audio thread's part: hands every value to the wrapper's own value listener (LV2's
        notify port, or JUCE's VST3 controller off the message thread), which reports them after
        this block; the store's listeners and the editor hear nothing. */
    void announcePendingValuesToHost() noexcept;
    static constexpr int announcedBlocks = 3;
    std::atomic<int> valueAnnouncementsDue { 0 };
    /** The wrapper's listener that takes values for the blocks' output (LV2's notify port, JUCE's
        VST3 controller), found when the wrapper adds it; removed only once no block runs. */
    std::atomic<juce::AudioProcessorListener*> hostValueListener { nullptr };

    /** The thread the host last ran a block on. A parameter change arriving on it comes from the
        host's own stream (automation, values a host thread set), delivered in order with the blocks;
        a program change reaches the plug-in later, through the host's message thread. */
    std::atomic<std::thread::id> processingThread {};
    /** Per parameter index: when the host's stream last set its value, in samples the host has
        run (-1: not since the last program change or state load). A program change arriving within
        a second of audio after it must not undo it; one arriving later is the host's later word, as
        is any from a host that holds its lock around it (it arrives inside the host's own call). */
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
    /** The VST3 wrapper's edit controller and the host's handler behind it (Vst3HostLink.h). */
    const std::unique_ptr<vornel::vst3::Vst3HostLink> vst3Host;
    /** Inside a VST3 host's own call, on its thread: after its program change, or where a switch
        rule changed a value since the host last heard (hostValuesStale), the controller's copy
        takes every value and the host re-reads them before its call returns (a host that holds its
        lock is asked nothing and the controller's copy left as it was: the host takes the values
        from the next blocks). False when nothing was told. */
    bool tellVst3HostTheValues (bool changedInThisCall);
    std::atomic<bool> hostValuesStale { false };
    /** Hands JUCE's VST3 controller every current value, as the host itself hands values to it,
        and the current program unless told not to; false when there is no controller. */
    bool copyValuesIntoController (bool withProgram = true);
    /** The state load itself, holding the state (setStateInformation). */
    void loadState (const void* data, int sizeInBytes);

    //==============================================================================
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    /** Files a live "SAT_" change into the selected machine's snapshot. */
    void recordTapeSetting (const juce::String& parameterID, float newValue);

    // The product's rules (ProcessorRules.cpp).
    void historyStepped();
    int selectedTapeMachine() const noexcept;
    /** Switches a dependent switch off where its master forbids it; the index of the parameter it
        switched, or -1. The caller holds the state. */
    int applySwitchRules();
    /** The timers' work, on the message thread: files a host program's undo step and applies the
        switch rules. */
    void messageThreadTick();
    bool holdsStateHere() const noexcept { return stateHolder.load() == std::this_thread::get_id(); }
    bool onProcessingThread() const noexcept
    {
        return std::this_thread::get_id() == processingThread.load (std::memory_order_relaxed);
    }

    void presetApplied() override;
    /** The hold itself (StateHold); also what the preset manager brackets its changes with. */
    void beginStateChange() override;
    void endStateChange() override;
    void writeParameter (const juce::String& id, float plainValue);
    /** Hands pending parameter values to the store's tree now, so the undo steps they make land
        in the transaction just begun (the store otherwise flushes on its own timer). */
    void flushParameterUndo();
    /** A change the product makes by itself (a switch rule): the parameter takes the value, the
        history does not, and the host hears it from the next blocks. Message thread only, holding
        the state. */
    void writeParameterOutsideHistory (const juce::String& id, float plainValue);
    /** The next block with the tape on crossfades into a freshly started machine. */
    void requestTapeRestart() noexcept { chain.requestTapeRestart(); }

    //==============================================================================
    // Block processing (PluginProcessor.cpp).
    /** The chain's latency after a change, for the latency timer to report. */
    void noteLatency() noexcept;
    void applyOutputProtection (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;
    void publishStageMeters() noexcept;

    friend class VornelProcessorTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornelAudioProcessor)
};
