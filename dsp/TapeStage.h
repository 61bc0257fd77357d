#pragma once

#include "dsp/ChainStage.h"
#include "dsp/IirSection.h"
#include "dsp/StageSmoother.h"
#include "dsp/TapeMachine.h"
#include "dsp/TapeMachineSnapshot.h"

#include "common/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <array>
#include <atomic>
#include <vector>

/** The tape stage: per channel an input trim ("SAT_INPUT_DB"), pre-emphasis voicing, the selected
    tape-machine model, de-emphasis voicing, the LF head bump, the HF-softening shelf and a 5 Hz DC
    blocker, then the inverse trim, an optional level match and the wet/dry mix ("SAT_MIX"). A change
    of machine or speed, or a reset request, crossfades over 80 ms from the machine it left, which
    keeps running on its own filter set. Runs at the chain rate.

    As a chain stage it keeps two flags (saturation, raised by every "SAT_" change, and tone, by the
    machine, speed, HF softening and LF bump) and a restart request; update runs the tape step
    (start or cancel a crossfade, or the flagged updates) and sets the smoother targets. Its meter
    is the level of the tape's drive. */
class TapeStage : public ChainStage
{
public:
    /** The running machine crossfade. Its default is also the state after a cancellation. */
    struct TapeCrossfade
    {
        bool active = false;
        int position = 0;        // chain samples done
        int length = 0;          // chain samples
        int previousMachine = 1; // Classic
        TapeMachineSnapshot previousSnapshot {};
        bool holdPrevious = false; // fade out a held sample instead of running the previous machine
        float heldSamples[2] {};
    };

    /** The HF-softening shelf's design frequency for a machine and speed index (above 0 = 30 ips),
        kept below half the chain rate so low host rates without oversampling stay stable. */
    static double hfSofteningFrequency (int machine, int speed, double chainRate) noexcept;

    void bindParameters (const vornel::Parameters& store);

    /** The next block with the tape on crossfades into a freshly started machine. Any thread. */
    void requestRestart() noexcept { restartRequested.store (true); }
    bool isRestartRequested() const noexcept { return restartRequested.load(); }

    /** The "SAT_" settings the parameters hold right now. */
    TapeMachineSnapshot readLiveSnapshot() const noexcept;

private:
    friend struct StageTestAccess; // the tests' view of the internals

    /** The prepared host rate (44.1 kHz when the host gave none) at the oversampling choice. */
    double getChainRate() const noexcept;

    /** For the setup: sizes the work space for sub-blocks at up to 4x, re-initialises the six
        machine states, gives the tone and voicing filters flat designs with cleared state, designs
        the DC blockers, invalidates the tone cache, snaps the smoothers, runs both updates and
        remembers the machine with no crossfade or restart pending. The only call that allocates. */
    void prepareStage() override;
    /** Clears every filter and state, forgets a crossfade or restart request, snaps the smoothers
        and raises both flags. */
    void resetStage() noexcept override;
    /** A change of the oversampling choice: states re-initialised for the new chain rate, tone
        filter state cleared, DC blockers designed, tone cache invalidated, smoothers snapped, both
        flags raised; a crossfade continues. */
    void changeOversamplingStage() noexcept override;
    void updateStage (const BlockContext& context) noexcept override;
    /** The first numChannels (1 or 2) channels in place, with the block's switch, machine and
        settings; while the tape is off only the smoothers and the mix move. */
    void processStage (float* const* channels, int numChannels, int numSamples) noexcept override;
    float meterStage() const noexcept override { return tapeLevelDb.load(); }
    void markStageDirty() noexcept override;
    bool isStageDirty() const noexcept override { return dirty.load() || toneDirty.load(); }
    /** Drops both flags and a pending restart. */
    void clearStageDirty() noexcept override
    {
        dirty.store (false);
        toneDirty.store (false);
        restartRequested.store (false);
    }
    void parameterChangedStage (const juce::String& parameterId) noexcept override;

    /** Clears every filter of both sets, re-initialises the machine states, ends any crossfade. */
    void clearState() noexcept;

    /** Designs the current set's two 5 Hz DC blockers for the chain rate and clears their state. */
    void updateDcBlockFilters (double chainRate) noexcept;

    /** Snaps the input, output, mix and level-match smoothers (20 ms and 200 ms at `chainRate`) and
        the level match's two power estimates. */
    void resetSmoothers (double chainRate) noexcept;

    /** The per-block targets: input gain, output compensation, mix, and the level
        match's target 1 while "SAT_LEVEL_MATCH_ON" is off. */
    void setSmootherTargets() noexcept;

    /** Maps the tape parameters into both channel states of the selected machine. */
    void updateTapeSaturationParams() noexcept;

    /** Redesigns the tone filters when machine, speed, HF softening or LF bump changed, and the
        voicing when the machine changed. */
    void updateTapeToneFiltersIfNeeded() noexcept;

    /** The tape step of update: while the stage is on, a change of machine or speed since
        the last block, or a reset request, starts a crossfade from the remembered machine;
        otherwise a stage that is off drops its crossfade and the flagged updates run. Then the
        block's machine and snapshot are remembered for the next. */
    void stepBlock (bool tapeOn, int machine, const TapeMachineSnapshot& live, bool saturationChanged,
                    bool toneChanged, bool resetRequested) noexcept;

    /** The machine and snapshot the next stepBlock compares with (after preparation or a reset). */
    void rememberMachine (int machine, const TapeMachineSnapshot& snapshot) noexcept;

    void startTapeCrossfade (int fromMachine, const TapeMachineSnapshot& fromSnapshot) noexcept;
    void cancelTapeCrossfade() noexcept;

    /** One complete filter path of a machine: voicing, tone and DC blocking, both channels. The
        sections have a fixed order, so no design can ever change an order (and reallocate or lose
        state); every second-order role starts as a second-order identity. */
    struct TapeFilterSet
    {
        // Double designs and arithmetic: the bump bell (38 to 72 Hz), the 100 Hz shelves and the
        // 5 Hz blocker would otherwise add their float rounding noise (up to -66 dB at 4x).
        using Section = IirSection<2, double>;
        Section preEmphasisShelf[2], deEmphasisShelf[2];
        Section preEmphasisLowShelf[2], deEmphasisLowShelf[2];
        Section lfBump[2], hfSoftening[2];
        IirSection<1, double> dcBlocker[2];

        float process (int channel, float x, TapeMachineState& state, const TapeModelSettings& model,
                       float* level) noexcept;
        void clearAll() noexcept;
    };

    void processChunk (float* const* channels, int numChannels, int n, int machine,
                       const TapeModelSettings& model, const TapeModelSettings& previousModel,
                       bool levelMatchOn, float alpha, float beta, double& meterSum) noexcept;

    /** The current machine's path for one or two channels: input trim, voicing, model, tone,
        DC blocking and output compensation into `wet`, the drive level into `level`. */
    template <int Channels>
    void processChannels (const float* const* x, float* const* wet, float* const* level,
                          const float* gIn, const float* gOut, int n, int machine,
                          const TapeModelSettings& model) noexcept;

    /** The two-channel passes of processChannels around the model, with each filter role's two
        sections side by side in one vector. */
    static void preEmphasisTwoChannels (TapeFilterSet& f, const float* const* x, float* const* wet, const float* gIn,
                                        int n, bool preShelf, bool preLowShelf) noexcept;
    static void toneTwoChannels (TapeFilterSet& f, float* const* wet, const float* gOut, int n, bool deShelf,
                                 bool deLowShelf, bool bump, bool softening) noexcept;

    /** The end of processChunk while the level match, the mix and any crossfade are at rest. */
    void blendSteady (float* const* channels, int numChannels, int n, const float* const* wet,
                      const float* const* level, double& meterSum) noexcept;

    /** The end of processChunk with the level match on and no crossfade; `work` is four spent
        scratch arrays. */
    void blendLevelMatched (float* const* channels, int numChannels, int n, const float* const* wet,
                            const float* const* level, float alpha, float beta, double& meterSum,
                            float* const* work) noexcept;

    TapeFilterSet& currentFilters() noexcept { return filterSets[(size_t) currentSet]; }
    TapeFilterSet& previousFilters() noexcept { return filterSets[(size_t) (1 - currentSet)]; }
    void initialiseMachineStates() noexcept;
    void invalidateToneCache() noexcept;
    int selectedMachine() const noexcept;

    TapeMachineState tapeMachineStates[2][3];

    // The set in use and the set of the machine being faded out; a crossfade start exchanges them,
    // which moves coefficients and state together, role by role.
    std::array<TapeFilterSet, 2> filterSets;
    int currentSet = 0;

    TapeCrossfade tapeCrossfade;
    int lastTapeMachine = 1; // Classic
    TapeMachineSnapshot lastTapeSnapshot {};
    float lastTapeOutput[2] {};

    int toneCacheMachine = -1, toneCacheSpeed = -1;
    float toneCacheHfSoft = -1.0f, toneCacheLfBump = -1.0f;
    int voicedMachine = -1;

    StageSmoother tapeInputGainSmoother, tapeOutputGainSmoother, tapeMixSmoother, tapeLevelMatchSmoother;
    float tapeLevelMatchInputPower = 1e-6f, tapeLevelMatchOutputPower = 1e-6f;

    // Per-sample input and output gains, the new and the faded-out chain's output and the drive
    // level, per channel where it applies: eight arrays of scratchCapacity chain samples.
    static constexpr int scratchArrays = 8;
    std::vector<float> scratch;
    int scratchCapacity = 0;

    // Bound once before the first prepare; never empty after.
    std::optional<vornel::Parameters::Tape> parameters;

    // The block's reading of the switch, the machine and the live settings, for every sub-block.
    bool blockTapeOn = false, blockLevelMatchOn = false;
    int blockMachine = 1;
    TapeMachineSnapshot blockSnapshot {};

    std::atomic<float> tapeLevelDb { -100.0f };
    std::atomic<bool> toneDirty { true }; // `dirty` is the saturation flag
    std::atomic<bool> restartRequested { false };
};
