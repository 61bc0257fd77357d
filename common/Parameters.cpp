#include "common/Parameters.h"
#include "common/RequiredParameter.h"

#include <cmath>
#include <utility>

namespace vornel
{
ParameterHandle::ParameterHandle (const juce::AudioProcessorValueTreeState& store, const char* id)
    : value (params::requireRawValue (store, id)), parameterId (id)
{
}

namespace
{
int lastChoiceIndex (const juce::AudioProcessorValueTreeState& store, const char* id)
{
    // A choice's range runs from 0 to its last index.
    return juce::jmax (0, (int) std::lround (params::requireParameter (store, id).getNormalisableRange().end));
}

Parameters::Band makeBand (const juce::AudioProcessorValueTreeState& store, const ids::BandIds& band)
{
    return { { store, band.on }, { store, band.freq }, { store, band.q }, { store, band.gain } };
}

template <size_t... Index>
std::array<Parameters::Band, sizeof...(Index)> makeBands (const juce::AudioProcessorValueTreeState& store,
                                                          std::index_sequence<Index...>)
{
    return { makeBand (store, ids::bands[Index])... };
}
} // namespace

ChoiceHandle::ChoiceHandle (const juce::AudioProcessorValueTreeState& store, const char* id)
    : ParameterHandle (store, id), lastIndex (lastChoiceIndex (store, id))
{
}

// In host order, so the first ID the store lacks is the one named.
Parameters::Parameters (const Store& s)
    : frame { { s, ids::inputGain }, { s, ids::outputGain }, { s, ids::outputProtectOn }, { s, ids::outputCeilingDb }, { s, ids::masterBypass }, { s, ids::osFactor } },
      equaliser { { s, ids::eqBypass },
                  { s, ids::eqPost },
                  { s, ids::hpSlope },
                  { s, ids::lpSlope },
                  makeBands (s, std::make_index_sequence<ids::bands.size()>()) },
      tape { { s, ids::satBypass }, { s, ids::satMachine }, { s, ids::satInputDb }, { s, ids::satDrive }, { s, ids::satChar }, { s, ids::satMem }, { s, ids::satComp }, { s, ids::satSpeed }, { s, ids::satHfSoft }, { s, ids::satLfBump }, { s, ids::satMix }, { s, ids::satLevelMatchOn }, { s, ids::satOutputDb } },
      distortion { { s, ids::distBypass }, { s, ids::distStyle }, { s, ids::distDrive }, { s, ids::distTone }, { s, ids::distMix } },
      compressor { { s, ids::compBypass }, { s, ids::compInputGainDb }, { s, ids::compCeilingDb }, { s, ids::compAttackReleaseMs }, { s, ids::compReleaseMs }, { s, ids::compOutputGainDb }, { s, ids::compDryMix } },
      console { { s, ids::consoleMode }, { s, ids::consoleAmount } },
      enhancer { { s, ids::magicAir }, { s, ids::magicWiden } },
      deEsser { { s, ids::deEssBypass }, { s, ids::deEssAmount }, { s, ids::deEssDelta } }
{
}

const std::atomic<float>* Parameters::find (const juce::String& id) const noexcept
{
    const ParameterHandle* const handles[] {
        &frame.inputGain,
        &frame.outputGain,
        &frame.outputProtectOn,
        &frame.outputCeilingDb,
        &frame.masterBypass,
        &frame.osFactor,
        &equaliser.on,
        &equaliser.post,
        &equaliser.highPassSlope,
        &equaliser.lowPassSlope,
        &tape.on,
        &tape.machine,
        &tape.inputDb,
        &tape.drive,
        &tape.character,
        &tape.memory,
        &tape.compression,
        &tape.speed,
        &tape.hfSoft,
        &tape.lfBump,
        &tape.mix,
        &tape.levelMatchOn,
        &tape.outputDb,
        &distortion.on,
        &distortion.style,
        &distortion.drive,
        &distortion.tone,
        &distortion.mix,
        &compressor.on,
        &compressor.inputGainDb,
        &compressor.ceilingDb,
        &compressor.attackReleaseMs,
        &compressor.releaseMs,
        &compressor.outputGainDb,
        &compressor.dryMix,
        &console.mode,
        &console.amount,
        &enhancer.air,
        &enhancer.widen,
        &deEsser.on,
        &deEsser.amount,
        &deEsser.delta,
    };
    for (const auto* handle : handles)
        if (id == handle->id())
            return &handle->rawValue();
    for (const auto& band : equaliser.bands)
        for (const ParameterHandle* handle : { (const ParameterHandle*) &band.on, (const ParameterHandle*) &band.freq,
                                               (const ParameterHandle*) &band.q, (const ParameterHandle*) &band.gain })
            if (id == handle->id())
                return &handle->rawValue();
    return nullptr;
}
} // namespace vornel
