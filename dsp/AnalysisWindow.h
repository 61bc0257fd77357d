#pragma once

#include "dsp/Lanes.h"

#include <algorithm>
#include <cmath>

/** Where the adaptive stages' analysis windows start. A window starts where the last one ended,
    except after silence: a window that has counted nothing but silence starts again at the first
    sample that is not. Hosts run a plug-in while their transport stands, so otherwise the window's
    phase against the music would depend on how long the plug-in idled, and two renders of one
    session would differ. How long a window is and what it measures stay as they are; silent
    windows still close, so after silence the results are those of silence. */
namespace vornel::analysis
{
/** The window: 20 ms of the chain rate, at least one sample, ties to even as it has always been
    rounded: 882, 1764 and 3528 samples at 44.1 kHz x 1, 2, 4. */
inline int windowLength (double chainRate) noexcept
{
    return std::max (1, static_cast<int> (std::nearbyint (0.02 * chainRate)));
}

/** How dull a window sounded, from the energy of its samples and of their steps from one sample to
    the next: 1 - min (1, 3.8 sqrt (step energy / energy)), 1 for silence. */
inline double darkness (double energy, double stepEnergy) noexcept
{
    return 1.0 - std::min (1.0, 3.8 * std::sqrt (stepEnergy / (energy + 1e-9)));
}

/** Samples at or below -200 dBFS count as silence: far under a 24-bit recording's last bit
    (-144 dBFS), and reached within seconds by the decaying tails of the stages before, which
    flush to exact zero only much later. */
constexpr float silenceFloor = 1.0e-10f;

/** The sample as the analysis counts it: 0 at or below the floor. */
inline float audible (float x) noexcept
{
    return std::abs (x) > silenceFloor ? x : 0.0f;
}

/** How many samples from `start`, at most `length`, are silence on every channel. */
inline int leadingSilence (const float* const* channels, int numChannels, int start, int length) noexcept
{
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < numChannels; ++c)
            if (audible (channels[c][start + i]) != 0.0f)
                return i;
    return length;
}

/** The length of the next analysis chunk from `position`, with `available` samples left in the
    sub-block: never past the window's end. `heardNothing` says the open window's sums are all
    still 0 (it has counted only silence, if anything). When the music starts inside such a window,
    the silence up to the music is a chunk of its own, and at the music `count` restarts at 0. */
inline int nextChunk (int window, int& count, bool heardNothing, const float* const* input, int numChannels,
                      int position, int available) noexcept
{
    if (heardNothing)
    {
        const int limit = std::min (std::max (1, window - count), available);
        const int silent = leadingSilence (input, numChannels, position, limit);
        if (silent == 0)
            count = 0;
        else if (silent < limit)
            return silent;
    }
    return std::min (std::max (1, window - count), available);
}
/** The sums every adaptive stage keeps over its window: the energy of the audible samples and of
    their steps from one sample to the next, over one or two channels, the last sample of each
    channel and how many samples the window has counted. A stage adds its own sums per sample. */
struct WindowSums
{
    double energy = 0.0, stepEnergy = 0.0;
    float previous[2] {};
    int count = 0;

    /** The open window has counted only silence, if anything. */
    bool heardNothing() const noexcept { return energy == 0.0 && stepEnergy == 0.0; }

    /** A new window: sums and count zeroed, the last samples kept for the next step. */
    void startWindow() noexcept
    {
        energy = stepEnergy = 0.0;
        count = 0;
    }

    /** Everything zeroed (a reset or a new chain rate). */
    void clear() noexcept
    {
        startWindow();
        previous[0] = previous[1] = 0.0f;
    }

    /** Adds samples start .. start + length - 1 of `left` and, when not null, `right`. Per sample
        `stereoSums (l, r)` or `monoSums (x)` gets the audible samples for the stage's own sums. The
        two channels' sums run in the two lanes of one vector; each lane adds exactly what the
        scalar sums add. */
    template <typename StereoSums, typename MonoSums>
    void add (const float* left, const float* right, int start, int length, StereoSums&& stereoSums,
              MonoSums&& monoSums) noexcept
    {
        if (right != nullptr)
        {
            using vornel::lanes::Double2;
            Double2 energies { energy, stepEnergy };
            double previousLeft = previous[0], previousRight = previous[1];
            for (int i = start; i < start + length; ++i)
            {
                const float l = audible (left[i]), r = audible (right[i]);
                const double ld = l, rd = r;
                const Double2 leftTerms { ld, ld - previousLeft }, rightTerms { rd, rd - previousRight };
                energies += leftTerms * leftTerms + rightTerms * rightTerms;
                stereoSums (l, r);
                previousLeft = ld;
                previousRight = rd;
            }
            energy = energies[0];
            stepEnergy = energies[1];
            if (length > 0)
            {
                previous[0] = audible (left[start + length - 1]);
                previous[1] = audible (right[start + length - 1]);
            }
        }
        else
        {
            for (int i = start; i < start + length; ++i)
            {
                const float x = audible (left[i]);
                const double xd = x, d = xd - (double) previous[0];
                energy += xd * xd;
                stepEnergy += d * d;
                monoSums (x);
                previous[0] = x;
            }
        }

        count += length;
    }
};
} // namespace vornel::analysis
