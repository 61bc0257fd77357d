/*
 * Moves meter levels from the audio thread to any reader through one atomic per field.
 * measureInput fills slots 0 and 1 of the RMS, peak and clip arrays, and measureOutput fills slots
 * 2 and 3. publishStages sets the four stage readings, and read gathers every field into one
 * MeterReadings. Each field is stored and loaded on its own, so a read made while a block is being
 * published can mix values from two blocks.
 */
#include "plugin/ProcessorMeters.h"
#include "plugin/ProcessorHelpers.h"

using namespace vornel::processor;

vornel::editor::MeterReadings ProcessorMeters::read() const noexcept
{
    vornel::editor::MeterReadings r;
    // Slots 0 and 1 are the input's left and right, and slots 2 and 3 are the output's.
    for (size_t i = 0; i < 4; ++i)
    {
        r.rmsDb[i] = rmsDb[i].load();
        r.peakDb[i] = peakDb[i].load();
        r.clipped[i] = clipped[i].load();
    }
    r.compGainDb = compGainDb.load();
    r.deEssReductionDb = deEssReductionDb.load();
    r.consoleLevelDb = consoleLevelDb.load();
    r.tapeLevelDb = tapeLevelDb.load();
    return r;
}

void ProcessorMeters::publish (const vornel::editor::MeterReadings& readings) noexcept
{
    for (size_t i = 0; i < 4; ++i)
    {
        rmsDb[i].store (readings.rmsDb[i]);
        peakDb[i].store (readings.peakDb[i]);
        clipped[i].store (readings.clipped[i]);
    }
    // The stage readings go through publishStages, whose argument order (console, tape, de-esser,
    // compressor) differs from the struct's field order.
    publishStages (readings.consoleLevelDb, readings.tapeLevelDb, readings.deEssReductionDb, readings.compGainDb);
}

void ProcessorMeters::measureInput (const juce::AudioBuffer<float>& buffer, int numInputChannels) noexcept
{
    // Offset 0 sends both sides to the input slots.
    measure (buffer, numInputChannels, 0);
}

void ProcessorMeters::measureOutput (const juce::AudioBuffer<float>& buffer, int numInputChannels) noexcept
{
    // Offset 2 sends the left side to slot 2 and the right side to slot 3.
    measure (buffer, numInputChannels, 2);
}

void ProcessorMeters::measure (const juce::AudioBuffer<float>& buffer, int numInputChannels, size_t first) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    for (int side = 0; side < 2; ++side)
    {
        // With numInputChannels 1, both sides read channel 0, so a mono input shows the same level
        // twice. With 2 or more, the right side reads channel 1.
        const auto channel = side == 0 ? 0 : (numInputChannels >= 2 ? 1 : 0);
        const auto present = channel < buffer.getNumChannels();

        auto peakLevel = 0.0f, rmsLevel = 0.0f;
        auto clip = false;
        // A side whose channel is missing from the buffer, or an empty block, stores levelDb of 0
        // and no clip.
        if (present && numSamples > 0)
        {
            peakLevel = buffer.getMagnitude (channel, 0, numSamples);
            rmsLevel = buffer.getRMSLevel (channel, 0, numSamples);
            clip = anySampleClips (buffer.getReadPointer (channel), numSamples);
        }
        peakDb[first + (size_t) side].store (levelDb (peakLevel));
        rmsDb[first + (size_t) side].store (levelDb (rmsLevel));
        clipped[first + (size_t) side].store (clip);
    }
}

void ProcessorMeters::publishStages (float consoleDb, float tapeDb, float deEssDb, float compDb) noexcept
{
    consoleLevelDb.store (consoleDb);
    tapeLevelDb.store (tapeDb);
    deEssReductionDb.store (deEssDb);
    compGainDb.store (compDb);
}

void ProcessorMeters::restOutput() noexcept
{
    // Only the output slots rest here, and the input meters keep their values.
    for (size_t i = 2; i < 4; ++i)
    {
        peakDb[i].store (floorDb);
        rmsDb[i].store (floorDb);
        clipped[i].store (false);
    }
}

void ProcessorMeters::rest() noexcept
{
    // The compressor's gain rests at 0 dB, while the levels rest at floorDb.
    compGainDb.store (0.0f);
    for (size_t i = 0; i < 4; ++i)
    {
        peakDb[i].store (floorDb);
        rmsDb[i].store (floorDb);
        clipped[i].store (false);
    }
    consoleLevelDb.store (floorDb);
    tapeLevelDb.store (floorDb);
}
