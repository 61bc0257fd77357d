#include "common/Parameters.h"
#include "common/RequiredParameter.h"

namespace vornel
{
namespace
{
/** Every member with its ID, once: binding and lookup walk the same table. */
template <typename ParametersType, typename Visit>
void forEachMember (ParametersType& p, Visit&& visit)
{
    visit (p.frame.inputGain, ids::inputGain);
    visit (p.frame.outputGain, ids::outputGain);
    visit (p.frame.outputProtectOn, ids::outputProtectOn);
    visit (p.frame.outputCeilingDb, ids::outputCeilingDb);
    visit (p.equaliser.on, ids::eqBypass);
    visit (p.frame.masterBypass, ids::masterBypass);
    visit (p.frame.osFactor, ids::osFactor);
    visit (p.equaliser.post, ids::eqPost);
    visit (p.equaliser.highPassSlope, ids::hpSlope);
    visit (p.equaliser.lowPassSlope, ids::lpSlope);
    for (size_t b = 0; b < ids::bands.size(); ++b)
    {
        visit (p.equaliser.bands[b].on, ids::bands[b].on);
        visit (p.equaliser.bands[b].freq, ids::bands[b].freq);
        visit (p.equaliser.bands[b].q, ids::bands[b].q);
        visit (p.equaliser.bands[b].gain, ids::bands[b].gain);
    }

    visit (p.tape.machine, ids::satMachine);
    visit (p.tape.inputDb, ids::satInputDb);
    visit (p.tape.drive, ids::satDrive);
    visit (p.tape.character, ids::satChar);
    visit (p.tape.memory, ids::satMem);
    visit (p.tape.compression, ids::satComp);
    visit (p.tape.speed, ids::satSpeed);
    visit (p.tape.hfSoft, ids::satHfSoft);
    visit (p.tape.lfBump, ids::satLfBump);
    visit (p.tape.mix, ids::satMix);
    visit (p.tape.levelMatchOn, ids::satLevelMatchOn);
    visit (p.tape.outputDb, ids::satOutputDb);
    visit (p.tape.on, ids::satBypass);

    visit (p.distortion.style, ids::distStyle);
    visit (p.distortion.drive, ids::distDrive);
    visit (p.distortion.tone, ids::distTone);
    visit (p.distortion.mix, ids::distMix);
    visit (p.distortion.on, ids::distBypass);

    visit (p.compressor.inputGainDb, ids::compInputGainDb);
    visit (p.compressor.ceilingDb, ids::compCeilingDb);
    visit (p.compressor.attackReleaseMs, ids::compAttackReleaseMs);
    visit (p.compressor.releaseMs, ids::compReleaseMs);
    visit (p.compressor.outputGainDb, ids::compOutputGainDb);
    visit (p.compressor.dryMix, ids::compDryMix);
    visit (p.compressor.on, ids::compBypass);

    visit (p.console.mode, ids::consoleMode);
    visit (p.console.amount, ids::consoleAmount);
    visit (p.enhancer.air, ids::magicAir);
    visit (p.enhancer.widen, ids::magicWiden);

    visit (p.deEsser.amount, ids::deEssAmount);
    visit (p.deEsser.on, ids::deEssBypass);
    visit (p.deEsser.delta, ids::deEssDelta);
}
} // namespace

Parameters::Parameters (const juce::AudioProcessorValueTreeState& store)
{
    forEachMember (*this, [&store] (RawValue& member, const char* id) { member = params::requireRawValue (store, id); });
}

RawValue Parameters::find (const juce::String& id) const noexcept
{
    RawValue found = nullptr;
    forEachMember (*this, [&] (const RawValue& member, const char* memberId) {
        if (found == nullptr && id == memberId)
            found = member;
    });
    return found;
}
} // namespace vornel
