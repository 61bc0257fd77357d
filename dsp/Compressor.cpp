#include "dsp/Compressor.h"

#include "dsp/Decibels.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace kestrin
{
namespace
{
// Side-chain high-pass time constant: 100 Hz, so low bass pushes the detector less.
constexpr float detectorRc = 0.0015915494f; // 1 / (2 pi 100)

// A decaying high-pass state would otherwise sink into subnormals once the input falls silent.
constexpr float detectorFloor = 1.0e-20f;

/** Levels safely below the knee (a 0.01 dB margin covers the rounding of the dB conversion) give
    a target of exactly 1 without a log and a power; the knee moves with the threshold. */
inline float belowKneeLevel (float thresholdDb) noexcept
{
    return static_cast<float> (0.999 * vornel::decibels::gainFromDbPrecise (static_cast<double> (thresholdDb) - 3.0));
}
} // namespace

void Compressor::prepare (float sampleRate)
{
    rate = sampleRate;
    attackCoefficient = std::exp (-1.0f / (0.089f * rate));
    releaseCoefficient = std::exp (-1.0f / rate);
    thresholdDb = -0.1f;

    for (auto& line : delayLines)
        line.assign (1, 0.0f);
    writePosition = readPosition = 0;
    gainState = 1.0;
    gainReductionLeft.store (0.0f);
    gainReductionRight.store (0.0f);

    detectorCoefficient = detectorRc / (1.0f / rate + detectorRc);
    std::fill (std::begin (detectorInput), std::end (detectorInput), 0.0f);
    std::fill (std::begin (detectorOutput), std::end (detectorOutput), 0.0f);
}

void Compressor::reset() noexcept
{
    for (auto& line : delayLines)
        std::fill (line.begin(), line.end(), 0.0f);
    writePosition = readPosition = 0;
    gainState = 1.0;
    gainReductionLeft.store (0.0f);
    gainReductionRight.store (0.0f);
    std::fill (std::begin (detectorInput), std::end (detectorInput), 0.0f);
    std::fill (std::begin (detectorOutput), std::end (detectorOutput), 0.0f);
}

void Compressor::setParameters (float newThresholdDb, float attackSeconds, float releaseSeconds) noexcept
{
    thresholdDb = std::min (0.0f, newThresholdDb);
    const auto attack = std::max (0.0001f, attackSeconds);
    const auto release = std::max (0.0001f, releaseSeconds);
    attackCoefficient = std::exp (-1.0f / (attack * rate));
    releaseCoefficient = std::exp (-1.0f / (release * rate));
}

float Compressor::gainComputerDb (float overDb) noexcept
{
    if (overDb <= -3.0f)
        return 0.0f;
    if (overDb >= 3.0f)
        return -overDb;
    const auto k = overDb + 3.0f;
    return -(k * k) / 12.0f;
}

float Compressor::targetGain (float level, float threshold) noexcept
{
    if (level <= 1.0e-9f)
        return 1.0f;
    const auto overDb = 20.0f * std::log10 (level) - threshold;
    return vornel::decibels::gainFromDb (gainComputerDb (overDb));
}

void Compressor::process (float* const* channels, int numChannels, int numSamples, bool applyGain) noexcept
{
    const auto numCh = std::min (numChannels, 2);
    const auto lineLength = delayLines[0].size();

    // Never prepared: nothing to run on, leave the audio as it came.
    if (numCh <= 0 || numSamples <= 0 || lineLength == 0 || delayLines[1].size() != lineLength)
        return;

    const auto belowKnee = belowKneeLevel (thresholdDb);
    const auto threshold = thresholdDb;
    const auto coefficient = detectorCoefficient;
    const auto attack = static_cast<double> (attackCoefficient);
    const auto release = static_cast<double> (releaseCoefficient);
    auto lowest = 1.0f;

    // Detection and ballistics first, into a gain per sample, then the gain onto the audio: the
    // detector's state stays in registers, and the gain loop vectorises.
    constexpr int chunkLength = 256;
    float gains[chunkLength];

    auto detect = [&] (auto channelCount, int start, int n) noexcept {
        constexpr auto count = static_cast<std::size_t> (decltype (channelCount)::value);
        float previousInput[count], previousOutput[count];
        for (std::size_t c = 0; c < count; ++c)
        {
            previousInput[c] = detectorInput[c];
            previousOutput[c] = detectorOutput[c];
        }
        auto gain = gainState;

        for (int i = 0; i < n; ++i)
        {
            auto level = 0.0f;
            for (std::size_t c = 0; c < count; ++c)
            {
                const auto x = channels[c][start + i];
                auto hp = (previousOutput[c] + x - previousInput[c]) * coefficient;
                if (std::abs (hp) < detectorFloor)
                    hp = 0.0f;
                previousInput[c] = x;
                previousOutput[c] = hp;
                level = std::max (level, std::abs (hp));
            }

            const auto target = level < belowKnee ? 1.0f : targetGain (level, threshold);
            // The gain state runs in double precision: with a long release at 4x a float state's
            // per-sample step falls below its rounding step short of unity, and the reduction would
            // stall there for good (0.43 dB with a 2 s release at 4x 192 kHz).
            const auto k = gain > target ? attack : release;
            gain = target + k * (gain - target);
            if (std::abs (gain) < 1.0e-15)
                gain = 0.0;

            gains[i] = applyGain ? static_cast<float> (gain) : 1.0f;
        }

        for (std::size_t c = 0; c < count; ++c)
        {
            detectorInput[c] = previousInput[c];
            detectorOutput[c] = previousOutput[c];
        }
        gainState = gain;
    };

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const auto n = std::min (chunkLength, numSamples - start);
        if (numCh == 2)
            detect (std::integral_constant<int, 2>(), start, n);
        else
            detect (std::integral_constant<int, 1>(), start, n);

        for (int i = 0; i < n; ++i)
            lowest = std::min (lowest, gains[i]);

        for (int c = 0; c < numCh; ++c)
        {
            auto* samples = channels[c] + start;
            auto& line = delayLines[c];
            if (lineLength == 1)
            {
                // The one-sample line as prepared: each sample is written and read straight back,
                // so the output is the input times the gain and the line keeps the last input.
                line[0] = samples[n - 1];
                for (int i = 0; i < n; ++i)
                    samples[i] *= gains[i];
            }
            else
            {
                auto write = writePosition;
                auto read = readPosition;
                for (int i = 0; i < n; ++i)
                {
                    line[write] = samples[i];
                    samples[i] = line[read] * gains[i];
                    write = write + 1 == lineLength ? 0 : write + 1;
                    read = read + 1 == lineLength ? 0 : read + 1;
                }
            }
        }
        if (lineLength != 1)
        {
            writePosition = (writePosition + static_cast<std::size_t> (n)) % lineLength;
            readPosition = (readPosition + static_cast<std::size_t> (n)) % lineLength;
        }
    }

    auto reduction = 0.0f;
    if (applyGain)
        reduction = lowest > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (lowest)) : -100.0f;

    gainReductionLeft.store (reduction);
    gainReductionRight.store (reduction);
}
} // namespace kestrin
