#include "plugin/PluginProcessor.h"
#include "common/JuceCompat.h"
#include "dsp/ParameterTable.h"
#include "plugin/ProcessorHelpers.h"

#include <algorithm>
#include <cmath>

using namespace vornel::processor;

// The block driver: the stages' ChainSetup, oversampling changes, the sub-blocks and the chain.

std::map<juce::String, ChainStage*> VornelAudioProcessor::buildParameterOwners()
{
    using Owner = vornel::ParameterOwner;
    const auto stageOf = [this] (Owner owner) -> ChainStage* {
        switch (owner)
        {
            case Owner::processor: return nullptr;
            case Owner::inputTrim: return &inputTrim;
            case Owner::outputTrim: return &outputTrim;
            case Owner::equaliser: return &equaliser;
            case Owner::tape: return &tapeStage;
            case Owner::distortion: return &distortionStage;
            case Owner::compressor: return &compressorStage;
            case Owner::console: return &consoleStage;
            case Owner::enhancer: return &enhancerStage;
            case Owner::deEsser: return &deEsserStage;
        }
        return nullptr;
    };
    std::map<juce::String, ChainStage*> owners;
    for (const auto& parameter : vornel::parametersInHostOrder)
        owners.emplace (parameter.declaration->id, stageOf (parameter.owner));
    return owners;
}

ChainSetup VornelAudioProcessor::chainSetup() const noexcept
{
    ChainSetup setup;
    setup.hostRate = sampleRate;
    setup.chainRate = chainRate();
    setup.maxSubBlock = blockSize;
    setup.numChannels = std::clamp (getTotalNumInputChannels(), 1, 2);
    setup.oversamplingIndex = osIndex;
    return setup;
}

void VornelAudioProcessor::applyOversamplingChange (int newIndex)
{
    osIndex = newIndex;
    if (auto& os = oversamplers[(size_t) osIndex])
        os->reset();

    const auto setup = chainSetup();
    for (auto* stage : equaliserPreOrder)
        stage->changeOversampling (setup);

    // The dry ring keeps its history: it always holds the input, so reading it with the new
    // delay stays aligned with the new latency.
    dryDelayLength = computeLatencySamples();

    pendingLatency.store (dryDelayLength);
    latencyDirty.store (true);
}

void VornelAudioProcessor::processSubBlocks (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                                             const StageOrder& chain)
{
    if (numSamples <= 0)
        return;

    juce::dsp::AudioBlock<float> hostBlock (buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) numSamples);
    auto* oversampler = osIndex > 0 ? oversamplers[(size_t) osIndex].get() : nullptr;

    if (osIndex > 0 && oversampler == nullptr)
    {
        processChain (hostBlock, numChannels, numSamples, chain);
        return;
    }

    const auto capacity = std::max (1, blockSize);
    for (int start = 0; start < numSamples; start += capacity)
    {
        const auto n = std::min (capacity, numSamples - start);
        auto subBlock = hostBlock.getSubBlock ((size_t) start, (size_t) n);

        if (oversampler == nullptr)
        {
            processChain (subBlock, numChannels, n, chain);
            continue;
        }

        auto up = oversampler->processSamplesUp (subBlock);
        processChain (up, numChannels, n << osIndex, chain);
        oversampler->processSamplesDown (subBlock);
    }
}

void VornelAudioProcessor::processChain (juce::dsp::AudioBlock<float>& block, int numChannels, int n,
                                         const StageOrder& chain) noexcept
{
    // Only the instance's own channels: an oversampled block always has two.
    numChannels = std::min (numChannels, (int) block.getNumChannels());
    if (n <= 0 || numChannels <= 0)
        return;

    float* channels[2] { block.getChannelPointer (0), numChannels > 1 ? block.getChannelPointer (1) : nullptr };
    for (auto* stage : chain)
        stage->process (channels, numChannels, n);
}

void VornelAudioProcessor::publishStageMeters() noexcept
{
    consoleLevelDb.store (consoleStage.meter());
    tapeLevelDb.store (tapeStage.meter());
    deEssReductionDb.store (deEsserStage.meter());
    compGainReductionDb.store (parameters.compressor.on.isOn() ? compressorStage.meter() : 0.0f);
}
