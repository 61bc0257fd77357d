/*
 * Guards both A/B slots with one critical section and copies whole Slot values in and out, so a
 * reader never sees a slot half-written by another thread.
 */
#include "plugin/ComparisonSlots.h"

ComparisonSlots::Slot ComparisonSlots::read (bool slotB) const
{
    const juce::ScopedLock held (lock);
    // slotB selects index 1 and otherwise index 0.
    return slots[slotB ? 1 : 0];
}

std::array<ComparisonSlots::Slot, 2> ComparisonSlots::readBoth() const
{
    const juce::ScopedLock held (lock);
    return slots;
}

void ComparisonSlots::fill (bool slotB, const juce::ValueTree& tree, const std::array<TapeMachineSnapshot, 3>& snapshots,
                            const PresetManager::Identity& identity)
{
    const juce::ScopedLock held (lock);
    slots[slotB ? 1 : 0] = Slot { true, tree, snapshots, identity };
}

void ComparisonSlots::clearTrees()
{
    const juce::ScopedLock held (lock);
    for (auto& slot : slots)
    {
        slot.filled = false;
        slot.tree = {};
    }
}

void ComparisonSlots::load (bool hasA, bool hasB, const std::optional<Slot>& slotA, const std::optional<Slot>& slotB)
{
    const juce::ScopedLock held (lock);
    // The flags are set first. A carried slot then overwrites its entry with filled true whatever
    // its flag said, while an uncarried slot keeps its old contents and takes only the flag.
    slots[0].filled = hasA;
    slots[1].filled = hasB;
    if (slotA.has_value())
        slots[0] = Slot { true, slotA->tree, slotA->snapshots, slotA->identity };
    if (slotB.has_value())
        slots[1] = Slot { true, slotB->tree, slotB->snapshots, slotB->identity };
}
