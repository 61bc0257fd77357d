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

void DeEsserStage::prepare (const ChainSetup& setup)
{
    currentSetup = setup;
    prepare (setup.hostRate, setup.maxSubBlock, setup.numChannels);
}

void DeEsserStage::changeOversampling (const ChainSetup& setup) noexcept
{
    currentSetup = setup;
    resetForOversamplingChoice (setup.oversamplingIndex);
}

void DeEsserStage::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    // Always runs: bypassed or at amount 0 it is still the lookahead delay the latency counts.
    process (channels, numChannels, numSamples, currentSetup.oversamplingIndex);
}

void DeEsserStage::prepare (double hostRate, int blockSize, int numChannels)
{
    const auto lookahead = lookaheadSamples (hostRate);
    for (int k = 0; k < numOversamplingChoices; ++k)
    {
        const auto factor = 1 << k;
        deEssers[static_cast<size_t> (k)].prepare (hostRate * factor, std::max (1, factor * blockSize),
                                                   std::min (2, numChannels), factor * lookahead);
    }
}

void DeEsserStage::reset() noexcept
{
    for (auto& core : deEssers)
        core.reset();
}

void DeEsserStage::resetForOversamplingChoice (int osIndex) noexcept
{
    core (osIndex).reset();
}

void DeEsserStage::process (float* const* channels, int numChannels, int n, int osIndex) noexcept
{
    auto& deEsser = core (osIndex);

    deEsser.setParameters (parameters->amount.get(), parameters->on.isOn() ? 1.0f : 0.0f,
                           parameters->delta.isOn() ? 1.0f : 0.0f);
    deEsser.process (channels, numChannels, n);

    // The core reports 0 for a bypassed sub-block.
    reductionDb.store (deEsser.currentReductionDb.load());
}
