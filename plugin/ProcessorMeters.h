#pragma once

#include "plugin/editor/MeterReadings.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>

/** The levels the audio thread measures on each block, and the time of the last block, for the
    editor to read on its display tick. Written by the audio thread (or by a test standing in for
    it), read by any thread: every field is atomic. Levels in dB, silence at -100 dB. */
class ProcessorMeters
{
public:
    /** What the meters show now; audioFlowing is the reader's to decide (see lastBlockTimeMs). */
    vornel::editor::MeterReadings read() const noexcept;
    /** When the last block ran, in milliseconds of the high-resolution counter; 0 when released. */
    double lastBlockTimeMs() const noexcept { return blockTimeMs.load(); }

    /** Stores every reading at once, as a block would. */
    void publish (const vornel::editor::MeterReadings& readings) noexcept;
    void stampBlock (double timeMs) noexcept { blockTimeMs.store (timeMs); }

    /** Measures the input or the output of a block; a mono instance shows channel 0 on both sides. */
    void measureInput (const juce::AudioBuffer<float>& buffer, int numInputChannels) noexcept;
    void measureOutput (const juce::AudioBuffer<float>& buffer, int numInputChannels) noexcept;
    /** The stages' own meters after a processed block. */
    void publishStages (float consoleDb, float tapeDb, float deEssReductionDb, float compGainDb) noexcept;
    /** The stages' meters at rest: bypassed, or no channel to run. */
    void restStages() noexcept { publishStages (floorDb, floorDb, 0.0f, 0.0f); }
    /** The output side at rest (no channel to run). */
    void restOutput() noexcept;
    /** Everything at rest but the de-esser's reading, which keeps its last value. */
    void rest() noexcept;

    static constexpr float floorDb = -100.0f;

private:
    std::array<std::atomic<float>, 4> rmsDb { floorDb, floorDb, floorDb, floorDb }; // input L, R, output L, R
    std::array<std::atomic<float>, 4> peakDb { floorDb, floorDb, floorDb, floorDb };
    std::array<std::atomic<bool>, 4> clipped { false, false, false, false };
    std::atomic<float> compGainDb { 0.0f };
    std::atomic<float> deEssReductionDb { 0.0f };
    std::atomic<float> consoleLevelDb { floorDb };
    std::atomic<float> tapeLevelDb { floorDb };
    std::atomic<double> blockTimeMs { 0.0 };

    void measure (const juce::AudioBuffer<float>& buffer, int numInputChannels, size_t first) noexcept;
};
