#include "dsp/DeEsserCore.h"
#include "dsp/BiquadDesign.h"
#include "dsp/DeEsserDesign.h"

#include "dsp/AnalysisWindow.h"
#include "dsp/Decibels.h"
#include "dsp/Lanes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace vndess
{
using namespace design;

namespace
{
// Detector outputs this small count as silence, so a decaying detector never crawls through
// subnormals after a burst.
constexpr float detectorFloor = 1.0e-15f;

// Filter and follower states below these magnitudes are flushed to zero: far below anything
// audible or any threshold used here, and it keeps silence after a loud burst from stalling the
// audio thread in subnormal arithmetic when the host does not flush denormals for us.
constexpr float stateFloor = 1.0e-20f;
constexpr float meanSquareFloor = 1.0e-30f;
constexpr float reductionFloorDb = 1.0e-12f;

/** The lookahead delay over a run of samples, in place: the same as writing each sample at the
    write position and reading the slot after it (L samples old), one stretch without a wrap at a
    time. */
void runLookahead (DeEsserChannel& ch, float* data, int numSamples) noexcept
{
    auto* ring = ch.lookahead.data();
    const auto last = static_cast<int> (ch.lookahead.size()) - 1;
    auto write = ch.lookaheadWrite;

    for (int i = 0; i < numSamples;)
    {
        if (write >= last)
        {
            // Writing the last slot: the read wraps to the start.
            ring[last] = data[i];
            data[i] = ring[0];
            write = 0;
            ++i;
            continue;
        }

        const auto run = std::min (numSamples - i, last - write);
        auto* slots = ring + write;
        auto* samples = data + i;
        for (int j = 0; j < run; ++j)
        {
            const auto old = slots[j + 1];
            slots[j] = samples[j];
            samples[j] = old;
        }
        write += run;
        i += run;
    }

    ch.lookaheadWrite = write;
}

/** The reduction of one channel (or of both, while their states match) and its cut design. */
struct ReductionState
{
    float targetReductionDb, reductionDb, cutFrequencyHz, cutDepthDb;
    float cutCoeffs[5];

    static ReductionState from (const DeEsserChannel& ch) noexcept
    {
        ReductionState s { ch.targetReductionDb, ch.reductionDb, ch.cutFrequencyHz, ch.cutDepthDb, {} };
        std::copy (std::begin (ch.cutCoeffs), std::end (ch.cutCoeffs), s.cutCoeffs);
        return s;
    }

    void storeTo (DeEsserChannel& ch) const noexcept
    {
        ch.targetReductionDb = targetReductionDb;
        ch.reductionDb = reductionDb;
        ch.cutFrequencyHz = cutFrequencyHz;
        ch.cutDepthDb = cutDepthDb;
        std::copy (std::begin (cutCoeffs), std::end (cutCoeffs), ch.cutCoeffs);
    }

    // Bit for bit on purpose: the channels share their work only when their states match exactly.
    bool sameAs (const ReductionState& other) const noexcept
    {
        return std::memcmp (this, &other, sizeof (ReductionState)) == 0; // NOLINT(bugprone-suspicious-memory-comparison)
    }
};

// Every biquad here runs in direct form I, y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2 summed in that
// order, on four lanes at a time.
using vornel::lanes::Float4;
using vornel::lanes::Int32x4;

using vornel::lanes::squareRoot;

inline Float4 loadLanes (const float* p) noexcept { return vornel::lanes::load4 (p); }
inline void storeLanes (float* p, Float4 v) noexcept { vornel::lanes::store4 (p, v); }

/** |v| <= floor ? 0 : v, lane by lane; NaN passes. */
inline Float4 zeroWhereTiny (Float4 v, float floor) noexcept
{
    const auto bits = std::bit_cast<Int32x4> (v);
    const auto magnitude = std::bit_cast<Float4> (bits & 0x7fffffff);
    const Int32x4 tiny = magnitude <= floor;
    return std::bit_cast<Float4> (bits & ~tiny);
}

inline bool allZero (Float4 v) noexcept
{
    return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f && v[3] == 0.0f;
}

/** a where the mask is set, b elsewhere. */
inline Float4 select (Int32x4 mask, Float4 a, Float4 b) noexcept
{
    return std::bit_cast<Float4> ((mask & std::bit_cast<Int32x4> (a)) | (~mask & std::bit_cast<Int32x4> (b)));
}

/** |v| < floor ? 0 : v, lane by lane. */
inline Float4 flushTiny (Float4 v, float floor) noexcept
{
    const auto bits = std::bit_cast<Int32x4> (v);
    const Int32x4 tiny = std::bit_cast<Float4> (bits & 0x7fffffff) < floor;
    return std::bit_cast<Float4> (bits & ~tiny);
}

/** The followers of a chunk side by side: lane c follows channel c's sibilance band, lane 2 + c its
    body. Each lane does exactly the scalar follower's arithmetic. */
struct FollowerLanes
{
    Float4 envelope, meanSquare, attack, meanSquareCoeff, fastRelease, slowRelease;

    static const DeEsserFollower& follower (const DeEsserChannel* channels, int lane) noexcept
    {
        const auto& ch = channels[lane & 1];
        return lane < 2 ? ch.sibilance : ch.body;
    }

    static FollowerLanes from (const DeEsserChannel* channels) noexcept
    {
        FollowerLanes f {};
        for (int lane = 0; lane < 4; ++lane)
        {
            const auto& source = follower (channels, lane);
            f.envelope[lane] = source.envelope;
            f.meanSquare[lane] = source.meanSquare;
            f.attack[lane] = source.attack;
            f.meanSquareCoeff[lane] = source.meanSquareCoeff;
            f.fastRelease[lane] = source.fastRelease;
            f.slowRelease[lane] = source.slowRelease;
        }
        return f;
    }

    void storeTo (DeEsserChannel* channels, int numChannels) const noexcept
    {
        for (int c = 0; c < numChannels; ++c)
        {
            channels[c].sibilance.envelope = envelope[c];
            channels[c].sibilance.meanSquare = meanSquare[c];
            channels[c].body.envelope = envelope[2 + c];
            channels[c].body.meanSquare = meanSquare[2 + c];
        }
    }

    void update (Float4 s) noexcept
    {
        // Both outcomes are computed and one is selected: on noise-like input the attack/release
        // decision is a coin toss that a branch would mispredict.
        const auto u = std::bit_cast<Float4> (std::bit_cast<Int32x4> (s) & 0x7fffffff);
        const auto attacked = attack * envelope + (1.0f - attack) * u;

        // Crest test on the state before this sample: peaky material releases faster.
        // envelope / rms > 2 in float holds exactly when envelope > 2 rms: the quotient rounds
        // above 2 only beyond 2 (1 + 2^-24), and the next float above 2 rms already lies beyond
        // 2 rms (1 + 2^-24). So the envelope's path carries no division.
        const auto rms = squareRoot (meanSquare);
        const Int32x4 peaky = (rms > 1.0e-10f) & (envelope > 2.0f * rms);
        const auto released = flushTiny (envelope * select (peaky, fastRelease, slowRelease), stateFloor);

        envelope = select (u > envelope, attacked, released);
        meanSquare = flushTiny (meanSquareCoeff * meanSquare + (1.0f - meanSquareCoeff) * s * s, meanSquareFloor);
    }
};

// Samples per pass of the active path: its per-sample scratch lives on the stack.
constexpr int activeChunkLength = 256;
} // namespace

void DeEsserCore::process (float* const* channelData, int numChannelsAvailable, int numSamples) noexcept
{
    const auto numCh = std::min (numChannels, numChannelsAvailable);

    // Never prepared (no ring yet): leave the audio as it came.
    if (numCh <= 0 || numSamples <= 0 || channels[0].lookahead.empty() || channels[1].lookahead.empty())
        return;

    if (bypassed)
        processBypassed (channelData, numCh, numSamples);
    else
        processActive (channelData, numCh, numSamples);
}

void DeEsserCore::processBypassed (float* const* channelData, int numCh, int numSamples) noexcept
{
    if (! wasBypassed)
        resetDynamics();
    wasBypassed = true;

    for (int c = 0; c < numCh; ++c)
        runLookahead (channels[c], channelData[c], numSamples);

    currentReductionDb.store (0.0f);
}

void DeEsserCore::processActive (float* const* channelData, int numCh, int numSamples) noexcept
{
    if (wasBypassed)
    {
        resetDynamics();
        wasBypassed = false;
    }
    settleIfAtRest();

    // Every design of this sub-block uses the frequency tracked at its start.
    ActiveBlock block {};
    const auto f0 = limitDesignFrequency (frequencyHz);
    block.designFrequencyHz = f0;
    splitQ = splitQForFrequency (f0);
    BiquadDesign::bandPass (splitCoeffs, sampleRate, f0, splitQ);
    const auto shape = BiquadDesign::peakShape (sampleRate, f0, splitQ);
    block.peakAlpha = shape.alpha;
    block.peakMinusTwoCos = shape.minusTwoCos;

    const auto fastSeconds = 0.001 * (8.0 + 32.0 * (1.0 - amount));
    const auto slowSeconds = 0.001 * (15.0 + 45.0 * (1.0 - amount));
    const auto fast = static_cast<float> (std::exp (-1.0 / (fastSeconds * sampleRate)));
    const auto slow = static_cast<float> (std::exp (-1.0 / (slowSeconds * sampleRate)));
    for (auto& ch : channels)
    {
        ch.sibilance.fastRelease = ch.body.fastRelease = fast;
        ch.sibilance.slowRelease = ch.body.slowRelease = slow;
    }

    block.threshold = thresholdForStrength (strength);
    block.ratioThreshold = ratioThresholdForStrength (strength);
    // Past the knee the target is over - 1.5 dB, so from range + 1.5 dB over on it is the range
    // itself; 0.01 dB more covers the rounding of the float log.
    const auto fullRangeOverDb = std::max (static_cast<double> (rangeDb) + 1.5, 3.0) + 0.01;
    block.fullRangeRatio = static_cast<float> (vornel::decibels::gainFromDbPrecise (fullRangeOverDb));
    block.easingScale = static_cast<float> (pi) / (rangeDb + 0.01f);
    block.mixScale = 1.0f / (rangeDb + 0.01f);
    block.channelScale = 1.0f / static_cast<float> (numCh);

    // Both channels see the same target, so channels that start a sub-block in the same reduction
    // state stay in it: one reduction and one cut design serve both.
    const auto shared = numCh == 2 && ReductionState::from (channels[0]).sameAs (ReductionState::from (channels[1]));

    auto largestReduction = 0.0f;
    for (int start = 0; start < numSamples; start += activeChunkLength)
    {
        const auto n = std::min (activeChunkLength, numSamples - start);
        const auto chunkLargest = numCh == 1 ? processActiveChunk<1, false> (channelData, start, n, block)
                                             : (shared ? processActiveChunk<2, true> (channelData, start, n, block)
                                                       : processActiveChunk<2, false> (channelData, start, n, block));
        largestReduction = std::max (largestReduction, chunkLargest);
    }

    currentReductionDb.exchange (largestReduction);
}

template <int numCh, bool sharedReduction>
float DeEsserCore::processActiveChunk (float* const* channelData, int start, int numSamples, const ActiveBlock& block) noexcept
{
    static_assert (numCh == 1 || numCh == 2);
    static_assert (numCh == 2 || ! sharedReduction);
    constexpr auto channelCount = static_cast<std::size_t> (numCh);

    const float* input[channelCount];
    for (int c = 0; c < numCh; ++c)
        input[c] = channelData[c] + start;

    // Analysis and detection read the chunk's input only; the output is written after them. The
    // detector bank, the split band-passes and the followers run on locals, so no store to the
    // audio can force them back through memory.
    float target[activeChunkLength];
    {
        // The eight detectors as two groups of four lanes: each lane does exactly the scalar
        // band's arithmetic. Detectors above the design limit have zero coefficients and stay at
        // 0; their state is never stored back.
        Float4 b0[2], b1[2], b2[2], a1[2], a2[2], x1[2], x2[2], y1[2], y2[2], energy[2];
        {
            float coefficient[9][numDetectorBands];
            for (int k = 0; k < numDetectorBands; ++k)
            {
                for (int j = 0; j < 5; ++j)
                    coefficient[j][k] = bands[k].coeffs[j];
                for (int j = 0; j < 4; ++j)
                    coefficient[5 + j][k] = bands[k].state[j];
            }
            for (int h = 0; h < 2; ++h)
            {
                b0[h] = loadLanes (coefficient[0] + 4 * h);
                b1[h] = loadLanes (coefficient[1] + 4 * h);
                b2[h] = loadLanes (coefficient[2] + 4 * h);
                a1[h] = loadLanes (coefficient[3] + 4 * h);
                a2[h] = loadLanes (coefficient[4] + 4 * h);
                x1[h] = loadLanes (coefficient[5] + 4 * h);
                x2[h] = loadLanes (coefficient[6] + 4 * h);
                y1[h] = loadLanes (coefficient[7] + 4 * h);
                y2[h] = loadLanes (coefficient[8] + 4 * h);
                energy[h] = loadLanes (bandEnergy + 4 * h);
            }
        }
        auto broadband = broadbandEnergy;
        auto count = sampleCount;
        auto counter = windowCounter;

        // The split band-passes and the body low-passes in the followers' lane order: lane c runs
        // channel c's band-pass, lane 2 + c its low-pass. Every lane runs both filters on its
        // channel's input and keeps the one its follower needs; the other is never stored.
        const auto splitB0 = splitCoeffs[0], splitB1 = splitCoeffs[1], splitB2 = splitCoeffs[2];
        const auto splitA1 = splitCoeffs[3], splitA2 = splitCoeffs[4];
        Float4 splitX1 {}, splitX2 {}, splitY1 {}, splitY2 {}, bodyLowPass {};
        for (int c = 0; c < numCh; ++c)
        {
            splitX1[c] = channels[c].splitState[0];
            splitX2[c] = channels[c].splitState[1];
            splitY1[c] = channels[c].splitState[2];
            splitY2[c] = channels[c].splitState[3];
            bodyLowPass[2 + c] = channels[c].bodyLowPass;
        }
        const Int32x4 sibilanceLanes { -1, -1, 0, 0 };
        auto followers = FollowerLanes::from (channels);
        const auto lowPassCoeff = bodyLowPassCoeff;
        const auto window = detectorWindow;

        for (int i = 0; i < numSamples; ++i)
        {
            float x[channelCount];
            for (int c = 0; c < numCh; ++c)
                x[c] = input[c][i];

            // Analysis of the mono sum: which band holds the sibilance.
            auto m = 0.0f;
            for (int c = 0; c < numCh; ++c)
                m += x[c];
            // Silence below the floor counts as none, and a window that has heard nothing yet
            // starts again at the first sample that is not silence.
            m = vornel::analysis::audible (m * block.channelScale);
            if (m != 0.0f && broadband == 0.0f && counter > 0 && allZero (energy[0]) && allZero (energy[1]))
                count = counter = 0;

            for (int h = 0; h < 2; ++h)
            {
                auto y = b0[h] * m + b1[h] * x1[h] + b2[h] * x2[h] - a1[h] * y1[h] - a2[h] * y2[h];
                y = zeroWhereTiny (y, detectorFloor);
                x2[h] = x1[h];
                x1[h] = m + Float4 {}; // m in every lane
                y2[h] = y1[h];
                y1[h] = y;
                energy[h] += y * y;
            }
            broadband += m * m;
            ++count;
            ++counter;

            if (counter >= window)
            {
                storeLanes (bandEnergy, energy[0]);
                storeLanes (bandEnergy + 4, energy[1]);
                broadbandEnergy = broadband;
                sampleCount = count;
                chooseBand();
                energy[0] = loadLanes (bandEnergy);
                energy[1] = loadLanes (bandEnergy + 4);
                broadband = broadbandEnergy;
                count = sampleCount;
                counter = 0;
            }

            // Linked detection: the loudest channel's sibilance against the loudest channel's body.
            const Float4 input4 { x[0], x[numCh - 1], x[0], x[numCh - 1] };
            const auto split = flushTiny (splitB0 * input4 + splitB1 * splitX1 + splitB2 * splitX2
                                              - splitA1 * splitY1 - splitA2 * splitY2,
                                          stateFloor);
            splitX2 = splitX1;
            splitX1 = input4;
            splitY2 = splitY1;
            splitY1 = split;
            bodyLowPass = flushTiny (bodyLowPass + (input4 - bodyLowPass) * lowPassCoeff, stateFloor);
            followers.update (select (sibilanceLanes, split, bodyLowPass));

            auto sibilanceLevel = 0.0f;
            auto bodyLevel = 0.0f;
            for (int c = 0; c < numCh; ++c)
            {
                sibilanceLevel = std::max (sibilanceLevel, followers.envelope[c]);
                bodyLevel = std::max (bodyLevel, followers.envelope[2 + c]);
            }

            auto t = 0.0f;
            if (sibilanceLevel > block.threshold)
                t = sibilanceLevel / block.threshold >= block.fullRangeRatio
                            && (bodyLevel <= 1.0e-8f || sibilanceLevel / bodyLevel > block.ratioThreshold)
                        ? rangeDb
                        : targetReduction (sibilanceLevel, bodyLevel, block.threshold, block.ratioThreshold, rangeDb);
            target[i] = t;
        }

        for (int k = 0; k < numUsableBands; ++k)
        {
            const auto h = k / 4, lane = k % 4;
            auto* state = bands[k].state;
            state[0] = x1[h][lane];
            state[1] = x2[h][lane];
            state[2] = y1[h][lane];
            state[3] = y2[h][lane];
        }
        storeLanes (bandEnergy, energy[0]);
        storeLanes (bandEnergy + 4, energy[1]);
        broadbandEnergy = broadband;
        sampleCount = count;
        windowCounter = counter;

        for (int c = 0; c < numCh; ++c)
        {
            channels[c].splitState[0] = splitX1[c];
            channels[c].splitState[1] = splitX2[c];
            channels[c].splitState[2] = splitY1[c];
            channels[c].splitState[3] = splitY2[c];
            channels[c].bodyLowPass = bodyLowPass[2 + c];
        }
        followers.storeTo (channels, numCh);
    }

    // The lookahead as its own pass: the delayed input of the chunk.
    float delayed[channelCount][activeChunkLength];
    for (int c = 0; c < numCh; ++c)
    {
        std::copy (input[c], input[c] + numSamples, delayed[c]);
        runLookahead (channels[c], delayed[c], numSamples);
    }

    // Reduction, cut and output.
    constexpr std::size_t numReductions = sharedReduction ? 1 : channelCount;
    ReductionState reduction[numReductions];
    for (std::size_t r = 0; r < numReductions; ++r)
        reduction[r] = ReductionState::from (channels[r]);

    // The channels' cut and delta filters side by side in lanes 0 and 1, each lane with its own
    // cut coefficients (the same ones while the reduction is shared).
    Float4 cutB0 {}, cutB1 {}, cutB2 {}, cutA1 {}, cutA2 {};
    auto loadCut = [&] (int c) noexcept {
        const auto& coeffs = reduction[sharedReduction ? 0 : c].cutCoeffs;
        cutB0[c] = coeffs[0];
        cutB1[c] = coeffs[1];
        cutB2[c] = coeffs[2];
        cutA1[c] = coeffs[3];
        cutA2[c] = coeffs[4];
    };
    Float4 cutX1 {}, cutX2 {}, cutY1 {}, cutY2 {}, deltaX1 {}, deltaX2 {}, deltaY1 {}, deltaY2 {};
    for (int c = 0; c < numCh; ++c)
    {
        loadCut (c);
        const auto& ch = channels[c];
        cutX1[c] = ch.cutState[0];
        cutX2[c] = ch.cutState[1];
        cutY1[c] = ch.cutState[2];
        cutY2[c] = ch.cutState[3];
        deltaX1[c] = ch.deltaState[0];
        deltaX2[c] = ch.deltaState[1];
        deltaY1[c] = ch.deltaState[2];
        deltaY2[c] = ch.deltaState[3];
    }
    const auto splitB0 = splitCoeffs[0], splitB1 = splitCoeffs[1], splitB2 = splitCoeffs[2];
    const auto splitA1 = splitCoeffs[3], splitA2 = splitCoeffs[4];

    const auto f0 = block.designFrequencyHz;
    const BiquadDesign::PeakShape shape { block.peakAlpha, block.peakMinusTwoCos };
    const auto attack = reductionAttack;
    const auto release = reductionRelease;
    const auto deltaOn = delta;
    auto largestReduction = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto t = target[i];
        for (std::size_t j = 0; j < numReductions; ++j)
        {
            auto& s = reduction[j];
            auto g = s.targetReductionDb;
            const auto coeff = t > g ? attack : release;
            g = coeff * g + (1.0f - coeff) * t;
            if (g < reductionFloorDb)
                g = 0.0f;
            s.targetReductionDb = g;

            // Rises are eased by a raised cosine of the remaining distance; falls follow at once.
            auto r = s.reductionDb;
            if (g > r + 0.1f)
                r += (g - r) * (1.0f - std::cos (block.easingScale * (g - r))) * 0.5f;
            else
                r = g;
            s.reductionDb = r;

            if (std::abs (f0 - s.cutFrequencyHz) >= 100.0f || std::abs (r - s.cutDepthDb) >= 0.5f)
            {
                BiquadDesign::peak (s.cutCoeffs, shape, static_cast<double> (-r));
                s.cutFrequencyHz = f0;
                s.cutDepthDb = r;
                if constexpr (sharedReduction)
                {
                    loadCut (0);
                    loadCut (1);
                }
                else
                {
                    loadCut (static_cast<int> (j));
                }
            }
        }

        const Float4 xd { delayed[0][i], delayed[numCh - 1][i], 0.0f, 0.0f };
        const Float4 r { reduction[0].reductionDb, reduction[numReductions - 1].reductionDb, 0.0f, 0.0f };

        const auto cut = flushTiny (cutB0 * xd + cutB1 * cutX1 + cutB2 * cutX2 - cutA1 * cutY1 - cutA2 * cutY2, stateFloor);
        cutX2 = cutX1;
        cutX1 = xd;
        cutY2 = cutY1;
        cutY1 = cut;

        // Up to 0.01 dB of reduction the delayed input passes (or, for delta, silence); above it
        // the cut is blended in by depth, w = min(1, R / (range + 0.01)).
        const Int32x4 quiet = r <= 0.01f;
        const auto depth = r * block.mixScale;
        const auto w = select (depth < 1.0f, depth, Float4 {} + 1.0f);
        const auto mixed = (1.0f - w) * xd + w * cut;

        Float4 out;
        if (deltaOn)
        {
            // The delta band-pass runs only on samples with a reduction.
            const auto removed = xd - mixed;
            const auto band = flushTiny (splitB0 * removed + splitB1 * deltaX1 + splitB2 * deltaX2
                                             - splitA1 * deltaY1 - splitA2 * deltaY2,
                                         stateFloor);
            deltaX2 = select (quiet, deltaX2, deltaX1);
            deltaX1 = select (quiet, deltaX1, removed);
            deltaY2 = select (quiet, deltaY2, deltaY1);
            deltaY1 = select (quiet, deltaY1, band);
            out = select (quiet, Float4 {}, 4.0f * band);
        }
        else
        {
            out = select (quiet, xd, mixed);
        }

        for (int c = 0; c < numCh; ++c)
        {
            channelData[c][start + i] = out[c];
            largestReduction = std::max (largestReduction, r[c]);
        }
    }

    for (int c = 0; c < numCh; ++c)
    {
        reduction[sharedReduction ? 0 : c].storeTo (channels[c]);
        auto& ch = channels[c];
        ch.cutState[0] = cutX1[c];
        ch.cutState[1] = cutX2[c];
        ch.cutState[2] = cutY1[c];
        ch.cutState[3] = cutY2[c];
        ch.deltaState[0] = deltaX1[c];
        ch.deltaState[1] = deltaX2[c];
        ch.deltaState[2] = deltaY1[c];
        ch.deltaState[3] = deltaY2[c];
    }

    return largestReduction;
}

} // namespace vndess
