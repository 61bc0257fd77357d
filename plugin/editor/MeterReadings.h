#pragma once

#include <array>

namespace vornel::editor
{
/** What the meters and lamps show, read once per display tick from the processor by the window.
    Levels in dB; the processor's silence floor is -100 dB. */
struct MeterReadings
{
    /** A block was processed within the last 180 ms and the plug-in is not bypassed. */
    bool audioFlowing = false;
    std::array<float, 4> rmsDb { -100.0f, -100.0f, -100.0f, -100.0f }; // input L, R, output L, R
    std::array<float, 4> peakDb { -100.0f, -100.0f, -100.0f, -100.0f };
    std::array<bool, 4> clipped {};
    float compGainDb = 0.0f; // the compressor's gain change, 0 or below
    float deEssReductionDb = 0.0f;
    float consoleLevelDb = -100.0f;
    float tapeLevelDb = -100.0f;
};
} // namespace vornel::editor
