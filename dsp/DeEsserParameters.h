/*
 * Declares the de-esser's three host parameters: amount in percent (0 to 100, step 0.1, default 0)
 * and the in and delta switches, both off by default.
 */
#pragma once

#include "common/ParameterDeclaration.h"
#include "common/ParameterIds.h"

#include <array>

/** The de-esser stage's parameters. */
namespace vornel::declarations
{
inline constexpr std::array deEsser {
    continuousParameter (71, ids::deEssAmount, "De-Ess Amount", { 0.0f, 100.0f, 0.1f }, 0.0f),
    onOffParameter (72, ids::deEssBypass, "De-Ess In", false),
    onOffParameter (73, ids::deEssDelta, "De-Ess Delta", false),
};
} // namespace vornel::declarations
