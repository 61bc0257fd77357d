#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

namespace vornel::test
{
/** Every parameter's plain value by ID: what a host would show, for comparing whole settings. */
inline std::map<juce::String, float> valuesById (juce::AudioProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->getParameterID()] = ranged->convertFrom0to1 (ranged->getValue());
    return values;
}
} // namespace vornel::test
