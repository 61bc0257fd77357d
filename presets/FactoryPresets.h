#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One parameter value of a preset: a parameter ID and the plain value in that parameter's own
    unit (dB, Hz, percent, ms, a choice index, or 0/1 for a switch), never a normalised value. */
struct ParameterAssignment
{
    juce::String parameterId;
    float value = 0.0f;
};

/** A named preset: the parameter defaults plus these assignments, applied in order.
    Factory names join a category and a name with " | " ("Drums | Punch Glue"); the editor groups
    its menu by the text before the bar. Artist names carry no category. */
struct FactoryPreset
{
    juce::String name;
    std::vector<ParameterAssignment> assignments;
};

/** The 26 factory presets, in host program order; the last one is "Default", which every new
    processor starts from. Built on the first call (thread-safe), read-only afterwards. */
const std::vector<FactoryPreset>& getFactoryPresets();

/** The 13 artist presets, in the order of the preset ring (not alphabetical). Built on the first
    call (thread-safe), read-only afterwards. */
const std::vector<FactoryPreset>& getArtistPresets();
