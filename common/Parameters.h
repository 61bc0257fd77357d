#pragma once

#include "common/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace vornel
{
/** A parameter's live plain value in the store, read lock-free on any thread. */
using RawValue = std::atomic<float>*;

/** Every parameter of the product as a typed pointer into the store, grouped by section, built
    once from the store. Building throws params::MissingParameter naming the first ID the store
    lacks, so a misspelled or missing ID stops the plug-in at construction instead of running on
    a fallback value. The pointers stay valid as long as the store. */
struct Parameters
{
    struct Band
    {
        RawValue on {}, freq {}, q {}, gain {};
    };

    struct Equaliser
    {
        RawValue on {}; // "EQ_BYPASS": on = EQ in
        RawValue post {};
        RawValue highPassSlope {}, lowPassSlope {};
        std::array<Band, 8> bands {};
    };

    struct Tape
    {
        RawValue on {}; // "SAT_BYPASS": on = tape in
        RawValue machine {}, inputDb {}, drive {}, character {}, memory {}, compression {}, speed {};
        RawValue hfSoft {}, lfBump {}, mix {}, levelMatchOn {}, outputDb {};
    };

    struct Distortion
    {
        RawValue on {}; // "DIST_BYPASS": on = distortion in
        RawValue style {}, drive {}, tone {}, mix {};
    };

    struct Compressor
    {
        RawValue on {}; // "COMP_BYPASS": on = compressor in
        RawValue inputGainDb {}, ceilingDb {}, attackReleaseMs {}, releaseMs {}, outputGainDb {}, dryMix {};
    };

    struct Console
    {
        RawValue mode {}, amount {};
    };

    struct Enhancer
    {
        RawValue air {}, widen {};
    };

    struct DeEsser
    {
        RawValue on {}; // "DEESS_BYPASS": on = de-esser in
        RawValue amount {}, delta {};
    };

    struct Frame
    {
        RawValue inputGain {}, outputGain {}, outputProtectOn {}, outputCeilingDb {};
        RawValue masterBypass {}, osFactor {};
    };

    Frame frame;
    Equaliser equaliser;
    Tape tape;
    Distortion distortion;
    Compressor compressor;
    Console console;
    Enhancer enhancer;
    DeEsser deEsser;

    /** Binds every member; throws params::MissingParameter on the first ID the store lacks. */
    explicit Parameters (const juce::AudioProcessorValueTreeState& store);

    /** The member bound to this ID, or null for an ID that is no parameter of the product. */
    RawValue find (const juce::String& id) const noexcept;

    /** Plain switch reading: on above 0.5. */
    static bool isOn (RawValue value) noexcept { return value->load() > 0.5f; }
};
} // namespace vornel
