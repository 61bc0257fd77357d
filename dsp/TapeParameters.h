#pragma once

#include "common/ParameterDeclaration.h"
#include "common/ParameterIds.h"

#include <array>

/** The tape stage's parameters. */
namespace vornel::declarations
{
inline constexpr std::array<const char*, 3> machineChoices { "Master", "Classic", "Vintage" };
inline constexpr std::array<const char*, 2> speedChoices { "15 ips", "30 ips" };

// clang-format off
inline constexpr std::array tape {
    choiceParameter (42, ids::satMachine, "Tape Machine", machineChoices, 0),
    continuousParameter (43, ids::satInputDb, "Tape HR", { -12.0f, 12.0f, 0.1f }, 0.0f),
    continuousParameter (44, ids::satDrive, "Tape Drive", { 0.0f, 30.0f, 0.1f }, 10.0f),
    continuousParameter (45, ids::satChar, "Tape Character", { 0.0f, 1.0f, 0.001f }, 0.1f),
    continuousParameter (46, ids::satMem, "Tape Memory", { 0.0f, 1.0f, 0.001f }, 0.5f),
    continuousParameter (47, ids::satComp, "Tape Compression", { 0.0f, 1.0f, 0.001f }, 0.1f),
    choiceParameter (48, ids::satSpeed, "Tape Speed", speedChoices, 1),
    continuousParameter (49, ids::satHfSoft, "Tape HF Softening", { 0.0f, 12.0f, 0.1f }, 0.0f),
    continuousParameter (50, ids::satLfBump, "Tape LF Bump", { 0.0f, 6.0f, 0.1f }, 1.0f),
    continuousParameter (51, ids::satMix, "Tape Mix", { 0.0f, 100.0f, 0.1f }, 50.0f),
    onOffParameter (52, ids::satLevelMatchOn, "Tape Level Match", true),
    // Kept for saved states, hosts and presets, but nothing reads it: the level follows the
    // inverse of the input trim and the level match alone.
    continuousParameter (53, ids::satOutputDb, "Tape Output", { -24.0f, 24.0f, 0.1f }, 0.0f).outsideLists().unheard().keptByPresets(),
    onOffParameter (54, ids::satBypass, "Tape In", true),
};
// clang-format on
} // namespace vornel::declarations
