/*
 * Runs the chain's ceiling compressor with one kestrin::Compressor per oversampling choice, each
 * prepared at hostRate × 2^k, plus smoothed input gain, output gain and dry/wet around whichever
 * is active. update reads the on switch and re-applies threshold, attack and release only when the
 * dirty flag was raised, then sets smoother targets. process splits each call into pieces no
 * longer than the dry buffers and runs input gain, compression, output gain and the blend in that
 * order. bindParameters must come before prepare, because prepare and the smoothers dereference
 * parameters.
 */
#include "dsp/CompressorStage.h"

#include "common/ParameterIds.h"
#include "common/RequiredParameter.h"
#include "dsp/Decibels.h"
#include "dsp/RawParameter.h"

#include <algorithm>
#include <cmath>

namespace
{
using vornel::rawparameter::fractionFromPercent;
} // namespace

void CompressorStage::bindParameters (const vornel::Parameters& store)
{
    parameters.emplace (store.compressor);
}

void CompressorStage::prepareStage()
{
    // The compressor takes no channel count: it always keeps state for two.
    for (int k = 0; k < numOversamplingChoices; ++k)
        ceilingCompressors[static_cast<size_t> (k)].prepare (static_cast<float> (setup().hostRate * static_cast<double> (1 << k)));

    // maxSubBlock host samples times 4, the largest oversampling factor, so one buffer size serves
    // every choice. It is at least 1, so a maxSubBlock of 0 still leaves processStage something to
    // run on.
    const auto capacity = static_cast<size_t> (std::max (1, 4 * std::max (0, setup().maxSubBlock)));
    for (auto& buffer : compressorDryBuffers)
        buffer.resize (capacity, 0.0f);

    resetSmoothers (setup().chainRate);
    // The parameters are applied on the next line, so the pending flag is dropped rather than
    // making the first update apply them again.
    dirty.store (false);
    applyCompressorParameters();
}

void CompressorStage::resetStage() noexcept
{
    clearState();
    resetSmoothers (setup().chainRate);
    // Reset clears only running state; the raised flag makes the next update re-apply the
    // parameters.
    markDirty();
}

void CompressorStage::changeOversamplingStage() noexcept
{
    // Only the compressor for the new choice restarts; the smoothers are rebuilt so their 0.02 s
    // ramps keep that length at the new chain rate.
    resetForOversamplingChoice (setup().oversamplingIndex);
    resetSmoothers (setup().chainRate);
    markDirty();
}

void CompressorStage::updateStage (const BlockContext& context) noexcept
{
    blockOn = parameters->on.isOn();
    // The flag is taken and cleared in one exchange, so a change raised from another thread after
    // this point survives to the next update.
    if (consumeDirty())
        applyCompressorParameters();
    if (context.snapSmoothers)
        resetSmoothers (setup().chainRate);
    setSmootherTargets();
}

float CompressorStage::meterStage() const noexcept
{
    if (! blockOn)
        return 0.0f;
    // Detection is linked, so this average equals either channel's reduction.
    const auto& comp = ceilingCompressors[static_cast<size_t> (clampChoice (setup().oversamplingIndex))];
    return (comp.gainReductionLeft.load() + comp.gainReductionRight.load()) * 0.5f;
}

void CompressorStage::clearState() noexcept
{
    for (auto& comp : ceilingCompressors)
        comp.reset();
}

void CompressorStage::resetForOversamplingChoice (int osIndex) noexcept
{
    ceilingCompressors[static_cast<size_t> (clampChoice (osIndex))].reset();
}

void CompressorStage::applyCompressorParameters() noexcept
{
    const auto threshold = parameters->ceilingDb.get();
    const auto attackSeconds = parameters->attackReleaseMs.get() * 0.001f;
    const auto releaseSeconds = parameters->releaseMs.get() * 0.001f;

    // Every compressor gets the settings, so changing oversampling needs no redesign; each turns
    // the times into coefficients for its own rate.
    for (auto& comp : ceilingCompressors)
        comp.setParameters (threshold, attackSeconds, releaseSeconds);
}

void CompressorStage::resetSmoothers (double chainRate) noexcept
{
    // setCurrentAndTargetValue jumps to the parameter's value, so no ramp starts from a stale gain
    // after a reset or snap.
    compInputGainSmoother.reset (chainRate, 0.02);
    compInputGainSmoother.setCurrentAndTargetValue (vornel::decibels::gainFromDbOrSilence (parameters->inputGainDb.get()));
    compDryMixSmoother.reset (chainRate, 0.02);
    compDryMixSmoother.setCurrentAndTargetValue (fractionFromPercent (parameters->dryMix.get()));
    compOutputGainSmoother.reset (chainRate, 0.02);
    compOutputGainSmoother.setCurrentAndTargetValue (vornel::decibels::gainFromDbOrSilence (parameters->outputGainDb.get()));
}

void CompressorStage::setSmootherTargets() noexcept
{
    compInputGainSmoother.setTargetValue (vornel::decibels::gainFromDbOrSilence (parameters->inputGainDb.get()));
    compOutputGainSmoother.setTargetValue (vornel::decibels::gainFromDbOrSilence (parameters->outputGainDb.get()));
    compDryMixSmoother.setTargetValue (fractionFromPercent (parameters->dryMix.get()));
}

// Runs switched off too: the detector keeps tracking and the smoothers keep their timing.
void CompressorStage::processStage (float* const* channels, int numChannels, int n) noexcept
{
    const auto on = blockOn;
    const auto numCh = std::min (numChannels, 2);
    const auto capacity = static_cast<int> (compressorDryBuffers[0].size());

    // Not prepared yet: nothing to hold the dry signal in, leave the audio as it came.
    if (numCh <= 0 || n <= 0 || capacity == 0)
        return;

    auto& comp = ceilingCompressors[static_cast<size_t> (clampChoice (setup().oversamplingIndex))];

    // Sub-blocks never exceed the capacity; a longer call is still handled piecewise.
    for (int start = 0; start < n; start += capacity)
    {
        // A mono call passes a null second pointer; only numCh channels are read.
        float* chunk[2] = { channels[0] + start, numCh > 1 ? channels[1] + start : nullptr };
        processChunk (chunk, numCh, std::min (capacity, n - start), comp, on);
    }
}

void CompressorStage::processChunk (float* const* channels, int numCh, int n, kestrin::Compressor& comp, bool on) noexcept
{
    if (! on)
    {
        // The compressor still follows the signal (unity applied), so switching on starts from the
        // present gain; the smoothers keep their timing. Blending a signal with itself is the
        // identity, so the mix only advances its ramp and the audio leaves exactly as it came.
        compInputGainSmoother.skip (n);
        comp.process (channels, numCh, n, false);
        compOutputGainSmoother.skip (n);
        // Advances the mix ramp by n samples to stay in step with the other smoothers.
        if (compDryMixSmoother.isSmoothing())
            for (int i = 0; i < n; ++i)
                compDryMixSmoother.getNextValue();
        return;
    }

    // A settled mix at 0.999 or more passes the wet signal unblended: no dry copy is needed.
    const auto settledMix = ! compDryMixSmoother.isSmoothing();
    const auto mixTarget = compDryMixSmoother.getTargetValue();
    // For example, a mix settled at 1.0 skips the copy, one settled at 0.5 copies and blends, and
    // any moving mix copies.
    const auto blends = ! settledMix || mixTarget < 0.999f;

    if (blends)
        for (int c = 0; c < numCh; ++c)
            std::copy (channels[c], channels[c] + n, compressorDryBuffers[static_cast<size_t> (c)].data());

    // Settled, the target is one constant gain; while moving, each sample takes the next ramp
    // value, shared by all channels.
    auto applyRamp = [channels, numCh, n] (StageSmoother& smoother) {
        if (! smoother.isSmoothing())
        {
            // A settled unity gain changes no sample.
            const auto g = smoother.getTargetValue();
            if (g != 1.0f)
                for (int c = 0; c < numCh; ++c)
                    for (int i = 0; i < n; ++i)
                        channels[c][i] *= g;
            return;
        }
        for (int i = 0; i < n; ++i)
        {
            const auto g = smoother.getNextValue();
            for (int c = 0; c < numCh; ++c)
                channels[c][i] *= g;
        }
    };

    applyRamp (compInputGainSmoother);
    comp.process (channels, numCh, n, true);
    applyRamp (compOutputGainSmoother);

    if (! blends)
        return;

    // A settled mix uses one constant m; at 0.5 each output is half wet and half dry.
    if (settledMix)
    {
        const auto m = mixTarget;
        for (int c = 0; c < numCh; ++c)
        {
            auto* wet = channels[c];
            const auto* dry = compressorDryBuffers[static_cast<size_t> (c)].data();
            for (int i = 0; i < n; ++i)
                wet[i] = wet[i] * m + dry[i] * (1.0f - m);
        }
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const auto m = compDryMixSmoother.getNextValue();
        // Samples whose ramp value reaches 0.999 stay wet, matching the settled case.
        if (m < 0.999f)
            for (int c = 0; c < numCh; ++c)
                channels[c][i] = channels[c][i] * m + compressorDryBuffers[static_cast<size_t> (c)][static_cast<size_t> (i)] * (1.0f - m);
    }
}
