/*
 * Applies the air and width enhancers in place to each sub-block. processStage hands pieces no
 * longer than the dry copies to processPiece. processPiece copies the untouched input and walks
 * the piece in analysis chunks: accumulate adds the energies, processAir and processWidth shape
 * the audio, and each full window sets airAmount and widthCorrelation for the chunks that follow.
 * The exciter shelves are designed only by prepareStage and changeOversamplingStage. The air shelf
 * and bell and the two width filters are designed by updateMagicProcessors, at preparation and at
 * the next update after the flag is raised. prepareStage must run first, because it sizes the dry
 * copies and gives every filter coefficients.
 */
#include "dsp/EnhancerStage.h"

#include "dsp/AnalysisWindow.h"
#include "dsp/BiquadDesign.h"
#include "dsp/BlockPieces.h"
#include "dsp/Decibels.h"
#include "dsp/FastMath.h"
#include "dsp/RawParameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
using vornel::analysis::audible;

using Placeholder = juce::dsp::IIR::ArrayCoefficients<float>;

// Exactly 0.707, as the width filters and the exciter are voiced.
constexpr double kFixedQ = 0.707;

// The 12 kHz air shelf and the 8 kHz exciter would sit at or past Nyquist at low chain rates
// (22.05 kHz and 16 kHz), where a cookbook shelf is unstable: design them below it.
double belowNyquist (double frequency, double rate) noexcept
{
    // Caps a design frequency at 47.5 % of the rate: at a 22.05 kHz chain rate the 12 kHz shelf is
    // designed at 10473.75 Hz, and at 16 kHz the 8 kHz exciter is designed at 7600 Hz.
    return std::min (frequency, 0.475 * rate);
}

using vornel::decibels::gainFromDbPrecise;

using vornel::lanes::Float4;

using vornel::lanes::load4;
using vornel::lanes::store4;

/** Two channels' float sections of one role in lanes 0 and 1. */
using SectionLanes = IirSection<2, Float4>;

// Samples per pass of the split loops: their arrays live on the stack.
constexpr int passLength = 64;
} // namespace

void EnhancerStage::bindParameters (const vornel::Parameters& store)
{
    // updateStage dereferences this optional unchecked, so binding must come before the first
    // block.
    parameters.emplace (store.enhancer);
}

void EnhancerStage::prepareStage()
{
    // At least one sample, so the piece length passed to forEachPiece is never zero even when
    // maxSubBlock is 0.
    const int capacity = std::max (1, 4 * setup().maxSubBlock);
    for (auto& buffer : dryBuffers)
        buffer.resize ((size_t) capacity, 0.0f);

    // Give every filter its final order now so the designs on the audio thread never reallocate.
    const auto hostRate = setup().hostRate;
    // With no usable host rate the placeholders use 44.1 kHz; the all-pass at min (1000, rate / 4)
    // is 1000 Hz there.
    const auto rate = hostRate > 0.0 ? hostRate : 44100.0;
    const auto placeholder = Placeholder::makeAllPass (rate, static_cast<float> (std::min (1000.0, 0.25 * rate)));
    for (auto* filter : { &airShelfFilters[0], &airShelfFilters[1], &airBellFilters[0], &airBellFilters[1],
                          &airExciterFilters[0], &airExciterFilters[1], &widthHighpassFilter })
    {
        filter->setCoefficients (placeholder);
        filter->reset();
    }
    // The width low-pass is a double section, a different type from the pointers in the list
    // above, so it gets its placeholder separately.
    widthLowpassFilter.setCoefficients (placeholder);
    widthLowpassFilter.reset();

    // Exciter shelves first, then the analysis, then the flag is cleared before the magic designs,
    // so the first block does not redesign what was just built.
    designRateFilters (setup().chainRate);
    resetAnalysis (setup().chainRate);
    dirty.store (false);
    updateMagicProcessors (setup().chainRate);
}

void EnhancerStage::resetStage() noexcept
{
    // Designs nothing: the other filters are redesigned and cleared by the next update.
    airExciterFilters[0].reset();
    airExciterFilters[1].reset();
    // Restarts adaptation from the neutral air amount 0.5 and correlation 0 until a new window
    // completes.
    resetAnalysis (setup().chainRate);
    markDirty();
}

void EnhancerStage::changeOversamplingStage() noexcept
{
    designRateFilters (setup().chainRate);
    resetAnalysis (setup().chainRate);
    markDirty();
}

void EnhancerStage::updateStage (const BlockContext&) noexcept
{
    // The switches are read on every block, so a toggle takes effect without the flag.
    blockAir = parameters->air.isOn();
    blockWiden = parameters->widen.isOn();
    // Redesigns only when a reset or oversampling change asked for it; the redesign also clears
    // those filters' state.
    if (consumeDirty())
        updateMagicProcessors (setup().chainRate);
}

void EnhancerStage::resetAnalysis (double chainRate) noexcept
{
    analysisWindow = vornel::analysis::windowLength (chainRate);
    analysis.clear();
    enhancerLeftEnergy = enhancerRightEnergy = enhancerCrossEnergy = 0.0;
    airAmount = 0.5f;
    widthCorrelation = 0.0f;
}

void EnhancerStage::designRateFilters (double chainRate) noexcept
{
    // Also rejects NaN; the previous exciter designs stay in place.
    if (! (chainRate > 0.0))
        return;

    const auto exciter = BiquadDesign::highShelf (chainRate, belowNyquist (8000.0, chainRate), kFixedQ, gainFromDbPrecise (12.0));
    for (auto& filter : airExciterFilters)
    {
        filter.setCoefficients (exciter);
        filter.reset();
    }
}

void EnhancerStage::updateMagicProcessors (double chainRate) noexcept
{
    // The magic designs use the chain rate rounded to float precision.
    const double rate = static_cast<float> (chainRate);
    if (! (rate > 0.0))
        return;

    const auto shelf = BiquadDesign::highShelf (rate, belowNyquist (12000.0, rate), 0.65, gainFromDbPrecise (4.0));
    const auto bell = BiquadDesign::peak (rate, belowNyquist (4200.0, rate), 0.8, gainFromDbPrecise (1.6));
    // Both channels share one design. Each filter is cleared right after its coefficients change,
    // so a redesign starts from zero state.
    for (int c = 0; c < maxChannels; ++c)
    {
        airShelfFilters[c].setCoefficients (shelf);
        airBellFilters[c].setCoefficients (bell);
        airShelfFilters[c].reset();
        airBellFilters[c].reset();
    }

    // Unlike the other width filter, the low-pass is designed in double as well as run in it.
    widthLowpassFilter.setCoefficients (BiquadDesign::lowPass<double> (rate, belowNyquist (110.0, rate), kFixedQ));
    widthHighpassFilter.setCoefficients (BiquadDesign::highPass (rate, belowNyquist (2400.0, rate), kFixedQ));
    widthLowpassFilter.reset();
    widthHighpassFilter.reset();
}

void EnhancerStage::processStage (float* const* channels, int numChannels, int n) noexcept
{
    const auto air = blockAir;
    const auto widen = blockWiden;
    const int channelCount = std::clamp (numChannels, 0, maxChannels);

    // With both switches off, no channels or no samples, the audio is left exactly as it came, and
    // no analysis runs.
    if (! (air || widen) || channelCount == 0 || n <= 0)
        return;

    // The frame never hands more than the prepared capacity; should it, work through it in pieces.
    forEachPiece<maxChannels> (channels, channelCount, n, (int) dryBuffers[0].size(),
                               [&] (float* const* piece, int length) { processPiece (piece, channelCount, length, air, widen); });
}

void EnhancerStage::accumulate (int start, int length, int numChannels) noexcept
{
    // Each channel's energy in the lanes of one vector and their cross sum beside the shared sums,
    // in locals; each lane adds exactly what the scalar sums add.
    using vornel::lanes::Double2;
    // The running sums are pulled into locals and written back at the end, so the lambda's
    // additions stay in registers.
    Double2 channelEnergies { enhancerLeftEnergy, enhancerRightEnergy };
    auto cross = enhancerCrossEnergy;
    // Mono passes no second channel, and the per-sample callback for the second role does nothing.
    analysis.add (
        dryBuffers[0].data(), numChannels == 2 ? dryBuffers[1].data() : nullptr, start, length,
        [&] (float l, float r) noexcept {
            const double ld = l, rd = r;
            const Double2 both { ld, rd };
            channelEnergies += both * both;
            cross += ld * rd;
        },
        [] (float) noexcept {});
    enhancerLeftEnergy = channelEnergies[0];
    enhancerRightEnergy = channelEnergies[1];
    enhancerCrossEnergy = cross;
}

void EnhancerStage::processAir (float* const* channels, int numChannels, int start, int length) noexcept
{
    // The mix weights follow the adapted airAmount. At 0.5: k1 0.26, k2 0.12, k3 0.12, k4 0.036,
    // and the exciter drive is 1.5 × 1.28 = 1.92. Duller material (larger a) gets more shelf, bell
    // and saturation and less of the bell subtracted.
    const float a = airAmount;
    const float k1 = 0.24f * a + 0.14f;
    const float k2 = 0.1f * a + 0.07f;
    const float k3 = 0.12f * a + 0.06f;
    const float k4 = 0.45f * (0.1f * (1.0f - a) + 0.03f);
    const float k5 = 0.5f * a + 1.03f;
    const float exciterDrive = 1.5f * k5;

    if (numChannels == 2)
    {
        // The filters with the channels side by side, then the exciter's tanh over time, four
        // samples at a time: the same operations on every value as the loop below.
        auto shelf = SectionLanes::from (airShelfFilters[0], airShelfFilters[1]);
        auto bell = SectionLanes::from (airBellFilters[0], airBellFilters[1]);
        auto exciter = SectionLanes::from (airExciterFilters[0], airExciterFilters[1]);
        alignas (16) float sBuffer[2][passLength], hBuffer[2][passLength], bellBuffer[2][passLength];

        // The passes stop at 64 samples because the three buffers that carry the filter results
        // into the tanh loop live on the stack.
        for (int done = 0; done < length; done += passLength)
        {
            const int count = std::min (passLength, length - done);
            float* samples[] { channels[0] + start + done, channels[1] + start + done };
            for (int i = 0; i < count; ++i)
            {
                const Float4 x { samples[0][i], samples[1][i], 0.0f, 0.0f };
                const auto sh = shelf.process (x);
                const auto bl = bell.process (x);
                // The dry sample plus k1 of the shelf's lift and k2 of the bell's lift; h below is
                // the exciter's high-frequency part of that sum.
                const auto sx = x + k1 * (sh - x) + k2 * (bl - x);
                const auto h = exciter.process (sx) - sx;
                for (int c = 0; c < 2; ++c)
                {
                    sBuffer[c][i] = sx[c];
                    hBuffer[c][i] = h[c];
                    bellBuffer[c][i] = bl[c] - x[c];
                }
            }

            for (int c = 0; c < 2; ++c)
            {
                int i = 0;
                for (; i + 4 <= count; i += 4)
                {
                    const auto sx = load4 (sBuffer[c] + i), h = load4 (hBuffer[c] + i);
                    store4 (samples[c] + i, sx + k3 * (vornel::fastmath::tanh (exciterDrive * h) - h) - k4 * load4 (bellBuffer[c] + i));
                }
                for (; i < count; ++i)
                    samples[c][i] = sBuffer[c][i] + k3 * (vornel::fastmath::tanh (exciterDrive * hBuffer[c][i]) - hBuffer[c][i])
                                    - k4 * bellBuffer[c][i];
            }
        }

        // Without these stores the lane copies' state would be lost and the next chunk would start
        // the filters from stale values.
        shelf.storeTo (airShelfFilters[0], airShelfFilters[1]);
        bell.storeTo (airBellFilters[0], airBellFilters[1]);
        exciter.storeTo (airExciterFilters[0], airExciterFilters[1]);
        return;
    }

    // Taken only for one channel, since channelCount never exceeds two.
    for (int c = 0; c < numChannels; ++c)
    {
        auto& shelf = airShelfFilters[c];
        auto& bell = airBellFilters[c];
        auto& exciter = airExciterFilters[c];

        for (auto* sp = channels[c] + start; sp < channels[c] + start + length; ++sp)
        {
            const float x = *sp;
            const float sh = shelf.processSample (x);
            const float bl = bell.processSample (x);
            const float s = x + k1 * (sh - x) + k2 * (bl - x);
            const float h = exciter.processSample (s) - s;
            *sp = s + k3 * (vornel::fastmath::tanh (exciterDrive * h) - h) - k4 * (bl - x);
        }
    }
}

void EnhancerStage::processWidth (float* const* channels, int start, int length) noexcept
{
    const float a = airAmount;
    // Maps correlation -0.35..1 onto w 0..1. Correlation 0.325 gives w = 0.5; with a = 0.5 that
    // yields m1 0.91, g1 0.775 dB, g2 2.4 dB, g3 0.21 dB, mix 0.0575 and drive 1.21. After a reset
    // (correlation 0) w is about 0.259.
    const float w = std::clamp ((widthCorrelation + 0.35f) / 1.35f, 0.0f, 1.0f);
    const float m1 = 0.88f + 0.06f * (1.0f - w);
    const auto g1 = static_cast<float> (gainFromDbPrecise (static_cast<double> (0.65f * w + 0.45f)));
    const auto g2 = static_cast<float> (gainFromDbPrecise (static_cast<double> (0.35f * a + 1.35f * w + 1.55f)));
    const auto g3 = static_cast<float> (gainFromDbPrecise (static_cast<double> (0.22f * w + 0.1f)));
    const float mix = 0.02f * w + 0.045f * a + 0.025f;
    const float drive = 0.08f * w + 0.18f * a + 1.08f;

    // The filters first (locals: no store to the audio can alias their state), then the shaping
    // over time, four samples at a time: the same operations on every value as one loop.
    auto lowpass = widthLowpassFilter;
    auto highpass = widthHighpassFilter;
    alignas (16) float sides[passLength], lows[passLength], highs[passLength], mids[passLength];

    for (int done = 0; done < length; done += passLength)
    {
        const int count = std::min (passLength, length - done);
        auto* left = channels[0] + start + done;
        auto* right = channels[1] + start + done;

        for (int i = 0; i < count; ++i)
        {
            const float l = left[i], r = right[i];
            // Half the difference is the side signal, and half the sum, scaled by g3, is the mid.
            const float side = (l - r) * 0.5f;
            sides[i] = side;
            lows[i] = lowpass.processSample (side);
            highs[i] = highpass.processSample (side);
            mids[i] = (l + r) * 0.5f * g3;
        }

        // +1 dB on the reshaped side.
        // clang-format off
        const auto shape = [&] (auto side, auto lo, auto hi) noexcept
        { return 1.1220185f * (m1 * lo + g1 * (side - lo - hi) + g2 * (hi + mix * (vornel::fastmath::tanh (drive * hi) - hi))); };
        // clang-format on
        int i = 0;
        for (; i + 4 <= count; i += 4)
        {
            const auto sideOut = shape (load4 (sides + i), load4 (lows + i), load4 (highs + i));
            const auto mid = load4 (mids + i);
            // Mid plus and minus the reshaped side rebuilds left and right in place.
            store4 (left + i, mid + sideOut);
            store4 (right + i, mid - sideOut);
        }
        for (; i < count; ++i)
        {
            const float sideOut = shape (sides[i], lows[i], highs[i]);
            left[i] = mids[i] + sideOut;
            right[i] = mids[i] - sideOut;
        }
    }

    // The local filter copies carry the state forward; without these stores each chunk would
    // restart from the old state.
    widthLowpassFilter = lowpass;
    widthHighpassFilter = highpass;
}

void EnhancerStage::processPiece (float* const* channels, int numChannels, int n, bool air, bool widen) noexcept
{
    // Processing is in place, so the analysis reads this untouched copy of the input.
    for (int c = 0; c < numChannels; ++c)
        std::copy (channels[c], channels[c] + n, dryBuffers[c].begin());

    // For mono, both analysis pointers name the single channel's copy.
    const float* dry[] { dryBuffers[0].data(), dryBuffers[numChannels > 1 ? 1 : 0].data() };
    int position = 0;
    while (position < n)
    {
        const int length = vornel::analysis::nextChunk (analysisWindow, analysis.count, analysis.heardNothing(),
                                                        dry, numChannels, position, n - position);
        // The chunk's energies are added before it is processed. All of one chunk uses the same
        // airAmount and widthCorrelation, because those change only after the chunk.
        accumulate (position, length, numChannels);

        if (air)
            processAir (channels, numChannels, position, length);

        // Width needs a stereo pair; mono input skips it even when the switch is on.
        if (widen && numChannels == 2)
            processWidth (channels, position, length);

        if (analysis.count >= analysisWindow)
        {
            airAmount = static_cast<float> (vornel::analysis::darkness (analysis.energy, analysis.stepEnergy));
            // The normalised cross energy. Identical channels give about 1 and opposite ones about
            // -1. Silence gives 0, because the 1e-9 keeps the divisor non-zero. Mono counts as
            // fully correlated.
            widthCorrelation = numChannels == 2
                                   ? static_cast<float> (std::clamp (enhancerCrossEnergy / std::sqrt (enhancerLeftEnergy * enhancerRightEnergy + 1e-9), -1.0, 1.0))
                                   : 1.0f;
            analysis.startWindow();
            enhancerLeftEnergy = enhancerRightEnergy = enhancerCrossEnergy = 0.0;
        }

        position += length;
    }
}
