#pragma once

#include "common/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/AnalysisWindow.h"
#include "dsp/ChainStage.h"
#include "dsp/IirSection.h"

#include <optional>
#include <array>
#include <atomic>
#include <vector>

/** The console stage: one of three console characters ("Thick", "Punch", "Focus"; "Clean" passes
    the signal untouched) scaled by "CONSOLE_AMOUNT". It measures its own input in 20 ms windows
    (energy, first-difference energy, mid and side energy, peak) and steers every mode's constants
    from the last complete window's mid ratio, darkness and crest. It publishes its input level.

    As a chain stage its flag asks for updateMagicProcessors at the next block (after a change of
    oversampling choice or a reset); the mode and amount are read every block. Its meter is
    the input level. Audio thread only after prepare; nothing allocates there. */
class ConsoleStage : public ChainStage
{
public:
    enum Mode
    {
        clean = 0,
        thick = 1,
        punch = 2,
        focus = 3
    };

    static constexpr int maxChannels = 2;

    /** Reads "CONSOLE_MODE" and "CONSOLE_AMOUNT" through the console group. */
    void bindParameters (const vornel::Parameters& store);

    /** "Focus" saturator: v = gain x, held at the polynomial's turning point 1/sqrt(3h) so the
        curve never folds back, p = v - h v^3, q = p + 0.06 h p v^4, clamped to +-1.3. */
    static float focusSaturate (float v, float h) noexcept;

    /** "Punch" soft clipper: u = clamp(x, -T, T) / T, T (u - u^3/3 + u^5/5). */
    static float punchSoftClip (float x, float threshold) noexcept;

private:
    friend struct StageTestAccess; // the tests' view of the internals

    /** Prepares the three punch compressors (host rate x 1, 2, 4, the setup's channel count,
        ratio 3, attack 22 ms, release 120 ms, threshold -15 dB), sizes the work buffers for
        4 x maxSubBlock chain samples, then the rate filters, the analysis, the DC blockers and
        the modes' filters. */
    void prepareStage() override;
    /** Clears the presence bells, the DC blockers, every punch compressor envelope and the
        transient envelopes, and restarts the analysis for the chain rate; the flag asks the next
        update for the modes' filters. */
    void resetStage() noexcept override;
    void changeOversamplingStage() noexcept override;
    void updateStage (const BlockContext& context) noexcept override;
    /** The stage on one sub-block, in place, at the chain rate of the oversampling choice. */
    void processStage (float* const* channels, int numChannels, int numSamples) noexcept override;
    /** The stage's input level in dBFS (floor -100). */
    float meterStage() const noexcept override { return consoleLevelDb.load(); }

    /** Window length for the chain rate, accumulators, previous samples and count zeroed, results
        back to mid ratio 0.5, darkness 0.5, crest 0. */
    void resetAnalysis (double chainRate) noexcept;

    /** The "Focus" presence bell pair (2500 Hz, Q 1.5, +6 dB), designed for the chain rate with
        cleared state: at preparation and on a change of oversampling choice only. */
    void designRateFilters (double chainRate) noexcept;

    /** The console's pair of 5 Hz DC blockers for the chain rate, state cleared. */
    void updateDcBlockFilters (double chainRate) noexcept;

    /** Designs and clears the fixed filters of the three modes for the chain rate, clears the
        envelope of the oversampling choice's punch compressor and the transient envelopes. */
    void updateMagicProcessors (double chainRate, int osIndex) noexcept;

    /** The prepared host rate, 44.1 kHz when the host gave none. */
    double preparedHostRate() const noexcept { return setup().hostRate > 0.0 ? setup().hostRate : 44100.0; }

    // The per-sample filters: inlined fixed-order sections. Double arithmetic on the float
    // designs: at 4x the 170 Hz shelf and the low-mid bells sit so close to their poles that float
    // rounding alone put noise into the output (-86 dB RMS for the shelf).
    using Section = IirSection<2, double>;

    void processPiece (float* const* channels, int numChannels, int n, int osIndex, int mode, float amount) noexcept;
    void publishInactiveLevel (const float* const* channels, int numChannels, int n) noexcept;
    void accumulate (int start, int length, int numChannels) noexcept;
    void closeWindow (int numChannels) noexcept;

    // Bound once before the first prepare; never empty after.
    std::optional<vornel::Parameters::Console> parameters;
    std::atomic<float> consoleLevelDb { -100.0f };

    std::array<juce::dsp::Compressor<float>, 3> punchCompressors;
    int punchChannels = 1;

    Section thickShelfFilters[maxChannels], thickLowMidFilters[maxChannels];
    Section punchDetectorFilter, punchLowMidFilter, punchPresenceFilter;
    Section focusLowMidFilter, focusPresenceFilter;
    Section focusBellFilters[maxChannels];
    IirSection<1> dcBlockers[maxChannels];

    std::vector<float> consoleDryBuffers[maxChannels];
    std::vector<float> punchParallelBuffers[maxChannels];

    vornel::analysis::WindowSums analysis;
    double consoleMidEnergy = 0.0, consoleSideEnergy = 0.0;
    float consolePeak = 0.0f;
    float consoleMidRatio = 0.5f, consoleDarkness = 0.5f, consoleCrest = 0.0f;
    float punchEnvelopeFast = 0.0f, punchEnvelopeSlow = 0.0f;
    int analysisWindow = 1024;

    // The block's reading of "CONSOLE_MODE" and "CONSOLE_AMOUNT" (as a fraction).
    int blockMode = clean;
    float blockAmount = 0.0f;
};
