#pragma once

#include <juce_core/juce_core.h>

/** The names in the saved state: the parameter tree's own type, its children and their
    properties, and the utility child with the slots, the preset identity and the tape machines'
    stored settings. Saved states and hosts hold these names; never rename one. */
namespace vornel::state::keys
{
// The parameter tree: one "PARAM" child a parameter, its ID and plain value.
inline const juce::Identifier parametersType ("PARAMETERS");
inline const juce::Identifier paramType ("PARAM");
inline const juce::Identifier idProperty ("id");
inline const juce::Identifier valueProperty ("value");

// The utility child of the parameter tree.
inline const juce::Identifier utilityType ("VORNEL_UTILITY_STATE");
inline const juce::Identifier versionProperty ("VORNEL_STATE_VERSION");
inline const juce::Identifier themeProperty ("UI_THEME_DARK");
inline const juce::Identifier hasAProperty ("HAS_A");
inline const juce::Identifier hasBProperty ("HAS_B");
inline const juce::Identifier slotAType ("AB_SLOT_A_STATE");
inline const juce::Identifier slotBType ("AB_SLOT_B_STATE");
inline const juce::Identifier presetSourceProperty ("PRESET_SOURCE");
inline const juce::Identifier presetIndexProperty ("PRESET_INDEX");
inline const juce::Identifier presetNameProperty ("PRESET_NAME");
inline const juce::Identifier presetFileBackedProperty ("PRESET_FILE_BACKED");
/** Older states named the current factory preset by this index instead of the identity above. */
inline const juce::Identifier programIndexProperty ("CURRENT_PROGRAM_INDEX");

// The tape machines' stored settings: one "TAPE_MACHINE" child a machine.
inline const juce::Identifier snapshotsType ("TAPE_MACHINE_SNAPSHOTS");
inline const juce::Identifier machineType ("TAPE_MACHINE");
inline const juce::Identifier machineIndexProperty ("INDEX");
inline const juce::Identifier driveProperty ("DRIVE");
inline const juce::Identifier characterProperty ("CHAR");
inline const juce::Identifier memoryProperty ("MEM");
inline const juce::Identifier compressionProperty ("COMP");
inline const juce::Identifier hfSoftProperty ("HFSOFT");
inline const juce::Identifier lfBumpProperty ("LFBUMP");
inline const juce::Identifier speedProperty ("SPEED");
} // namespace vornel::state::keys
