#pragma once

#include <array>

/** One tape machine's stored settings, in the plain units of the matching "SAT_" parameters.
    The processor exposes it as VornelAudioProcessor::TapeMachineSnapshot; it lives here so the
    tape stage can take one without depending on the processor. */
struct TapeMachineSnapshot
{
    float drive = 12.0f;
    float character = 0.3f;
    float memory = 0.5f;
    float compression = 0.4f;
    float hfSoft = 0.0f;
    float lfBump = 0.0f;
    int speed = 1; // 0 = 15 ips, 1 = 30 ips

    bool operator== (const TapeMachineSnapshot&) const = default;
};

/** Tape machine models, the index of the "SAT_MACHINE" choice. */
enum TapeMachineModel : int
{
    tapeMachineMaster = 0,
    tapeMachineClassic = 1,
    tapeMachineVintage = 2
};

/** The machine defaults, indexed by machine. */
inline const std::array<TapeMachineSnapshot, 3>& defaultTapeMachineSnapshots()
{
    static const std::array<TapeMachineSnapshot, 3> defaults {
        TapeMachineSnapshot { 10.0f, 0.1f, 0.5f, 0.1f, 0.0f, 1.0f, 1 },
        TapeMachineSnapshot { 6.0f, 0.1f, 0.5f, 0.1f, 0.0f, 1.0f, 1 },
        TapeMachineSnapshot { 6.0f, 0.1f, 0.5f, 0.2f, 2.0f, 2.0f, 0 },
    };
    return defaults;
}
