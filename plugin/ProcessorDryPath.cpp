/*
 * Keeps the master bypass latency-aligned and makes the switch between bypass and processing
 * click-free. While bypassed, the input runs through a ring delayed by dryDelayLength, the same
 * delay the processed path has. On leaving bypass, captureReleasedDry rebuilds the dry signal the
 * ring would still have played, and applyBypassFade mixes it under the returning wet signal. The
 * dry part holds at full gain for one latency, then ramps down while the wet ramps up. The meters
 * take peak, RMS and clip per side, and they drop to rest values when the chain is not running.
 */
#include "plugin/PluginProcessor.h"
#include "common/JuceCompat.h"
#include "common/ParameterIds.h"
#include "plugin/ProcessorHelpers.h"

#include <algorithm>
#include <cmath>

using namespace vornel::processor;

// The master-bypass dry path, the bypass fades and the meters.

void VornelAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // noteParameterSource compares the calling thread against processingThread, and
    // takeHostStreamParameters measures its window in samplesRun, so both must advance in bypass
    // too.
    processingThread.store (std::this_thread::get_id(), std::memory_order_relaxed);
    samplesRun.fetch_add (buffer.getNumSamples(), std::memory_order_relaxed);
    listenActive.store (false);
    equaliser.clearListenProbe();

    const auto numSamples = buffer.getNumSamples();
    sanitiseInput (buffer, getTotalNumInputChannels());
    if (prepared && dryDelayLength > 0 && ! dryDelayLeft.empty() && numSamples > 0)
    {
        const auto numChannels = std::min ({ getTotalNumInputChannels(), 2, buffer.getNumChannels() });
        // With no channels to delay, the write index still advances by the block length, so the
        // ring stays in step with host time; the 64-bit sum cannot overflow before the modulo.
        if (numChannels <= 0)
            dryDelayWriteIndex = (int) (((std::int64_t) dryDelayWriteIndex + numSamples) % (std::int64_t) dryDelayLeft.size());
        else
            passThroughDryDelay (buffer, numChannels, numSamples);
    }

    // When the chain resumes, the dry signal starts at full gain and holds for one latency while
    // the wet fades in.
    bypassFadeInRequested = true;
    bypassReleaseGain = 1.0f;
    releaseDryPath();
}

void VornelAudioProcessor::writeDryDelay (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    const auto size = (int) dryDelayLeft.size();
    if (size == 0 || numSamples <= 0)
        return;

    const auto* left = buffer.getReadPointer (0);
    const auto* right = numChannels > 1 ? buffer.getReadPointer (1) : nullptr;
    auto w = dryDelayWriteIndex;
    for (int i = 0; i < numSamples; ++i)
    {
        dryDelayLeft[(size_t) w] = left[i];
        if (right != nullptr)
            dryDelayRight[(size_t) w] = right[i];
        if (++w == size)
            w = 0;
    }
    dryDelayWriteIndex = w;
}

void VornelAudioProcessor::passThroughDryDelay (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    const auto size = (int) dryDelayLeft.size();
    if (size == 0 || numSamples <= 0)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    // The clamp keeps the read index within one ring length behind the write index.
    const auto delay = std::clamp (dryDelayLength, 0, size - 1);
    auto w = dryDelayWriteIndex;
    for (int i = 0; i < numSamples; ++i)
    {
        // With size 8, delay 3 and w 1, r = -2 + 8 = 6, the sample written three steps earlier.
        auto r = w - delay;
        if (r < 0)
            r += size;

        // The sample is written before the read, so a delay of 0 reads back the sample just
        // written and passes the input straight through.
        dryDelayLeft[(size_t) w] = left[i];
        left[i] = dryDelayLeft[(size_t) r];
        if (right != nullptr)
        {
            dryDelayRight[(size_t) w] = right[i];
            right[i] = dryDelayRight[(size_t) r];
        }
        if (++w == size)
            w = 0;
    }
    dryDelayWriteIndex = w;
}

void VornelAudioProcessor::applyOutputProtection (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    // Every sample of the processed channels is limited to the output ceiling, converted from dB
    // to a linear gain.
    const auto ceiling = trimGainFromDb (parameters.frame.outputCeilingDb.get());
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = clampToCeiling (samples[i], ceiling);
    }
}

void VornelAudioProcessor::releaseDryPath() noexcept
{
    // The chain skipped the bypassed blocks: what it holds inside (lookahead, oversampling
    // filters) is stale for one latency. The processed signal fades in only after that.
    bypassReleaseHold = bypassReleaseGain > 0.0f ? dryDelayLength : 0;
}

int VornelAudioProcessor::captureReleasedDry (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    if (bypassReleaseGain <= 0.0f || numSamples <= 0 || dryDelayLeft.empty())
        return 0;

    // The dry signal of this block as the dry path would have played it: the ring for the first
    // samples, then this block's own input, taken before the chain overwrites it.
    const auto size = (int) dryDelayLeft.size();
    const auto delay = std::clamp (dryDelayLength, 0, size - 1);
    // Only the samples in which the dry signal is still audible are captured: the hold plus the
    // rest of its ramp. With hold 64, gain 0.5 and fade length 256, that is 64 + 128 = 192, capped
    // by the block and the scratch size.
    const auto count = std::min ({ numSamples, (int) bypassReleaseScratch[0].size(),
                                   bypassReleaseHold + (int) std::ceil (bypassReleaseGain * (float) bypassFadeLength) });
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto& ring = ch == 0 ? dryDelayLeft : dryDelayRight;
        const auto* input = buffer.getReadPointer (ch);
        auto& dry = bypassReleaseScratch[(size_t) ch];
        // The read starts at the oldest sample the ring has not yet played; the write index is
        // left unchanged here.
        auto r = dryDelayWriteIndex - delay;
        if (r < 0)
            r += size;
        for (int i = 0; i < count; ++i)
        {
            if (i < delay)
            {
                dry[(size_t) i] = ring[(size_t) r];
                if (++r == size)
                    r = 0;
            }
            else
            {
                // Past the ring's unplayed samples, the dry signal is this block's own input
                // shifted by the delay.
                dry[(size_t) i] = input[i - delay];
            }
        }
    }
    return count;
}

void VornelAudioProcessor::applyBypassFade (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                                            int releasedDrySamples) noexcept
{
    // Fade state 1 ramps the wet signal out toward bypass and state 3 ramps it back in; state 2 is
    // bypassed and state 0 is processing.
    const auto fading = bypassFadeState == 1 || bypassFadeState == 3;
    if (! fading && bypassReleaseGain <= 0.0f)
        return;

    const auto unit = 1.0f / (float) bypassFadeLength;
    auto wet = bypassWetGain, dryGain = bypassReleaseGain;
    auto hold = bypassReleaseHold;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        // Each channel restarts from the stored gains, so all channels get the same ramp, and the
        // values kept after the loop are equal for every channel.
        wet = bypassWetGain;
        dryGain = bypassReleaseGain;
        hold = bypassReleaseHold;
        auto* samples = buffer.getWritePointer (ch);
        const auto* dry = bypassReleaseScratch[(size_t) ch].data();

        for (int i = 0; i < numSamples; ++i)
        {
            // During the hold, neither the returning wet gain nor the dry gain moves.
            const auto holding = hold > 0;
            if (holding)
                --hold;

            if (bypassFadeState == 1)
                wet = std::max (0.0f, wet - unit);
            else if (bypassFadeState == 3 && ! holding)
                wet = std::min (1.0f, wet + unit);
            if (! holding)
                dryGain = std::max (0.0f, dryGain - unit);

            // Outside a fade, the wet signal passes at unity gain, and only the dry tail is added.
            auto y = fading ? samples[i] * wet : samples[i];
            // Dry is added only where captureReleasedDry filled the scratch; beyond that point its
            // gain would already be zero.
            if (i < releasedDrySamples)
                y += dry[i] * dryGain;
            samples[i] = y;
        }
    }

    bypassWetGain = wet;
    bypassReleaseGain = dryGain;
    bypassReleaseHold = hold;

    if (bypassFadeState == 1 && bypassWetGain <= 0.0f)
    {
        // Bypassed: the dry signal fades in from whatever of it is still sounding.
        bypassFadeState = 2;
        // The dry signal still sounding from an earlier release becomes the starting gain of the
        // bypass dry path, so it does not jump.
        bypassDryGain = bypassReleaseGain;
        bypassReleaseGain = 0.0f;
        bypassReleaseHold = 0;
    }
    else if (bypassFadeState == 3 && bypassWetGain >= 1.0f)
    {
        bypassFadeState = 0;
    }
}

//==============================================================================
// Meters

namespace
{
template <typename Atomics, typename Clips>
void measureLevels (const juce::AudioBuffer<float>& buffer, int numInputChannels, Atomics& peak, Atomics& rms, Clips& clipped) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    for (int side = 0; side < 2; ++side)
    {
        // A mono instance shows channel 0 on both sides.
        const auto channel = side == 0 ? 0 : (numInputChannels >= 2 ? 1 : 0);
        // A channel the buffer lacks reads as silence: -100 dB and no clip.
        const auto present = channel < buffer.getNumChannels();

        auto peakLevel = 0.0f, rmsLevel = 0.0f;
        auto clip = false;
        if (present && numSamples > 0)
        {
            peakLevel = buffer.getMagnitude (channel, 0, numSamples);
            rmsLevel = buffer.getRMSLevel (channel, 0, numSamples);
            clip = anySampleClips (buffer.getReadPointer (channel), numSamples);
        }
        peak[(size_t) side].store (levelDb (peakLevel));
        rms[(size_t) side].store (levelDb (rmsLevel));
        clipped[(size_t) side].store (clip);
    }
}
} // namespace

void VornelAudioProcessor::updateInputMeters (const juce::AudioBuffer<float>& buffer) noexcept
{
    measureLevels (buffer, getTotalNumInputChannels(), inputPeakDb, inputRmsDb, inputClipped);
}

void VornelAudioProcessor::updateOutputMeters (const juce::AudioBuffer<float>& buffer) noexcept
{
    measureLevels (buffer, getTotalNumInputChannels(), outputPeakDb, outputRmsDb, outputClipped);
}

void VornelAudioProcessor::updateBypassedMeters (const juce::AudioBuffer<float>& buffer) noexcept
{
    updateOutputMeters (buffer);
    // The chain does not run while bypassed, so its meters rest: levels at the -100 dB floor and
    // reductions at zero.
    consoleLevelDb.store (-100.0f);
    tapeLevelDb.store (-100.0f);
    compGainReductionDb.store (0.0f);
    deEssReductionDb.store (0.0f);
}

void VornelAudioProcessor::restMeters() noexcept
{
    // Every meter returns to its floor value, with gain reduction at zero and clip flags cleared.
    compGainReductionDb.store (0.0f);
    for (size_t side = 0; side < 2; ++side)
    {
        inputPeakDb[side].store (-100.0f);
        inputRmsDb[side].store (-100.0f);
        outputPeakDb[side].store (-100.0f);
        outputRmsDb[side].store (-100.0f);
        inputClipped[side].store (false);
        outputClipped[side].store (false);
    }
    consoleLevelDb.store (-100.0f);
    tapeLevelDb.store (-100.0f);
}
