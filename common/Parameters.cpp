/*
 * Binds every handle in Parameters to its parameter in the store by ID, once, at construction.
 * Each handle's constructor looks its ID up through params, so the first missing ID throws and no
 * partly built Parameters survives. Choice handles also read their last index from the parameter's
 * range. The equaliser's eight bands come from ids::bands by a compile-time index expansion.
 */
#include "common/Parameters.h"
#include "common/RequiredParameter.h"

#include <cmath>
#include <utility>

namespace vornel
{
// Keeps the store's atomic rather than a copy of the value, so every later read sees the live
// value; the ID pointer is kept as given and must outlive the handle.
ParameterHandle::ParameterHandle (const juce::AudioProcessorValueTreeState& store, const char* id)
    : value (params::requireRawValue (store, id)), parameterId (id)
{
}

namespace
{
// Rounds the range end to the nearest index: three choices give a range of 0 to 2, so lastIndex is
// 2 and numChoices 3. jmax keeps a negative end at 0.
int lastChoiceIndex (const juce::AudioProcessorValueTreeState& store, const char* id)
{
    // A choice's range runs from 0 to its last index.
    return juce::jmax (0, (int) std::lround (params::requireParameter (store, id).getNormalisableRange().end));
}

// The designated initialisers must follow Band's member order; each handle throws on its own
// missing ID.
Parameters::Band makeBand (const juce::AudioProcessorValueTreeState& store, const ids::BandIds& band)
{
    return { .on = { store, band.on }, .freq = { store, band.freq }, .q = { store, band.q }, .gain = { store, band.gain } };
}

// Band has no default constructor, so the array cannot be built empty and then filled. The pack
// expansion constructs each element in place, equaliser.bands[i] from ids::bands[i].
template <size_t... Index>
std::array<Parameters::Band, sizeof...(Index)> makeBands (const juce::AudioProcessorValueTreeState& store,
                                                          std::index_sequence<Index...>)
{
    return { makeBand (store, ids::bands[Index])... };
}
} // namespace

// The base constructor runs first, so a missing ID throws from the raw value lookup before the
// range is read.
ChoiceHandle::ChoiceHandle (const juce::AudioProcessorValueTreeState& store, const char* id)
    : ParameterHandle (store, id), lastIndex (lastChoiceIndex (store, id))
{
}

// Each handle named beside its ID, so no two can swap unnoticed.
Parameters::Parameters (const Store& s)
    : frame { .inputGain = { s, ids::inputGain },
              .outputGain = { s, ids::outputGain },
              .outputProtectOn = { s, ids::outputProtectOn },
              .outputCeilingDb = { s, ids::outputCeilingDb },
              .masterBypass = { s, ids::masterBypass },
              .osFactor = { s, ids::osFactor } },
      equaliser { .on = { s, ids::eqBypass },
                  .post = { s, ids::eqPost },
                  .highPassSlope = { s, ids::hpSlope },
                  .lowPassSlope = { s, ids::lpSlope },
                  .bands = makeBands (s, std::make_index_sequence<ids::bands.size()>()) },
      tape { .on = { s, ids::satBypass },
             .machine = { s, ids::satMachine },
             .inputDb = { s, ids::satInputDb },
             .drive = { s, ids::satDrive },
             .character = { s, ids::satChar },
             .memory = { s, ids::satMem },
             .compression = { s, ids::satComp },
             .speed = { s, ids::satSpeed },
             .hfSoft = { s, ids::satHfSoft },
             .lfBump = { s, ids::satLfBump },
             .mix = { s, ids::satMix },
             .levelMatchOn = { s, ids::satLevelMatchOn },
             .outputDb = { s, ids::satOutputDb } },
      distortion { .on = { s, ids::distBypass },
                   .style = { s, ids::distStyle },
                   .drive = { s, ids::distDrive },
                   .tone = { s, ids::distTone },
                   .mix = { s, ids::distMix } },
      compressor { .on = { s, ids::compBypass },
                   .inputGainDb = { s, ids::compInputGainDb },
                   .ceilingDb = { s, ids::compCeilingDb },
                   .attackReleaseMs = { s, ids::compAttackReleaseMs },
                   .releaseMs = { s, ids::compReleaseMs },
                   .outputGainDb = { s, ids::compOutputGainDb },
                   .dryMix = { s, ids::compDryMix } },
      console { .mode = { s, ids::consoleMode }, .amount = { s, ids::consoleAmount } },
      enhancer { .air = { s, ids::magicAir }, .widen = { s, ids::magicWiden } },
      deEsser { .on = { s, ids::deEssBypass }, .amount = { s, ids::deEssAmount }, .delta = { s, ids::deEssDelta } }
{
}
} // namespace vornel
