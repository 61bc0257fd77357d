#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <stdexcept>

/** Looking parameters up by ID where a missing one is a programming error: binding fails at once,
    naming the ID, instead of running on a fallback value. Never call these on the audio thread. */
namespace vornel::params
{
/** Thrown when a parameter ID names no parameter of the store. */
struct MissingParameter : std::logic_error
{
    explicit MissingParameter (const juce::String& id)
        : std::logic_error ("No parameter with the ID \"" + id.toStdString() + "\"")
    {
    }
};

/** The parameter with this ID; throws MissingParameter if there is none. */
inline juce::RangedAudioParameter& requireParameter (const juce::AudioProcessorValueTreeState& store,
                                                     const juce::String& id)
{
    auto* parameter = store.getParameter (id);
    jassert (parameter != nullptr);
    if (parameter == nullptr)
        throw MissingParameter (id);
    return *parameter;
}

/** The raw value of the parameter with this ID, never null; throws MissingParameter if there is none. */
inline std::atomic<float>* requireRawValue (const juce::AudioProcessorValueTreeState& store, const juce::String& id)
{
    auto* value = store.getRawParameterValue (id);
    jassert (value != nullptr);
    if (value == nullptr)
        throw MissingParameter (id);
    return value;
}
} // namespace vornel::params
