#pragma once

#include "dsp/ChainStage.h"
#include "dsp/IirSection.h"
#include "dsp/StageSmoother.h"

#include "common/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <array>
#include <atomic>

/** The distortion stage: drives the signal into one of four static waveshapes ("DIST_STYLE"),
    compensates the drive by 1 / sqrt (drive), removes DC at 5 Hz, tilts the spectrum around
    1500 Hz by "DIST_TONE" dB and blends with the dry signal by "DIST_MIX". Runs at the chain rate.

    As a chain stage it reads its parameters every block (the switch, the style and the smoother
    targets), so it keeps no dirty flag. */
class DistortionStage : public ChainStage
{
public:
    using Waveshape = float (*) (float);

    static float distWaveshapeTube (float x) noexcept;
    static float distWaveshapeIron (float x) noexcept;
    static float distWaveshapeExcite (float x) noexcept;
    static float distWaveshapeClip (float x) noexcept;

    /** The waveshape of a "DIST_STYLE" value: rounded half away from zero, clamped to 0..3. */
    static Waveshape waveshapeForStyle (float styleValue) noexcept;

    /** Reads "DIST_STYLE", "DIST_DRIVE", "DIST_TONE" and "DIST_MIX" through the distortion group. */
    void bindParameters (const vornel::Parameters& store);

private:
    friend struct StageTestAccess; // the tests' view of the internals

    /** Designs the DC blockers for the chain rate and snaps the smoothers; again on a change of
        oversampling choice. */
    void prepareStage() override;
    /** Clears the filters and snaps the smoothers. */
    void resetStage() noexcept override;
    void changeOversamplingStage() noexcept override;
    void updateStage (const BlockContext& context) noexcept override;
    void processStage (float* const* channels, int numChannels, int numSamples) noexcept override;

    /** Clears both DC blockers and the tone splitter. */
    void clearFilters() noexcept;

    /** Designs both 5 Hz DC blockers for the chain rate and clears their state and the splitter. */
    void updateDcBlockFilters (double chainRate) noexcept;

    /** Sets the ramp lengths (20 ms at `chainRate`) and snaps the drive, mix and tone smoothers onto
        the parameters' present values. */
    void resetSmoothers (double chainRate) noexcept;

    /** The per-block targets: drive gain, tone in dB, mix fraction. */
    void setSmootherTargets() noexcept;

    std::array<IirSection<1>, 2> distortionDcBlockers;
    float distToneLowpass[2] {};

    StageSmoother distDriveSmoother, distMixSmoother, distToneSmoother;

    // Bound once before the first prepare; never empty after.
    std::optional<vornel::Parameters::Distortion> parameters;

    // The block's reading of "DIST_BYPASS" and "DIST_STYLE", for every sub-block.
    bool blockOn = false;
    Waveshape blockShape = &distWaveshapeTube;
};
