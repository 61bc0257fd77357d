#pragma once

#include "plugin/ComparisonSlots.h"
#include "plugin/TapeMachineMemory.h"
#include "presets/PresetManager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <optional>

/** The saved state: the parameter tree with a utility child holding the editor's theme, the A/B
    slots, the preset identity and the tape machines' snapshots, written as a state block and read
    back hardened and migrated from any earlier version. Not the audio thread. */
class SavedState
{
public:
    SavedState (juce::AudioProcessorValueTreeState& store, TapeMachineMemory& tapeMemory, ComparisonSlots& slots,
                const std::unique_ptr<PresetManager>& presets, std::atomic<bool>& darkTheme);

    /** The state of the store, the slots, the preset and the snapshots as host-ready bytes. */
    void write (juce::MemoryBlock& destData) const;

    /** What a loaded block leaves for the store: its parameter tree, readied, and the live
        snapshots when the state carried some. */
    struct Loaded
    {
        juce::ValueTree parameters;
        std::optional<TapeMachineMemory::Snapshots> snapshots;
    };

    /** Reads a block: a refused one (broken, too deep, the wrong root) changes nothing and gives
        nothing; otherwise the theme, the slots, the preset identity and the snapshots take what it
        says and its parameter tree comes back for the store. */
    std::optional<Loaded> read (const void* data, int sizeInBytes);

private:
    juce::AudioProcessorValueTreeState& store;
    TapeMachineMemory& tapeMemory;
    ComparisonSlots& slots;
    const std::unique_ptr<PresetManager>& presets;
    std::atomic<bool>& darkTheme;

    /** Resets the theme, slots and live snapshots and reads them, and the preset identity, from
        the tree's utility child; returns the live snapshots when the state carried some. */
    std::optional<TapeMachineMemory::Snapshots> syncUtilityState (const juce::ValueTree& state);
};
