/*
 * Converts one- or two-channel blocks to 2x or 4x the rate and back through a chain of half-band
 * stages, each splitting its all-pass filtering into an even and an odd path. prepare designs each
 * stage's up and down paths, sizes one buffer per stage and derives the latency. processSamplesUp
 * runs the stages in order, each writing into its own buffer. processSamplesDown walks them
 * backwards, writing each result into the previous stage's buffer and the last into the host
 * block, so it must follow the up call whose block it consumes, sharing its buffers and
 * upChannels. A first-order all-pass then adds the fraction that makes the total latency whole.
 */
#include "dsp/Oversampler.h"

#include <cmath>

void Oversampler::AllPassPaths::design (const juce::dsp::FilterDesign<float>::IIRPolyphaseAllpassStructure& structure)
{
    // The even path is every section of the direct path; the odd path skips the delayed path's
    // first entry, the one-sample delay that the polyphase split itself provides.
    std::vector<float> even, odd;
    for (auto* section : structure.directPath)
        even.push_back (section->coefficients[0]);
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        odd.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);

    // Stages past maxStagesPerPath are dropped in release builds; total is the longer path's
    // length, common the count both paths share and run unmasked.
    jassert ((int) std::max (even.size(), odd.size()) <= maxStagesPerPath);
    total = std::min (maxStagesPerPath, (int) std::max (even.size(), odd.size()));
    common = std::min ((int) std::min (even.size(), odd.size()), total);

    for (int k = 0; k < total; ++k)
    {
        const bool inEven = k < (int) even.size(), inOdd = k < (int) odd.size();
        const float e = inEven ? even[(size_t) k] : 0.0f, o = inOdd ? odd[(size_t) k] : 0.0f;
        // A path shorter than total gets alpha 0 and a zero mask in its lanes, so those lanes skip
        // that stage.
        alpha[(size_t) k] = Float4 { e, o, e, o };
        inLane[(size_t) k] = Int32x4 { inEven ? -1 : 0, inOdd ? -1 : 0, inEven ? -1 : 0, inOdd ? -1 : 0 };
    }
    state = {};
}

void Oversampler::AllPassPaths::snapToZero() noexcept
{
    // As JUCE does after every block: a stage fed silence comes to rest at exactly zero.
    for (auto& lanes : state)
        for (int lane = 0; lane < 4; ++lane)
            if (! (lanes[lane] < -1.0e-8f || lanes[lane] > 1.0e-8f))
                lanes[lane] = 0.0f;
}

inline Oversampler::Float4 Oversampler::AllPassPaths::process (Float4 v) noexcept
{
    int k = 0;
    for (; k < common; ++k)
    {
        // Each stage is a first-order all-pass, y = alpha x + s and s' = x - alpha y, on all four
        // lanes at once.
        const auto output = alpha[(size_t) k] * v + state[(size_t) k];
        state[(size_t) k] = v - alpha[(size_t) k] * output;
        v = output;
    }
    for (; k < total; ++k)
    {
        const auto output = alpha[(size_t) k] * v + state[(size_t) k];
        const auto next = v - alpha[(size_t) k] * output;
        const auto mask = inLane[(size_t) k];
        // Bitwise select: lanes whose path has this stage take the new state and output; the
        // others keep their state and pass v on unchanged.
        state[(size_t) k] = (Float4) (((Int32x4) next & mask) | ((Int32x4) state[(size_t) k] & ~mask));
        v = (Float4) (((Int32x4) output & mask) | ((Int32x4) v & ~mask));
    }
    return v;
}

void Oversampler::prepare (int factorLog2, int maxHostSamples)
{
    factorLog2 = std::clamp (factorLog2, 1, 2);
    maxHostSamples = std::max (1, maxHostSamples);
    stages.clear();
    stages.resize ((size_t) factorLog2);

    // The maximum-quality half-band designs, stage by stage: the first stage's transition is half
    // as wide, later stages may reject less.
    for (int n = 0; n < factorLog2; ++n)
    {
        // For n = 0 the up design has transition 0.05 and -90 dB, for n = 1 it has 0.10 and -80
        // dB; the down designs have 0.06 and -75 dB, then 0.12 and -65 dB.
        const auto twUp = 0.10f * (n == 0 ? 0.5f : 1.0f);
        const auto twDown = 0.12f * (n == 0 ? 0.5f : 1.0f);
        auto& stage = stages[(size_t) n];
        stage.up.design (juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (twUp, -90.0f + 10.0f * (float) n));
        stage.down.design (juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (twDown, -75.0f + 10.0f * (float) n));
        // Stage n outputs at 2^(n+1) times the host rate, so host blocks must not exceed
        // maxHostSamples.
        stage.buffer.setSize (maxChannels, maxHostSamples << (n + 1), false, false, true);
    }

    // The phase delay of those designs, as JUCE measures it, then the fractional delay that rounds
    // it up to whole samples, with the Thiran all-pass coefficient of that delay.
    latency = juce::dsp::Oversampling<float> (maxChannels, (size_t) factorLog2,
                                              juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false)
                  .getLatencyInSamples();
    // Example: latency 3.6 leaves 0.4, raised to 1.4, for a reported 5.0; latency 3.3 adds 0.7 for
    // 4.0; a whole latency adds 0. The added delay is 0 or within 0.618 to 1.618.
    fractionalDelay = 1.0f - (latency - std::floor (latency));
    if (fractionalDelay == 1.0f)
        fractionalDelay = 0.0f;
    else if (fractionalDelay < 0.618f)
        fractionalDelay += 1.0f;

    auto delayFraction = fractionalDelay - std::floor (fractionalDelay);
    if (delayFraction < 0.618f && std::floor (fractionalDelay) >= 1.0f)
        delayFraction++;
    // Thiran coefficient for delay D is (1 - D) / (1 + D); D = 1.4 gives -0.4 / 2.4, about -0.167.
    thiranAlpha = (1.0f - delayFraction) / (1.0f + delayFraction);

    reset();
}

void Oversampler::reset() noexcept
{
    for (auto& stage : stages)
    {
        stage.up.state = {};
        stage.down.state = {};
        std::fill (std::begin (stage.delayDown), std::end (stage.delayDown), 0.0f);
        stage.buffer.clear();
    }
    std::fill (std::begin (thiranInput), std::end (thiranInput), 0.0f);
    std::fill (std::begin (thiranOutput), std::end (thiranOutput), 0.0f);
}

template <int Channels>
void Oversampler::upsample (AllPassPaths& paths, const float* const* in, float* const* out, int n) noexcept
{
    const auto* left = in[0];
    // With one channel both pointers alias channel 0; lanes 2 and 3 repeat lanes 0 and 1 and are
    // discarded.
    const auto* right = in[Channels - 1];
    for (int i = 0; i < n; ++i)
    {
        // Each input feeds both paths; the even path's output becomes sample 2i, the odd path's 2i
        // + 1.
        const auto v = paths.process (Float4 { left[i], left[i], right[i], right[i] });
        out[0][2 * i] = v[0];
        out[0][2 * i + 1] = v[1];
        if constexpr (Channels > 1)
        {
            out[1][2 * i] = v[2];
            out[1][2 * i + 1] = v[3];
        }
    }
}

template <int Channels>
void Oversampler::downsample (HalfBandStage& stage, const float* const* in, float* const* out, int n) noexcept
{
    const auto* left = in[0];
    const auto* right = in[Channels - 1];
    for (int i = 0; i < n; ++i)
    {
        // Each output consumes two inputs: the even-indexed one through the even path, the
        // odd-indexed one through the odd path.
        const auto v = stage.down.process (Float4 { left[2 * i], left[2 * i + 1], right[2 * i], right[2 * i + 1] });
        // delayDown holds the odd path's result for one output sample before averaging, the
        // one-sample delay that design leaves out of the odd path.
        out[0][i] = (stage.delayDown[0] + v[0]) * 0.5f;
        stage.delayDown[0] = v[1];
        if constexpr (Channels > 1)
        {
            out[1][i] = (stage.delayDown[1] + v[2]) * 0.5f;
            stage.delayDown[1] = v[3];
        }
    }
}

template <int Channels>
void Oversampler::delayToWholeSamples (float* const* samples, int n) noexcept
{
    // First-order Thiran all-pass: y[k] = x[k - 1] + alpha (x[k] - y[k - 1]).
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < Channels; ++c)
        {
            const auto x = samples[c][i];
            // The per-channel input and output memory carries across blocks, so the delay is
            // continuous.
            const auto y = thiranInput[c] + thiranAlpha * (x - thiranOutput[c]);
            thiranInput[c] = x;
            thiranOutput[c] = y;
            samples[c][i] = y;
        }
}

juce::dsp::AudioBlock<float> Oversampler::processSamplesUp (const juce::dsp::AudioBlock<float>& input) noexcept
{
    upChannels = std::clamp ((int) input.getNumChannels(), 0, maxChannels);
    const auto n = (int) input.getNumSamples();
    if (stages.empty() || upChannels == 0)
        return {};

    const float* in[maxChannels] { input.getChannelPointer (0), input.getChannelPointer ((size_t) upChannels - 1) };
    int length = n;
    for (auto& stage : stages)
    {
        // Stage buffers always have two channels, so both pointers exist even for mono.
        float* out[maxChannels] { stage.buffer.getWritePointer (0), stage.buffer.getWritePointer (1) };
        if (upChannels > 1)
            upsample<2> (stage.up, in, out, length);
        else
            upsample<1> (stage.up, in, out, length);
        // Flushing after each block, as JUCE does, keeps the output identical to it.
        stage.up.snapToZero();
        in[0] = out[0];
        in[1] = out[1];
        length *= 2;
    }

    return juce::dsp::AudioBlock<float> (stages.back().buffer).getSubsetChannelBlock (0, (size_t) upChannels).getSubBlock (0, (size_t) length);
}

void Oversampler::processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept
{
    // Only channels upsampled by the last processSamplesUp are brought down.
    const auto channels = std::min (upChannels, (int) output.getNumChannels());
    const auto n = (int) output.getNumSamples();
    if (stages.empty() || channels == 0)
        return;

    for (int s = (int) stages.size() - 1; s >= 0; --s)
    {
        auto& stage = stages[(size_t) s];
        const float* in[maxChannels] { stage.buffer.getReadPointer (0), stage.buffer.getReadPointer (1) };
        float* out[maxChannels] {};
        // Intermediate results overwrite the previous stage's buffer, whose upsampled content has
        // already been consumed.
        if (s > 0)
        {
            out[0] = stages[(size_t) s - 1].buffer.getWritePointer (0);
            out[1] = stages[(size_t) s - 1].buffer.getWritePointer (1);
        }
        else
        {
            out[0] = output.getChannelPointer (0);
            out[1] = output.getChannelPointer ((size_t) channels - 1);
        }

        // Stage s turns n << (s + 1) samples into n << s; at 4x with n = 256, stage 1 takes 1024
        // to 512, stage 0 takes 512 to 256.
        const auto length = n << s;
        if (channels > 1)
            downsample<2> (stage, in, out, length);
        else
            downsample<1> (stage, in, out, length);
        stage.down.snapToZero();
    }

    // Zero when JUCE's latency is already whole; otherwise the delay runs on the host-rate output.
    if (fractionalDelay > 0.0f)
    {
        float* samples[maxChannels] { output.getChannelPointer (0), output.getChannelPointer ((size_t) channels - 1) };
        if (channels > 1)
            delayToWholeSamples<2> (samples, n);
        else
            delayToWholeSamples<1> (samples, n);
    }
}
