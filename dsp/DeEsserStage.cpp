/*
 * Binds the de-esser parameter group and runs one of three DeEsserCore instances, the one for the
 * current oversampling choice. prepareStage sizes core k for the host rate times 2^k with a
 * lookahead scaled the same way; resets clear all three cores or only the newly chosen one.
 * updateStage reads the parameters once per block into plain floats, and processStage hands them
 * to the core every sub-block and publishes its reduction for the meter.
 */
#include "dsp/DeEsserStage.h"

#include "common/JuceCompat.h"
#include "common/ParameterIds.h"
#include "common/RequiredParameter.h"
#include "dsp/RawParameter.h"

#include <algorithm>

int DeEsserStage::lookaheadSamples (double hostRate) noexcept
{
    return std::max (0, vornel::compat::roundHalfAway (0.005 * hostRate));
}

void DeEsserStage::bindParameters (const vornel::Parameters& store)
{
    parameters.emplace (store.deEsser);
}

void DeEsserStage::prepareStage()
{
    const auto hostRate = setup().hostRate;
    const auto lookahead = lookaheadSamples (hostRate);
    for (int k = 0; k < numOversamplingChoices; ++k)
    {
        // Factors 1, 2, 4: at 48 kHz core 2 runs at 192 kHz with 960 lookahead samples, still 5
        // ms.
        const auto factor = 1 << k;
        deEssers[static_cast<size_t> (k)].prepare (hostRate * factor, std::max (1, factor * setup().maxSubBlock),
                                                   std::min (2, setup().numChannels), factor * lookahead);
    }
}

void DeEsserStage::resetStage() noexcept
{
    for (auto& core : deEssers)
        core.reset();
}

void DeEsserStage::changeOversamplingStage() noexcept
{
    core (setup().oversamplingIndex).reset();
}

void DeEsserStage::updateStage (const BlockContext&) noexcept
{
    blockAmount = parameters->amount.get();
    blockOn = parameters->on.isOn() ? 1.0f : 0.0f;
    blockDelta = parameters->delta.isOn() ? 1.0f : 0.0f;
}

// Always runs: bypassed or at amount 0 it is still the lookahead delay the latency counts.
void DeEsserStage::processStage (float* const* channels, int numChannels, int n) noexcept
{
    auto& deEsser = core (setup().oversamplingIndex);

    deEsser.setParameters (blockAmount, blockOn, blockDelta);
    deEsser.process (channels, numChannels, n);

    // The core reports 0 for a bypassed sub-block.
    reductionDb.store (deEsser.currentReductionDb.load());
}
