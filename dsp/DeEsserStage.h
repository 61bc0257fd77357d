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

    As a chain stage it reads its parameters every block, so it keeps no dirty flag; its meter is
    the reduction of the last processed sub-block. */
class DeEsserStage : public ChainStage
{
public:
    static constexpr int numOversamplingChoices = 3;

    /** Reads "DEESS_AMOUNT", "DEESS_BYPASS" and "DEESS_DELTA" through the de-esser group. */
    void bindParameters (const vornel::Parameters& store);

    /** The lookahead in host samples: 5 ms rounded half away from zero (221 at 44.1 kHz). */
    static int lookaheadSamples (double hostRate) noexcept;

private:
    friend struct StageTestAccess; // the tests' view of the internals

    vndess::DeEsserCore& core (int osIndex) noexcept { return deEssers[static_cast<size_t> (clampChoice (osIndex))]; }
    /** Prepares core k for hostRate * 2^k with a lookahead of 2^k * lookaheadSamples (hostRate),
        so the delay lasts the same time at every choice. Allocates. */
    void prepareStage() override;
    /** Full reset of all three cores, lookahead rings included. */
    void resetStage() noexcept override;
    /** Full reset of the core of the newly selected oversampling choice. */
    void changeOversamplingStage() noexcept override;
    void updateStage (const BlockContext& context) noexcept override;
    /** The core of the oversampling choice in place, then its reduction published (0 while
        bypassed). */
    void processStage (float* const* channels, int numChannels, int numSamples) noexcept override;
    float meterStage() const noexcept override { return reductionDb.load(); }

    static int clampChoice (int osIndex) noexcept { return osIndex < 0 ? 0 : (osIndex > 2 ? 2 : osIndex); }

    std::array<vndess::DeEsserCore, numOversamplingChoices> deEssers;

    // Bound once before the first prepare; never empty after.
    std::optional<vornel::Parameters::DeEsser> parameters;
    std::atomic<float> reductionDb { 0.0f };

    // The block's reading of "DEESS_AMOUNT", "DEESS_BYPASS" and "DEESS_DELTA" (switches as 0 or 1).
    float blockAmount = 0.0f, blockOn = 0.0f, blockDelta = 0.0f;
};
