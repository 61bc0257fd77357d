#pragma once

// Drives a processor the way a host does: bus layout, rate and block size, prepareToPlay, then
// whole signals cut into blocks of chosen sizes.

#include "plugin/PluginProcessor.h"
#include "support/ChainSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vornel::test
{
/** Plain parameter values by ID, applied in order. */
using Settings = std::vector<std::pair<juce::String, float>>;

/** Gives the processor `channels` inputs and outputs (1 or 2) and prepares it as a host does:
    rate and largest block first, then prepareToPlay. */
inline void prepareAsHost (juce::AudioProcessor& processor, double rate, int maxBlock, int channels = 2)
{
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    if (processor.getTotalNumInputChannels() != channels || processor.getTotalNumOutputChannels() != channels)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor.setBusesLayout (layout);
    }
    processor.setRateAndBufferSizeDetails (rate, maxBlock);
    processor.prepareToPlay (rate, maxBlock);
}

/** Block sizes taken in turn, from a braced list or a vector; allocates nothing, so it can be
    written inside a counted stretch. A braced list is copied (its array ends with the statement
    that wrote it); a vector is viewed and must outlive this. */
class BlockSizes
{
public:
    BlockSizes (std::initializer_list<int> list) : count (list.size())
    {
        if (list.size() == 0 || list.size() > copied.size())
            throw std::invalid_argument ("BlockSizes takes 1 to 16 sizes in a braced list");
        std::copy (list.begin(), list.end(), copied.begin());
    }

    BlockSizes (const std::vector<int>& list) : viewed (list.data()), count (list.size())
    {
        if (list.empty())
            throw std::invalid_argument ("BlockSizes needs at least one size");
    }

    /** The size of block `index`, cycling through the list. */
    int operator[] (int index) const
    {
        const auto i = static_cast<size_t> (index) % count;
        return viewed != nullptr ? viewed[i] : copied[i];
    }

private:
    std::array<int, 16> copied {};
    const int* viewed = nullptr;
    size_t count;
};

/** Calls `body (block, index)` for consecutive blocks of `audio`, each a view onto its samples,
    cut to `sizes` in turn (cycled); the last block may be shorter. */
template <typename Body>
void forEachBlock (juce::AudioBuffer<float>& audio, BlockSizes sizes, Body&& body)
{
    int position = 0;
    for (int index = 0; position < audio.getNumSamples(); ++index)
    {
        const auto n = std::min (sizes[index], audio.getNumSamples() - position);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), position, n);
        body (block, index);
        position += n;
    }
}

/** Runs `audio` through processBlock in place, in blocks of `sizes` (cycled). Allocates nothing. */
inline void processInBlocks (juce::AudioProcessor& processor, juce::AudioBuffer<float>& audio, BlockSizes sizes)
{
    juce::MidiBuffer midi;
    forEachBlock (audio, sizes, [&] (juce::AudioBuffer<float>& block, int) { processor.processBlock (block, midi); });
}

/** One block of silence, as a host sends while its transport stands. */
inline void processSilentBlock (juce::AudioProcessor& processor, int channels = 2, int numSamples = 256)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}

/** Every stage out of the signal path (the de-esser's lookahead stays) and no output clamp: the
    chain is a pure delay at 1x and a resampled delay at 2x and 4x. */
inline void switchEveryStageOff (VornelAudioProcessor& processor)
{
    for (auto* id : { "EQ_BYPASS", "SAT_BYPASS", "DIST_BYPASS", "COMP_BYPASS", "DEESS_BYPASS", "MAGIC_AIR",
                      "MAGIC_WIDEN", "OUTPUT_PROTECT_ON", "CONSOLE_MODE" })
        setParameter (processor, id, 0.0f);
}

/** Factory "Default" as a new instance has it, every stage switched on when asked, then `values`. */
template <typename Pairs>
void applySetting (VornelAudioProcessor& processor, bool everyStage, const Pairs& values)
{
    applyDefaultPreset (processor);
    if (everyStage)
        switchEveryStageOn (processor);
    for (const auto& [id, plain] : values)
        setParameter (processor, id, plain);
}

/** A processor with its settings, prepared as a host prepares it, fed whole signals in blocks.

        ProcessorDriver d (48000.0, 512, 2, { { "OS_FACTOR", 1.0f } });
        const auto output = d.run (input, { 512 });
*/
struct ProcessorDriver
{
    /** Not prepared yet: apply settings, then `prepare`. */
    ProcessorDriver() = default;

    /** Applies `settings`, then prepares at `rate` with blocks up to `maxBlock` on `channels`. */
    ProcessorDriver (double rate, int maxBlock, int channels = 2, const Settings& settings = {})
    {
        set (settings);
        prepare (rate, maxBlock, channels);
    }

    void prepare (double rate, int maxBlock, int channels = 2) { prepareAsHost (processor, rate, maxBlock, channels); }

    /** Writes a plain value through the parameter, as a host would; throws for an unknown ID. */
    void set (const juce::String& id, float plain) { setParameter (processor, id, plain); }

    void set (const Settings& values)
    {
        for (const auto& [id, plain] : values)
            set (id, plain);
    }

    void processBlock (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); }
    void processBlockBypassed (juce::AudioBuffer<float>& block) { processor.processBlockBypassed (block, midi); }

    /** Processes `audio` in place in blocks of `sizes` (cycled). Allocates nothing. */
    void process (juce::AudioBuffer<float>& audio, BlockSizes sizes)
    {
        forEachBlock (audio, sizes, [this] (juce::AudioBuffer<float>& block, int) { processBlock (block); });
    }

    /** The output for `input`, processed in blocks of `sizes` (cycled). */
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, BlockSizes sizes)
    {
        juce::AudioBuffer<float> output (input);
        process (output, sizes);
        return output;
    }

    VornelAudioProcessor processor;
    juce::MidiBuffer midi;
};
} // namespace vornel::test
