#pragma once

#include <algorithm>
#include <cmath>

// How the editor's meters and reels move from one tick to the next, as pure functions so their
// behaviour can be checked tick by tick without a window.
namespace vornel::ui::meters
{
/** One-pole coefficient for a time constant, at the 75 ticks per second the display is tuned for. */
inline float coefficient (double tauSeconds) noexcept { return (float) std::exp (-1.0 / (75.0 * tauSeconds)); }

inline float smooth (float current, float target, float c) noexcept { return current * c + target * (1.0f - c); }

inline float riseOrFall (float current, float target, double riseTau, double fallTau) noexcept
{
    return smooth (current, target, coefficient (target > current ? riseTau : fallTau));
}

constexpr float kFloorDb = -100.0f;
constexpr float kCeilingDb = 6.0f;
constexpr int kHoldTicks = 64;
constexpr float kHoldFallDbPerTick = 0.32f;
constexpr int kClipTicks = 38;

/** What one level bar shows. */
struct LevelBar
{
    float rmsDb = kFloorDb;
    float peakDb = kFloorDb;
    float holdDb = kFloorDb;
    int holdTicks = 0;
    int clipTicks = 0;
};

/** One tick of a level bar from the processor's RMS, peak and clip readings. While inactive the
    readings are -100 dB and no clip, and the falls are shorter. */
inline LevelBar stepLevelBar (LevelBar bar, float rmsIn, float peakIn, bool clipped, bool active) noexcept
{
    const float rms = riseOrFall (bar.rmsDb, rmsIn, 0.018, active ? 0.210 : 0.130);
    const float peak = bar.peakDb > peakIn ? smooth (bar.peakDb, peakIn, coefficient (active ? 0.090 : 0.120)) : peakIn;

    bar.rmsDb = std::clamp (rms, kFloorDb, kCeilingDb);
    bar.peakDb = std::max (std::clamp (peak, kFloorDb, kCeilingDb), bar.rmsDb);

    // The hold marker shows the raw peak, even above the bar's +6 dB top.
    const float held = std::max (peakIn, bar.peakDb);
    if (held > bar.holdDb)
    {
        bar.holdDb = held;
        bar.holdTicks = kHoldTicks;
    }
    else if (bar.holdTicks > 0)
    {
        --bar.holdTicks;
    }
    else
    {
        bar.holdDb = std::max (bar.holdDb - kHoldFallDbPerTick, bar.rmsDb);
    }

    if (clipped)
        bar.clipTicks = kClipTicks;
    else if (bar.clipTicks > 0)
        --bar.clipTicks;
    return bar;
}

/** Compressor gain reduction shown, from the processor's (negative) gain change. */
inline float stepGainReduction (float shownDb, float compGainDb, bool active) noexcept
{
    const float target = active ? std::clamp (-compGainDb, 0.0f, 24.0f) : 0.0f;
    return std::clamp (riseOrFall (shownDb, target, 0.005, active ? 0.130 : 0.095), 0.0f, 24.0f);
}

/** De-esser reduction shown; follows the processor whether or not audio flows. */
inline float stepDeEsser (float shownDb, float reductionDb) noexcept
{
    return std::clamp (riseOrFall (shownDb, std::clamp (reductionDb, 0.0f, 24.0f), 0.005, 0.130), 0.0f, 24.0f);
}

/** Lamp activity: -30 dB and below dark, -8 dB and above full; silence (-96 dB) dark. */
inline float activityTarget (float levelDb, bool active) noexcept
{
    if (! active || levelDb <= -96.0f)
        return 0.0f;
    return std::clamp ((levelDb + 30.0f) / 22.0f, 0.0f, 1.0f);
}

inline float stepActivity (float shown, float levelDb, bool active) noexcept
{
    return std::clamp (riseOrFall (shown, activityTarget (levelDb, active), 0.040, 0.180), 0.0f, 1.0f);
}

/** Audio counts as flowing when a block was processed within the last 180 ms and the plug-in is not bypassed. */
inline bool audioFlowing (bool masterBypass, double lastProcessMs, double nowMs) noexcept
{
    return ! masterBypass && lastProcessMs > 0.0 && nowMs - lastProcessMs <= 180.0;
}

/** The reels after one display refresh. */
struct ReelState
{
    double phase = 0.0;
    double lastTime = -1.0;
    bool moved = false;
};

constexpr double kReelWrap = 20.0 * 3.14159265358979323846; // ten turns: wrapping there shows no jump

inline ReelState stepReels (ReelState s, double nowSeconds, bool advancedView, bool flowing, bool speed30) noexcept
{
    const double dt = s.lastTime < 0.0 ? 0.0 : nowSeconds - s.lastTime;
    s.lastTime = nowSeconds;
    s.moved = false;
    if (dt <= 0.0 || dt > 0.25 || advancedView || ! flowing)
        return s;
    s.phase = std::fmod (s.phase + dt * (speed30 ? 3.75 : 2.1), kReelWrap);
    s.moved = true;
    return s;
}
} // namespace vornel::ui::meters
