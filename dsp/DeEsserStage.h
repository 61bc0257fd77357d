#pragma once

#include "dsp/ChainStage.h"
#include "dsp/DeEsserCore.h"

#include "common/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <array>
#include <atomic>

/** The de-esser stage: the three de-esser cores (one per oversampling choice) and the reading of
    the three "DEESS_" parameters. It runs every sub-block: its 5 ms lookahead delay is always in
    the path, so the reported latency holds whether it is active, bypassed or at amount 0.

    As a chain stage it reads its parameters every sub-block, so it keeps no dirty flag; its meter
    is the reduction of the last processed sub-block. */
class DeEsserStage : public ChainStage
{
public:
    static constexpr int numOversamplingChoices = 3;

    /** Reads "DEESS_AMOUNT", "DEESS_BYPASS" and "DEESS_DELTA" through the de-esser group. */
    void bindParameters (const vornel::Parameters& store);

    void prepare (const ChainSetup& setup) override;
    void changeOversampling (const ChainSetup& setup) noexcept override;
    void process (float* const* channels, int numChannels, int numSamples) noexcept override;
    float meter() const noexcept override { return reductionDb.load(); }

    /** Prepares core k for hostRate * 2^k with a lookahead of 2^k * lookaheadSamples (hostRate),
        so the delay lasts the same time at every choice. Allocates. */
    void prepare (double hostRate, int blockSize, int numChannels);

    /** Full reset of all three cores, lookahead rings included. */
    void reset() noexcept override;

    /** Full reset of the core of a newly selected oversampling choice. */
    void resetForOversamplingChoice (int osIndex) noexcept;

    /** Processes samples 0..n-1 of the first numChannels channels in place with the core of
        `osIndex` (clamped to 0..2), then publishes its reduction (0 while bypassed). */
    void process (float* const* channels, int numChannels, int n, int osIndex) noexcept;

    /** The lookahead in host samples: 5 ms rounded half away from zero (221 at 44.1 kHz). */
    static int lookaheadSamples (double hostRate) noexcept;

    vndess::DeEsserCore& core (int osIndex) noexcept { return deEssers[static_cast<size_t> (clampChoice (osIndex))]; }

private:
    static int clampChoice (int osIndex) noexcept { return osIndex < 0 ? 0 : (osIndex > 2 ? 2 : osIndex); }

    std::array<vndess::DeEsserCore, numOversamplingChoices> deEssers;

    // Bound once before the first prepare; never empty after.
    std::optional<vornel::Parameters::DeEsser> parameters;
    std::atomic<float> reductionDb { 0.0f };
};
