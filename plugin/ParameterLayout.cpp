#include "plugin/PluginProcessor.h"
#include "common/ParameterIds.h"
#include "common/UnitText.h"

#include <algorithm>
#include <limits>
#include <optional>

// The host parameters: their layout and the section lists.

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

using TextReader = std::optional<double> (*) (const juce::String&);

/** The text-to-value functions of the parameters, for the editor's value boxes and a host's
    text field alike. What cannot be read gives the parameter's current value, so the value stays
    as it is; the framework's readers gave the bottom of the range or the first choice. */
class TypedFloatParameter : public juce::AudioParameterFloat
{
public:
    TypedFloatParameter (const juce::String& id, const juce::String& parameterName, juce::NormalisableRange<float> valueRange,
                         float defaultValue, TextReader readerToUse)
        : juce::AudioParameterFloat (juce::ParameterID { id, 1 }, parameterName, valueRange, defaultValue), reader (readerToUse)
    {
    }

    float getValueForText (const juce::String& text) const override
    {
        const auto plain = reader (text);
        if (! plain.has_value())
            return convertTo0to1 (get());
        constexpr auto largest = (double) std::numeric_limits<float>::max();
        return convertTo0to1 ((float) std::clamp (*plain, -largest, largest));
    }

private:
    const TextReader reader;
};

class TypedChoiceParameter : public juce::AudioParameterChoice
{
public:
    using juce::AudioParameterChoice::AudioParameterChoice;

    float getValueForText (const juce::String& text) const override
    {
        const auto index = choices.indexOf (text.trim(), true);
        return convertTo0to1 ((float) (index >= 0 ? index : getIndex()));
    }
};

class TypedBoolParameter : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

    float getValueForText (const juce::String& text) const override
    {
        const auto word = text.trim();
        for (const auto* on : { "on", "yes", "true" })
            if (word.equalsIgnoreCase (on))
                return 1.0f;
        for (const auto* off : { "off", "no", "false" })
            if (word.equalsIgnoreCase (off))
                return 0.0f;
        if (const auto number = vornel::typedNumber (word))
            return *number != 0.0 ? 1.0f : 0.0f;
        return get() ? 1.0f : 0.0f;
    }
};

void addFloat (ParameterList& list, const juce::String& id, const juce::String& name,
               float start, float end, float step, float skew, float defaultValue)
{
    // Typed values may carry a unit with a prefix: "2k" is 2000 Hz, "1.5 s" is 1500 ms.
    const TextReader reader = id.endsWith ("_FREQ") ? &vornel::hertzFromText
                              : id.endsWith ("_MS") ? &vornel::millisecondsFromText
                                                    : &vornel::typedNumber;
    list.push_back (std::make_unique<TypedFloatParameter> (id, name, juce::NormalisableRange<float> (start, end, step, skew),
                                                           defaultValue, reader));
}

void addBool (ParameterList& list, const juce::String& id, const juce::String& name, bool defaultValue)
{
    list.push_back (std::make_unique<TypedBoolParameter> (juce::ParameterID { id, 1 }, name, defaultValue));
}

void addChoice (ParameterList& list, const juce::String& id, const juce::String& name,
                const juce::StringArray& choices, int defaultIndex)
{
    list.push_back (std::make_unique<TypedChoiceParameter> (juce::ParameterID { id, 1 }, name, choices, defaultIndex));
}

float defaultBandFrequency (const juce::String& id)
{
    if (id == "HP")
        return 30.0f;
    if (id == "LS")
        return 120.0f;
    if (id == "B1")
        return 300.0f;
    if (id == "B2")
        return 1000.0f;
    if (id == "B3")
        return 3200.0f;
    if (id == "B4")
        return 6400.0f;
    if (id == "HS")
        return 10000.0f;
    return 18000.0f;
}
} // namespace

const std::array<VornelAudioProcessor::BandDefinition, 8>& VornelAudioProcessor::getBandDefinitions()
{
    static const std::array<BandDefinition, 8> bands {
        BandDefinition { "HP", "High Pass", 0 },
        BandDefinition { "LS", "Low Shelf", 1 },
        BandDefinition { "B1", "Bell 1", 2 },
        BandDefinition { "B2", "Bell 2", 2 },
        BandDefinition { "B3", "Bell 3", 2 },
        BandDefinition { "B4", "Bell 4", 2 },
        BandDefinition { "HS", "Lift", 3 },
        BandDefinition { "LP", "Low Pass", 4 },
    };
    return bands;
}

juce::AudioProcessorValueTreeState::ParameterLayout VornelAudioProcessor::createParameterLayout()
{
    ParameterList params;
    const juce::StringArray slopes { "12 dB/Oct", "18 dB/Oct", "24 dB/Oct" };

    addFloat (params, vornel::ids::inputGain, "Input Gain", -24.0f, 24.0f, 0.01f, 1.0f, 0.0f);
    addFloat (params, vornel::ids::outputGain, "Final Trim", -24.0f, 24.0f, 0.01f, 1.0f, 0.0f);
    addBool (params, vornel::ids::outputProtectOn, "Output Protect", true);
    addFloat (params, vornel::ids::outputCeilingDb, "Output Ceiling", -18.0f, 0.0f, 0.01f, 1.0f, -0.1f);
    addBool (params, vornel::ids::eqBypass, "EQ ON", true);
    addBool (params, vornel::ids::masterBypass, "Master Bypass", false);
    addChoice (params, vornel::ids::osFactor, "Oversampling", { "1x", "2x", "4x" }, 1);
    addBool (params, vornel::ids::eqPost, "EQ Post Compression", false);
    addChoice (params, vornel::ids::hpSlope, "High Pass Slope", slopes, 0);
    addChoice (params, vornel::ids::lpSlope, "Low Pass Slope", slopes, 0);

    for (size_t b = 0; b < getBandDefinitions().size(); ++b)
    {
        const auto& band = getBandDefinitions()[b];
        const auto& ids = vornel::ids::bands[b];
        const bool isPass = band.filterType == 0 || band.filterType == 4;
        const bool isLift = band.id == "HS";
        addBool (params, ids.on, band.name + " Enabled", ! (band.id == "HP" || band.id == "LP"));
        addFloat (params, ids.freq, band.name + " Frequency", 20.0f, 20000.0f, 1.0f, 0.25f,
                  defaultBandFrequency (band.id));
        addFloat (params, ids.q, band.name + " Q", 0.1f, 10.0f, 0.001f, 0.4f,
                  isLift ? 0.62f : (isPass ? 0.707f : 1.0f));
        addFloat (params, ids.gain, band.name + " Gain", isLift ? 0.0f : -18.0f, 18.0f, 0.1f, 1.0f, 0.0f);
    }

    addChoice (params, vornel::ids::satMachine, "Tape Machine", { "Master", "Classic", "Vintage" }, 0);
    addFloat (params, vornel::ids::satInputDb, "Tape HR", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f);
    addFloat (params, vornel::ids::satDrive, "Tape Drive", 0.0f, 30.0f, 0.1f, 1.0f, 10.0f);
    addFloat (params, vornel::ids::satChar, "Tape Character", 0.0f, 1.0f, 0.001f, 1.0f, 0.1f);
    addFloat (params, vornel::ids::satMem, "Tape Memory", 0.0f, 1.0f, 0.001f, 1.0f, 0.5f);
    addFloat (params, vornel::ids::satComp, "Tape Compression", 0.0f, 1.0f, 0.001f, 1.0f, 0.1f);
    addChoice (params, vornel::ids::satSpeed, "Tape Speed", { "15 ips", "30 ips" }, 1);
    addFloat (params, vornel::ids::satHfSoft, "Tape HF Softening", 0.0f, 12.0f, 0.1f, 1.0f, 0.0f);
    addFloat (params, vornel::ids::satLfBump, "Tape LF Bump", 0.0f, 6.0f, 0.1f, 1.0f, 1.0f);
    addFloat (params, vornel::ids::satMix, "Tape Mix", 0.0f, 100.0f, 0.1f, 1.0f, 50.0f);
    addBool (params, vornel::ids::satLevelMatchOn, "Tape Level Match", true);
    addFloat (params, vornel::ids::satOutputDb, "Tape Output", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f);
    addBool (params, vornel::ids::satBypass, "Tape In", true);

    addChoice (params, vornel::ids::distStyle, "Distortion Style", { "Tube", "Iron", "Excite", "Clip" }, 0);
    addFloat (params, vornel::ids::distDrive, "Distortion Drive", 0.0f, 36.0f, 0.1f, 1.0f, 3.0f);
    addFloat (params, vornel::ids::distTone, "Distortion Tone", -6.0f, 6.0f, 0.1f, 1.0f, 0.0f);
    addFloat (params, vornel::ids::distMix, "Distortion Mix", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f);
    addBool (params, vornel::ids::distBypass, "Distortion In", true);

    addFloat (params, vornel::ids::compInputGainDb, "Compressor Input", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f);
    addFloat (params, vornel::ids::compCeilingDb, "Compressor Ceiling", -40.0f, 0.0f, 0.1f, 1.0f, -20.0f);
    addFloat (params, vornel::ids::compAttackReleaseMs, "Compressor AttackToRelease", 1.0f, 300.0f, 1.0f, 1.0f, 10.0f);
    addFloat (params, vornel::ids::compReleaseMs, "Compressor Release", 10.0f, 2000.0f, 1.0f, 1.0f, 150.0f);
    addFloat (params, vornel::ids::compOutputGainDb, "Compressor Output", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f);
    addFloat (params, vornel::ids::compDryMix, "Compression Dry/Wet", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f);
    addBool (params, vornel::ids::compBypass, "Comp In", true);

    addChoice (params, vornel::ids::consoleMode, "Console Mode", { "Clean", "Thick", "Punch", "Focus" }, 3);
    addFloat (params, vornel::ids::consoleAmount, "Console Amount", 0.0f, 100.0f, 1.0f, 1.0f, 30.0f);
    addBool (params, vornel::ids::magicAir, "Magic Air", false);
    addBool (params, vornel::ids::magicWiden, "Magic Widen", false);

    addFloat (params, vornel::ids::deEssAmount, "De-Ess Amount", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f);
    addBool (params, vornel::ids::deEssBypass, "De-Ess In", false);
    addBool (params, vornel::ids::deEssDelta, "De-Ess Delta", false);

    return { params.begin(), params.end() };
}

const juce::StringArray& VornelAudioProcessor::getEqParameterIds()
{
    static const juce::StringArray ids = [] {
        juce::StringArray list { vornel::ids::inputGain, vornel::ids::eqBypass, vornel::ids::eqPost, vornel::ids::hpSlope, vornel::ids::lpSlope };
        for (const auto& band : vornel::ids::bands)
            list.addArray ({ band.on, band.freq, band.q, band.gain });
        return list;
    }();
    return ids;
}

const juce::StringArray& VornelAudioProcessor::getTapeParameterIds()
{
    static const juce::StringArray ids { vornel::ids::satMachine, vornel::ids::satInputDb, vornel::ids::satDrive, vornel::ids::satChar,
                                         vornel::ids::satMem, vornel::ids::satComp, vornel::ids::satSpeed, vornel::ids::satHfSoft,
                                         vornel::ids::satLfBump, vornel::ids::satMix, vornel::ids::satLevelMatchOn, vornel::ids::satBypass };
    return ids;
}

const juce::StringArray& VornelAudioProcessor::getDistortionParameterIds()
{
    static const juce::StringArray ids { vornel::ids::distStyle, vornel::ids::distDrive, vornel::ids::distTone, vornel::ids::distMix, vornel::ids::distBypass };
    return ids;
}

const juce::StringArray& VornelAudioProcessor::getCompressorParameterIds()
{
    static const juce::StringArray ids { vornel::ids::compInputGainDb, vornel::ids::compCeilingDb, vornel::ids::compAttackReleaseMs,
                                         vornel::ids::compReleaseMs, vornel::ids::compOutputGainDb, vornel::ids::compDryMix,
                                         vornel::ids::compBypass };
    return ids;
}

const juce::StringArray& VornelAudioProcessor::getMagicParameterIds()
{
    static const juce::StringArray ids { vornel::ids::consoleMode, vornel::ids::consoleAmount, vornel::ids::magicAir, vornel::ids::magicWiden };
    return ids;
}

const juce::StringArray& VornelAudioProcessor::getDeEssParameterIds()
{
    static const juce::StringArray ids { vornel::ids::deEssAmount, vornel::ids::deEssBypass, vornel::ids::deEssDelta };
    return ids;
}

const juce::StringArray& VornelAudioProcessor::getAllParameterIds()
{
    static const juce::StringArray ids = [] {
        juce::StringArray list;
        list.addArray (getEqParameterIds());
        list.addArray (getTapeParameterIds());
        list.addArray (getDistortionParameterIds());
        list.addArray (getCompressorParameterIds());
        list.addArray (getMagicParameterIds());
        list.addArray (getDeEssParameterIds());
        list.addArray (juce::StringArray { vornel::ids::outputGain, vornel::ids::outputProtectOn, vornel::ids::outputCeilingDb, vornel::ids::osFactor });
        return list;
    }();
    return ids;
}
