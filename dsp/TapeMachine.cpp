/*
 * Turns a machine choice and plain parameter values into per-block model settings and per-state
 * coefficients, and resets a state's running values for a chain rate. applyTapeSaturationMapping
 * reads state.compressorRate, which initialiseTapeMachineState writes, so after a rate change the
 * state is initialised before it is mapped again. The per-sample work is in the header's
 * settings-taking processTapeMachineSample; the plain-value overload here derives fresh settings
 * on every call and hands them on.
 */
#include "dsp/TapeMachine.h"

#include <math.h>

// exp10f, not vornel::decibels: its results differ from powf's in the last bit.
float tapeGainFromDb (float v) noexcept
{
    // Anything at or below -100 dB is exact silence rather than a tiny power of ten.
    if (v <= -100.0f)
        return 0.0f;
#if defined(__GLIBC__)
    return ::exp10f (v / 20.0f);
#elif defined(__APPLE__)
    return __exp10f (v / 20.0f);
#else
    // Elsewhere std::pow is used, so the result need not match the exp10f paths to the last bit.
    return std::pow (10.0f, v / 20.0f);
#endif
}

void initialiseTapeMachineState (TapeMachineState& state, double chainRate) noexcept
{
    state.saturatorRate = chainRate;
    state.compressorRate = chainRate;
    state.filterRate = chainRate;
    state.hysteresis = 0.0f;
    // The hysteresis saturator scales its slew limit and memory term by this: 44100 Hz gives 1,
    // 88200 Hz gives 0.5.
    state.rateScale = static_cast<float> (44100.0 / chainRate);
    state.slew = 0.0f;
    state.envelope = 0.0f;
    state.sidechainInput = 0.0f;
    state.sidechainOutput = 0.0f;

    // First-order high-pass at 100 Hz for the compressor's side chain.
    constexpr float rc = 0.0015915494f;
    // At 44100 Hz: 1 / rate is 2.2676e-5, so the coefficient is 0.0015915 / 0.0016142, about
    // 0.986.
    state.sidechainCoeff = rc / (rc + 1.0f / static_cast<float> (chainRate));

    state.smoothA = 0.0f;
    state.smoothB = 0.0f;
    state.smoothC = 0.0f;
    state.previousInput = 0.0f;
}

void applyTapeSaturationMapping (TapeMachineState& state, int machine,
                                 float drive, float character, float memory, float compression) noexcept
{
    float c = 0.0f;

    if (machine == 1) // Classic
    {
        state.driveGain = tapeGainFromDb (drive);
        state.characterAmount = std::clamp (character, 0.0f, 1.0f);
        // The 0.999 ceiling keeps 1 - memoryAmount above zero, so the new input always enters the
        // hysteresis term.
        state.memoryAmount = std::clamp (0.7f * memory + 0.18f, 0.0f, 0.999f);
        c = 0.76f * compression + 0.1f;
    }
    else if (machine == 2) // Vintage
    {
        state.driveGain = tapeGainFromDb (drive + 0.8f);
        state.characterAmount = std::clamp (0.7f * character + 0.1f, 0.0f, 1.0f);
        state.memoryAmount = std::clamp (0.46f * memory + 0.18f, 0.0f, 0.999f);
        c = 0.56f * compression + 0.16f;
    }
    else // Master reads none of drive gain, character or memory amount
    {
        c = 0.42f * compression;
    }

    c = std::clamp (c, 0.0f, 1.0f);
    state.compressionAmount = c;
    // The threshold falls from 0.4 at c = 0 to 0.12 at c = 1; Classic with compression 0.4 gives c
    // = 0.404 and threshold 0.287.
    state.compressionThreshold = 0.4f - 0.28f * c;

    // Attack from 5 ms down to 1 ms, release from 90 ms up to 250 ms as c goes from 0 to 1.
    const auto rate = static_cast<float> (state.compressorRate);
    // At 48000 Hz with c = 0 the attack spans 240 samples: exp (-1 / 240), about 0.9958.
    state.attackCoeff = std::exp (-1.0f / (rate * (5.0f - 4.0f * c) * 0.001f));
    state.releaseCoeff = std::exp (-1.0f / (rate * (90.0f + 160.0f * c) * 0.001f));
}

TapeModelSettings makeTapeModelSettings (int machine, float drive, float character, float memory,
                                         float compression, int speed) noexcept
{
    const bool fast = speed > 0; // 30 ips
    TapeModelSettings m;
    // Any value but 0 or 2 becomes Classic, so the settings always name one of the three models.
    m.machine = machine == 0 || machine == 2 ? machine : 1;

    if (m.machine == 2) // Vintage
    {
        m.inputScale = fast ? 0.95f : 1.02f;
        m.inputGain = tapeGainFromDb (0.068f * drive + 0.85f);
        m.smoothAWeight = 0.05f * character + 0.02f;
        m.smoothBWeight = 0.11f * memory + 0.05f;
        m.saturationDrive = 1.0f + 0.1f * character + 0.06f * memory;
        m.saturationBias = 0.035f * character + 0.015f;
        m.blend = 0.1f * memory + 0.12f;
        m.lowpassBlend = 0.06f + 0.06f * memory;
        m.outputFactor = 0.896f;
        m.outputDivisor = 1.0f + 1.5f * drive / 30.0f;
    }
    else if (m.machine == 1) // Classic
    {
        m.inputScale = fast ? 0.94f : 1.02f;
        m.smoothAWeight = 0.06f * memory + 0.03f;
        m.blend = 0.06f * character + 0.02f;
        m.outputFactor = 1.33f;
        m.outputDivisor = 1.0f + 2.9f * drive / 30.0f;
    }
    else // Master
    {
        m.inputScale = fast ? 0.9f : 0.97f;
        // Drive 10 dB gives 0.95 dB here, a gain of about 1.116.
        m.inputGain = tapeGainFromDb (0.055f * drive + 0.4f);
        m.smoothBWeight = 0.1f * memory + 0.06f;
        m.preGain = 0.92f + 0.16f * character;
        m.slopeWeight = 0.03f + 0.03f * character;
        m.arctanDrive = 1.04f + 0.24f * character;
        m.blend = 0.18f + 0.22f * character;
        m.smoothAWeight = 0.05f * memory + 0.02f;
        // A drive below the parameter's range would take the root of a negative number.
        m.outputFactor = 1.081f * (1.0f + 0.35f * std::sqrt (std::max (0.0f, drive / 30.0f)));
        m.offsetWeight = fast ? 0.78f : 1.0f;
        m.offsetDepth = 0.008f + 0.018f * compression;
        // Reads m.inputGain, so it has to come after that assignment.
        m.outputDivisor = 1.0f + 0.08f * (m.inputGain - 1.0f);
    }

    return m;
}

float processTapeMachineSample (TapeMachineState& state, int machine, float input, float drive,
                                float character, float memory, float compression, int speed,
                                float* level) noexcept
{
    // The settings are derived again on every sample; a block loop derives them once and calls the
    // settings overload.
    const auto settings = makeTapeModelSettings (machine, drive, character, memory, compression, speed);
    return processTapeMachineSample (state, settings, input, level);
}
