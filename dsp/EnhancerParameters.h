#pragma once

#include "common/ParameterDeclaration.h"
#include "common/ParameterIds.h"

#include <array>

/** The air and width enhancers' parameters. */
namespace vornel::declarations
{
inline constexpr std::array enhancer {
    onOffParameter (69, ids::magicAir, "Magic Air", false),
    onOffParameter (70, ids::magicWiden, "Magic Widen", false),
};
} // namespace vornel::declarations
