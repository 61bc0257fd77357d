/*
 * Applies the chain's input and output trims as ramped gains, and the output stage can also
 * hard-clip to a ramped ceiling. Each stage binds its parameter handles once. It snaps its
 * smoothers to the current dB values on prepare, on reset, on an oversampling change or when a
 * block asks, and otherwise only sets new targets in updateStage before processStage runs.
 * Processing takes a fast path with one constant gain per channel when nothing ramps, and a
 * per-sample path where one smoother value per sample is shared by all channels.
 */
#include "dsp/TrimStages.h"

#include "dsp/Decibels.h"

#include <juce_audio_basics/juce_audio_basics.h>

using vornel::decibels::trimGainFromDb;

namespace
{
// Reconfigures the smoother for the rate first, then sets current and target to the same value, so
// the next block starts at that value with no ramp from a stale one.
void snapTo (StageSmoother& smoother, double rate, float value) noexcept
{
    smoother.reset (rate, 0.02);
    smoother.setCurrentAndTargetValue (value);
}
} // namespace

//==============================================================================
void InputTrimStage::bindParameters (const vornel::Parameters& store)
{
    parameters.emplace (Bound { store.frame.inputGain, store.equaliser.on });
}

void InputTrimStage::snap() noexcept
{
    // Dereferences the bound handles, so bindParameters must have run before any prepare, reset or
    // update.
    snapTo (gainSmoother, setup().chainRate, trimGainFromDb (parameters->gainDb.get()));
}

void InputTrimStage::prepareStage()
{
    snap();
}

void InputTrimStage::resetStage() noexcept
{
    snap();
}

void InputTrimStage::updateStage (const BlockContext& context) noexcept
{
    // Read once per block, so processStage sees one consistent switch state for the whole block.
    sectionOn = parameters->eqOn.isOn();
    // Snapping before the new target is set means a requested snap lands on the present value, and
    // the following setTargetValue starts no ramp unless the value differs.
    if (context.snapSmoothers)
        snap();
    gainSmoother.setTargetValue (trimGainFromDb (parameters->gainDb.get()));
}

void InputTrimStage::processStage (float* const* channels, int numChannels, int n) noexcept
{
    if (! sectionOn)
    {
        // Keeps a ramp's timing while the section is off.
        gainSmoother.skip (n);
        return;
    }

    // Fast path: with no ramp running, the gain is constant for the whole block.
    if (! gainSmoother.isSmoothing())
    {
        const auto g = gainSmoother.getTargetValue();
        // A target of exactly 1.0 would leave samples unchanged, so the multiply is skipped.
        if (g != 1.0f)
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::multiply (channels[ch], g, n);
        return;
    }

    // Sample-outer order takes exactly one smoother step per sample index, so every channel gets
    // the same gain at the same sample.
    for (int i = 0; i < n; ++i)
    {
        const auto g = gainSmoother.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] *= g;
    }
}

//==============================================================================
void OutputTrimStage::bindParameters (const vornel::Parameters& store)
{
    parameters.emplace (Bound { store.frame.outputGain, store.frame.outputCeilingDb, store.frame.outputProtectOn });
}

void OutputTrimStage::snap() noexcept
{
    snapTo (trimSmoother, setup().chainRate, trimGainFromDb (parameters->trimDb.get()));
    snapTo (ceilingSmoother, setup().chainRate, trimGainFromDb (parameters->ceilingDb.get()));
}

void OutputTrimStage::prepareStage()
{
    snap();
}

void OutputTrimStage::resetStage() noexcept
{
    snap();
}

void OutputTrimStage::updateStage (const BlockContext& context) noexcept
{
    protectOn = parameters->protectOn.isOn();
    if (context.snapSmoothers)
        snap();
    trimSmoother.setTargetValue (trimGainFromDb (parameters->trimDb.get()));
    ceilingSmoother.setTargetValue (trimGainFromDb (parameters->ceilingDb.get()));
}

void OutputTrimStage::processStage (float* const* channels, int numChannels, int n) noexcept
{
    // Taken once so the whole block uses one protect state.
    const auto protect = protectOn;

    // The fast path needs both smoothers idle; if either ramps, both are advanced per sample so
    // they stay in step.
    if (! trimSmoother.isSmoothing() && ! ceilingSmoother.isSmoothing())
    {
        const auto trim = trimSmoother.getTargetValue();
        const auto ceiling = ceilingSmoother.getTargetValue();
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* samples = channels[ch];
            if (trim != 1.0f)
                juce::FloatVectorOperations::multiply (samples, trim, n);
            // The clamp follows the trim, so the ceiling limits the trimmed signal: with trim 2.0
            // and ceiling 0.5, a sample of 0.4 becomes 0.8 and is then clipped to 0.5.
            if (protect)
                for (int i = 0; i < n; ++i)
                    samples[i] = clampToCeiling (samples[i], ceiling);
        }
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const auto trim = trimSmoother.getNextValue();
        // Advanced even while protection is off, so the ceiling ramp keeps its timing.
        const auto ceiling = ceilingSmoother.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto y = channels[ch][i] * trim;
            if (protect)
                y = clampToCeiling (y, ceiling);
            channels[ch][i] = y;
        }
    }
}
