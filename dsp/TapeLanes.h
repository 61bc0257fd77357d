#pragma once

#include "dsp/FastMath.h"
#include "dsp/Lanes.h"
#include "dsp/TapeMachine.h"

#include <algorithm>
#include <cstring>

/** The tape model's Master machine on two channels at once, the same to the bit as masterSample
    per channel and sample. Its tanh and arctangent read no state, so they run over time, four
    samples at a time; what is a recurrence (the smoothers, the compressor, the output offset) runs
    with the two channels in two lanes of one vector. Every lane does the scalar operations in the
    scalar order (no fused operations on this target). */
namespace vornel::tape::lanes
{
using vornel::lanes::Float4;
using vornel::lanes::Int32x4;

using vornel::lanes::load4;
using vornel::lanes::store4;

inline Float4 select (Int32x4 mask, Float4 a, Float4 b) noexcept
{
    return (Float4) ((mask & (Int32x4) a) | (~mask & (Int32x4) b));
}

inline Float4 magnitude (Float4 v) noexcept
{
    return (Float4) ((Int32x4) v & 0x7fffffff);
}

/** Runs `wet` (the model's input, both channels) through Master in place and writes the drive
    level per sample into `level`. */
inline void masterTwoChannels (TapeMachineState& left, TapeMachineState& right, const TapeModelSettings& m,
                               float* const* wet, float* const* level, int n) noexcept
{
    TapeMachineState* states[2] { &left, &right };
    constexpr int piece = 256;

    // The settings in locals: the stores into the audio could otherwise alias them, and every one
    // would be loaded again on every sample.
    const auto inputGain = m.inputGain, inputScale = m.inputScale, preGain = m.preGain;
    const auto slopeWeight = m.slopeWeight, arctanDrive = m.arctanDrive, blend = m.blend;
    const auto smoothAWeight = m.smoothAWeight, smoothBWeight = m.smoothBWeight;
    const auto outputFactor = m.outputFactor, offsetWeight = m.offsetWeight, offsetDepth = m.offsetDepth;
    const auto outputDivisor = m.outputDivisor;

    // s[c][0] holds the sample before the piece, s[c][1 + i] sample i: the slope reads both.
    alignas (16) float s[2][piece + 4];
    alignas (16) float blended[2][piece];

    // The recurrences' state in lanes 0 and 1.
    Float4 smoothA {}, smoothB {}, smoothC {}, sidechainIn {}, sidechainOut {}, envelope {};
    Float4 sidechainCoeff {}, attack {}, release {}, threshold {}, amount {};
    for (int c = 0; c < 2; ++c)
    {
        const auto& st = *states[c];
        smoothA[c] = st.smoothA;
        smoothB[c] = st.smoothB;
        smoothC[c] = st.smoothC;
        sidechainIn[c] = st.sidechainInput;
        sidechainOut[c] = st.sidechainOutput;
        envelope[c] = st.envelope;
        sidechainCoeff[c] = st.sidechainCoeff;
        attack[c] = st.attackCoeff;
        release[c] = st.releaseCoeff;
        threshold[c] = st.compressionThreshold;
        amount[c] = st.compressionAmount;
    }

    for (int start = 0; start < n; start += piece)
    {
        const int length = std::min (piece, n - start);

        // Stateless part, over time.
        for (int c = 0; c < 2; ++c)
        {
            auto* sc = s[c];
            const auto* x = wet[c] + start;
            auto* lv = level[c] + start;
            auto* out = blended[c];
            sc[0] = states[c]->previousInput;
            for (int i = 0; i < length; ++i)
                sc[1 + i] = x[i] * inputGain * inputScale;

            int i = 0;
            for (; i + 4 <= length; i += 4)
            {
                const auto current = load4 (sc + 1 + i);
                const auto d = current - load4 (sc + i);
                const auto pre = preGain * (current + slopeWeight * d);
                store4 (lv + i, pre);
                const auto t = vornel::fastmath::tanh (pre);
                const auto a = 0.63661975f * vornel::fastmath::atan (arctanDrive * t);
                store4 (out + i, t + (a - t) * blend);
            }
            for (; i < length; ++i)
            {
                const auto d = sc[1 + i] - sc[i];
                const auto pre = preGain * (sc[1 + i] + slopeWeight * d);
                lv[i] = pre;
                const auto t = vornel::fastmath::tanh (pre);
                const auto a = 0.63661975f * vornel::fastmath::atan (arctanDrive * t);
                out[i] = t + (a - t) * blend;
            }
            states[c]->previousInput = sc[length];
        }

        // Recurrences, both channels per step.
        auto* outLeft = wet[0] + start;
        auto* outRight = wet[1] + start;
        for (int i = 0; i < length; ++i)
        {
            const Float4 x { s[0][1 + i], s[1][1 + i], 0.0f, 0.0f };
            smoothB = 0.992f * smoothB + 0.008f * x;
            smoothA = 0.986f * smoothA + 0.014f * (x + smoothBWeight * smoothB);
            const Float4 p = Float4 { blended[0][i], blended[1][i], 0.0f, 0.0f } + smoothAWeight * smoothA;

            const auto hp = (sidechainOut + p - sidechainIn) * sidechainCoeff;
            sidechainIn = p;
            sidechainOut = hp;
            const auto rectified = magnitude (hp);
            const auto k = select ((Int32x4) (rectified > envelope), attack, release);
            envelope = k * envelope + (1.0f - k) * rectified;
            envelope = select ((Int32x4) (magnitude (envelope) < 1e-15f), Float4 {}, envelope);
            const auto excess = envelope - threshold;
            const auto over = select ((Int32x4) (0.0f < excess), excess, Float4 {});
            const auto q = p / (1.0f + 3.0f * amount * over);

            smoothC = 0.994f * smoothC + 0.006f * magnitude (q);
            const auto y = outputFactor * (q - offsetWeight * smoothC * offsetDepth) / outputDivisor;
            outLeft[i] = y[0];
            outRight[i] = y[1];
        }
    }

    for (int c = 0; c < 2; ++c)
    {
        auto& st = *states[c];
        st.smoothA = smoothA[c];
        st.smoothB = smoothB[c];
        st.smoothC = smoothC[c];
        st.sidechainInput = sidechainIn[c];
        st.sidechainOutput = sidechainOut[c];
        st.envelope = envelope[c];
    }
}
} // namespace vornel::tape::lanes
