#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

namespace kestrin
{
/** Peak ceiling compressor: a 100 Hz high-passed side chain, stereo-linked peak detection, a 6 dB
    quadratic soft knee and an infinite ratio above it, so the threshold acts as a ceiling.
    The gain is applied to the current sample (one-sample delay lines read where they were just
    written), so the compressor adds no latency. */
class Compressor
{
public:
    /** Gain reduction of the last processed call in dB (0 or negative). Detection is linked, so
        both values are always the same number. */
    std::atomic<float> gainReductionLeft { 0.0f };
    std::atomic<float> gainReductionRight { 0.0f };

    Compressor() = default;
    Compressor (const Compressor&) = delete;
    Compressor& operator= (const Compressor&) = delete;

    /** Sets every field for the given rate and sizes the delay lines (allocates). */
    void prepare (float sampleRate);

    /** Clears the running state and keeps the coefficients. */
    void reset() noexcept;

    /** Threshold in dB (values above 0 are taken as 0), attack and release times in seconds
        (at least 0.1 ms each); coefficients for the prepared rate. */
    void setParameters (float newThresholdDb, float attackSeconds, float releaseSeconds) noexcept;

    /** Processes up to two channels in place. With applyGain false the detector and the gain state
        follow the signal but the audio passes unchanged and the reported reduction is 0. */
    void process (float* const* channels, int numChannels, int numSamples, bool applyGain) noexcept;

    /** Static curve in dB for a level `overDb` above the threshold: 0 at or below -3 dB, -over at
        or above +3 dB, and the quadratic knee -(over + 3)^2 / 12 in between. */
    static float gainComputerDb (float overDb) noexcept;

    /** Linear target gain for a side-chain peak level (linear) against a threshold in dB; levels
        at or below 1e-9 give unity without taking a logarithm. */
    static float targetGain (float level, float thresholdDb) noexcept;

    float getRate() const noexcept { return rate; }
    float getAttackCoefficient() const noexcept { return attackCoefficient; }
    float getReleaseCoefficient() const noexcept { return releaseCoefficient; }
    float getThresholdDb() const noexcept { return thresholdDb; }
    float getGainState() const noexcept { return static_cast<float> (gainState); }
    float getDetectorCoefficient() const noexcept { return detectorCoefficient; }

private:
    float rate = 0.0f;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    float thresholdDb = -0.1f;
    double gainState = 1.0; // double: see process
    float detectorInput[2] {};
    float detectorOutput[2] {};
    float detectorCoefficient = 0.0f;
    std::vector<float> delayLines[2];
    std::size_t writePosition = 0;
    std::size_t readPosition = 0;
};
} // namespace kestrin
