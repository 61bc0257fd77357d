/*
 * Declares the console stage's two parameters as one constexpr array: a four-way mode choice and a
 * continuous amount, each keyed by an id from the shared id list.
 */
#pragma once

#include "common/ParameterDeclaration.h"
#include "common/ParameterIds.h"

#include <array>

/** The console stage's parameters. */
namespace vornel::declarations
{
// The order of these names sets the index each mode is reported with.
inline constexpr std::array<const char*, 4> consoleModeChoices { "Clean", "Thick", "Punch", "Focus" };

inline constexpr std::array console {
    choiceParameter (67, ids::consoleMode, "Console Mode", consoleModeChoices, 3),
    continuousParameter (68, ids::consoleAmount, "Console Amount", { 0.0f, 100.0f, 1.0f }, 30.0f),
};
} // namespace vornel::declarations
