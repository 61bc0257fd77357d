#pragma once

#include "dsp/Lanes.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <vector>

/** 2x or 4x oversampling with half-band polyphase all-pass IIR stages and integer latency: the
    designs, the arithmetic and the latency of `juce::dsp::Oversampling<float>` built with
    `filterHalfBandPolyphaseIIR`, maximum quality and integer latency, so the output is the same bit
    for bit. It exists for speed: JUCE runs each channel on its own with its filter state in memory;
    here the two channels run side by side with the state held in locals, so the two independent
    all-pass chains overlap instead of each waiting on its own previous result.

        Oversampler os;
        os.prepare (2, 8192);                       // 4x, host blocks up to 8192 samples
        auto up = os.processSamplesUp (hostBlock);  // 1 or 2 channels, 4 x n samples
        ...                                          // the chain runs on `up`
        os.processSamplesDown (hostBlock);

    prepare allocates; everything else is real-time safe. */
class Oversampler
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int maxStagesPerPath = 8;

    /** factorLog2 1 (2x) or 2 (4x); maximum host block length. Designs the stages, sizes the
        buffers and clears every state. */
    void prepare (int factorLog2, int maxHostSamples);

    void reset() noexcept;

    int getFactor() const noexcept { return 1 << static_cast<int> (stages.size()); }

    /** The latency at the host rate, a whole number of samples, as JUCE reports it. */
    float getLatencyInSamples() const noexcept { return latency + fractionalDelay; }

    /** Upsamples the block's channels (at most two); the returned block holds the same channels
        at factor x the length, in buffers owned by this object. */
    juce::dsp::AudioBlock<float> processSamplesUp (const juce::dsp::AudioBlock<float>& input) noexcept;

    /** Downsamples the block returned by the last processSamplesUp into `output` (same channels
        and host length as that call's input), then delays it to the whole-sample latency. */
    void processSamplesDown (juce::dsp::AudioBlock<float>& output) noexcept;

private:
    // Four lanes: channel 0's even and odd path, channel 1's even and odd path. Each lane does
    // exactly the scalar arithmetic (a multiply, then an add; no fused operations on this target).
    using Float4 = vornel::lanes::Float4;
    using Int32x4 = vornel::lanes::Int32x4;

    /** The all-pass sections of one direction of a half-band stage, both paths in parallel lanes:
        section k of the even path in lanes 0 and 2, of the odd path in lanes 1 and 3. The paths
        may differ in length by one; the extra section runs only in its own lanes. */
    struct AllPassPaths
    {
        std::array<Float4, maxStagesPerPath> alpha {};
        std::array<Int32x4, maxStagesPerPath> inLane {};
        std::array<Float4, maxStagesPerPath> state {};
        int common = 0, total = 0;

        void design (const juce::dsp::FilterDesign<float>::IIRPolyphaseAllpassStructure& structure);
        Float4 process (Float4 v) noexcept;
        void snapToZero() noexcept;
    };

    struct HalfBandStage
    {
        AllPassPaths up, down;
        float delayDown[maxChannels] {};
        juce::AudioBuffer<float> buffer; // at this stage's output rate
    };

    template <int Channels>
    static void upsample (AllPassPaths& paths, const float* const* in, float* const* out, int n) noexcept;
    template <int Channels>
    static void downsample (HalfBandStage& stage, const float* const* in, float* const* out, int n) noexcept;
    template <int Channels>
    void delayToWholeSamples (float* const* samples, int n) noexcept;

    std::vector<HalfBandStage> stages;
    float latency = 0.0f, fractionalDelay = 0.0f, thiranAlpha = 0.0f;
    float thiranInput[maxChannels] {}, thiranOutput[maxChannels] {};
    int upChannels = 0;
};
