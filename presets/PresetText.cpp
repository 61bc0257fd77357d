/*
 * Reads and builds the single-line JSON that user preset files and clipboard presets share.
 * readPresetText rejects empty or oversized text before parsing, then readPreset checks the
 * version, then the "parameters" object, keeping only values that read as numbers. In the other
 * direction, captureParameters, formatTimestamp, makeFileText and makeClipboardText build one
 * object whose members stand in a fixed order. readInteger and readText convert loosely typed JSON
 * values without leaning on juce::var's conversions for doubles past the int range.
 */
#include "common/NumberText.h"
#include "presets/PresetText.h"

#include "presets/PresetJson.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace vornel::presettext
{
namespace
{
const juce::Identifier versionKey ("version");
const juce::Identifier nameKey ("name");
const juce::Identifier createdKey ("created");
const juce::Identifier modifiedKey ("modified");
const juce::Identifier parametersKey ("parameters");
const juce::Identifier tapeSnapshotsKey ("tapeSnapshots");

constexpr int formatVersion = 1;

// The object is filled in the list's order, so callers decide the order the members are written
// in.
juce::var makeObject (std::initializer_list<std::pair<juce::Identifier, juce::var>> members)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [key, value] : members)
        object->setProperty (key, value);
    return juce::var (object);
}
} // namespace

int readInteger (const juce::var& value, int fallback)
{
    if (value.isInt() || value.isBool())
        return (int) value;

    // Wider numbers and text go through numberFromVar, then are clamped before the cast. For
    // example, 3e10 gives INT_MAX, and -2.9 truncates toward zero to -2.
    if (value.isInt64() || value.isDouble() || value.isString())
    {
        const auto number = vornel::numberFromVar (value);
        if (! std::isfinite (number))
            return fallback;
        // The comparisons run in double before any cast, because casting a double past the int
        // range to int is undefined.
        if (number <= (double) std::numeric_limits<int>::min())
            return std::numeric_limits<int>::min();
        if (number >= (double) std::numeric_limits<int>::max())
            return std::numeric_limits<int>::max();
        return (int) number;
    }

    return fallback;
}

juce::String readText (const juce::var& value)
{
    // Only text and scalars are converted; a name given as an object or an array becomes empty.
    if (value.isString() || value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
        return value.toString();

    return {};
}

std::optional<float> readParameterValue (const juce::var& value)
{
    // Text is a value only when a number starts it; other text, objects and arrays are no value.
    if (value.isString() ? ! vornel::leadingNumber (value.toString()).has_value()
                         : ! (value.isInt() || value.isInt64() || value.isDouble() || value.isBool()))
        return std::nullopt;
    return vornel::parameterValueFromVar (value);
}

Reading readPreset (const juce::var& value)
{
    Reading reading;
    auto* object = value.getDynamicObject();

    // Anything that is not an object, such as an array or a number, keeps the default problem
    // notAnObject.
    if (object == nullptr)
        return reading;

    // A missing version reads as 0 and is refused; "1" and 1.5 both read as 1 and are accepted.
    if (readInteger (object->getProperty (versionKey), 0) != formatVersion)
    {
        reading.problem = Problem::wrongVersion;
        return reading;
    }

    auto* parameters = object->getProperty (parametersKey).getDynamicObject();

    if (parameters == nullptr)
    {
        reading.problem = Problem::noParameters;
        return reading;
    }

    auto& document = reading.document;
    const auto& members = parameters->getProperties();
    // Capacity is reserved for every member, so any skipped values just leave it unused.
    document.assignments.reserve ((size_t) members.size());

    // Assignments keep the object's member order. A member that is not a number is dropped, so
    // that parameter stays at the default it was reset to.
    for (int i = 0; i < members.size(); ++i)
        if (const auto number = readParameterValue (members.getValueAt (i)))
            document.assignments.push_back ({ members.getName (i).toString(), *number });

    document.name = readText (object->getProperty (nameKey));
    // The snapshots are stored as they stand, without checks; the result is void when the member
    // is missing.
    document.tapeSnapshots = object->getProperty (tapeSnapshotsKey);
    reading.problem = Problem::none;
    return reading;
}

Reading readPresetText (const juce::String& text)
{
    // Emptiness is tested first, so empty text reports emptyText rather than a parse failure.
    if (text.isEmpty())
        return { Problem::emptyText, {} };
    // The limit counts UTF-8 bytes, not characters. For example, 600,000 "é" make 1,200,000 bytes,
    // which exceeds 1 MiB.
    if (text.getNumBytesAsUTF8() > presetjson::maximumTextBytes)
        return { Problem::tooLarge, {} };

    const auto parsed = presetjson::parse (text);

    if (! parsed.has_value())
        return { Problem::notAnObject, {} };

    return readPreset (*parsed);
}

juce::var captureParameters (juce::AudioProcessor& processor, const juce::StringArray& excludedIds)
{
    auto* object = new juce::DynamicObject();

    for (auto* parameter : processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            // The ID must match an excluded ID exactly to be left out; the value is stored as the
            // plain value, not the normalised 0 to 1 one.
            const auto id = ranged->getParameterID();
            if (! excludedIds.contains (id))
                object->setProperty (id, (double) ranged->convertFrom0to1 (ranged->getValue()));
        }
    }

    return juce::var (object);
}

juce::String formatTimestamp (juce::Time time)
{
    // The offset is computed in whole minutes. For example, 330 gives "+05:30" and -210 gives
    // "-03:30".
    const auto offsetMinutes = time.getUTCOffsetSeconds() / 60;
    juce::String offset ("Z");

    if (offsetMinutes != 0)
        offset = juce::String (offsetMinutes < 0 ? "-" : "+")
                 + juce::String (std::abs (offsetMinutes) / 60).paddedLeft ('0', 2) + ":"
                 + juce::String (std::abs (offsetMinutes) % 60).paddedLeft ('0', 2);

    // getMonth counts from 0, so March (2) is written as "03".
    return juce::String (time.getYear()).paddedLeft ('0', 4) + "-"
           + juce::String (time.getMonth() + 1).paddedLeft ('0', 2) + "-"
           + juce::String (time.getDayOfMonth()).paddedLeft ('0', 2) + "T"
           + juce::String (time.getHours()).paddedLeft ('0', 2) + ":"
           + juce::String (time.getMinutes()).paddedLeft ('0', 2) + ":"
           + juce::String (time.getSeconds()).paddedLeft ('0', 2) + "."
           + juce::String (time.getMilliseconds()).paddedLeft ('0', 3)
           + offset;
}

juce::String makeFileText (const juce::String& name, const juce::String& created, const juce::String& modified,
                           const juce::var& parameters, const juce::var& tapeSnapshots)
{
    return presetjson::toSingleLine (makeObject ({ { versionKey, formatVersion },
                                                   { nameKey, name },
                                                   { createdKey, created },
                                                   { modifiedKey, modified },
                                                   { parametersKey, parameters },
                                                   { tapeSnapshotsKey, tapeSnapshots } }));
}

// This is the same object as the file text, minus "created" and "modified".
juce::String makeClipboardText (const juce::String& name, const juce::var& parameters, const juce::var& tapeSnapshots)
{
    return presetjson::toSingleLine (makeObject ({ { versionKey, formatVersion },
                                                   { nameKey, name },
                                                   { parametersKey, parameters },
                                                   { tapeSnapshotsKey, tapeSnapshots } }));
}
} // namespace vornel::presettext
