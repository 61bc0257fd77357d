/*
 * Turns the declarations in vornel::parametersInHostOrder into JUCE host parameters and lists
 * their IDs by section. makeParameter picks a bool, choice or float parameter by the declared
 * kind. Each is a subclass whose getValueForText keeps the current value for text it cannot read,
 * and floats take a reader chosen from the ID's suffix. The ID lists are function-local statics,
 * built from the same declarations on first call and kept in host order within each section.
 */
#include "plugin/PluginProcessor.h"
#include "common/ParameterDeclaration.h"
#include "common/UnitText.h"
#include "dsp/ParameterTable.h"

#include <algorithm>
#include <limits>
#include <optional>

// The host parameters: their layout and the section lists, built from the owners' declarations.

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

    // The reader gives a plain value; convertTo0to1 maps it onto the parameter's normalised range.
    float getValueForText (const juce::String& text) const override
    {
        const auto plain = reader (text);
        if (! plain.has_value())
            return convertTo0to1 (get());
        // A double beyond the float range has no defined conversion to float, so it is clamped
        // first: 1e39 becomes the largest float.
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
        // Matches a choice name exactly after trimming, ignoring case; a number such as "2" is not
        // read as an index.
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
        // Words come first, then any number: "0.0" is off and "-3" is on. Text matching neither
        // keeps the current state.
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

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const vornel::ParameterDeclaration& declared)
{
    const juce::String id (declared.id);
    switch (declared.kind)
    {
        case vornel::ParameterKind::onOff:
            // The declared default is a float; anything above 0.5 counts as on.
            return std::make_unique<TypedBoolParameter> (juce::ParameterID { id, 1 }, declared.name, declared.defaultValue > 0.5f);
        case vornel::ParameterKind::choice:
        {
            juce::StringArray choices;
            for (const auto* choice : declared.choices)
                choices.add (choice);
            // The float default is truncated to a choice index: 1.9 gives choice 1.
            return std::make_unique<TypedChoiceParameter> (juce::ParameterID { id, 1 }, declared.name, choices, (int) declared.defaultValue);
        }
        case vornel::ParameterKind::continuous:
            // Continuous parameters leave the switch and get a float parameter below.
            break;
    }
    // Typed values may carry a unit with a prefix: "2k" is 2000 Hz, "1.5 s" is 1500 ms.
    const TextReader reader = id.endsWith ("_FREQ") ? &vornel::hertzFromText
                              : id.endsWith ("_MS") ? &vornel::millisecondsFromText
                                                    : &vornel::typedNumber;
    // The declared range, step and skew map directly onto the host's normalisable range.
    const auto& r = declared.range;
    return std::make_unique<TypedFloatParameter> (id, declared.name, juce::NormalisableRange<float> (r.start, r.end, r.step, r.skew),
                                                  declared.defaultValue, reader);
}

juce::StringArray sectionIds (vornel::ParameterSection section)
{
    juce::StringArray list;
    // Keeps host order within the section.
    for (const auto& parameter : vornel::parametersInHostOrder)
        if (parameter.section == section)
            list.add (parameter.declaration->id);
    return list;
}
} // namespace

const std::array<VornelAudioProcessor::BandDefinition, 8>& VornelAudioProcessor::getBandDefinitions()
{
    // A function-local static, so every caller gets the same array, built once.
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
    for (const auto& parameter : vornel::parametersInHostOrder)
        params.push_back (makeParameter (*parameter.declaration));
    // The layout holds the parameters in the order the declarations list them, which is the order
    // the host sees.
    return { params.begin(), params.end() };
}

const juce::StringArray& VornelAudioProcessor::getEqParameterIds()
{
    // Built on first call; later calls return the same list, as with the other section getters
    // below.
    static const juce::StringArray ids = sectionIds (vornel::ParameterSection::equaliser);
    return ids;
}

const juce::StringArray& VornelAudioProcessor::getTapeParameterIds()
{
    static const juce::StringArray ids = sectionIds (vornel::ParameterSection::tape);
    return ids;
}

const juce::StringArray& VornelAudioProcessor::getDistortionParameterIds()
{
    static const juce::StringArray ids = sectionIds (vornel::ParameterSection::distortion);
    return ids;
}

const juce::StringArray& VornelAudioProcessor::getCompressorParameterIds()
{
    static const juce::StringArray ids = sectionIds (vornel::ParameterSection::compressor);
    return ids;
}

const juce::StringArray& VornelAudioProcessor::getMagicParameterIds()
{
    static const juce::StringArray ids = sectionIds (vornel::ParameterSection::magic);
    return ids;
}

const juce::StringArray& VornelAudioProcessor::getDeEssParameterIds()
{
    static const juce::StringArray ids = sectionIds (vornel::ParameterSection::deEsser);
    return ids;
}

const juce::StringArray& VornelAudioProcessor::getAllParameterIds()
{
    // The sections in their order, the frame's settings last.
    static const juce::StringArray ids = [] {
        juce::StringArray list;
        using S = vornel::ParameterSection;
        // Only these seven sections appear, in this order, each keeping host order inside.
        for (const auto section : { S::equaliser, S::tape, S::distortion, S::compressor, S::magic, S::deEsser, S::frame })
            list.addArray (sectionIds (section));
        return list;
    }();
    return ids;
}

const juce::StringArray& VornelAudioProcessor::getHeardParameterIds()
{
    static const juce::StringArray ids = [] {
        juce::StringArray list;
        // Unlike getAllParameterIds, this list follows host order across sections and takes only
        // declarations marked heard.
        for (const auto& parameter : vornel::parametersInHostOrder)
            if (parameter.declaration->heard)
                list.add (parameter.declaration->id);
        return list;
    }();
    return ids;
}
