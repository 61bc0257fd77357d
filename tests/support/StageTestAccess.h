#pragma once

#include "dsp/CompressorStage.h"
#include "dsp/ConsoleStage.h"
#include "dsp/DeEsserStage.h"
#include "dsp/DistortionStage.h"
#include "dsp/EnhancerStage.h"
#include "dsp/Equaliser.h"
#include "dsp/TapeStage.h"

#include <algorithm>

/** What the stage tests look at inside the stages, which show only the chain stage's life cycle:
    every stage befriends this one class. */
struct StageTestAccess
{
    // Tape
    static const TapeStage::TapeCrossfade& crossfade (const TapeStage& s) { return s.tapeCrossfade; }
    static const TapeMachineState& machineState (const TapeStage& s, int channel, int machine)
    {
        return s.tapeMachineStates[channel][machine];
    }
    static const StageSmoother& levelMatchSmoother (const TapeStage& s) { return s.tapeLevelMatchSmoother; }
    static float lastTapeOutput (const TapeStage& s, int channel) { return s.lastTapeOutput[channel]; }

    // Console and enhancer: the last complete window's results and the open window
    static float midRatio (const ConsoleStage& s) { return s.consoleMidRatio; }
    static float darkness (const ConsoleStage& s) { return s.consoleDarkness; }
    static float crest (const ConsoleStage& s) { return s.consoleCrest; }
    static int analysisWindow (const ConsoleStage& s) { return s.analysisWindow; }
    static int windowCount (const ConsoleStage& s) { return s.analysis.count; }
    static float airAmount (const EnhancerStage& s) { return s.airAmount; }
    static float widthCorrelation (const EnhancerStage& s) { return s.widthCorrelation; }
    static int analysisWindow (const EnhancerStage& s) { return s.analysisWindow; }
    static int windowCount (const EnhancerStage& s) { return s.analysis.count; }

    // Ramps
    static const StageSmoother& driveSmoother (const DistortionStage& s) { return s.distDriveSmoother; }
    static const StageSmoother& inputGainSmoother (const CompressorStage& s) { return s.compInputGainSmoother; }
    static const StageSmoother& dryMixSmoother (const CompressorStage& s) { return s.compDryMixSmoother; }
    static const StageSmoother& outputGainSmoother (const CompressorStage& s) { return s.compOutputGainSmoother; }

    // The instance of each oversampling choice (0..2, clamped)
    static kestrin::Compressor& compressor (CompressorStage& s, int osIndex)
    {
        return s.ceilingCompressors[(size_t) std::clamp (osIndex, 0, 2)];
    }
    static vndess::DeEsserCore& core (DeEsserStage& s, int osIndex) { return s.core (osIndex); }

    // Equaliser: the clamped values a band is designed from, and a band's raw frequency
    static float currentFrequency (const Equaliser& e, int band) { return e.eqCurrentFreq[(size_t) band]; }
    static float currentQ (const Equaliser& e, int band) { return e.eqCurrentQ[(size_t) band]; }
    static float currentGain (const Equaliser& e, int band) { return e.eqCurrentGain[(size_t) band]; }
    static float rawFrequency (const Equaliser& e, int band) { return e.rawFrequency (band); }
};
