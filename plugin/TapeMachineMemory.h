#pragma once

#include "dsp/TapeMachineSnapshot.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

/** What each tape machine remembers: the settings it had when the user last left it, and the
    machine whose snapshot live "SAT_" changes update. The parameter listener writes it from any
    thread while others read it, so every field is read and written on its own, relaxed. */
class TapeMachineMemory
{
public:
    using Snapshots = std::array<TapeMachineSnapshot, 3>;

    TapeMachineMemory() { setAll (defaultTapeMachineSnapshots()); }

    /** One machine's snapshot, read field by field (the listener may write it meanwhile). */
    TapeMachineSnapshot get (int machine) const noexcept;
    Snapshots getAll() const noexcept { return { get (0), get (1), get (2) }; }
    /** Replaces all three snapshots, field by field. */
    void setAll (const Snapshots& snapshots) noexcept;
    /** Files a live "SAT_" value into the current machine's snapshot (other IDs change nothing). */
    void record (const juce::String& parameterID, float plainValue) noexcept;

    int currentMachine() const noexcept { return machine.load(); }
    void setCurrentMachine (int index) noexcept { machine.store (index); }

    /** Raised when a state, a preset or pasted text carried snapshots of its own. */
    bool wereRestored() const noexcept { return restored.load(); }
    void setRestored (bool carried) noexcept { restored.store (carried); }

private:
    Snapshots live {};
    std::atomic<int> machine { tapeMachineClassic };
    std::atomic<bool> restored { false };
};
