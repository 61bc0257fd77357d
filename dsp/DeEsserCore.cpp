#include "dsp/DeEsserCore.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vndess
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// Detector outputs this small count as silence, so a decaying detector never crawls through
// subnormals after a burst.
constexpr float detectorFloor = 1.0e-15f;

// Filter and follower states below these magnitudes are flushed to zero: far below anything
// audible or any threshold used here, and it keeps silence after a loud burst from stalling the
// audio thread in subnormal arithmetic when the host does not flush denormals for us.
constexpr float stateFloor = 1.0e-20f;
constexpr float meanSquareFloor = 1.0e-30f;
constexpr float reductionFloorDb = 1.0e-12f;

inline float flushTiny (float v, float floor) noexcept
{
    return std::abs (v) < floor ? 0.0f : v;
}

/** RBJ band-pass with a constant 0 dB peak, designed in double and stored as float. */
void designBandPass (float* c, double frequency, double q, double rate) noexcept
{
    const auto w = 2.0 * pi * frequency / rate;
    const auto alpha = std::sin (w) / (2.0 * q);
    const auto norm = 1.0 / (1.0 + alpha);
    c[0] = static_cast<float> (alpha * norm);
    c[1] = 0.0f;
    c[2] = static_cast<float> (-alpha * norm);
    c[3] = static_cast<float> (-2.0 * std::cos (w) * norm);
    c[4] = static_cast<float> ((1.0 - alpha) * norm);
}

/** RBJ peaking filter, designed in double and stored as float. */
void designPeak (float* c, double frequency, double q, double gainDb, double rate) noexcept
{
    const auto a = std::pow (10.0, gainDb / 40.0);
    const auto w = 2.0 * pi * frequency / rate;
    const auto alpha = std::sin (w) / (2.0 * q);
    const auto a0 = 1.0 + alpha / a;
    c[0] = static_cast<float> ((1.0 + alpha * a) / a0);
    c[1] = static_cast<float> (-2.0 * std::cos (w) / a0);
    c[2] = static_cast<float> ((1.0 - alpha * a) / a0);
    c[3] = c[1];
    c[4] = static_cast<float> ((1.0 - alpha / a) / a0);
}

/** Direct form I; state is x1, x2, y1, y2. */
inline float runBiquad (const float* c, float* s, float x) noexcept
{
    const auto y = flushTiny (c[0] * x + c[1] * s[0] + c[2] * s[1] - c[3] * s[2] - c[4] * s[3], stateFloor);
    s[1] = s[0];
    s[0] = x;
    s[3] = s[2];
    s[2] = y;
    return y;
}

void prepareFollower (DeEsserFollower& f, double rate) noexcept
{
    f.sampleRate = rate;
    f.envelope = 0.0f;
    f.meanSquare = 0.0f;
    f.attack = static_cast<float> (std::exp (-1.0 / (0.0001 * rate)));
    f.meanSquareCoeff = static_cast<float> (std::exp (-1.0 / (0.005 * rate)));
    f.fastRelease = static_cast<float> (std::exp (-1.0 / (0.01 * rate)));
    f.slowRelease = static_cast<float> (std::exp (-1.0 / (0.03 * rate)));
}

inline void updateFollower (DeEsserFollower& f, float s) noexcept
{
    const auto u = std::abs (s);
    if (u > f.envelope)
    {
        f.envelope = f.attack * f.envelope + (1.0f - f.attack) * u;
    }
    else
    {
        // Crest test on the state before this sample: peaky material releases faster.
        const auto rms = std::sqrt (f.meanSquare);
        const auto r = (rms > 1.0e-10f && f.envelope / rms > 2.0f) ? f.fastRelease : f.slowRelease;
        f.envelope = flushTiny (f.envelope * r, stateFloor);
    }
    f.meanSquare = flushTiny (f.meanSquareCoeff * f.meanSquare + (1.0f - f.meanSquareCoeff) * s * s,
                              meanSquareFloor);
}

inline float readAndWriteLookahead (DeEsserChannel& ch, float x) noexcept
{
    // The ring holds L + 1 samples: the slot after the write position is L samples old.
    const auto size = static_cast<int> (ch.lookahead.size());
    ch.lookahead[static_cast<size_t> (ch.lookaheadWrite)] = x;
    auto readIndex = ch.lookaheadWrite + 1;
    if (readIndex >= size)
        readIndex = 0;
    const auto delayed = ch.lookahead[static_cast<size_t> (readIndex)];
    ch.lookaheadWrite = readIndex;
    return delayed;
}
} // namespace

double DeEsserCore::detectorCentreHz (int k) noexcept
{
    return 5500.0 * std::pow (12000.0 / 5500.0, static_cast<double> (k) / 7.0);
}

float DeEsserCore::splitQForFrequency (float f) noexcept
{
    return std::clamp (3.0f + 2.0f * (f - 5500.0f) / 6500.0f, 3.0f, 5.0f);
}

float DeEsserCore::thresholdForStrength (float s) noexcept
{
    return 0.002f * std::pow (0.02f, s);
}

float DeEsserCore::ratioThresholdForStrength (float s) noexcept
{
    return 0.5f * std::pow (0.1f, s);
}

float DeEsserCore::targetReduction (float sibilanceLevel, float bodyLevel, float threshold,
                                    float ratioThreshold, float range) noexcept
{
    if (! (sibilanceLevel > threshold && (bodyLevel <= 1.0e-8f || sibilanceLevel / bodyLevel > ratioThreshold)))
        return 0.0f;

    const auto over = 20.0f * std::log10 (sibilanceLevel / threshold);
    const auto target = over < 3.0f ? over * over / 6.0f : over - 1.5f;
    return std::min (target, range);
}

float DeEsserCore::limitDesignFrequency (float f) const noexcept
{
    return static_cast<float> (std::min (static_cast<double> (f), designLimitHz));
}

void DeEsserCore::prepare (double newSampleRate, int /*maxBlockSize*/, int newNumChannels, int lookaheadSamples)
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 48000.0;
    numChannels = std::clamp (newNumChannels, 1, 2);
    designLimitHz = maxDesignFraction * sampleRate;

    for (auto& ch : channels)
    {
        prepareFollower (ch.sibilance, sampleRate);
        prepareFollower (ch.body, sampleRate);

        const auto length = std::max (0, lookaheadSamples);
        ch.lookahead.resize (static_cast<size_t> (length) + 1, 0.0f);
        ch.lookaheadSamples = length;
        ch.lookaheadWrite = 0;
    }

    bodyLowPassCoeff = static_cast<float> (1.0 - std::exp (-2.0 * pi * 2000.0 / sampleRate));
    reductionAttack = static_cast<float> (std::exp (-1.0 / (0.0005 * sampleRate)));
    reductionRelease = static_cast<float> (std::exp (-1.0 / (0.005 * sampleRate)));
    detectorWindow = static_cast<int> (0.005 * sampleRate);
    silenceHold = static_cast<int> (0.2 * sampleRate);
    frequencySmoothing = static_cast<float> (std::exp (-1.0 / (0.02 * sampleRate)));

    // Detectors above the design limit stay unusable: zero coefficients give a silent output,
    // and the band choice only scores the usable ones.
    numUsableBands = 0;
    for (int k = 0; k < numDetectorBands; ++k)
    {
        auto& band = bands[k];
        const auto centre = detectorCentreHz (k);
        band.centreHz = static_cast<float> (centre);
        if (centre < designLimitHz)
        {
            designBandPass (band.coeffs, centre, 1.0, sampleRate);
            numUsableBands = k + 1;
        }
        else
        {
            std::fill (std::begin (band.coeffs), std::end (band.coeffs), 0.0f);
        }
    }

    const auto startFrequency = limitDesignFrequency (restingFrequencyHz);
    designBandPass (splitCoeffs, startFrequency, splitQ, sampleRate);
    for (auto& ch : channels)
    {
        designPeak (ch.cutCoeffs, startFrequency, splitQ, -6.0, sampleRate);
        ch.cutFrequencyHz = startFrequency;
        ch.cutDepthDb = 6.0f;
    }

    reset();
}

void DeEsserCore::resetDynamics() noexcept
{
    for (auto& ch : channels)
    {
        ch.sibilance.envelope = ch.sibilance.meanSquare = 0.0f;
        ch.body.envelope = ch.body.meanSquare = 0.0f;
        std::fill (std::begin (ch.cutState), std::end (ch.cutState), 0.0f);
        std::fill (std::begin (ch.splitState), std::end (ch.splitState), 0.0f);
        ch.bodyLowPass = 0.0f;
        ch.targetReductionDb = 0.0f;
        ch.reductionDb = 0.0f;
        std::fill (std::begin (ch.deltaState), std::end (ch.deltaState), 0.0f);
    }

    for (auto& band : bands)
        std::fill (std::begin (band.state), std::end (band.state), 0.0f);

    broadbandEnergy = 0.0f;
    silenceCounter = 0;
    windowCounter = 0;
    std::fill (std::begin (bandEnergy), std::end (bandEnergy), 0.0f);
    sampleCount = 0;

    frequencyHz = restingFrequencyHz;
    currentReductionDb.store (0.0f);
}

void DeEsserCore::reset() noexcept
{
    resetDynamics();
    for (auto& ch : channels)
    {
        std::fill (ch.lookahead.begin(), ch.lookahead.end(), 0.0f);
        ch.lookaheadWrite = 0;
    }
    wasBypassed = false;
}

void DeEsserCore::setParameters (float amountPercent, float inSwitch, float deltaSwitch) noexcept
{
    const auto a = std::clamp (amountPercent / 100.0f, 0.0f, 1.0f);
    amount = a;
    strength = std::pow (a, 0.7f);
    rangeDb = 12.0f * a;
    bypassed = ! (inSwitch > 0.5f) || a < 0.001f;
    delta = deltaSwitch > 0.5f;
}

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
    {
        auto& ch = channels[c];
        auto* data = channelData[c];
        for (int i = 0; i < numSamples; ++i)
            data[i] = readAndWriteLookahead (ch, data[i]);
    }

    currentReductionDb.store (0.0f);
}

void DeEsserCore::processActive (float* const* channelData, int numCh, int numSamples) noexcept
{
    if (wasBypassed)
    {
        resetDynamics();
        wasBypassed = false;
    }

    // Every design of this sub-block uses the frequency tracked at its start.
    const auto f0 = limitDesignFrequency (frequencyHz);
    splitQ = splitQForFrequency (f0);
    designBandPass (splitCoeffs, f0, splitQ, sampleRate);

    const auto fastSeconds = 0.001 * (8.0 + 32.0 * (1.0 - amount));
    const auto slowSeconds = 0.001 * (15.0 + 45.0 * (1.0 - amount));
    const auto fast = static_cast<float> (std::exp (-1.0 / (fastSeconds * sampleRate)));
    const auto slow = static_cast<float> (std::exp (-1.0 / (slowSeconds * sampleRate)));
    for (auto& ch : channels)
    {
        ch.sibilance.fastRelease = ch.body.fastRelease = fast;
        ch.sibilance.slowRelease = ch.body.slowRelease = slow;
    }

    const auto threshold = thresholdForStrength (strength);
    const auto ratioThreshold = ratioThresholdForStrength (strength);
    const auto easingScale = static_cast<float> (pi) / (rangeDb + 0.01f);
    const auto mixScale = 1.0f / (rangeDb + 0.01f);
    const auto channelScale = 1.0f / static_cast<float> (numCh);

    auto largestReduction = 0.0f;

    // The detector bank runs on local arrays, one per coefficient and state, so the bands go
    // through the vector unit side by side; each band's arithmetic is unchanged.
    const auto usable = std::clamp (numUsableBands, 0, numDetectorBands);
    float b0[numDetectorBands] {}, b1[numDetectorBands] {}, b2[numDetectorBands] {};
    float a1[numDetectorBands] {}, a2[numDetectorBands] {};
    float x1[numDetectorBands] {}, x2[numDetectorBands] {}, y1[numDetectorBands] {}, y2[numDetectorBands] {};
    for (int k = 0; k < usable; ++k)
    {
        const auto& band = bands[k];
        b0[k] = band.coeffs[0];
        b1[k] = band.coeffs[1];
        b2[k] = band.coeffs[2];
        a1[k] = band.coeffs[3];
        a2[k] = band.coeffs[4];
        x1[k] = band.state[0];
        x2[k] = band.state[1];
        y1[k] = band.state[2];
        y2[k] = band.state[3];
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // Analysis of the mono sum: which band holds the sibilance.
        auto m = 0.0f;
        for (int c = 0; c < numCh; ++c)
            m += channelData[c][i];
        m *= channelScale;

        for (int k = 0; k < usable; ++k)
        {
            auto y = b0[k] * m + b1[k] * x1[k] + b2[k] * x2[k] - a1[k] * y1[k] - a2[k] * y2[k];
            y = std::abs (y) <= detectorFloor ? 0.0f : y;
            x2[k] = x1[k];
            x1[k] = m;
            y2[k] = y1[k];
            y1[k] = y;
            bandEnergy[k] += y * y;
        }
        broadbandEnergy += m * m;
        ++sampleCount;
        ++windowCounter;

        if (windowCounter >= detectorWindow)
        {
            chooseBand();
            windowCounter = 0;
        }

        // Linked detection: the loudest channel's sibilance against the loudest channel's body.
        auto sibilanceLevel = 0.0f;
        auto bodyLevel = 0.0f;
        for (int c = 0; c < numCh; ++c)
        {
            auto& ch = channels[c];
            const auto x = channelData[c][i];
            const auto split = runBiquad (splitCoeffs, ch.splitState, x);
            ch.bodyLowPass = flushTiny (ch.bodyLowPass + (x - ch.bodyLowPass) * bodyLowPassCoeff, stateFloor);
            updateFollower (ch.sibilance, split);
            updateFollower (ch.body, ch.bodyLowPass);
            sibilanceLevel = std::max (sibilanceLevel, ch.sibilance.envelope);
            bodyLevel = std::max (bodyLevel, ch.body.envelope);
        }

        const auto target = targetReduction (sibilanceLevel, bodyLevel, threshold, ratioThreshold, rangeDb);

        for (int c = 0; c < numCh; ++c)
        {
            auto& ch = channels[c];

            auto g = ch.targetReductionDb;
            const auto coeff = target > g ? reductionAttack : reductionRelease;
            g = coeff * g + (1.0f - coeff) * target;
            if (g < reductionFloorDb)
                g = 0.0f;
            ch.targetReductionDb = g;

            // Rises are eased by a raised cosine of the remaining distance; falls follow at once.
            auto r = ch.reductionDb;
            if (g > r + 0.1f)
                r += (g - r) * (1.0f - std::cos (easingScale * (g - r))) * 0.5f;
            else
                r = g;
            ch.reductionDb = r;

            if (std::abs (f0 - ch.cutFrequencyHz) >= 100.0f || std::abs (r - ch.cutDepthDb) >= 0.5f)
            {
                designPeak (ch.cutCoeffs, f0, splitQ, -r, sampleRate);
                ch.cutFrequencyHz = f0;
                ch.cutDepthDb = r;
            }

            const auto delayed = readAndWriteLookahead (ch, channelData[c][i]);
            const auto cut = runBiquad (ch.cutCoeffs, ch.cutState, delayed);

            float out;
            if (r <= 0.01f)
            {
                out = delta ? 0.0f : delayed;
            }
            else
            {
                const auto w = std::min (1.0f, r * mixScale);
                out = (1.0f - w) * delayed + w * cut;
                if (delta)
                    out = 4.0f * runBiquad (splitCoeffs, ch.deltaState, delayed - out);
            }
            channelData[c][i] = out;

            largestReduction = std::max (largestReduction, r);
        }
    }

    for (int k = 0; k < usable; ++k)
    {
        auto* state = bands[k].state;
        state[0] = x1[k];
        state[1] = x2[k];
        state[2] = y1[k];
        state[3] = y2[k];
    }

    currentReductionDb.exchange (largestReduction);
}

void DeEsserCore::chooseBand() noexcept
{
    if (sampleCount == 0)
        return;

    const auto count = static_cast<float> (sampleCount);
    float levels[numDetectorBands] {};
    for (int k = 0; k < numDetectorBands; ++k)
        levels[k] = std::sqrt (bandEnergy[k] / count);
    const auto broadband = std::sqrt (broadbandEnergy / count);

    auto usable = false;
    if (broadband > 1.0e-6f && numUsableBands > 0)
    {
        // The highest usable detector is scored as the top edge; detectors above the design
        // limit never run and never win.
        const auto last = numUsableBands - 1;
        auto best = 0;
        auto bestScore = -1.0f;
        for (int k = 0; k <= last; ++k)
        {
            float denominator;
            if (last == 0)
                denominator = levels[0];
            else if (k == 0)
                denominator = levels[1];
            else if (k == last)
                denominator = levels[last - 1];
            else
                denominator = 0.5f * (levels[k - 1] + levels[k + 1]);

            const auto score = denominator <= 1.0e-10f ? 0.0f : levels[k] * levels[k] / denominator;
            if (score > bestScore)
            {
                bestScore = score;
                best = k;
            }
        }

        if (levels[best] > 0.05f * broadband)
        {
            frequencyHz = frequencySmoothing * frequencyHz + (1.0f - frequencySmoothing) * bands[best].centreHz;
            silenceCounter = 0;
            usable = true;
        }
    }

    if (! usable)
    {
        // Saturates at the hold: hours of silence must not overflow the counter and stop the drift.
        silenceCounter = std::min (silenceHold, silenceCounter + sampleCount);
        if (silenceCounter >= silenceHold)
            frequencyHz = frequencySmoothing * frequencyHz + (1.0f - frequencySmoothing) * restingFrequencyHz;
    }

    std::fill (std::begin (bandEnergy), std::end (bandEnergy), 0.0f);
    broadbandEnergy = 0.0f;
    sampleCount = 0;
}
} // namespace vndess
