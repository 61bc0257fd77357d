#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

/** The parameter tree as a saved state, a slot or a preset hands it to the parameter store. */
namespace vornel::state
{
/** Removes the utility child a stored parameter tree may carry. */
void stripUtilityState (juce::ValueTree& tree);

/** Only a parameter tree may reach the store: any other tree would replace it wholesale and
    make every later save unloadable. The tag is compared as loading compares it. */
bool isParameterTree (const juce::ValueTree& tree);

/** Readies a parameter tree (a loaded state, a recalled slot) for the store. JUCE 7's store takes
    a value from the last child of any type whose "id" names a parameter, and gives a parameter
    that no child names its default (through a child it appends without a value, which every
    later save then writes without one). So, before the store sees the tree:
    - every "PARAM" child naming a parameter holds a number (the store never parses hostile text
      itself) within the parameter's range: its default when the value is missing or NaN, the
      nearest end of the range when it lies beyond ("inf", 1e400);
    - children of other types naming a parameter move to the front, so the "PARAM" children
      after them decide;
    - a parameter that no "PARAM" child names gets one holding its current value, appended in
      the store's own order (ascending ID), so it keeps that value.
    Returns the plain value each parameter takes, by ID (of two children naming one parameter,
    the later wins, as in the store). */
std::map<juce::String, float> prepareParameterTree (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& store);
} // namespace vornel::state
