/*
 * Runs the console stage. Per block, updateStage latches the mode and the amount as a 0–1
 * fraction, and after any pending change it redesigns the punch, thick and focus filters; prepare,
 * reset and oversampling changes redesign the rate-bound bells and DC blockers and restart the
 * analysis. processStage leaves Clean, or a near-zero amount, unprocessed apart from publishing
 * its RMS level; otherwise it hands pieces that fit the work buffers to processPiece. Each piece
 * keeps a dry copy, blends in parallel compression for Punch, then walks analysis chunks. Each
 * chunk feeds the window statistics and applies crossfeed, pre-shaper, body, trim and DC blocking,
 * in that order, with settings drawn from the last closed window's mid ratio, darkness and crest.
 */
#include "dsp/ConsoleStage.h"

#include "common/ParameterIds.h"
#include "common/RequiredParameter.h"
#include "dsp/AnalysisWindow.h"
#include "dsp/BiquadDesign.h"
#include "dsp/BlockPieces.h"
#include "dsp/DcBlocker.h"
#include "dsp/Decibels.h"
#include "dsp/FastMath.h"
#include "dsp/Lanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
using Placeholder = juce::dsp::IIR::ArrayCoefficients<float>;

using vornel::analysis::audible;
using vornel::decibels::gainFromDbPrecise;

// Fixed designs stay below Nyquist at the lowest chain rates (a cookbook filter at or above half
// the rate is unstable); at 44.1 kHz and above no console filter comes near the limit.
double belowNyquist (double frequency, double rate) noexcept
{
    // For example, at an 8 kHz chain rate the cap is 3800 Hz, so a 2500 Hz bell keeps its
    // frequency; at 4 kHz the same bell moves down to 1900 Hz.
    return std::min (frequency, 0.475 * rate);
}

float levelDb (double level) noexcept
{
    if (! (level > 0.0))
        return -100.0f;
    return static_cast<float> (std::max (-100.0, 20.0 * std::log10 (level)));
}

// Maps any oversampling index onto the three compressor slots, so -1 reads slot 0 and 5 reads slot
// 2.
int clampedChoice (int osIndex) noexcept
{
    return std::clamp (osIndex, 0, 2);
}
} // namespace

// updateStage reads the mode and amount through this, so binding has to happen before the first
// update.
void ConsoleStage::bindParameters (const vornel::Parameters& store)
{
    parameters.emplace (store.console);
}

void ConsoleStage::prepareStage()
{
    const auto hostRate = preparedHostRate();
    const auto blockSize = setup().maxSubBlock;
    // A setup reporting zero channels still prepares the compressors for one channel, and more
    // than maxChannels is capped.
    punchChannels = std::clamp (setup().numChannels, 1, maxChannels);
    // Four times the largest sub-block covers a sub-block at 4x oversampling: 512 samples give
    // room for 2048. The floor of 1 keeps the buffers non-empty.
    const int capacity = std::max (1, 4 * blockSize);

    for (size_t k = 0; k < punchCompressors.size(); ++k)
    {
        auto& compressor = punchCompressors[k];
        // The factor is 2^k, so the first three compressors run at 1, 2 and 4 times the host rate,
        // with block sizes scaled to match.
        const auto factor = (double) (1 << k);
        compressor.prepare ({ hostRate * factor,
                              (juce::uint32) std::max (1, blockSize * (int) factor),
                              (juce::uint32) punchChannels });
        // The punch compressors' settings are fixed here, and no parameter in this file changes
        // them.
        compressor.setRatio (3.0f);
        compressor.setAttack (22.0f);
        compressor.setRelease (120.0f);
        compressor.setThreshold (-15.0f);
    }

    for (int c = 0; c < maxChannels; ++c)
    {
        consoleDryBuffers[c].resize ((size_t) capacity, 0.0f);
        punchParallelBuffers[c].resize ((size_t) capacity, 0.0f);
    }

    // A neutral design until the rate designs arrive.
    const auto placeholder = Placeholder::makeAllPass (hostRate, static_cast<float> (std::min (1000.0, 0.25 * hostRate)));
    // Every biquad starts from the all-pass, so it still has coefficients whenever a later design
    // returns early on a non-positive rate.
    for (auto* filter : { &thickShelfFilters[0], &thickShelfFilters[1], &thickLowMidFilters[0], &thickLowMidFilters[1],
                          &punchDetectorFilter, &punchLowMidFilter, &punchPresenceFilter,
                          &focusLowMidFilter, &focusPresenceFilter, &focusBellFilters[0], &focusBellFilters[1] })
        filter->setCoefficients (placeholder);

    // The reset drops any history left from earlier coefficients.
    for (auto* filter : { &thickShelfFilters[0], &thickShelfFilters[1], &thickLowMidFilters[0], &thickLowMidFilters[1],
                          &punchDetectorFilter, &punchLowMidFilter, &punchPresenceFilter,
                          &focusLowMidFilter, &focusPresenceFilter, &focusBellFilters[0], &focusBellFilters[1] })
        filter->reset();

    DcBlocker::design (hostRate, dcBlockers[0], dcBlockers[1]);
    dcBlockers[0].reset();
    dcBlockers[1].reset();

    punchEnvelopeFast = punchEnvelopeSlow = 0.0f;

    const auto chainRate = setup().chainRate;
    designRateFilters (chainRate);
    resetAnalysis (chainRate);
    updateDcBlockFilters (chainRate);
    // The flag is cleared before the direct design below. The first updateStage then redesigns
    // only if a parameter changed after this point.
    dirty.store (false);
    updateMagicProcessors (chainRate, setup().oversamplingIndex);
}

// Only the focus bells, the DC blockers, the compressors and the analysis are cleared here.
// markDirty has the next update rerun updateMagicProcessors, which resets the remaining biquads
// and the envelopes.
void ConsoleStage::resetStage() noexcept
{
    focusBellFilters[0].reset();
    focusBellFilters[1].reset();
    dcBlockers[0].reset();
    dcBlockers[1].reset();

    for (auto& compressor : punchCompressors)
        compressor.reset();

    punchEnvelopeFast = punchEnvelopeSlow = 0.0f;
    resetAnalysis (setup().chainRate);
    markDirty();
}

// The chain rate has moved, so the rate-bound designs, the DC blockers and the analysis window
// length are redone now. The punch, thick and focus filters and the newly chosen compressor wait
// for the dirty flag.
void ConsoleStage::changeOversamplingStage() noexcept
{
    const auto chainRate = setup().chainRate;
    designRateFilters (chainRate);
    resetAnalysis (chainRate);
    updateDcBlockFilters (chainRate);
    markDirty();
}

void ConsoleStage::updateStage (const BlockContext&) noexcept
{
    blockMode = parameters->mode.index();
    // The amount parameter is a percentage, so 30 becomes 0.3, and anything outside 0..100 is held
    // to 0..1.
    blockAmount = std::clamp (parameters->amount.get() * 0.01f, 0.0f, 1.0f);
    if (consumeDirty())
        updateMagicProcessors (setup().chainRate, setup().oversamplingIndex);
}

// Until the first window closes, chunks use these neutral values: a mid ratio and a darkness of
// 0.5 and a crest of 0.
void ConsoleStage::resetAnalysis (double chainRate) noexcept
{
    analysisWindow = vornel::analysis::windowLength (chainRate);
    analysis.clear();
    consoleMidEnergy = consoleSideEnergy = 0.0;
    consolePeak = 0.0f;
    consoleMidRatio = 0.5f;
    consoleDarkness = 0.5f;
    consoleCrest = 0.0f;
}

void ConsoleStage::designRateFilters (double chainRate) noexcept
{
    // A non-positive rate leaves the bells with their previous (or placeholder) coefficients.
    if (! (chainRate > 0.0))
        return;

    // Both bells run the one design.
    const auto bell = BiquadDesign::peak<double> (chainRate, belowNyquist (2500.0, chainRate), 1.5, gainFromDbPrecise (6.0));
    // Slot 0 serves stereo pieces and slot 1 mono ones, so each keeps its own history.
    focusBellFilters[0].setCoefficients (bell);
    focusBellFilters[1].setCoefficients (bell);
    focusBellFilters[0].reset();
    focusBellFilters[1].reset();
}

void ConsoleStage::updateDcBlockFilters (double chainRate) noexcept
{
    DcBlocker::design (chainRate, dcBlockers[0], dcBlockers[1]);
    dcBlockers[0].reset();
    dcBlockers[1].reset();
}

void ConsoleStage::updateMagicProcessors (double chainRate, int osIndex) noexcept
{
    // Only the current choice's compressor is cleared, and this happens even when the rate check
    // below returns early.
    punchCompressors[(size_t) clampedChoice (osIndex)].reset();

    // The rate passes through float, so the designs see it rounded to float precision.
    const double rate = static_cast<float> (chainRate);
    if (! (rate > 0.0))
        return;

    // The detector high-pass keeps low end out of the transient envelopes. The presence bell feeds
    // the punch body only as its difference from the dry mid.
    punchDetectorFilter.setCoefficients (BiquadDesign::highPass<double> (rate, belowNyquist (110.0, rate), 0.707));
    punchPresenceFilter.setCoefficients (BiquadDesign::peak<double> (rate, belowNyquist (2400.0, rate), 0.9, gainFromDbPrecise (2.2)));
    punchLowMidFilter.setCoefficients (BiquadDesign::peak<double> (rate, belowNyquist (260.0, rate), 0.85, gainFromDbPrecise (-2.3)));

    // The thick shelf and low-mid share one design each across channels, while every channel keeps
    // its own filter state.
    const auto shelf = BiquadDesign::lowShelf<double> (rate, belowNyquist (170.0, rate), 0.75, gainFromDbPrecise (1.5));
    const auto lowMid = BiquadDesign::peak<double> (rate, belowNyquist (280.0, rate), 0.9, gainFromDbPrecise (-1.5));
    for (int c = 0; c < maxChannels; ++c)
    {
        thickShelfFilters[c].setCoefficients (shelf);
        thickLowMidFilters[c].setCoefficients (lowMid);
    }

    focusLowMidFilter.setCoefficients (BiquadDesign::peak<double> (rate, belowNyquist (320.0, rate), 0.8, gainFromDbPrecise (-2.4)));
    focusPresenceFilter.setCoefficients (BiquadDesign::peak<double> (rate, belowNyquist (2500.0, rate), 0.85, gainFromDbPrecise (1.2)));

    for (auto* filter : { &punchDetectorFilter, &punchPresenceFilter, &punchLowMidFilter,
                          &thickShelfFilters[0], &thickShelfFilters[1], &thickLowMidFilters[0], &thickLowMidFilters[1],
                          &focusLowMidFilter, &focusPresenceFilter })
        filter->reset();

    punchEnvelopeFast = punchEnvelopeSlow = 0.0f;
}

float ConsoleStage::focusSaturate (float v, float h) noexcept
{
    // Past v = 1/sqrt(3h) the cubic turns over and a hot sample would come out with the wrong
    // sign; holding v there keeps the curve monotonic and leaves every smaller input unchanged.
    const float turningPoint = 1.0f / std::sqrt (3.0f * h);
    // Callers keep h within 0.02..0.3, so the turning point lies between about 1.05 (h = 0.3) and
    // 4.08 (h = 0.02).
    v = std::clamp (v, -turningPoint, turningPoint);
    const float v2 = v * v;
    const float p = v - h * v2 * v;
    // The quartic term adds back a little of the cubic's loss. With h = 0.1 and v = 1, p = 0.9 and
    // q = 0.9054.
    const float q = p + 0.06f * h * p * v2 * v2;
    return std::clamp (q, -1.3f, 1.3f);
}

float ConsoleStage::punchSoftClip (float x, float threshold) noexcept
{
    // The input is held to ±threshold and scaled to u in -1..1. The curve u - u³/3 + u⁵/5 reaches
    // 0.8667 at u = 1, so the output never exceeds 0.8667 × threshold. With a threshold of 0.74
    // and x = 0.37, u = 0.5 and the result is 0.4646 × 0.74 ≈ 0.344. Callers keep the threshold at
    // 0.35 or more, so the division never meets zero.
    const float u = std::clamp (x, -threshold, threshold) / threshold;
    const float u2 = u * u;
    return threshold * (u - u2 * u * 0.33333334f + u2 * u2 * u * 0.2f);
}

// Publishes the RMS of every channel over the whole block. A constant 0.5 on one channel gives
// about -6.02 dB; silence, or n of zero, gives -100.
void ConsoleStage::publishInactiveLevel (const float* const* channels, int numChannels, int n) noexcept
{
    double sum = 0.0;
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < n; ++i)
            sum += static_cast<double> (channels[c][i]) * static_cast<double> (channels[c][i]);

    // The floor of 1 keeps the division defined when there are no channels or no samples.
    const double count = std::max (1, numChannels * std::max (0, n));
    consoleLevelDb.store (sum > 0.0 ? levelDb (std::sqrt (sum / count)) : -100.0f);
}

void ConsoleStage::processStage (float* const* channels, int numChannels, int n) noexcept
{
    const int channelCount = std::clamp (numChannels, 0, maxChannels);
    const int osIndex = setup().oversamplingIndex;
    const int mode = blockMode;
    const float amount = blockAmount;

    // In the inactive case the audio passes untouched and the level still updates. The envelopes
    // are zeroed so a later switch to Punch starts from rest, while the analysis window keeps its
    // partial sums.
    if (mode == clean || amount <= 0.001f)
    {
        publishInactiveLevel (channels, channelCount, n);
        punchEnvelopeFast = punchEnvelopeSlow = 0.0f;
        return;
    }

    // An active mode with no channels or no samples publishes nothing and changes no state.
    if (channelCount == 0 || n <= 0)
        return;

    // The frame never hands more than the prepared capacity; should it, work through it in pieces
    // rather than run past the work buffers.
    forEachPiece<maxChannels> (channels, channelCount, n, (int) consoleDryBuffers[0].size(),
                               [&] (float* const* piece, int length) { processPiece (piece, channelCount, length, osIndex, mode, amount); });
}

// Adds one chunk of the dry copy to the window: the shared sums go through analysis.add, and the
// peak and the mid and side energies go into this stage's own totals. Mono passes no right channel
// and uses the one-sample callback, which updates only the peak.
void ConsoleStage::accumulate (int start, int length, int numChannels) noexcept
{
    // The peak and (mid, side) beside the shared sums, in locals, the two energies in the lanes of
    // one vector; each lane adds exactly what the scalar sums add (ld - rd as ld + (-rd)).
    using vornel::lanes::Double2;
    Double2 midSide { consoleMidEnergy, consoleSideEnergy };
    auto peak = consolePeak;
    analysis.add (
        consoleDryBuffers[0].data(), numChannels == 2 ? consoleDryBuffers[1].data() : nullptr, start, length,
        [&] (float l, float r) noexcept {
            peak = std::max ({ peak, std::abs (l), std::abs (r) });
            const double ld = l, rd = r;
            // For l = 1 and r = 0, both lanes hold 0.5, so the mid and side energies each grow by
            // 0.25.
            const Double2 sum = (Double2 { ld, ld } + Double2 { rd, -rd }) * 0.5;
            midSide += sum * sum;
        },
        [&] (float x) noexcept { peak = std::max (peak, std::abs (x)); });
    consoleMidEnergy = midSide[0];
    consoleSideEnergy = midSide[1];
    consolePeak = peak;
}

void ConsoleStage::closeWindow (int numChannels) noexcept
{
    // The window is counted over both channels in stereo. Dividing by this rather than by the
    // samples actually added relies on the window being full when it is closed.
    const double count = std::max (1, analysisWindow * (numChannels == 2 ? 2 : 1));
    const float peakDb = consolePeak > 0.0f ? levelDb (consolePeak) : -100.0f;
    const float rmsDb = levelDb (std::sqrt (analysis.energy / count));

    // The crest maps 0–20 dB of peak over RMS onto 0..1. A peak at 0 dB with RMS at -12 dB gives
    // 0.6.
    consoleCrest = std::clamp ((peakDb - rmsDb) / 20.0f, 0.0f, 1.0f);

    consoleDarkness = static_cast<float> (vornel::analysis::darkness (analysis.energy, analysis.stepEnergy));

    // Stereo reports the mid share of the total energy, so a mid of 3 and a side of 1 give 0.75;
    // the small constant keeps silence defined. Mono always counts as all mid.
    consoleMidRatio = numChannels == 2
                          ? static_cast<float> (std::clamp (consoleMidEnergy / (consoleMidEnergy + consoleSideEnergy + 1e-9), 0.0, 1.0))
                          : 1.0f;

    consoleLevelDb.store (rmsDb);

    // The three statistics above persist until the next close, while the running sums restart
    // here.
    analysis.startWindow();
    consoleMidEnergy = consoleSideEnergy = 0.0;
    consolePeak = 0.0f;
}

void ConsoleStage::processPiece (float* const* channels, int numChannels, int n, int osIndex, int mode, float amount) noexcept
{
    const bool stereo = numChannels == 2;

    // The untouched input is saved first. The analysis, the punch detector and dry blends, and the
    // chunk loop all read it after the channels have been changed.
    for (int c = 0; c < numChannels; ++c)
        std::copy (channels[c], channels[c] + n, consoleDryBuffers[c].begin());

    // The piece runs at the host rate times the oversampling factor, and the envelope ballistics
    // are derived from this rate.
    const double rate = preparedHostRate() * (double) (1 << clampedChoice (osIndex));

    // Punch first compresses a copy in place, then keeps only share of the change. At an amount of
    // 0.3, 15% of the compressed difference is added to the dry signal.
    if (mode == punch)
    {
        for (int c = 0; c < numChannels; ++c)
            std::copy (channels[c], channels[c] + n, punchParallelBuffers[c].begin());

        // Only the channels the compressor was prepared for: a mono instance runs the chain on a
        // two-channel oversampled block, and the compressor keeps state for one channel.
        const int compressed = std::min (numChannels, punchChannels);
        juce::dsp::AudioBlock<float> block (channels, (size_t) compressed, (size_t) n);
        punchCompressors[(size_t) clampedChoice (osIndex)].process (juce::dsp::ProcessContextReplacing<float> (block));

        const float share = 0.5f * amount;
        for (int c = 0; c < compressed; ++c)
        {
            const auto* copy = punchParallelBuffers[c].data();
            auto* samples = channels[c];
            for (int i = 0; i < n; ++i)
                samples[i] = copy[i] + (samples[i] - copy[i]) * share;
        }
    }
    else
    {
        // Outside Punch the envelopes stay at zero, so entering Punch starts them from rest.
        punchEnvelopeFast = punchEnvelopeSlow = 0.0f;
    }

    // Transient detector ballistics depend on the rate only: once per sub-block.
    const auto envelopeCoefficient = [rate] (double seconds) { return std::exp (-1.0 / std::max (1.0, seconds * rate)); };
    const double fastAttack = envelopeCoefficient (0.0015), fastRelease = envelopeCoefficient (0.016);
    const double slowAttack = envelopeCoefficient (0.018), slowRelease = envelopeCoefficient (0.14);

    // Mono points both entries at channel 0's copy, so the analysis never reads an unfilled
    // buffer.
    const float* dry[] { consoleDryBuffers[0].data(), consoleDryBuffers[stereo ? 1 : 0].data() };
    int position = 0;
    while (position < n)
    {
        // The chunk length comes from the window's fill and the dry audio, and the settings below
        // stay fixed for that chunk. Window statistics can therefore change only at a chunk
        // boundary.
        const int length = vornel::analysis::nextChunk (analysisWindow, analysis.count, analysis.heardNothing(),
                                                        dry, numChannels, position, n - position);
        accumulate (position, length, numChannels);

        // These are the last closed window's values (or the reset defaults), not the current
        // chunk's; accumulate only grows the running sums.
        const float a = consoleMidRatio, d = consoleDarkness, cr = consoleCrest;

        float crossfeed = 0.0f, driveBase = 1.0f, exponent = 1.0f, trimDb = 0.0f;
        // The default branch serves Focus and any other index. For example, Thick with a darkness
        // of 0.5 gives a drive base of 1.38 and a trim of 1.55 dB before the amount scales them.
        switch (mode)
        {
            case thick:
                crossfeed = 0.008f;
                driveBase = 1.24f + 0.28f * d;
                exponent = 0.72f;
                trimDb = 1.3f + 0.5f * d;
                break;
            case punch:
                crossfeed = 0.002f;
                driveBase = 1.14f + 0.18f * cr;
                exponent = 0.84f;
                trimDb = 0.8f + 0.5f * cr;
                break;
            default:
                crossfeed = 0.001f;
                driveBase = 1.05f + 0.05f * a;
                exponent = 0.94f;
                trimDb = 0.5f + 0.3f * a;
                break;
        }

        // The drive grows from 1 by the amount's share of the mode's excess. Thick's base of 1.38
        // at amount 0.3 gives 1.114, and makeUp = 1.114^-0.72 ≈ 0.925 offsets it.
        const float drive = std::max (1.0f, 1.0f + (driveBase - 1.0f) * amount);
        const float makeUp = 1.0f / std::pow (drive, exponent);

        // Crossfeed.
        if (stereo)
        {
            // Each side takes x of the other. Thick at full amount swaps 0.8%, and the pair keeps
            // its mid unchanged.
            const float x = crossfeed * amount;
            if (x > 0.0f)
            {
                auto* left = channels[0] + position;
                auto* right = channels[1] + position;
                for (int i = 0; i < length; ++i)
                {
                    const float l = left[i], r = right[i];
                    left[i] = l * (1.0f - x) + r * x;
                    right[i] = r * (1.0f - x) + l * x;
                }
            }
        }

        // Pre-shaper.
        if (mode == thick)
        {
            // Subtracting tanh(bias) maps zero input to zero output, so the asymmetric bias adds
            // no offset of its own.
            const float bias = std::clamp ((0.18f + 0.12f * d) * amount, 0.0f, 0.45f);
            const float biasOffset = vornel::fastmath::tanh (bias);
            for (int c = 0; c < numChannels; ++c)
                for (auto* s = channels[c] + position; s < channels[c] + position + length; ++s)
                    *s = (vornel::fastmath::tanh (drive * *s + bias) - biasOffset) * makeUp;
        }
        else if (mode == punch)
        {
            // Higher crest lowers the clip point: a crest of 0 gives 0.74 and a crest of 1 gives
            // 0.64.
            const float threshold = std::clamp (0.74f - 0.1f * cr, 0.35f, 1.0f);
            for (int c = 0; c < numChannels; ++c)
                for (auto* s = channels[c] + position; s < channels[c] + position + length; ++s)
                    *s = punchSoftClip (drive * *s, threshold) * makeUp;
        }
        else
        {
            // Focus at full amount with a mid ratio of 0.5 gives h = 0.095, and the clamp keeps h
            // within 0.02..0.3.
            const float h = std::clamp ((0.07f + 0.05f * a) * amount, 0.02f, 0.3f);
            for (int c = 0; c < numChannels; ++c)
                for (auto* s = channels[c] + position; s < channels[c] + position + length; ++s)
                    *s = focusSaturate (drive * *s, h) * makeUp;
        }

        // Body.
        if (mode == thick)
        {
            // Thick blends the shelf by w1 and the low-mid by w2 against the input, then mixes in
            // w3 of a biased tanh stage. That stage's gain g2 is offset by g2^-0.72.
            const float g2 = std::max (1.0f, 1.0f + (0.18f + 0.42f * d) * amount);
            const float w1 = (0.18f + 0.3f * d) * amount;
            const float w2 = (0.04f + 0.08f * a) * amount;
            const float w3 = (0.16f + 0.2f * d) * amount;
            const float b2 = std::clamp (0.14f + 0.12f * d * amount, 0.0f, 0.45f);
            const float b2Offset = vornel::fastmath::tanh (b2);
            const float g2Compensation = 1.0f / std::pow (g2, 0.72f);

            for (int c = 0; c < numChannels; ++c)
            {
                auto& shelf = thickShelfFilters[c];
                auto& lowMid = thickLowMidFilters[c];
                for (auto* sp = channels[c] + position; sp < channels[c] + position + length; ++sp)
                {
                    const float x = *sp;
                    const float s = x + w1 * (shelf.processSample (x) - x) + w2 * (lowMid.processSample (x) - x);
                    *sp = s + w3 * ((vornel::fastmath::tanh (g2 * s + b2) - b2Offset) * g2Compensation - s);
                }
            }
        }
        else if (mode == punch)
        {
            // Every punch weight scales with the amount, so at amount 0 the body would reduce to
            // m2 = mid with no saturation mixed in.
            const float k1 = (0.1f + 0.06f * (1.0f - cr)) * amount;
            const float k2 = (0.13f + 0.13f * cr + 0.07f * d) * amount;
            const float k3 = (0.07f + 0.08f * d) * amount;
            const float k4 = (0.14f + 0.18f * a) * amount;
            const float k5 = (0.06f + 0.07f * cr) * amount;
            const float g3 = 1.0f + (0.1f + 0.2f * cr) * amount;

            auto* left = channels[0] + position;
            auto* right = stereo ? channels[1] + position : nullptr;
            const auto* dryLeft = consoleDryBuffers[0].data() + position;
            const auto* dryRight = stereo ? consoleDryBuffers[1].data() + position : nullptr;

            // The drive's power is recomputed only when the drive moves: between transients it
            // rests at one value, and the same value gives the same power.
            float lastG4 = std::numeric_limits<float>::quiet_NaN(), g4Power = 1.0f;

            // Filters and envelopes as locals, written back after the loop: stores into the audio
            // could otherwise alias them and force a reload on every sample.
            // The detector and the presence bell both filter the dry mid: one vector of two
            // doubles runs both, and another the fast and the slow envelope, each lane with the
            // scalar arithmetic. The loop is compiled once for stereo and once for mono.
            using vornel::lanes::Double2;
            using vornel::lanes::Int64x2;
            auto lowMidFilter = punchLowMidFilter;
            auto dryFilters = IirSection<2, vornel::lanes::Double2>::from (punchDetectorFilter, punchPresenceFilter);
            Double2 envelopes { punchEnvelopeFast, punchEnvelopeSlow };
            const Double2 attacks { fastAttack, slowAttack }, releases { fastRelease, slowRelease };

            const auto run = [&] (auto isStereo) noexcept {
                constexpr bool twoChannels = decltype (isStereo)::value;
                for (int i = 0; i < length; ++i)
                {
                    const float dMid = twoChannels ? (dryLeft[i] + dryRight[i]) * 0.5f : dryLeft[i];
                    // Adding to a zero vector puts dMid in both lanes. Lane 0 comes out
                    // high-passed for the detector and lane 1 through the presence bell.
                    const auto filtered = dryFilters.process (Double2 {} + static_cast<double> (dMid));
                    const float detector = std::abs (static_cast<float> (filtered[0]));

                    const Double2 detectors = Double2 {} + static_cast<double> (detector);
                    // Per lane, an envelope below the detector takes its attack coefficient and
                    // any other takes its release. Rounding to float keeps each step equal to the
                    // float arithmetic.
                    const auto attacking = (Int64x2) (envelopes < detectors);
                    const auto coefficients = (Double2) ((attacking & (Int64x2) attacks) | (~attacking & (Int64x2) releases));
                    envelopes = vornel::lanes::roundToFloat (coefficients * envelopes + (1.0 - coefficients) * detectors);
                    const auto envelopeFast = static_cast<float> (envelopes[0]);
                    const auto envelopeSlow = static_cast<float> (envelopes[1]);

                    // The fast envelope's lead over the slow one, relative to the slow one. Fast
                    // 0.3 against slow 0.2 gives about 1.1, which is then held at 1.
                    const float transient = 2.2f * (envelopeFast - envelopeSlow) / (envelopeSlow + 0.0001f);
                    const float transientNorm = std::clamp (transient, 0.0f, 1.0f);

                    const float mid = twoChannels ? (left[i] + right[i]) * 0.5f : left[i];
                    const float m1 = mid + k4 * transientNorm * (lowMidFilter.processSample (mid) - mid);
                    // Subtracting the dry mid leaves only what the presence bell adds.
                    const float presence = static_cast<float> (filtered[1]) - dMid;
                    const float m2 = (1.0f - k1) * m1 + k1 * dMid + (k3 + k2 * transientNorm) * presence;

                    const float g4 = std::max (1.0f, g3 + 0.25f * transientNorm);
                    const float t2 = std::clamp (0.72f - 0.16f * transientNorm * amount, 0.35f, 1.0f);
                    // The NaN start makes the first comparison fail, so the power is computed on
                    // the first sample.
                    if (! (g4 == lastG4))
                    {
                        lastG4 = g4;
                        // Equals g4^0.84, and it undoes the gain's level rise around the soft
                        // clip.
                        g4Power = vornel::fastmath::exp2 (0.84f * vornel::fastmath::log2 (g4));
                    }
                    const float saturated = punchSoftClip (g4 * m2, t2) / g4Power;
                    const float midOut = m2 + k5 * (saturated - m2);

                    if constexpr (twoChannels)
                    {
                        const float side = (left[i] - right[i]) * 0.5f;
                        const float drySide = (dryLeft[i] - dryRight[i]) * 0.5f;
                        // The side keeps 97% of its processed value and takes 3% from the dry
                        // side.
                        const float sideOut = 0.97f * side + 0.03f * drySide;
                        left[i] = midOut + sideOut;
                        right[i] = midOut - sideOut;
                    }
                    else
                    {
                        left[i] = midOut;
                    }
                }
            };
            if (stereo)
                run (std::true_type {});
            else
                run (std::false_type {});

            // The filter and envelope states are written back, so the next chunk continues from
            // them.
            dryFilters.storeTo (punchDetectorFilter, punchPresenceFilter);
            punchLowMidFilter = lowMidFilter;
            punchEnvelopeFast = static_cast<float> (envelopes[0]);
            punchEnvelopeSlow = static_cast<float> (envelopes[1]);
        }
        else
        {
            const float gf = std::max (1.0f, 1.0f + 0.16f * amount);
            const float hf = std::clamp (0.05f + 0.05f * amount, 0.02f, 0.3f);
            const float gfCompensation = 1.0f / std::pow (gf, 0.94f);
            const float f1 = stereo ? (0.34f + 0.3f * a + 0.2f * d) * amount : (0.34f + 0.18f * d) * amount;
            const float f2 = stereo ? (0.14f + 0.16f * d) * amount : (0.14f + 0.12f * d) * amount;
            const float f3 = stereo ? (0.22f + 0.12f * a) * amount : 0.22f * amount;
            // Focus narrows the side as the amount and mid ratio rise: at full amount with a ratio
            // of 1, only 0.74 of the side remains.
            const float f4 = 1.0f - (0.1f + 0.16f * a) * amount;
            const float bellShare = 0.3f * amount;
            auto& bellMember = focusBellFilters[stereo ? 0 : 1];
            // local copies, written back after the loop (no aliasing with the audio)
            auto lowMidFilter = focusLowMidFilter, presenceFilter = focusPresenceFilter, bell = bellMember;

            auto* left = channels[0] + position;
            auto* right = stereo ? channels[1] + position : nullptr;

            for (int i = 0; i < length; ++i)
            {
                const float mid = stereo ? (left[i] + right[i]) * 0.5f : left[i];
                const float m1 = mid + f1 * (lowMidFilter.processSample (mid) - mid);
                const float m2 = m1 + f2 * (presenceFilter.processSample (m1) - m1);
                const float m3 = m2 + bellShare * (bell.processSample (m2) - m2);
                // The saturator's gain gf is offset by gf^-0.94, and hf stays within the same
                // 0.02..0.3 range.
                const float s = focusSaturate (gf * m3, hf) * gfCompensation;
                // Blended against m2: the +6 dB bell reaches the output only through the saturator.
                const float m4 = m2 + f3 * (s - m2);

                if (stereo)
                {
                    const float side = (left[i] - right[i]) * 0.5f;
                    left[i] = m4 + f4 * side;
                    right[i] = m4 - f4 * side;
                }
                else
                {
                    left[i] = m4;
                }
            }

            focusLowMidFilter = lowMidFilter;
            focusPresenceFilter = presenceFilter;
            bellMember = bell;
        }

        // Trim.
        const float trim = vornel::decibels::gainFromDb (trimDb * amount);
        if (std::abs (trim - 1.0f) > 0.0001f)
            for (int c = 0; c < numChannels; ++c)
                juce::FloatVectorOperations::multiply (channels[c] + position, trim, length);

        // DC blocking: both channels in one loop on local copies, so the two recursions overlap.
        {
            auto blockerLeft = dcBlockers[0], blockerRight = dcBlockers[1];
            auto* left = channels[0] + position;
            if (stereo)
            {
                auto* right = channels[1] + position;
                for (int i = 0; i < length; ++i)
                {
                    left[i] = blockerLeft.processSample (left[i]);
                    right[i] = blockerRight.processSample (right[i]);
                }
                // In mono the right blocker is never touched, so it keeps its last stereo state.
                dcBlockers[1] = blockerRight;
            }
            else
            {
                for (int i = 0; i < length; ++i)
                    left[i] = blockerLeft.processSample (left[i]);
            }
            dcBlockers[0] = blockerLeft;
        }

        // Once the analysis holds a full window, the statistics are refreshed before the next
        // chunk reads them.
        if (analysis.count >= analysisWindow)
            closeWindow (numChannels);

        position += length;
    }
}
