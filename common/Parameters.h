#pragma once

#include "common/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>

namespace vornel
{
/** A parameter's live plain value in the store, read lock-free on any thread. Built only from a
    parameter the store holds (construction throws params::MissingParameter naming the ID
    otherwise), so a handle is never null and needs no fallback. Valid as long as the store. */
class ParameterHandle
{
public:
    ParameterHandle (const juce::AudioProcessorValueTreeState& store, const char* parameterId);

    const char* id() const noexcept { return parameterId; }
    const std::atomic<float>& rawValue() const noexcept { return *value; }

protected:
    float load() const noexcept { return value->load (std::memory_order_relaxed); }

private:
    const std::atomic<float>* value;
    const char* parameterId;
};

/** A continuous value in its plain units (dB, Hz, percent...). */
class FloatHandle : public ParameterHandle
{
public:
    using ParameterHandle::ParameterHandle;

    float get() const noexcept { return load(); }
};

/** An on/off switch: on above 0.5, so a NaN reads as off. */
class SwitchHandle : public ParameterHandle
{
public:
    using ParameterHandle::ParameterHandle;

    bool isOn() const noexcept { return load() > 0.5f; }
};

/** A choice: its index rounded half away from zero and held within the choices; a value that is
    not finite reads as the first choice. Construction throws if the parameter is no choice. */
class ChoiceHandle : public ParameterHandle
{
public:
    ChoiceHandle (const juce::AudioProcessorValueTreeState& store, const char* parameterId);

    int index() const noexcept
    {
        const auto v = load();
        if (! std::isfinite (v))
            return 0;
        return std::clamp ((int) std::round (std::clamp (v, -16.0f, 16.0f)), 0, lastIndex);
    }

    int numChoices() const noexcept { return lastIndex + 1; }

private:
    int lastIndex;
};

/** Every parameter of the product as a typed handle into the store, grouped by section, built
    once from the store. Building throws params::MissingParameter naming the first ID the store
    lacks, so a misspelled or missing ID stops the plug-in at construction instead of running on
    a fallback value. */
struct Parameters
{
    using Store = juce::AudioProcessorValueTreeState;

    struct Band
    {
        SwitchHandle on;
        FloatHandle freq, q, gain;
    };

    struct Equaliser
    {
        SwitchHandle on; // "EQ_BYPASS": on = EQ in
        SwitchHandle post;
        ChoiceHandle highPassSlope, lowPassSlope;
        std::array<Band, 8> bands;
    };

    struct Tape
    {
        SwitchHandle on; // "SAT_BYPASS": on = tape in
        ChoiceHandle machine;
        FloatHandle inputDb, drive, character, memory, compression;
        ChoiceHandle speed;
        FloatHandle hfSoft, lfBump, mix;
        SwitchHandle levelMatchOn;
        FloatHandle outputDb;
    };

    struct Distortion
    {
        SwitchHandle on; // "DIST_BYPASS": on = distortion in
        ChoiceHandle style;
        FloatHandle drive, tone, mix;
    };

    struct Compressor
    {
        SwitchHandle on; // "COMP_BYPASS": on = compressor in
        FloatHandle inputGainDb, ceilingDb, attackReleaseMs, releaseMs, outputGainDb, dryMix;
    };

    struct Console
    {
        ChoiceHandle mode;
        FloatHandle amount;
    };

    struct Enhancer
    {
        SwitchHandle air, widen;
    };

    struct DeEsser
    {
        SwitchHandle on; // "DEESS_BYPASS": on = de-esser in
        FloatHandle amount;
        SwitchHandle delta;
    };

    struct Frame
    {
        FloatHandle inputGain, outputGain;
        SwitchHandle outputProtectOn;
        FloatHandle outputCeilingDb;
        SwitchHandle masterBypass;
        ChoiceHandle osFactor;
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
    explicit Parameters (const Store& store);
};
} // namespace vornel
