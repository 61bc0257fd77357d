/*
 * Runs audio through the chain's stages in one of two stage orders, chosen on each call by the
 * equaliserPost flag, optionally inside a 2x or 4x oversampler. prepare must run before process:
 * it fixes the host rate, the sub-block capacity and both oversamplers, and hands each stage a
 * ChainSetup. followOversampling then switches the active factor without allocating. Parameter
 * changes reach the stage that owns them through an ID table built once from the declarations.
 * Reported latency is the active oversampler's delay plus a 5 ms lookahead.
 */
#include "plugin/ProcessorChain.h"
#include "common/JuceCompat.h"
#include "common/ParameterIds.h"
#include "dsp/ParameterTable.h"

#include <algorithm>

ProcessorChain::ProcessorChain (const vornel::Parameters& parameters) : parameterOwners (buildParameterOwners())
{
    inputTrim.bindParameters (parameters);
    equaliser.bindParameters (parameters);
    consoleStage.bindParameters (parameters);
    deEsserStage.bindParameters (parameters);
    distortionStage.bindParameters (parameters);
    tapeStage.bindParameters (parameters);
    compressorStage.bindParameters (parameters);
    enhancerStage.bindParameters (parameters);
    outputTrim.bindParameters (parameters);
}

// Maps every declared parameter ID to its owning stage; IDs the processor owns map to nullptr, so
// parameterChanged still recognises them. On a repeated ID, emplace keeps the first owner.
std::map<juce::String, ChainStage*> ProcessorChain::buildParameterOwners()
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

void ProcessorChain::prepare (double newHostRate, int samplesPerBlock, int numChannels, int oversamplingIndex)
{
    hostRate = newHostRate;
    osIndex = oversamplingIndex;
    // At least 8192 samples per sub-block, so an ordinary host block is processed in one piece.
    blockSize = std::max (8192, samplesPerBlock);

    // Slot 0 stays empty and means no oversampling; slots 1 and 2 are rebuilt on every prepare.
    oversamplers[0].reset();
    for (int choice = 1; choice <= 2; ++choice)
    {
        oversamplers[(size_t) choice].reset();
        // Room for two channels, whatever the bus layout: a mono instance hands it one.
        auto os = std::make_unique<Oversampler>();
        os->prepare (choice, blockSize);
        oversamplers[(size_t) choice] = std::move (os);
    }

    const auto chainSetup = setup (numChannels);
    for (auto* stage : equaliserPreOrder)
        stage->prepare (chainSetup);
}

void ProcessorChain::reset() noexcept
{
    for (auto* stage : equaliserPreOrder)
        stage->reset();

    for (auto& os : oversamplers)
        if (os != nullptr)
            os->reset();
}

ChainSetup ProcessorChain::setup (int numChannels) const noexcept
{
    ChainSetup chainSetup;
    chainSetup.hostRate = hostRate;
    // The rate the stages run at, e.g. 48000 Hz with index 2 gives 48000 * 4 = 192000 Hz.
    chainSetup.chainRate = hostRate * (double) (1 << osIndex);
    chainSetup.maxSubBlock = blockSize;
    // Stages are set up for one or two channels, never more.
    chainSetup.numChannels = std::clamp (numChannels, 1, 2);
    chainSetup.oversamplingIndex = osIndex;
    return chainSetup;
}

bool ProcessorChain::followOversampling (int newIndex, int numChannels)
{
    // Returns false, touching nothing, when the factor is unchanged.
    if (newIndex == osIndex)
        return false;

    osIndex = newIndex;
    // The newly active oversampler starts from cleared history; index 0 has none to reset.
    if (auto& os = oversamplers[(size_t) osIndex])
        os->reset();

    const auto chainSetup = setup (numChannels);
    for (auto* stage : equaliserPreOrder)
        stage->changeOversampling (chainSetup);
    return true;
}

int ProcessorChain::lookaheadSamples() const noexcept
{
    // A 5 ms lookahead at the host rate, rounded half away from zero: 48000 Hz gives 240 samples,
    // 44100 Hz gives 220.5, which rounds to 221.
    return vornel::compat::roundHalfAway (0.005 * hostRate);
}

int ProcessorChain::latencySamples() const noexcept
{
    int oversamplerLatency = 0;
    if (osIndex > 0 && oversamplers[(size_t) osIndex] != nullptr)
        oversamplerLatency = std::max (0, vornel::compat::roundHalfAway (oversamplers[(size_t) osIndex]->getLatencyInSamples()));
    return oversamplerLatency + lookaheadSamples();
}

// The worst case over every prepared oversampler, whichever one is active, plus the lookahead.
int ProcessorChain::longestLatencySamples() const noexcept
{
    int longest = 0;
    for (const auto& os : oversamplers)
        if (os != nullptr)
            longest = std::max (longest, std::max (0, vornel::compat::roundHalfAway (os->getLatencyInSamples())));
    return longest + lookaheadSamples();
}

void ProcessorChain::update (const BlockContext& context, bool equaliserPost) noexcept
{
    for (auto* stage : equaliserPost ? equaliserPostOrder : equaliserPreOrder)
        stage->update (context);
}

void ProcessorChain::process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, bool equaliserPost) noexcept
{
    if (numSamples <= 0)
        return;

    const auto& chain = equaliserPost ? equaliserPostOrder : equaliserPreOrder;
    juce::dsp::AudioBlock<float> hostBlock (buffer.getArrayOfWritePointers(), (size_t) numChannels, (size_t) numSamples);
    auto* oversampler = osIndex > 0 ? oversamplers[(size_t) osIndex].get() : nullptr;

    // An oversampling choice with no prepared oversampler runs the whole block at the host rate,
    // unsplit.
    if (osIndex > 0 && oversampler == nullptr)
    {
        runStages (hostBlock, numChannels, numSamples, chain);
        return;
    }

    const auto capacity = std::max (1, blockSize);
    for (int start = 0; start < numSamples; start += capacity)
    {
        const auto n = std::min (capacity, numSamples - start);
        auto subBlock = hostBlock.getSubBlock ((size_t) start, (size_t) n);

        if (oversampler == nullptr)
        {
            runStages (subBlock, numChannels, n, chain);
            continue;
        }

        auto up = oversampler->processSamplesUp (subBlock);
        // The upsampled block holds n << osIndex samples, e.g. 512 << 2 = 2048 at 4x;
        // processSamplesDown then writes the result back into the host sub-block.
        runStages (up, numChannels, n << osIndex, chain);
        oversampler->processSamplesDown (subBlock);
    }
}

void ProcessorChain::runStages (juce::dsp::AudioBlock<float>& block, int numChannels, int n,
                                const StageOrder& chain) noexcept
{
    // Only the instance's own channels: an oversampled block always has two.
    numChannels = std::min (numChannels, (int) block.getNumChannels());
    if (n <= 0 || numChannels <= 0)
        return;

    // The second pointer is null for a mono instance, so a stage must read it only when
    // numChannels is above 1.
    float* channels[2] { block.getChannelPointer (0), numChannels > 1 ? block.getChannelPointer (1) : nullptr };
    for (auto* stage : chain)
        stage->process (channels, numChannels, n);
}

// False only for an ID the chain's table lacks; a processor-owned ID returns true without reaching
// any stage.
bool ProcessorChain::parameterChanged (const juce::String& parameterID)
{
    const auto owner = parameterOwners.find (parameterID);
    if (owner == parameterOwners.end())
        return false;
    if (owner->second != nullptr)
        owner->second->parameterChanged (parameterID);
    return true;
}

// Walks the equaliser-pre order, so only the stages listed there are marked.
void ProcessorChain::markAllDirty() noexcept
{
    for (auto* stage : equaliserPreOrder)
        stage->markDirty();
}
