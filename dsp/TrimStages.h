#pragma once

#include "common/Parameters.h"
#include "dsp/ChainStage.h"
#include "dsp/StageSmoother.h"

#include <optional>

/** `x` held within +-ceiling (the output protection's hard clip); NaN passes. */
inline float clampToCeiling (float x, float ceiling) noexcept
{
    return x > ceiling ? ceiling : (x < -ceiling ? -ceiling : x);
}

/** The input trim at the head of the chain ("INPUT_GAIN"). It belongs to the equaliser section:
    while "EQ_BYPASS" is off it passes the signal and its ramp keeps its timing. */
class InputTrimStage : public ChainStage
{
public:
    void bindParameters (const vornel::Parameters& store);

private:
    void prepareStage() override;
    void resetStage() noexcept override;
    void changeOversamplingStage() noexcept override { snap(); }
    void updateStage (const BlockContext& context) noexcept override;
    void processStage (float* const* channels, int numChannels, int numSamples) noexcept override;

    void snap() noexcept;

    StageSmoother gainSmoother;
    bool sectionOn = true;
    struct Bound
    {
        vornel::FloatHandle gainDb;
        vornel::SwitchHandle eqOn;
    };
    std::optional<Bound> parameters; // bound once before the first prepare
};

/** The output trim ("OUTPUT_GAIN") and, while "OUTPUT_PROTECT_ON" is on, the hard ceiling
    ("OUTPUT_CEILING_DB") at the end of the chain, both ramped. */
class OutputTrimStage : public ChainStage
{
public:
    void bindParameters (const vornel::Parameters& store);

private:
    void prepareStage() override;
    void resetStage() noexcept override;
    void changeOversamplingStage() noexcept override { snap(); }
    void updateStage (const BlockContext& context) noexcept override;
    void processStage (float* const* channels, int numChannels, int numSamples) noexcept override;

    void snap() noexcept;

    StageSmoother trimSmoother, ceilingSmoother;
    bool protectOn = false; // the block's reading of "OUTPUT_PROTECT_ON"
    struct Bound
    {
        vornel::FloatHandle trimDb, ceilingDb;
        vornel::SwitchHandle protectOn;
    };
    std::optional<Bound> parameters; // bound once before the first prepare
};
