// Properties every stage of the chain keeps, whatever it does to the sound: one table of stages,
// each switched on and set so it works, and one test per property over the table, at 1x, 2x and
// 4x of two host rates. What is particular to a stage stays in that stage's own tests.

#include "dsp/CompressorStage.h"
#include "dsp/ConsoleStage.h"
#include "dsp/DeEsserStage.h"
#include "dsp/DistortionStage.h"
#include "dsp/EnhancerStage.h"
#include "dsp/Equaliser.h"
#include "dsp/TapeStage.h"
#include "dsp/TrimStages.h"

#include "support/AllocationCounter.h"
#include "support/ParameterFixture.h"
#include "support/Signals.h"
#include "support/StageDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{
/** A stage bound to a parameter store of its own; the equaliser comes with its high-pass, which
    it prepares, resets and designs. */
struct StageUnderTest
{
    virtual ~StageUnderTest() = default;

    vornel::test::ParameterFixture params;
    std::vector<ChainStage*> chain; // in signal order
};

template <typename Stage>
struct BoundStage final : StageUnderTest
{
    BoundStage()
    {
        stage.bindParameters (params.parameters);
        chain = { &stage };
        if constexpr (std::is_same_v<Stage, Equaliser>)
            chain.insert (chain.begin(), &stage.highPass());
    }

    Stage stage;
};

struct StageCase
{
    std::string name;
    std::unique_ptr<StageUnderTest> (*make)();
    std::vector<std::pair<const char*, float>> settings;
    // A mode whose sound is the input's (the console's Clean).
    bool passesUnchanged = false;
    // The largest difference allowed between a mono run and each channel of a stereo run of the
    // same signal; 0 asks for the same bits.
    float monoBound = 0.0f;
    // Why a mono instance sounds different from a stereo one by design, where it does.
    const char* monoFormDiffers = nullptr;
};

void PrintTo (const StageCase& stageCase, std::ostream* out) { *out << stageCase.name; }

template <typename Stage>
std::unique_ptr<StageUnderTest> make()
{
    return std::make_unique<BoundStage<Stage>>();
}

// The stereo forms of Thick and Punch feed a little of each channel into the other (none in mono):
// l (1 - x) + l x rounds to l only within a float step or two.
constexpr float crossfeedRounding = 2.0e-6f;
// The tape's two-channel path keeps its tone sections in double from one to the next; its mono
// path rounds to float between them. About -100 dBFS, measured up to 1.6e-5.
constexpr float tapeMonoRounding = 4.0e-5f;

const std::vector<StageCase>& stageCases()
{
    static const std::vector<StageCase> cases = [] {
        std::vector<StageCase> table {
            { .name = "InputTrim", .make = make<InputTrimStage>, .settings = { { "EQ_BYPASS", 1.0f }, { "INPUT_GAIN", 7.5f } } },
            { .name = "Equaliser",
              .make = make<Equaliser>,
              .settings = {
                  { "EQ_BYPASS", 1.0f },
                  { "HP_ON", 1.0f },
                  { "HP_FREQ", 80.0f },
                  { "LS_ON", 1.0f },
                  { "LS_GAIN", 4.0f },
                  { "B1_ON", 1.0f },
                  { "B1_GAIN", -6.0f },
                  { "B2_ON", 1.0f },
                  { "B2_GAIN", 3.0f },
                  { "B3_ON", 1.0f },
                  { "B3_GAIN", -3.0f },
                  { "B4_ON", 1.0f },
                  { "B4_GAIN", 5.0f },
                  { "HS_ON", 1.0f },
                  { "HS_GAIN", 4.0f },
                  { "LP_ON", 1.0f },
                  { "LP_FREQ", 15000.0f },
              } },
            { .name = "DeEsser", .make = make<DeEsserStage>, .settings = { { "DEESS_BYPASS", 1.0f }, { "DEESS_AMOUNT", 100.0f } } },
            { .name = "DeEsserDelta", .make = make<DeEsserStage>, .settings = { { "DEESS_BYPASS", 1.0f }, { "DEESS_AMOUNT", 100.0f }, { "DEESS_DELTA", 1.0f } } },
            { .name = "Compressor", .make = make<CompressorStage>, .settings = { { "COMP_BYPASS", 1.0f }, { "COMP_INPUT_GAIN_DB", 6.0f }, { "COMP_CEILING_DB", -24.0f }, { "COMP_DRY_MIX", 70.0f } } },
            { .name = "EnhancerAir", .make = make<EnhancerStage>, .settings = { { "MAGIC_AIR", 1.0f } } },
            { .name = "EnhancerAirAndWiden", .make = make<EnhancerStage>, .settings = { { "MAGIC_AIR", 1.0f }, { "MAGIC_WIDEN", 1.0f } }, .monoFormDiffers = "the width works on two channels only: a mono instance passes it by" },
            { .name = "OutputTrim", .make = make<OutputTrimStage>, .settings = { { "OUTPUT_GAIN", 4.0f }, { "OUTPUT_PROTECT_ON", 1.0f }, { "OUTPUT_CEILING_DB", -6.0f } } },
        };
        const char* consoleModes[] { "Clean", "Thick", "Punch", "Focus" };
        for (int mode = 0; mode < 4; ++mode)
            table.push_back ({ .name = std::string ("Console") + consoleModes[mode],
                               .make = make<ConsoleStage>,
                               .settings = { { "CONSOLE_MODE", (float) mode }, { "CONSOLE_AMOUNT", 80.0f } },
                               .passesUnchanged = mode == ConsoleStage::clean,
                               .monoBound = mode == ConsoleStage::thick || mode == ConsoleStage::punch ? crossfeedRounding : 0.0f,
                               .monoFormDiffers = mode == ConsoleStage::focus
                                                      ? "Focus has a mono form: its own body weights and its second bell"
                                                      : nullptr });
        const char* distortionStyles[] { "Tube", "Iron", "Excite", "Clip" };
        for (int style = 0; style < 4; ++style)
            table.push_back ({ .name = std::string ("Distortion") + distortionStyles[style],
                               .make = make<DistortionStage>,
                               .settings = {
                                   { "DIST_BYPASS", 1.0f },
                                   { "DIST_STYLE", (float) style },
                                   { "DIST_DRIVE", 18.0f },
                                   { "DIST_TONE", 3.0f },
                                   { "DIST_MIX", 80.0f },
                               } });
        const char* tapeMachines[] { "Master", "Classic", "Vintage" };
        for (int machine = 0; machine < 3; ++machine)
            table.push_back ({ .name = std::string ("Tape") + tapeMachines[machine],
                               .make = make<TapeStage>,
                               .settings = {
                                   { "SAT_BYPASS", 1.0f },
                                   { "SAT_MACHINE", (float) machine },
                                   { "SAT_DRIVE", 20.0f },
                                   { "SAT_HFSOFT", 4.0f },
                                   { "SAT_LFBUMP", 3.0f },
                                   { "SAT_MIX", 100.0f },
                               },
                               .monoBound = tapeMonoRounding });
        return table;
    }();
    return cases;
}

/** One configuration of the chain: the host rate and the oversampling choice. */
struct Configuration
{
    double hostRate;
    int osIndex;
};

constexpr Configuration configurations[] { { 44100.0, 0 }, { 44100.0, 1 }, { 44100.0, 2 }, { 96000.0, 0 }, { 96000.0, 1 }, { 96000.0, 2 } };

// Block sizes the runs cycle through, odd ones among them, in chain samples.
const std::vector<int> blockSizes { 480, 97, 1024, 1 };

/** A prepared instance of one table case, driven as the processor drives it. */
struct Rig
{
    Rig (const StageCase& stageCase, Configuration configuration, int numChannels)
        : instance (stageCase.make()), driver (*instance->chain.front(), configuration.hostRate, configuration.osIndex, numChannels)
    {
        driver.stages = instance->chain;
        for (const auto& [id, value] : stageCase.settings)
            instance->params.set (id, value);
        driver.prepare();
    }

    void run (std::vector<float>& left, std::vector<float>& right, int numChannels)
    {
        driver.run (left, right, numChannels, blockSizes);
    }

    void reset()
    {
        for (auto* stage : instance->chain)
            stage->reset();
    }

    std::unique_ptr<StageUnderTest> instance;
    vornel::test::StageDriver driver;
};

/** 60 ms of the chain rate: three of the analysis windows, several release times of the dynamics. */
int signalLength (Configuration configuration)
{
    return (int) (0.06 * configuration.hostRate * (double) (1 << configuration.osIndex));
}

/** Loud noise with a sibilant tone in it, different on each seed. */
std::vector<float> programme (Configuration configuration, unsigned seed)
{
    const auto length = signalLength (configuration);
    auto signal = vornel::test::noise (length, seed, 0.7f);
    vornel::test::addFadedTone (signal, 6500.0, 0.3, configuration.hostRate * (double) (1 << configuration.osIndex));
    return signal;
}

std::string describe (Configuration configuration)
{
    return std::to_string ((int) configuration.hostRate) + " Hz at " + std::to_string (1 << configuration.osIndex) + "x";
}

/** The first sample where two runs differ, or -1. */
long firstDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        if (std::memcmp (&a[i], &b[i], sizeof (float)) != 0)
            return (long) i;
    return a.size() == b.size() ? -1 : (long) std::min (a.size(), b.size());
}

/** The largest difference between two runs; infinite where either is not finite. */
double largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    double largest = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto difference = std::abs ((double) a[i] - b[i]);
        largest = std::isfinite (difference) ? std::max (largest, difference) : std::numeric_limits<double>::infinity();
        if (std::isinf (largest))
            break;
    }
    return largest;
}

class ChainStageProperty : public testing::TestWithParam<StageCase>
{
protected:
    /** After `before` ran on an instance and reset(), the instance gives a fresh one's output. */
    template <typename Before>
    void expectResetMatchesFreshInstance (Before&& before)
    {
        for (const auto configuration : configurations)
        {
            SCOPED_TRACE (describe (configuration));
            Rig used (GetParam(), configuration, 2);
            before (used, configuration);
            used.reset();

            Rig fresh (GetParam(), configuration, 2);
            const auto input = programme (configuration, 7);
            auto usedLeft = input, usedRight = vornel::test::negated (input);
            auto freshLeft = usedLeft, freshRight = usedRight;
            used.run (usedLeft, usedRight, 2);
            fresh.run (freshLeft, freshRight, 2);

            for (size_t i = 0; i < usedLeft.size(); ++i)
                ASSERT_TRUE (std::isfinite (usedLeft[i]) && std::isfinite (usedRight[i])) << "sample " << i;
            EXPECT_EQ (firstDifference (usedLeft, freshLeft), -1) << "left";
            EXPECT_EQ (firstDifference (usedRight, freshRight), -1) << "right";
        }
    }
};
} // namespace

// Guards the table: a case that left its stage idle would pass every property below unseen.
TEST_P (ChainStageProperty, EveryCaseWorksOnTheSignal)
{
    for (const auto configuration : configurations)
    {
        Rig rig (GetParam(), configuration, 2);
        const auto input = programme (configuration, 3);
        auto left = input, right = input;
        rig.run (left, right, 2);
        EXPECT_EQ (firstDifference (left, input) == -1, GetParam().passesUnchanged) << describe (configuration);
    }
}

TEST_P (ChainStageProperty, SilenceGivesExactSilence)
{
    for (const auto configuration : configurations)
        for (const int numChannels : { 1, 2 })
        {
            Rig rig (GetParam(), configuration, numChannels);
            std::vector<float> left ((size_t) signalLength (configuration), 0.0f), right = left;
            rig.run (left, right, numChannels);
            for (size_t i = 0; i < left.size(); ++i)
                ASSERT_TRUE (left[i] == 0.0f && right[i] == 0.0f)
                    << describe (configuration) << ", " << numChannels << " channels, sample " << i << ": " << left[i]
                    << " " << right[i];
        }
}

TEST_P (ChainStageProperty, ResetGivesTheOutputOfAFreshInstance)
{
    // The music fades out before the reset: what a stage keeps from a quiet ending shows too.
    expectResetMatchesFreshInstance ([] (Rig& rig, Configuration configuration) {
        auto left = programme (configuration, 11), right = programme (configuration, 12);
        const auto fadeStart = left.size() / 2;
        for (size_t i = fadeStart; i < left.size(); ++i)
        {
            const auto gain = (float) std::pow (1.0e-3, (double) (i - fadeStart) / (double) (left.size() - fadeStart));
            left[i] *= gain;
            right[i] *= gain;
        }
        rig.run (left, right, 2);
    });
}

TEST_P (ChainStageProperty, ResetAfterNanAndInfinitiesGivesTheOutputOfAFreshInstance)
{
    expectResetMatchesFreshInstance ([] (Rig& rig, Configuration configuration) {
        auto left = programme (configuration, 13), right = programme (configuration, 14);
        const auto nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        for (size_t i = left.size() / 2; i < left.size(); i += 13)
        {
            left[i] = nan;
            right[i] = (i / 13) % 2 == 0 ? inf : -inf;
            left[i + 1 < left.size() ? i + 1 : i] = -inf;
        }
        rig.run (left, right, 2);
    });
}

TEST_P (ChainStageProperty, MonoEqualsEachChannelOfAStereoRunOfTheSameSignal)
{
    for (const auto configuration : configurations)
    {
        SCOPED_TRACE (describe (configuration));
        const auto input = programme (configuration, 5);
        Rig mono (GetParam(), configuration, 1), stereo (GetParam(), configuration, 2);
        auto monoLeft = input, unused = input, left = input, right = input;
        mono.run (monoLeft, unused, 1);
        stereo.run (left, right, 2);
        EXPECT_EQ (unused, input) << "a mono run leaves the second buffer alone";
        if (GetParam().monoFormDiffers != nullptr)
            continue;

        if (GetParam().monoBound == 0.0f)
        {
            EXPECT_EQ (firstDifference (monoLeft, left), -1) << "left";
            EXPECT_EQ (firstDifference (monoLeft, right), -1) << "right";
        }
        EXPECT_LE (largestDifference (monoLeft, left), GetParam().monoBound) << "left";
        EXPECT_LE (largestDifference (monoLeft, right), GetParam().monoBound) << "right";
    }
}

TEST_P (ChainStageProperty, ProcessUsesOnlyWhatUpdateRead)
{
    // The host may move a parameter on another thread while a block runs: the block still sounds
    // as update read the parameters. Between update and process every setting of the case jumps
    // to its mirror in its range (a switch flips), and back before the next update.
    for (const auto configuration : configurations)
    {
        SCOPED_TRACE (describe (configuration));
        Rig steady (GetParam(), configuration, 2), disturbed (GetParam(), configuration, 2);
        const auto input = programme (configuration, 19);
        auto steadyLeft = input, steadyRight = vornel::test::negated (input);
        auto left = steadyLeft, right = steadyRight;
        steady.run (steadyLeft, steadyRight, 2);

        auto& params = disturbed.instance->params;
        const auto setAll = [&] (bool mirrored) {
            for (const auto& [id, value] : GetParam().settings)
            {
                auto* parameter = params.apvts.getParameter (id);
                params.set (id, mirrored ? parameter->convertFrom0to1 (1.0f - parameter->convertTo0to1 (value)) : value);
            }
        };
        auto& driver = disturbed.driver;
        size_t k = 0;
        for (size_t start = 0; start < left.size(); ++k)
        {
            const auto n = (int) std::min<size_t> ((size_t) blockSizes[k % blockSizes.size()], left.size() - start);
            driver.context.numSamples = n;
            for (auto* stage : driver.stages)
                stage->update (driver.context);
            setAll (true);
            float* channels[] { left.data() + start, right.data() + start };
            for (auto* stage : driver.stages)
                stage->process (channels, 2, n);
            setAll (false);
            start += (size_t) n;
        }
        EXPECT_EQ (firstDifference (left, steadyLeft), -1) << "left";
        EXPECT_EQ (firstDifference (right, steadyRight), -1) << "right";
    }
}

TEST_P (ChainStageProperty, UpdateProcessResetAndOversamplingChangesAllocateNothing)
{
    for (const auto configuration : configurations)
    {
        SCOPED_TRACE (describe (configuration));
        Rig rig (GetParam(), configuration, 2);
        auto left = programme (configuration, 17), right = programme (configuration, 18);

        vornel::test::AllocationCounter counter;
        for (const int numChannels : { 2, 1 })
        {
            for (auto* stage : rig.instance->chain)
                stage->markDirty();
            rig.driver.context.snapSmoothers = true;
            rig.run (left, right, numChannels);
            rig.reset();
            rig.run (left, right, numChannels);
        }
        for (const int osIndex : { 0, 1, 2, configuration.osIndex })
        {
            rig.driver.changeOversampling (osIndex);
            rig.run (left, right, 2);
        }
        EXPECT_EQ (counter.count(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P (EveryStage, ChainStageProperty, testing::ValuesIn (stageCases()),
                          [] (const testing::TestParamInfo<StageCase>& caseInfo) { return caseInfo.param.name; });
