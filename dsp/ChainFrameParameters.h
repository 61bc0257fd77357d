#pragma once

#include "common/ParameterDeclaration.h"
#include "common/ParameterIds.h"

#include <array>

/** The parameters of the chain's frame: the processor's own (master bypass, oversampling) and the
    input and output trims'. */
namespace vornel::declarations
{
inline constexpr std::array<const char*, 3> oversamplingChoices { "1x", "2x", "4x" };

inline constexpr std::array processor {
    onOffParameter (5, ids::masterBypass, "Master Bypass", false).outsideLists().keptByPresets(),
    choiceParameter (6, ids::osFactor, "Oversampling", oversamplingChoices, 1).sessionSetting(),
};

inline constexpr std::array inputTrim {
    continuousParameter (0, ids::inputGain, "Input Gain", { -24.0f, 24.0f, 0.01f }, 0.0f),
};

inline constexpr std::array outputTrim {
    continuousParameter (1, ids::outputGain, "Final Trim", { -24.0f, 24.0f, 0.01f }, 0.0f),
    onOffParameter (2, ids::outputProtectOn, "Output Protect", true).sessionSetting(),
    continuousParameter (3, ids::outputCeilingDb, "Output Ceiling", { -18.0f, 0.0f, 0.01f }, -0.1f).sessionSetting(),
};
} // namespace vornel::declarations
