#pragma once

#include "dsp/ChainStage.h"
#include "dsp/Compressor.h"
#include "dsp/StageSmoother.h"

#include "common/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <array>
#include <atomic>
#include <vector>

/** The compressor stage: trims by "COMP_INPUT_GAIN_DB", runs the ceiling compressor of the current
    oversampling choice, applies "COMP_OUTPUT_GAIN_DB" and blends with the stage's input by
    "COMP_DRY_MIX". Runs at the chain rate and adds no latency.

    As a chain stage: any "COMP_" change raises its flag and the next update applies threshold,
    attack and release; process runs every sub-block (also while "COMP_BYPASS" is off: the detector
    keeps tracking and the smoothers keep their timing); the meter is the gain reduction. */
class CompressorStage : public ChainStage
{
public:
    static constexpr int numOversamplingChoices = 3;

    /** Reads the seven "COMP_" parameters through the store's compressor group. */
    void bindParameters (const vornel::Parameters& store);

private:
    friend struct StageTestAccess; // the tests' view of the internals

    /** Prepares compressor k for hostRate * 2^k, sizes the dry buffers for sub-blocks at up to 4x
        oversampling, snaps the smoothers and applies the parameters. Allocates. */
    void prepareStage() override;
    /** Clears all three compressors, snaps the smoothers and raises the flag. */
    void resetStage() noexcept override;
    /** Clears the compressor of the newly selected choice. */
    void changeOversamplingStage() noexcept override;
    void updateStage (const BlockContext& context) noexcept override;
    /** The first numChannels (1 or 2) channels in place with the compressor of the oversampling
        choice; while "COMP_BYPASS" is off the audio is untouched. */
    void processStage (float* const* channels, int numChannels, int numSamples) noexcept override;
    /** The mean of the two reductions of the choice's compressor while "COMP_BYPASS" is on, else 0.
        dB, zero or negative. */
    float meterStage() const noexcept override;
    void parameterChangedStage (const juce::String&) noexcept override { markDirty(); }

    /** Clears the running state of all three compressors (coefficients kept). */
    void clearState() noexcept;

    /** Clears the compressor of a newly selected oversampling choice. */
    void resetForOversamplingChoice (int osIndex) noexcept;

    /** Threshold, attack and release of all three compressors from the parameters. The caller
        clears the compressor's dirty flag before calling, so a change made meanwhile is seen in
        the next block. */
    void applyCompressorParameters() noexcept;

    /** Sets the ramp lengths (20 ms at `chainRate`) and snaps the input gain, dry mix and output
        gain smoothers onto the parameters' present values. */
    void resetSmoothers (double chainRate) noexcept;

    /** The per-block targets: input gain, output gain, mix fraction. */
    void setSmootherTargets() noexcept;

    static int clampChoice (int osIndex) noexcept { return osIndex < 0 ? 0 : (osIndex > 2 ? 2 : osIndex); }
    void processChunk (float* const* channels, int numChannels, int n, kestrin::Compressor& comp, bool on) noexcept;

    std::array<kestrin::Compressor, numOversamplingChoices> ceilingCompressors;
    std::array<std::vector<float>, 2> compressorDryBuffers;
    StageSmoother compInputGainSmoother, compDryMixSmoother, compOutputGainSmoother;

    // Bound once before the first prepare; never empty after.
    std::optional<vornel::Parameters::Compressor> parameters;
    bool blockOn = false; // the block's reading of "COMP_BYPASS"
};
