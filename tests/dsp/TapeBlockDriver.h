#pragma once

#include "dsp/TapeStage.h"

#include <algorithm>

/** The block driver's tape step as the processor runs it, for tests that drive a TapeStage alone:
    with the exchanged flags, a change of machine or speed or a reset request starts a crossfade
    while the stage is on; otherwise a stage that is off drops its crossfade and the flagged
    updates run. */
struct TapeBlockDriver
{
    int lastTapeMachine = 1;
    TapeMachineSnapshot lastTapeSnapshot {};

    void remember (int machine, const TapeMachineSnapshot& snapshot)
    {
        lastTapeMachine = std::clamp (machine, 0, 2);
        lastTapeSnapshot = snapshot;
    }

    void step (TapeStage& stage, bool tapeOn, int machine, const TapeMachineSnapshot& live,
               bool saturationDirty, bool toneDirty, bool resetRequested)
    {
        const bool changed = machine != lastTapeMachine || live.speed != lastTapeSnapshot.speed;
        if (tapeOn && (resetRequested || changed))
        {
            stage.startTapeCrossfade (lastTapeMachine, lastTapeSnapshot);
        }
        else
        {
            if (! tapeOn && stage.getCrossfade().active)
                stage.cancelTapeCrossfade();
            if (saturationDirty)
                stage.updateTapeSaturationParams();
            if (toneDirty)
                stage.updateTapeToneFiltersIfNeeded();
        }
        remember (machine, live);
    }
};
