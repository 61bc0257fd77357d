#pragma once

#include "dsp/TapeMachineSnapshot.h"
#include "presets/PresetManager.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <optional>

/** The A/B comparison slots: what each holds is copied in and out whole under a lock, because a
    host thread may load a state while the editor stores or recalls a slot. Never held while
    parameters are written. */
class ComparisonSlots
{
public:
    struct Slot
    {
        bool filled = false;
        juce::ValueTree tree; // the parameter tree; invalid when the slot holds none
        std::array<TapeMachineSnapshot, 3> snapshots {};
        PresetManager::Identity identity;
    };

    /** A copy of slot A (false) or B (true). */
    Slot read (bool slotB) const;
    /** Both slots, copied at one moment. */
    std::array<Slot, 2> readBoth() const;
    /** Fills slot A or B with a tree, the machines' snapshots and the preset it came from. */
    void fill (bool slotB, const juce::ValueTree& tree, const std::array<TapeMachineSnapshot, 3>& snapshots,
               const PresetManager::Identity& identity);
    /** Empties both slots' trees; their snapshots and preset identities stay until filled again. */
    void clearTrees();
    /** What a loaded state says of the slots: each is filled when its flag says so or the state
        carries it (a carried slot without a tree recalls nothing). */
    void load (bool hasA, bool hasB, const std::optional<Slot>& slotA, const std::optional<Slot>& slotB);

private:
    juce::CriticalSection lock;
    std::array<Slot, 2> slots {};

    friend class VornelProcessorTestAccess;
};
