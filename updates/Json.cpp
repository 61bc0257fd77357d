/*
 * Binds the update JSON helpers to the shared reader and writer in common/Json.h. Every function
 * forwards its arguments unchanged, and only parse adds anything: the nesting limit from Json.h,
 * passed as its read rules.
 */
#include "updates/Json.h"

#include "common/Json.h"

namespace hvk::updates::json
{
namespace
{
vornel::json::ReadRules updateRules() noexcept
{
    // Every other field keeps the ReadRules defaults, so the depth limit is the only thing that
    // differs from a plain shared parse.
    vornel::json::ReadRules rules;
    rules.maximumDepth = maximumDepth;
    return rules;
}
} // namespace

std::optional<juce::var> parse (const juce::String& text)
{
    return vornel::json::parse (text, updateRules());
}

juce::String toSingleLine (const juce::var& value)
{
    return vornel::json::toSingleLine (value);
}

juce::String textOf (const juce::var& value)
{
    return vornel::json::textOf (value);
}

bool isInteger (const juce::var& value) noexcept
{
    return vornel::json::isInteger (value);
}

juce::int64 integerOr (const juce::var& value, juce::int64 fallback) noexcept
{
    return vornel::json::integerOr (value, fallback);
}

bool isValidUtf8 (const char* data, size_t size) noexcept
{
    return vornel::json::isValidUtf8 (data, size);
}
} // namespace hvk::updates::json
