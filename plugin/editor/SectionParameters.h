#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "presets/PresetHost.h"

namespace vornel::editor
{
/** What a section knows of the parameters it shows: the store its controls bind to, the
    history a click's write opens its own step in, and the processor's bracket around a change of
    that history (a host may save the state on another thread meanwhile). References, cheap to
    copy; all must outlive the sections. Message thread only. */
class SectionParameters
{
public:
    SectionParameters (juce::AudioProcessorValueTreeState& store, juce::UndoManager& history, PresetHost& state) noexcept
        : parameterStore (store), undoHistory (history), stateHost (state)
    {
    }

    juce::AudioProcessorValueTreeState& store() const noexcept { return parameterStore; }
    juce::UndoManager& history() const noexcept { return undoHistory; }

    /** The plain value of the parameter `id`; throws params::MissingParameter when there is none. */
    float value (const char* id) const;
    /** A switch's state: on above 0.5. */
    bool isOn (const char* id) const { return value (id) > 0.5f; }

    /** A click's write: one undo step and one host gesture. */
    void writePlain (const char* id, float plainValue) const;
    void writeNormalised (const char* id, float normalisedValue) const;

private:
    juce::AudioProcessorValueTreeState& parameterStore;
    juce::UndoManager& undoHistory;
    PresetHost& stateHost;
};
} // namespace vornel::editor
