#pragma once

#include "presets/FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <vector>

/** Applies presets to the processor's parameters and keeps the identity of the current preset.
    Every preset reaches the parameters through resetAndApply: one named undo transaction, every
    parameter back to its default except the excluded ones, then the preset's values, then
    onPresetApplied. Shows no message and writes no log. */
class PresetManager
{
public:
    /** Where the current preset came from; stored as an integer in the saved state. */
    enum class Source : int
    {
        Factory = 0,
        Artist = 1,
        User = 2
    };

    /** Never reset by a preset and never written into one: global settings, not sound. */
    static const juce::StringArray excludedParams;

    PresetManager (juce::AudioProcessorValueTreeState& store,
                   juce::UndoManager* undo,
                   const std::vector<FactoryPreset>& factoryTable,
                   const std::vector<FactoryPreset>& artistTable,
                   std::function<void()> presetAppliedCallback);

    /** The one way every preset reaches the parameters. */
    void resetAndApply (const std::vector<ParameterAssignment>& assignments, const juce::String& undoName);

    /** Applies a factory or artist preset and makes it current; an index out of range does nothing. */
    void loadFactoryPreset (int index);
    void loadArtistPreset (int index);

    static bool isExcluded (const juce::String& parameterId);

    /** The current preset identity as one value. */
    struct Identity
    {
        Source source = Source::Factory;
        int index = 0;
        juce::String name;
        bool fileBacked = false;
    };

    /** A copy of the current identity taken under identityLock: a host may restore the identity
        from a saved state on its own thread while the editor reads it. */
    Identity getCurrentIdentity() const;

    /** Sets the current identity from stored values (saved state, A/B recall) without applying
        anything. Any source integer is kept as it is. */
    void restoreState (Source source, int index, const juce::String& name, bool fileBacked);

    juce::AudioProcessorValueTreeState& apvts;
    juce::UndoManager* undoManager = nullptr;
    const std::vector<FactoryPreset>* factoryPresets = nullptr;
    const std::vector<FactoryPreset>* artistPresets = nullptr;
    std::function<void()> onPresetApplied;
    juce::File presetDirectory;

    // The current preset identity. Write it only while holding identityLock; read it from a
    // thread other than the writer's only through getCurrentIdentity.
    mutable juce::CriticalSection identityLock;
    Source currentSource = Source::Factory;
    int currentIndex = 0;
    juce::String currentName;
    bool currentFileBacked = false;

    juce::StringArray userPresetNames;
    bool userPresetsScanned = false;

private:
    void loadFromTable (const std::vector<FactoryPreset>* table, int index, Source source, const juce::String& undoPrefix);

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
