/*
 * Sets up a DeEsserCore for one sample rate: followers, lookahead rings, fixed time constants, the
 * detector band-passes and the starting split and cut designs, with every design frequency capped
 * at 0.45 of the rate. prepare ends in reset, which runs resetDynamics and then clears the rings,
 * returns the cuts to rest and clears the bypass memory; resetDynamics alone keeps rings and
 * coefficients. setParameters turns the raw amount and switches into strength, range and flags.
 * chooseBand consumes the energies summed since its last call and moves the tracked frequency
 * toward the peakiest detector, or toward 7 kHz after silenceHold samples of unusable windows.
 */
#include "dsp/DeEsserCore.h"
#include "dsp/BiquadDesign.h"
#include "dsp/DeEsserDesign.h"

#include "dsp/Decibels.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// The de-esser's designs, preparation, resets, settings and band choice; the per-sample
// processing is in DeEsserCore.cpp.

namespace vndess
{
using namespace design;

// Each step multiplies by (12000/5500)^(1/7), about 1.118: k=0 gives 5500 Hz, k=1 about 6148 Hz,
// k=7 exactly 12000 Hz.
double DeEsserCore::detectorCentreHz (int k) noexcept
{
    return 5500.0 * std::pow (12000.0 / 5500.0, static_cast<double> (k) / 7.0);
}

// Linear in frequency, then clamped: 5500 Hz gives 3, 8750 Hz gives 4, the resting 7000 Hz about
// 3.46.
float DeEsserCore::splitQForFrequency (float f) noexcept
{
    return std::clamp (3.0f + 2.0f * (f - 5500.0f) / 6500.0f, 3.0f, 5.0f);
}

// Strength 0 gives 0.002 (about -54 dB); strength 1 gives 0.002 x 0.02 = 0.00004.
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
    // Reduction needs sibilance over the threshold and either a body level of at most 1e-8 or a
    // sibilance-to-body ratio over ratioThreshold; NaN levels fail both tests and give 0.
    if (! (sibilanceLevel > threshold && (bodyLevel <= 1.0e-8f || sibilanceLevel / bodyLevel > ratioThreshold)))
        return 0.0f;

    const auto over = 20.0f * std::log10 (sibilanceLevel / threshold);
    // At over = 3 dB both branches give 1.5 dB with slope 1, so the knee joins smoothly; S = 4T
    // gives over about 12.04 dB, target 10.54, then capped by range (6 dB at amount 50 %).
    const auto target = over < 3.0f ? over * over / 6.0f : over - 1.5f;
    return std::min (target, range);
}

// At a 22.05 kHz rate the cap is 9922.5 Hz, so a tracked 12 kHz designs at 9922.5 Hz.
float DeEsserCore::limitDesignFrequency (float f) const noexcept
{
    return static_cast<float> (std::min (static_cast<double> (f), designLimitHz));
}

void DeEsserCore::prepare (double newSampleRate, int /*maxBlockSize*/, int newNumChannels, int lookaheadSamples)
{
    // Non-finite or non-positive rates fall back to 48 kHz so every exp and design below stays
    // finite.
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 48000.0;
    numChannels = std::clamp (newNumChannels, 1, 2);
    designLimitHz = maxDesignFraction * sampleRate;

    for (auto& ch : channels)
    {
        prepareFollower (ch.sibilance, sampleRate);
        prepareFollower (ch.body, sampleRate);

        const auto length = std::max (0, lookaheadSamples);
        // One slot more than the delay, so a lookahead of 0 still leaves a one-sample ring; resize
        // keeps old samples, which reset at the end zeroes.
        ch.lookahead.resize (static_cast<size_t> (length) + 1, 0.0f);
        ch.lookaheadSamples = length;
        ch.lookaheadWrite = 0;
    }

    // One-pole coefficient for a 2 kHz corner: about 0.23 at 48 kHz.
    bodyLowPassCoeff = static_cast<float> (1.0 - std::exp (-2.0 * pi * 2000.0 / sampleRate));
    reductionAttack = static_cast<float> (std::exp (-1.0 / (0.0005 * sampleRate)));
    reductionRelease = static_cast<float> (std::exp (-1.0 / (0.005 * sampleRate)));
    // Truncated: 240 samples at 48 kHz, 220 at 44.1 kHz.
    detectorWindow = static_cast<int> (0.005 * sampleRate);
    silenceHold = static_cast<int> (0.2 * sampleRate);
    // Applied once per chooseBand call, so each call moves the frequency about 0.1 % of the way at
    // 48 kHz.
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
            BiquadDesign::bandPass (band.coeffs, sampleRate, centre, 1.0);
            // Centres rise with k, so the usable detectors are always a prefix: at 22.05 kHz the
            // sixth (about 9602 Hz) is the last, the seventh (about 10734 Hz) is not.
            numUsableBands = k + 1;
        }
        else
        {
            std::fill (std::begin (band.coeffs), std::end (band.coeffs), 0.0f);
        }
    }

    const auto startFrequency = limitDesignFrequency (restingFrequencyHz);
    BiquadDesign::bandPass (splitCoeffs, sampleRate, startFrequency, splitQ);
    // The resting cut is -6 dB at the starting frequency, matching the 6 dB depth returnCutsToRest
    // records.
    BiquadDesign::peak (restingCutCoeffs, BiquadDesign::peakShape (sampleRate, startFrequency, splitQ), -6.0);
    restingCutFrequencyHz = startFrequency;
    restHold = static_cast<int> (restSeconds * sampleRate);

    // Last, so the rings are zeroed after resizing and the cuts copy the resting design just made.
    reset();
}

void DeEsserCore::returnCutsToRest() noexcept
{
    // The starting design: its depth lies far from any reduction at rest, so the first sample
    // designs the cut afresh from the tracked frequency, as in a newly prepared core.
    for (auto& ch : channels)
    {
        std::copy (std::begin (restingCutCoeffs), std::end (restingCutCoeffs), ch.cutCoeffs);
        ch.cutFrequencyHz = restingCutFrequencyHz;
        ch.cutDepthDb = 6.0f;
        std::fill (std::begin (ch.deltaState), std::end (ch.deltaState), 0.0f);
    }
}

void DeEsserCore::settleIfAtRest() noexcept
{
    // Runs once per rest: atRest blocks repeats until chooseBand hears sound and clears it, and
    // the open window's unconsumed energies must also be zero.
    if (atRest || restCounter < restHold || broadbandEnergy != 0.0f)
        return;
    for (const auto energy : bandEnergy)
        if (energy != 0.0f)
            return;

    frequencyHz = restingFrequencyHz;
    returnCutsToRest();
    atRest = true;
}

void DeEsserCore::resetDynamics() noexcept
{
    // Cut coefficients are left alone here, so the cut keeps its last design until a rest or full
    // reset.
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
    restCounter = 0;
    atRest = false;
    windowCounter = 0;
    std::fill (std::begin (bandEnergy), std::end (bandEnergy), 0.0f);
    sampleCount = 0;

    frequencyHz = restingFrequencyHz;
    currentReductionDb.store (0.0f);
}

void DeEsserCore::reset() noexcept
{
    // resetDynamics first clears the counters and atRest, then the rings and cuts go back to their
    // starting state.
    resetDynamics();
    for (auto& ch : channels)
    {
        std::fill (ch.lookahead.begin(), ch.lookahead.end(), 0.0f);
        ch.lookaheadWrite = 0;
    }
    returnCutsToRest();
    wasBypassed = false;
}

void DeEsserCore::setParameters (float amountPercent, float inSwitch, float deltaSwitch) noexcept
{
    const auto a = std::clamp (amountPercent / 100.0f, 0.0f, 1.0f);
    amount = a;
    strength = std::pow (a, 0.7f);
    rangeDb = 12.0f * a;
    // The in switch counts as on only above 0.5 (NaN is off); an amount under 0.1 % also bypasses.
    bypassed = ! (inSwitch > 0.5f) || a < 0.001f;
    delta = deltaSwitch > 0.5f;
}

void DeEsserCore::chooseBand() noexcept
{
    // No samples since the last call: nothing to score, counters and frequency stay as they are.
    if (sampleCount == 0)
        return;

    // Windows that heard nothing at all (digital silence) count towards the rest.
    const auto heardNothing = broadbandEnergy == 0.0f && std::all_of (std::begin (bandEnergy), std::end (bandEnergy), [] (float e) { return e == 0.0f; });
    if (heardNothing)
    {
        restCounter = std::min (restHold, restCounter + sampleCount);
    }
    else
    {
        restCounter = 0;
        // Any sound clears atRest so a later silence can settle again.
        atRest = false;
    }

    const auto count = static_cast<float> (sampleCount);
    float levels[numDetectorBands] {};
    for (int k = 0; k < numDetectorBands; ++k)
        levels[k] = std::sqrt (bandEnergy[k] / count);
    const auto broadband = std::sqrt (broadbandEnergy / count);

    auto usable = false;
    // Broadband RMS must exceed 1e-6 (-120 dB) for the window to be scored.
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

            // Peakiness: level squared over the neighbours' mean, edges against their one
            // neighbour; levels 0.1, 0.4, 0.1 score 0.025, 1.6, 0.025, and ties keep the lower
            // band.
            const auto score = denominator <= 1.0e-10f ? 0.0f : levels[k] * levels[k] / denominator;
            if (score > bestScore)
            {
                bestScore = score;
                best = k;
            }
        }

        // The winner must exceed 5 % of broadband RMS (about -26 dB), else the window counts as
        // unusable.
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
        // Only usable windows reset the counter, so the drift to 7 kHz starts after 0.2 s of
        // unusable windows.
        if (silenceCounter >= silenceHold)
            frequencyHz = frequencySmoothing * frequencyHz + (1.0f - frequencySmoothing) * restingFrequencyHz;
    }

    // Accumulators cleared for the next window.
    std::fill (std::begin (bandEnergy), std::end (bandEnergy), 0.0f);
    broadbandEnergy = 0.0f;
    sampleCount = 0;
}
} // namespace vndess
