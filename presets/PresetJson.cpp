#include "presets/PresetJson.h"

#include "common/Json.h"

namespace vornel::presetjson
{
namespace
{
// Preset files may have been edited by hand: lenient where a value can still be read sensibly.
json::ReadRules presetRules() noexcept
{
    json::ReadRules rules;
    rules.maximumBytes = maximumTextBytes;
    rules.maximumDepth = maximumDepth;
    rules.maximumMembers = maximumMembers;
    rules.skipByteOrderMark = true;
    rules.allowRawControlCharacters = true;
    rules.replaceLoneSurrogates = true;
    rules.skipEmptyKeys = true;
    return rules;
}
} // namespace

bool isValidUtf8 (const char* data, size_t size) noexcept
{
    return json::isValidUtf8 (data, size);
}

std::optional<juce::var> parse (const char* utf8, size_t numBytes)
{
    return json::parse (utf8, numBytes, presetRules());
}

std::optional<juce::var> parse (const juce::String& text)
{
    return json::parse (text, presetRules());
}

juce::String toSingleLine (const juce::var& value)
{
    return json::toSingleLine (value, { .spaced = true, .shortestFloatDigits = true });
}
} // namespace vornel::presetjson
