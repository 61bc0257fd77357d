#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Upgrading of saved states written by earlier versions. */
namespace vornel::state
{
/** The version stamp written into every state. No reader depends on it: every loaded tree is
    migrated, and each rule only acts on the older form it looks for. */
inline constexpr int currentStateVersion = 10;

/** Rewrites a loaded "PARAMETERS" tree in place into the current form: compressor IDs of the
    "LIM_" and "LIMITER_" eras, the tape machine inferred from the tape values, the console mode
    from the old console switches, stages added later switched off, the host program index moved
    into the preset identity, and the version stamp. Values kept as root attributes (the older
    flat form) serve these rules only; the parameter store never reads them. Touches no undo
    manager; a current tree comes out unchanged apart from the version stamp. */
void migrateState (juce::ValueTree& state);
} // namespace vornel::state
