#pragma once

#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>

/** The state of one tape machine on one channel: coefficients written by the saturation mapping,
    running values advanced by processTapeMachineSample. The processor keeps two channels by three
    machines and exposes the type as VornelAudioProcessor::TapeMachineState. */
struct TapeMachineState
{
    double saturatorRate = 44100.0;
    float driveGain = 1.0f;
    float characterAmount = 0.0f;
    float memoryAmount = 0.4f;
    float hysteresis = 0.0f;
    float rateScale = 1.0f;
    float slew = 0.0f;
    double compressorRate = 44100.0;
    float compressionAmount = 0.3f;
    float compressionThreshold = 0.2f;
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float envelope = 0.0f;
    float sidechainInput = 0.0f;
    float sidechainOutput = 0.0f;
    float sidechainCoeff = 0.0f;
    double filterRate = 44100.0;
    float smoothA = 0.0f;
    float smoothB = 0.0f;
    float smoothC = 0.0f;
    float previousInput = 0.0f;
};

/** Clears the running values of a state and sets its rate-dependent ones for the chain rate; the
    mapped coefficients (drive, character, memory, compression, envelope times) stay. */
void initialiseTapeMachineState (TapeMachineState& state, double chainRate) noexcept;

/** The saturation mapping of "SAT_DRIVE", "SAT_CHAR", "SAT_MEM" and "SAT_COMP" (plain values) into
    the coefficients of one machine's state. The envelope times use the state's compressor rate. */
void applyTapeSaturationMapping (TapeMachineState& state, int machine,
                                 float drive, float character, float memory, float compression) noexcept;

/** 10^(v / 20), and 0 at or below -100 dB. */
float tapeGainFromDb (float v) noexcept;

/** Everything the model derives from one machine and one snapshot's plain values. These change
    only per block, so the stage computes them once per block instead of once per sample; every
    value is computed exactly as the per-sample formula would, so the output is bit-identical. */
struct TapeModelSettings
{
    int machine = 1;
    float inputScale = 1.0f;
    float inputGain = 1.0f;       // g of Master and Vintage
    float smoothAWeight = 0.0f;   // Vintage: 0.05 ch + 0.02; Classic: 0.06 mem + 0.03; Master: 0.05 mem + 0.02
    float smoothBWeight = 0.0f;   // Vintage: 0.11 mem + 0.05; Master: 0.1 mem + 0.06
    float saturationDrive = 0.0f; // Vintage: 1 + 0.1 ch + 0.06 mem
    float saturationBias = 0.0f;  // Vintage: 0.035 ch + 0.015
    float blend = 0.0f;           // Vintage: 0.1 mem + 0.12; Classic: 0.06 ch + 0.02; Master: 0.18 + 0.22 ch
    float lowpassBlend = 0.0f;    // Vintage: 0.06 + 0.06 mem
    float preGain = 0.0f;         // Master: 0.92 + 0.16 ch
    float slopeWeight = 0.0f;     // Master: 0.03 + 0.03 ch
    float arctanDrive = 0.0f;     // Master: 1.04 + 0.24 ch
    float outputFactor = 1.0f;    // Vintage 0.896; Classic 1.33; Master 1.081 (1 + 0.35 sqrt (drive / 30))
    float offsetWeight = 0.0f;    // Master: the envelope offset weight t
    float offsetDepth = 0.0f;     // Master: 0.008 + 0.018 comp
    float outputDivisor = 1.0f;
};

/** Derives the per-block settings of machine `machine` (0 Master, 1 Classic, 2 Vintage) from a
    snapshot's plain values; a speed above 0 means 30 ips. */
TapeModelSettings makeTapeModelSettings (int machine, float drive, float character, float memory,
                                         float compression, int speed) noexcept;

namespace vornel::tape::detail
{
/** The slew-limited hysteresis saturator of Classic and Vintage. */
inline float hysteresisSaturator (TapeMachineState& st, float x) noexcept
{
    const auto limit = 0.3f * st.driveGain * st.rateScale;
    const auto delta = std::clamp (x - st.slew, -limit, limit);
    st.slew = st.slew + delta;
    const auto v = st.slew;
    const auto u = st.driveGain * v;
    const auto h = st.memoryAmount * st.rateScale * st.hysteresis + (1.0f - st.memoryAmount) * u;
    const auto w = u + 0.25f * h;
    const auto k = 1.0f + 0.8f * st.characterAmount;
    // The negative half follows tanh (k w) / k: an asymmetry that grows with the character.
    const auto s = w >= 0.0f ? vornel::fastmath::tanh (w) : vornel::fastmath::tanh (k * w) / k;
    // Near silence the saturator blends towards the unsaturated value.
    const auto z = u + (s - u) * std::min (1.0f, 8.0f * std::abs (v));
    st.hysteresis = std::abs (z) < 1e-15f ? 0.0f : z;
    if (std::abs (v) < 1e-15f)
        st.slew = 0.0f;
    return z;
}

/** The program-dependent compressor with its 100 Hz high-passed side chain, shared by all three. */
inline float sidechainCompressor (TapeMachineState& st, float p) noexcept
{
    const auto hp = (st.sidechainOutput + p - st.sidechainInput) * st.sidechainCoeff;
    st.sidechainInput = p;
    st.sidechainOutput = hp;
    const auto magnitude = std::abs (hp);
    const auto k = magnitude > st.envelope ? st.attackCoeff : st.releaseCoeff;
    st.envelope = k * st.envelope + (1.0f - k) * magnitude;
    if (std::abs (st.envelope) < 1e-15f)
        st.envelope = 0.0f;
    const auto over = std::max (0.0f, st.envelope - st.compressionThreshold);
    return p / (1.0f + 3.0f * st.compressionAmount * over);
}
} // namespace vornel::tape::detail

namespace vornel::tape::detail
{
/** Vintage: pre-emphasis smoothing, the hysteresis saturator, the compressor, a biased tanh stage
    and a smoothed low-pass blend. */
inline float vintageSample (TapeMachineState& st, const TapeModelSettings& m, float input, float* level) noexcept
{
    const auto s = input * m.inputGain * m.inputScale;
    const auto d = s - st.previousInput;
    st.previousInput = s;
    st.smoothA = 0.997f * st.smoothA + 0.003f * d;
    st.smoothB = 0.994f * st.smoothB + 0.006f * s;
    const auto y = s + m.smoothAWeight * st.smoothA + m.smoothBWeight * st.smoothB;
    if (level != nullptr)
        *level = st.driveGain * y;
    const auto z = hysteresisSaturator (st, y);
    const auto c = sidechainCompressor (st, z);
    const auto t = vornel::fastmath::tanh (m.saturationDrive * (c + m.saturationBias * st.smoothB));
    const auto e = c + (t - c) * m.blend;
    st.smoothC = 0.996f * st.smoothC + 0.004f * e;
    const auto f = e + (st.smoothC - e) * m.lowpassBlend;
    return m.outputFactor * f / m.outputDivisor;
}

/** Classic: the hysteresis saturator, a smoothed weight, the compressor and a smoothed blend. */
inline float classicSample (TapeMachineState& st, const TapeModelSettings& m, float input, float* level) noexcept
{
    const auto s = input * m.inputScale;
    if (level != nullptr)
        *level = st.driveGain * s;
    const auto z = hysteresisSaturator (st, s);
    st.smoothA = 0.991f * st.smoothA + 0.009f * z;
    const auto p = z + m.smoothAWeight * st.smoothA;
    const auto q = sidechainCompressor (st, p);
    const auto k = m.blend;
    st.smoothC = 0.988f * st.smoothC + 0.012f * q;
    return m.outputFactor * ((1.0f - k) * q + k * st.smoothC) / m.outputDivisor;
}

/** Master: slope-weighted drive into tanh, an arctangent blend, the compressor and an offset that
    follows the output's smoothed magnitude. */
inline float masterSample (TapeMachineState& st, const TapeModelSettings& m, float input, float* level) noexcept
{
    const auto s = input * m.inputGain * m.inputScale;
    const auto d = s - st.previousInput;
    st.previousInput = s;
    st.smoothB = 0.992f * st.smoothB + 0.008f * s;
    st.smoothA = 0.986f * st.smoothA + 0.014f * (s + m.smoothBWeight * st.smoothB);
    const auto pre = m.preGain * (s + m.slopeWeight * d);
    if (level != nullptr)
        *level = pre;
    const auto t = vornel::fastmath::tanh (pre);
    const auto a = 0.63661975f * vornel::fastmath::atan (m.arctanDrive * t);
    const auto blended = t + (a - t) * m.blend;
    const auto n = blended + m.smoothAWeight * st.smoothA;
    const auto q = sidechainCompressor (st, n);
    st.smoothC = 0.994f * st.smoothC + 0.006f * std::abs (q);
    // The subtracted term follows the output's smoothed magnitude: an asymmetry that grows with
    // level and with compression.
    return m.outputFactor * (q - m.offsetWeight * st.smoothC * m.offsetDepth) / m.outputDivisor;
}
} // namespace vornel::tape::detail

/** One sample of one channel through one machine, with the per-block settings already derived.
    Writes the model's drive level into `level` when it is not null. A loop over a block can
    instead pick the machine once and call its own function (see TapeStage). */
inline float processTapeMachineSample (TapeMachineState& st, const TapeModelSettings& m,
                                       float input, float* level) noexcept
{
    using namespace vornel::tape::detail;
    if (m.machine == 2)
        return vintageSample (st, m, input, level);
    if (m.machine == 1)
        return classicSample (st, m, input, level);
    return masterSample (st, m, input, level);
}

/** One sample of one channel through machine `machine` (0 Master, 1 Classic, 2 Vintage) with a
    snapshot's plain values ("SAT_DRIVE" in dB, the others 0 to 1); a speed above 0 means 30 ips. */
float processTapeMachineSample (TapeMachineState& state, int machine, float input, float drive,
                                float character, float memory, float compression, int speed,
                                float* level) noexcept;
