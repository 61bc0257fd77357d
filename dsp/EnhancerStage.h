#pragma once

#include <juce_dsp/juce_dsp.h>

#include "common/Parameters.h"
#include "dsp/AnalysisWindow.h"
#include "dsp/ChainStage.h"
#include "dsp/IirSection.h"

#include <optional>
#include <array>
#include <vector>

/** The air and width enhancers near the end of the chain. "MAGIC_AIR" adds high-frequency
    presence and a little excitement, more on dull material; "MAGIC_WIDEN" reshapes the side signal
    in three bands, more when the channels are correlated. Both adapt once per 20 ms window from
    the section's input: a brightness measure drives the air amount, the left/right correlation
    drives the width.

    As a chain stage its flag asks for updateMagicProcessors at the next block (after a change of
    oversampling choice or a reset); the two switches are read every block. Audio thread only
    after prepare; nothing allocates there. */
class EnhancerStage : public ChainStage
{
public:
    static constexpr int maxChannels = 2;

    /** Reads "MAGIC_AIR" and "MAGIC_WIDEN" through the enhancer group. */
    void bindParameters (const vornel::Parameters& store);

private:
    friend struct StageTestAccess; // the tests' view of the internals

    /** Sizes the input copies for 4 x maxSubBlock chain samples, gives every filter its order,
        designs the exciter shelves and the air and width filters, restarts the analysis. */
    void prepareStage() override;
    /** Clears the exciter shelves and restarts the analysis; the flag asks the next update for
        the other filters' designs. */
    void resetStage() noexcept override;
    void changeOversamplingStage() noexcept override;
    void updateStage (const BlockContext& context) noexcept override;
    /** The section on one sub-block, in place, with the block's reading of "MAGIC_AIR" and
        "MAGIC_WIDEN". With both off nothing moves at all. */
    void processStage (float* const* channels, int numChannels, int numSamples) noexcept override;

    /** Window length for the chain rate, sums, previous samples and count zeroed, air amount 0.5,
        correlation 0. */
    void resetAnalysis (double chainRate) noexcept;

    /** The exciter shelves (8 kHz, Q 0.707, +12 dB) for the chain rate, state cleared: at
        preparation and on a change of oversampling choice only. */
    void designRateFilters (double chainRate) noexcept;

    /** Designs and clears the air shelf and bell and the width low-pass and high-pass. */
    void updateMagicProcessors (double chainRate) noexcept;

    // Inlined fixed-order sections, bit-identical to juce::dsp::IIR::Filter<float>.
    using Filter = IirSection<2>;

    void processPiece (float* const* channels, int numChannels, int n, bool air, bool widen) noexcept;
    void accumulate (int start, int length, int numChannels) noexcept;
    void processAir (float* const* channels, int numChannels, int start, int length) noexcept;
    void processWidth (float* const* channels, int start, int length) noexcept;

    Filter airShelfFilters[maxChannels], airBellFilters[maxChannels], airExciterFilters[maxChannels];
    // The width's 110 Hz low-pass in double, design and arithmetic: float coefficients moved it by
    // 0.3 dB at 768 kHz (192 kHz at 4x), and float rounding near its poles would add noise.
    IirSection<2, double> widthLowpassFilter;
    Filter widthHighpassFilter;

    std::vector<float> dryBuffers[maxChannels];

    vornel::analysis::WindowSums analysis;
    double enhancerLeftEnergy = 0.0, enhancerRightEnergy = 0.0, enhancerCrossEnergy = 0.0;
    float airAmount = 0.5f, widthCorrelation = 0.0f;
    int analysisWindow = 1024;

    // Bound once before the first prepare; never empty after.
    std::optional<vornel::Parameters::Enhancer> parameters;
    bool blockAir = false, blockWiden = false; // the block's reading of the two switches
};
