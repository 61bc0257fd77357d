#include "dsp/DistortionStage.h"

#include "common/JuceCompat.h"
#include "common/ParameterIds.h"
#include "common/RequiredParameter.h"
#include "dsp/DcBlocker.h"
#include "dsp/Decibels.h"
#include "dsp/FastMath.h"
#include "dsp/Lanes.h"
#include "dsp/RawParameter.h"

#include <cmath>
#include <limits>

namespace
{
using vornel::decibels::gainFromDbOrSilence;
using vornel::rawparameter::fractionFromPercent;

// The three tanh waveshapes for one float or four at once (vornel::lanes::Float4): the same
// operations lane by lane, so a block shaped four samples at a time is the same to the bit.
template <typename Value>
Value tube (Value x) noexcept
{
    // The positive half follows tanh (x), the negative half the later-saturating
    // tanh (0.82 x) / 0.82, blended smoothly around 0 so the slope at 0 stays 1.
    // tanh (4x) comes from t = tanh (x) by the double-angle identity tanh (2a) = 2 tanh a /
    // (1 + tanh^2 a), twice: two divisions instead of a third tanh. No branches.
    const Value t = vornel::fastmath::tanh (x);
    const Value t2 = 2.0f * t / (1.0f + t * t);
    const Value t4 = 2.0f * t2 / (1.0f + t2 * t2);
    const Value w = (t4 + 1.0f) * 0.5f;
    return w * t + (1.0f - w) * vornel::fastmath::tanh (0.82f * x) / 0.82f;
}

template <typename Value>
Value iron (Value x) noexcept
{
    return vornel::fastmath::tanh (x + 0.15f * x * x * x / (x * x + 1.0f));
}

template <typename Value>
Value excite (Value x) noexcept
{
    return vornel::fastmath::tanh (x + 0.2f * vornel::fastmath::tanh (4.0f * x * x * x));
}
} // namespace

float DistortionStage::distWaveshapeTube (float x) noexcept
{
    return tube (x);
}

float DistortionStage::distWaveshapeIron (float x) noexcept
{
    return iron (x);
}

float DistortionStage::distWaveshapeExcite (float x) noexcept
{
    return excite (x);
}

float DistortionStage::distWaveshapeClip (float x) noexcept
{
    // A straight line up to 0.4, a quadratic knee that matches value and slope at 0.4 and 0.55,
    // then the ceiling 0.475.
    const auto magnitude = std::abs (x);
    if (magnitude < 0.4f)
        return x;

    const auto sign = x < 0.0f ? -1.0f : 1.0f;
    if (magnitude < 0.55f)
    {
        const auto t = (magnitude - 0.4f) / 0.15f;
        return sign * (0.4f + 0.075f * (2.0f * t - t * t));
    }
    return sign * 0.475f;
}

DistortionStage::Waveshape DistortionStage::waveshapeForStyle (float styleValue) noexcept
{
    static constexpr Waveshape others[] { distWaveshapeIron, distWaveshapeExcite, distWaveshapeClip };
    const auto index = std::isfinite (styleValue)
                           ? std::clamp (vornel::compat::roundHalfAway (std::clamp (styleValue, -8.0f, 8.0f)), 0, 3)
                           : 0;
    return index >= 1 && index <= 3 ? others[index - 1] : distWaveshapeTube;
}

void DistortionStage::bindParameters (const vornel::Parameters& store)
{
    parameters.emplace (store.distortion);
}

void DistortionStage::prepareStage()
{
    updateDcBlockFilters (setup().chainRate);
    resetSmoothers (setup().chainRate);
}

void DistortionStage::resetStage() noexcept
{
    clearFilters();
    resetSmoothers (setup().chainRate);
}

void DistortionStage::changeOversamplingStage() noexcept
{
    prepareStage();
}

void DistortionStage::updateStage (const BlockContext& context) noexcept
{
    blockOn = parameters->on.isOn();
    blockShape = waveshapeForStyle ((float) parameters->style.index());
    if (context.snapSmoothers)
        resetSmoothers (setup().chainRate);
    setSmootherTargets();
}

void DistortionStage::clearFilters() noexcept
{
    for (auto& blocker : distortionDcBlockers)
        blocker.reset();
    distToneLowpass[0] = distToneLowpass[1] = 0.0f;
}

void DistortionStage::updateDcBlockFilters (double chainRate) noexcept
{
    DcBlocker::design (chainRate, distortionDcBlockers[0], distortionDcBlockers[1]);
    clearFilters();
}

void DistortionStage::resetSmoothers (double chainRate) noexcept
{
    distDriveSmoother.reset (chainRate, 0.02);
    distDriveSmoother.setCurrentAndTargetValue (gainFromDbOrSilence (parameters->drive.get()));
    distMixSmoother.reset (chainRate, 0.02);
    distMixSmoother.setCurrentAndTargetValue (fractionFromPercent (parameters->mix.get()));
    distToneSmoother.reset (chainRate, 0.02);
    distToneSmoother.setCurrentAndTargetValue (parameters->tone.get());
}

void DistortionStage::setSmootherTargets() noexcept
{
    distDriveSmoother.setTargetValue (gainFromDbOrSilence (parameters->drive.get()));
    distToneSmoother.setTargetValue (parameters->tone.get());
    distMixSmoother.setTargetValue (fractionFromPercent (parameters->mix.get()));
}

namespace
{
constexpr int pieceLength = 64; // samples per pass: the passes' arrays live on the stack

/** The blockers, the tone splitter and the mix of both channels, the channels in two lanes of one
    vector: each lane does exactly the per-channel arithmetic (IirSection<1>'s in float). */
void finishTwoChannels (std::array<IirSection<1>, 2>& blockers, float* lowpass, const float (*shaped)[pieceLength],
                        const float* mixes, const float* highs, const float* lows, float* const* channels,
                        int start, int length, float a) noexcept
{
    using vornel::lanes::Float4;
    const auto& left = blockers[0].getCoefficients();
    const auto& right = blockers[1].getCoefficients();
    const Float4 b0 { left[0], right[0], 0.0f, 0.0f }, b1 { left[1], right[1], 0.0f, 0.0f };
    const Float4 a1 { left[2], right[2], 0.0f, 0.0f };
    Float4 state { blockers[0].getState()[0], blockers[1].getState()[0], 0.0f, 0.0f };
    Float4 lp { lowpass[0], lowpass[1], 0.0f, 0.0f };
    auto* outLeft = channels[0] + start;
    auto* outRight = channels[1] + start;

    for (int i = 0; i < length; ++i)
    {
        const Float4 x { shaped[0][i], shaped[1][i], 0.0f, 0.0f };
        const auto y = b0 * x + state;
        state = b1 * x - a1 * y;
        const auto mix = mixes[i];
        if (mix < 1e-6f)
            continue;
        lp = lp + (y - lp) * a;
        const auto out = lp * lows[i] + (y - lp) * highs[i];
        outLeft[i] = outLeft[i] * (1.0f - mix) + out[0] * mix;
        outRight[i] = outRight[i] * (1.0f - mix) + out[1] * mix;
    }

    blockers[0].setState ({ state[0] });
    blockers[1].setState ({ state[1] });
    lowpass[0] = lp[0];
    lowpass[1] = lp[1];
}
} // namespace

// Called every sub-block: while off its smoothers still advance.
void DistortionStage::processStage (float* const* channels, int numChannels, int n) noexcept
{
    if (n <= 0)
        return;

    const auto shape = blockShape;
    const auto on = blockOn;
    auto chainRate = setup().chainRate;
    numChannels = std::clamp (numChannels, 0, 2);

    if (! on || numChannels == 0)
    {
        distDriveSmoother.skip (n);
        distMixSmoother.skip (n);
        distToneSmoother.skip (n);
        return;
    }

    if (! (chainRate > 0.0))
        chainRate = 44100.0;
    const auto omega = juce::MathConstants<double>::twoPi * 1500.0 / chainRate;
    const auto a = static_cast<float> (omega / (1.0 + omega));

    // The powers of ten and the drive compensation are recomputed only when their smoother has
    // moved; a settled smoother repeats the same value, so the result is the same as per sample.
    auto lastTone = std::numeric_limits<float>::quiet_NaN();
    auto lastDrive = std::numeric_limits<float>::quiet_NaN();
    float high = 1.0f, low = 1.0f, norm = 1.0f;

    // Two passes over pieces of the sub-block: the first advances the smoothers and calls the
    // waveshape, the second runs the blockers, the tone splitter and the mix for both channels
    // in one loop on local state. Every value meets the same operations in the same order as in
    // one pass, so the output is the same to the bit; the recursions just stay in registers
    // instead of going through memory around each waveshape call.
    float shaped[2][pieceLength], mixes[pieceLength], highs[pieceLength], lows[pieceLength], norms[pieceLength];

    auto blockers = distortionDcBlockers;
    float lowpass[2] { distToneLowpass[0], distToneLowpass[1] };

    for (int start = 0; start < n; start += pieceLength)
    {
        const int length = std::min (pieceLength, n - start);

        const bool settled = ! distDriveSmoother.isSmoothing() && ! distMixSmoother.isSmoothing()
                             && ! distToneSmoother.isSmoothing();
        if (settled)
        {
            // Every sample of the piece takes the same three values: the per-sample loop below
            // without its smoothers, caches and branches.
            const auto drive = distDriveSmoother.getTargetValue();
            const auto mix = distMixSmoother.getTargetValue();
            const auto tone = distToneSmoother.getTargetValue();
            std::fill (mixes, mixes + length, mix);
            if (mix < 1e-6f)
            {
                std::fill (norms, norms + length, 0.0f);
                for (int c = 0; c < numChannels; ++c)
                    std::fill (shaped[c], shaped[c] + length, 0.0f);
            }
            else
            {
                if (! (tone == lastTone))
                {
                    lastTone = tone;
                    high = tone <= -100.0f ? 0.0f : std::pow (10.0f, tone / 20.0f);
                    low = tone >= 100.0f ? 0.0f : std::pow (10.0f, -tone / 20.0f);
                }
                if (! (drive == lastDrive))
                {
                    lastDrive = drive;
                    norm = drive > 1.0f ? 1.0f / std::sqrt (drive) : 1.0f;
                }
                std::fill (highs, highs + length, high);
                std::fill (lows, lows + length, low);
                std::fill (norms, norms + length, norm);
                for (int c = 0; c < numChannels; ++c)
                    for (int i = 0; i < length; ++i)
                        shaped[c][i] = channels[c][start + i] * drive;
            }
        }
        else
            for (int i = 0; i < length; ++i)
            {
                const auto drive = distDriveSmoother.getNextValue();
                const auto mix = distMixSmoother.getNextValue();
                const auto tone = distToneSmoother.getNextValue();
                mixes[i] = mix;

                if (mix < 1e-6f)
                {
                    // Dry: the blockers still see (silent) input so their state decays; the splitter
                    // rests. Every shape gives 0 for 0, so the shaping pass writes 0 x 0 here.
                    shaped[0][i] = shaped[1][i] = norms[i] = 0.0f;
                    continue;
                }

                if (! (tone == lastTone))
                {
                    lastTone = tone;
                    // Not gainFromDbOrSilence, which turns a NaN tone into 0 where these pass it on.
                    high = tone <= -100.0f ? 0.0f : std::pow (10.0f, tone / 20.0f);
                    low = tone >= 100.0f ? 0.0f : std::pow (10.0f, -tone / 20.0f);
                }
                highs[i] = high;
                lows[i] = low;

                if (! (drive == lastDrive))
                {
                    lastDrive = drive;
                    norm = drive > 1.0f ? 1.0f / std::sqrt (drive) : 1.0f;
                }

                norms[i] = norm;
                for (int c = 0; c < numChannels; ++c)
                    shaped[c][i] = channels[c][start + i] * drive;
            }

        // The waveshape in its own pass, called directly; the tanh shapes four samples at a time.
        const auto shapeAll = [&] (auto waveshape) noexcept {
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < length; ++i)
                    shaped[c][i] = waveshape (shaped[c][i]) * norms[i];
        };
        const auto shapeAllByFour = [&] (auto waveshape) noexcept {
            using vornel::lanes::Float4;
            for (int c = 0; c < numChannels; ++c)
            {
                int i = 0;
                for (; i + 4 <= length; i += 4)
                {
                    const Float4 x = waveshape (vornel::lanes::load4 (shaped[c] + i)) * vornel::lanes::load4 (norms + i);
                    vornel::lanes::store4 (shaped[c] + i, x);
                }
                for (; i < length; ++i)
                    shaped[c][i] = waveshape (shaped[c][i]) * norms[i];
            }
        };
        if (shape == distWaveshapeTube)
            shapeAllByFour ([] (auto x) noexcept { return tube (x); });
        else if (shape == distWaveshapeIron)
            shapeAllByFour ([] (auto x) noexcept { return iron (x); });
        else if (shape == distWaveshapeExcite)
            shapeAllByFour ([] (auto x) noexcept { return excite (x); });
        else
            shapeAll ([] (float x) noexcept { return distWaveshapeClip (x); });

        const auto finish = [&] (int c, int i) noexcept {
            const auto y = blockers[(size_t) c].processSample (shaped[c][i]);
            if (mixes[i] < 1e-6f)
                return;
            auto& sample = channels[c][start + i];
            auto& lp = lowpass[c];
            lp = lp + (y - lp) * a;
            const auto out = lp * lows[i] + (y - lp) * highs[i];
            sample = sample * (1.0f - mixes[i]) + out * mixes[i];
        };

        if (numChannels > 1)
            finishTwoChannels (blockers, lowpass, shaped, mixes, highs, lows, channels, start, length, a);
        else
            for (int i = 0; i < length; ++i)
                finish (0, i);
    }

    // Mono leaves channel 1's blocker and splitter as they were.
    for (int c = 0; c < numChannels; ++c)
    {
        distortionDcBlockers[(size_t) c] = blockers[(size_t) c];
        distToneLowpass[c] = lowpass[c];
    }
}
