#pragma once

#include <cmath>
#include <limits>

/** A linear ramp with the semantics the chain relies on: a new target restarts a full-length ramp
    from the current value, and a target within float tolerance of the present one does not, so a
    ramp in progress continues (JUCE 7's SmoothedValue compares targets with ==); a settled smoother
    takes such a target at once. */
class StageSmoother
{
public:
    /** Sets the ramp length to floor(rate * seconds) steps and settles on the current target. */
    void reset (double rate, double rampSeconds) noexcept
    {
        rampLength = static_cast<int> (std::floor (rate * rampSeconds));
        setCurrentAndTargetValue (target);
    }

    void setCurrentAndTargetValue (float v) noexcept
    {
        current = target = v;
        stepsLeft = 0;
    }

    void setTargetValue (float t) noexcept
    {
        if (withinTolerance (t, target))
        {
            // Settled, it takes the new value at once: ignored, a step this small would keep the
            // value it rests at depending on the path that led there (the level match coming to
            // rest through 0.99999994 or 0.9999999 after silence).
            if (stepsLeft <= 0)
                current = target = t;
            return;
        }

        if (rampLength <= 0)
        {
            setCurrentAndTargetValue (t);
            return;
        }

        target = t;
        stepsLeft = rampLength;
        step = (target - current) / static_cast<float> (rampLength);
    }

    float getNextValue() noexcept
    {
        if (stepsLeft <= 0)
            return target;

        --stepsLeft;
        if (stepsLeft > 0)
            current += step;
        else
            current = target;
        return current;
    }

    void skip (int numSteps) noexcept
    {
        if (numSteps >= stepsLeft)
        {
            setCurrentAndTargetValue (target);
            return;
        }
        current += step * static_cast<float> (numSteps);
        stepsLeft -= numSteps;
    }

    float getCurrentValue() const noexcept { return current; }
    float getTargetValue() const noexcept { return target; }
    bool isSmoothing() const noexcept { return stepsLeft > 0; }
    int getStepsLeft() const noexcept { return stepsLeft; }
    int getRampLength() const noexcept { return rampLength; }

    static bool withinTolerance (float a, float b) noexcept
    {
        if (! (std::isfinite (a) && std::isfinite (b)))
            return a == b;
        const auto diff = std::abs (a - b);
        return diff <= std::numeric_limits<float>::min()
               || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

private:
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int stepsLeft = 0, rampLength = 0;
};
