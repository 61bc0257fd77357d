#pragma once

#include "common/ParameterDeclaration.h"
#include "common/ParameterIds.h"

#include <array>

/** The compressor stage's parameters. */
namespace vornel::declarations
{
// clang-format off
inline constexpr std::array compressor {
    continuousParameter (60, ids::compInputGainDb, "Compressor Input", { -24.0f, 24.0f, 0.1f }, 0.0f),
    continuousParameter (61, ids::compCeilingDb, "Compressor Ceiling", { -40.0f, 0.0f, 0.1f }, -20.0f),
    continuousParameter (62, ids::compAttackReleaseMs, "Compressor AttackToRelease", { 1.0f, 300.0f, 1.0f }, 10.0f),
    continuousParameter (63, ids::compReleaseMs, "Compressor Release", { 10.0f, 2000.0f, 1.0f }, 150.0f),
    continuousParameter (64, ids::compOutputGainDb, "Compressor Output", { -24.0f, 24.0f, 0.1f }, 0.0f),
    continuousParameter (65, ids::compDryMix, "Compression Dry/Wet", { 0.0f, 100.0f, 1.0f }, 50.0f),
    onOffParameter (66, ids::compBypass, "Comp In", true),
};
// clang-format on
} // namespace vornel::declarations
