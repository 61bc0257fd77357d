/*
 * Declares the distortion stage's five host parameters, indices 55 to 59: a style among four
 * waveshapes, drive 0 to 36 dB (default 3), tone ±6 dB, mix in percent and an in switch on by
 * default.
 */
#pragma once

#include "common/ParameterDeclaration.h"
#include "common/ParameterIds.h"

#include <array>

/** The distortion stage's parameters. */
namespace vornel::declarations
{
// The order is the style index: waveshapeForStyle maps 1 to 3 to Iron, Excite and Clip and any
// other value to Tube.
inline constexpr std::array<const char*, 4> distortionStyleChoices { "Tube", "Iron", "Excite", "Clip" };

inline constexpr std::array distortion {
    choiceParameter (55, ids::distStyle, "Distortion Style", distortionStyleChoices, 0),
    continuousParameter (56, ids::distDrive, "Distortion Drive", { 0.0f, 36.0f, 0.1f }, 3.0f),
    continuousParameter (57, ids::distTone, "Distortion Tone", { -6.0f, 6.0f, 0.1f }, 0.0f),
    continuousParameter (58, ids::distMix, "Distortion Mix", { 0.0f, 100.0f, 0.1f }, 100.0f),
    onOffParameter (59, ids::distBypass, "Distortion In", true),
};
} // namespace vornel::declarations
