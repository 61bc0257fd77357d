#pragma once

#include "common/Parameters.h"
#include "dsp/ChainStage.h"
#include "dsp/CompressorStage.h"
#include "dsp/ConsoleStage.h"
#include "dsp/DeEsserStage.h"
#include "dsp/DistortionStage.h"
#include "dsp/EnhancerStage.h"
#include "dsp/Equaliser.h"
#include "dsp/Oversampler.h"
#include "dsp/TapeStage.h"
#include "dsp/TrimStages.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <map>
#include <memory>

/** The chain: its stages in signal order, the oversamplers and the latency they add. Every stage
    is a ChainStage, prepared, reset and updated alike and run in order on each sub-block at the
    chain rate. The de-esser's 5 ms lookahead is always in the path and is part of the latency.
    Audio thread, but construction and prepare. */
class ProcessorChain
{
public:
    explicit ProcessorChain (const vornel::Parameters& parameters);

    /** Sizes the oversamplers and prepares every stage (the only call that allocates). */
    void prepare (double hostRate, int samplesPerBlock, int numChannels, int oversamplingIndex);
    /** Clears every stage's and oversampler's history. */
    void reset() noexcept;
    /** Follows the oversampling choice; true when it changed (the latency then changes too). */
    bool followOversampling (int newIndex, int numChannels);

    /** The latency at the current oversampling choice, in host samples. */
    int latencySamples() const noexcept;
    /** The longest latency any oversampling choice gives, in host samples. */
    int longestLatencySamples() const noexcept;
    int oversamplingIndex() const noexcept { return osIndex; }
    int maxSubBlock() const noexcept { return blockSize; }

    /** Each stage reads its parameters once per block, in the order the block runs them. */
    void update (const BlockContext& context, bool equaliserPost) noexcept;
    /** Runs the stages over the block's first numChannels channels, oversampled in sub-blocks. */
    void process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, bool equaliserPost) noexcept;

    /** Tells the stage that owns the parameter that it changed; false when no stage owns it. */
    bool parameterChanged (const juce::String& parameterID);
    /** True when a stage or the processor's frame owns the ID. */
    bool ownsParameter (const juce::String& parameterID) const { return parameterOwners.count (parameterID) == 1; }
    /** Every stage recomputes from its parameters at the next update. */
    void markAllDirty() noexcept;

    void clearListenProbe() noexcept { equaliser.clearListenProbe(); }
    /** The next block with the tape on crossfades into a freshly started machine. */
    void requestTapeRestart() noexcept { tapeStage.requestRestart(); }
    TapeMachineSnapshot readLiveTapeSnapshot() const { return tapeStage.readLiveSnapshot(); }

    float consoleMeter() const noexcept { return consoleStage.meter(); }
    float tapeMeter() const noexcept { return tapeStage.meter(); }
    float deEsserMeter() const noexcept { return deEsserStage.meter(); }
    float compressorMeter() const noexcept { return compressorStage.meter(); }

private:
    InputTrimStage inputTrim;
    Equaliser equaliser;
    ConsoleStage consoleStage;
    DeEsserStage deEsserStage;
    DistortionStage distortionStage;
    TapeStage tapeStage;
    CompressorStage compressorStage;
    EnhancerStage enhancerStage;
    OutputTrimStage outputTrim;

    static constexpr size_t numStages = 10;
    using StageOrder = std::array<ChainStage*, numStages>;

    /** The chain in signal order, with the equaliser before the de-esser or after the compressor. */
    const StageOrder equaliserPreOrder { &inputTrim, &equaliser.highPass(), &consoleStage, &equaliser, &deEsserStage,
                                         &distortionStage, &tapeStage, &compressorStage, &enhancerStage, &outputTrim };
    const StageOrder equaliserPostOrder { &inputTrim, &equaliser.highPass(), &consoleStage, &deEsserStage, &distortionStage,
                                          &tapeStage, &compressorStage, &equaliser, &enhancerStage, &outputTrim };

    std::array<std::unique_ptr<Oversampler>, 3> oversamplers;

    /** The stage that owns each parameter ID; null for the processor's own. Built once. */
    const std::map<juce::String, ChainStage*> parameterOwners;
    std::map<juce::String, ChainStage*> buildParameterOwners();

    double hostRate = 44100.0;
    int osIndex = 0;
    int blockSize = 0;

    ChainSetup setup (int numChannels) const noexcept;
    int lookaheadSamples() const noexcept;
    void runStages (juce::dsp::AudioBlock<float>& block, int numChannels, int n, const StageOrder& chain) noexcept;

    friend class VornelProcessorTestAccess;
};
