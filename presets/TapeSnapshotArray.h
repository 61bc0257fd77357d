#pragma once

#include "dsp/TapeMachineSnapshot.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

/** The array form of the three tape-machine snapshots that user presets and clipboard text carry
    as "tapeSnapshots": one object per machine, in machine order, with the keys "INDEX", "DRIVE",
    "CHAR", "MEM", "COMP", "HFSOFT", "LFBUMP" and "SPEED" in this order. */
namespace vornel::tapesnapshots
{
/** The array form of three snapshots (floats widened to doubles, so they read back bit for bit). */
juce::var toVar (const std::array<TapeMachineSnapshot, 3>& snapshots);

/** Three snapshots read from an array: the machine defaults, then each element in order fills the
    machine its "INDEX" names (truncated, missing 0, clamped to 0..2) with the fields it carries; a
    "SPEED" above 0 is 30 ips. Elements that are not objects count as empty ones; a field that is
    not a finite number is treated as missing, so it never reaches a parameter. Values are not
    clamped to the parameter ranges (selecting the machine does that). Nothing when the value is
    not an array. */
std::optional<std::array<TapeMachineSnapshot, 3>> fromVar (const juce::var& value);
} // namespace vornel::tapesnapshots
