/*
 * Tests CompressorStage as a whole. A ParameterFixture supplies the parameters the stage is bound
 * to, and a StageDriver prepares it for a host rate and oversampling index and then feeds it
 * stereo buffers in sub-blocks. StageTestAccess exposes the stage's per-rate compressors and its
 * smoothers. Tests use them to compare the stage with a bare kestrin::Compressor reference and to
 * check gain staging and dry mix, the switched-off path, per-instance reset, the unprepared case
 * and that processing allocates nothing.
 */
#include "dsp/CompressorStage.h"

#include "support/AllocationCounter.h"
#include "support/ParameterFixture.h"
#include "support/Signals.h"
#include "support/StageDriver.h"
#include "support/StageTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using vornel::test::sine;

// Members initialise in declaration order, so stage is constructed before the driver that is
// initialised from it.
struct StageFixture
{
    vornel::test::ParameterFixture params;
    CompressorStage stage;
    vornel::test::StageDriver driver { stage };

    // Binding happens in the constructor, so every test works on a stage already wired to the
    // fixture's parameters before it sets values or prepares.
    StageFixture() { stage.bindParameters (params.parameters); }

    void prepare (double hostRate, int osIndex)
    {
        // specFor builds the driver's setup from the host rate and oversampling index, and prepare
        // then uses that setup.
        driver.setup = vornel::test::StageDriver::specFor (hostRate, osIndex);
        driver.prepare();
    }

    void process (std::vector<float>& left, std::vector<float>& right, int osIndex, int subBlock = 512)
    {
        // changeOversampling clears the selected instance, as
        // ResetAndOversamplingChangeClearOnlyTheirInstances shows, so it is called only when the
        // index really differs; otherwise a run would lose its detector state.
        if (osIndex != driver.setup.oversamplingIndex)
            driver.changeOversampling (osIndex);
        // 2 is the channel count, and both buffers go through in chunks of subBlock samples.
        driver.run (left, right, 2, subBlock);
    }
};
} // namespace

TEST (CompressorStage, ParametersReachAllThreeCompressorsAtTheirRates)
{
    StageFixture f;
    f.params.set ("COMP_CEILING_DB", -12.0f);
    f.params.set ("COMP_ATTACK_RELEASE_MS", 1.0f);
    f.params.set ("COMP_RELEASE_MS", 2000.0f);
    f.prepare (44100.0, 0);

    // k indexes the three compressors; rate = 44100·2^k gives 44100, 88200 and 176400 Hz.
    for (int k = 0; k < 3; ++k)
    {
        const auto rate = 44100.0f * static_cast<float> (1 << k);
        auto& comp = StageTestAccess::compressor (f.stage, k);
        EXPECT_FLOAT_EQ (comp.getRate(), rate);
        EXPECT_FLOAT_EQ (comp.getThresholdDb(), -12.0f);
        // The millisecond parameters arrive in seconds: 1 ms gives exp(−1/(0.001·rate)), which is
        // exp(−1/44.1) at k = 0, and 2000 ms gives exp(−1/(2·rate)).
        EXPECT_FLOAT_EQ (comp.getAttackCoefficient(), std::exp (-1.0f / (0.001f * rate)));
        EXPECT_FLOAT_EQ (comp.getReleaseCoefficient(), std::exp (-1.0f / (2.0f * rate)));
    }
}

TEST (CompressorStage, GainStagingAndDryMixAroundTheCompressor)
{
    const auto rate = 48000.0;
    StageFixture f;
    f.params.set ("COMP_BYPASS", 1.0f);
    f.params.set ("COMP_INPUT_GAIN_DB", 6.0f);
    f.params.set ("COMP_OUTPUT_GAIN_DB", -3.0f);
    f.params.set ("COMP_CEILING_DB", -18.0f);
    f.params.set ("COMP_ATTACK_RELEASE_MS", 5.0f);
    f.params.set ("COMP_RELEASE_MS", 100.0f);
    f.params.set ("COMP_DRY_MIX", 50.0f);
    f.prepare (rate, 0);

    // Reference: the bare compressor on the trimmed input, then the output gain, blended half and
    // half with the stage's input.
    kestrin::Compressor reference;
    reference.prepare (static_cast<float> (rate));
    // The reference gets the stage's ceiling and times converted to seconds: 5 ms becomes 0.005
    // and 100 ms becomes 0.1.
    reference.setParameters (-18.0f, 0.005f, 0.1f);
    const auto input = sine (1000.0, rate, 9600, 0.5);
    // 6 dB is a factor of about 1.995, and −3 dB about 0.708.
    const auto inputGain = std::pow (10.0f, 6.0f / 20.0f);
    const auto outputGain = std::pow (10.0f, -3.0f / 20.0f);
    auto wetL = input;
    auto wetR = input;
    for (auto& v : wetL)
        v *= inputGain;
    for (auto& v : wetR)
        v *= inputGain;
    float* refChannels[2] = { wetL.data(), wetR.data() };
    reference.process (refChannels, 2, static_cast<int> (wetL.size()), true);

    auto left = input;
    auto right = input;
    // 480 samples per sub-block, so the 9600 samples take 20 calls.
    f.process (left, right, 0, 480);

    for (size_t i = 0; i < input.size(); ++i)
    {
        // COMP_DRY_MIX at 50 weights the wet path and the untouched input by 0.5 each.
        const auto expected = 0.5f * wetL[i] * outputGain + 0.5f * input[i];
        ASSERT_NEAR (left[i], expected, 2.0e-6f) << i;
        ASSERT_EQ (left[i], right[i]) << i;
    }
    // The meter must show more than 6 dB of reduction and equal the left reduction of compressor
    // 0, the instance used at index 0.
    EXPECT_LT (f.stage.meter(), -6.0f);
    EXPECT_EQ (f.stage.meter(), StageTestAccess::compressor (f.stage, 0).gainReductionLeft.load());
}

TEST (CompressorStage, FullWetPassesTheCompressedSignalUnblended)
{
    StageFixture f;
    f.params.set ("COMP_BYPASS", 1.0f);
    f.params.set ("COMP_DRY_MIX", 100.0f);
    f.params.set ("COMP_CEILING_DB", -20.0f);
    // Index 1 runs compressor 1 at 88.2 kHz, so the reference and the sine use that rate.
    f.prepare (44100.0, 1);

    kestrin::Compressor reference;
    reference.prepare (88200.0f);
    // Attack and release are not set on the fixture, so these 10 ms and 150 ms must match the
    // stage's unset values. The EXPECT_EQ below demands bit-identical output.
    reference.setParameters (-20.0f, 0.01f, 0.15f);
    const auto input = sine (700.0, 88200.0, 8820, 0.7);
    auto expected = input;
    auto expectedR = input;
    float* refChannels[2] = { expected.data(), expectedR.data() };
    reference.process (refChannels, 2, static_cast<int> (expected.size()), true);

    auto left = input;
    auto right = input;
    // A single sub-block spans the whole input.
    f.process (left, right, 1, static_cast<int> (input.size()));
    EXPECT_EQ (left, expected);
}

TEST (CompressorStage, SwitchedOffLeavesAudioExactAndKeepsEverythingRunning)
{
    const auto rate = 44100.0;
    StageFixture f;
    f.params.set ("COMP_BYPASS", 0.0f);
    f.params.set ("COMP_CEILING_DB", -30.0f);
    f.params.set ("COMP_DRY_MIX", 30.0f);
    f.prepare (rate, 0);

    // Targets move while the stage is off: the ramps advance by the samples processed.
    f.params.set ("COMP_INPUT_GAIN_DB", 12.0f);
    f.params.set ("COMP_OUTPUT_GAIN_DB", -12.0f);
    f.params.set ("COMP_DRY_MIX", 80.0f);
    // Null buffers with zero samples run one parameter update without audio. That update starts
    // the ramps, 882 steps for the input gain.
    f.driver.block (nullptr, nullptr, 0); // one update, no samples
    ASSERT_EQ (StageTestAccess::inputGainSmoother (f.stage).getStepsLeft(), 882);

    const auto input = sine (1000.0, rate, 441, 0.9);
    auto left = input;
    auto right = input;
    // 441 samples use up exactly half of each ramp, leaving 441 steps on every smoother.
    f.process (left, right, 0, 441);

    // With COMP_BYPASS at 0 the output equals the input bit for bit, while the smoothers keep
    // advancing and the meter reads 0.
    EXPECT_EQ (left, input);
    EXPECT_EQ (right, input);
    EXPECT_EQ (StageTestAccess::inputGainSmoother (f.stage).getStepsLeft(), 441);
    EXPECT_EQ (StageTestAccess::outputGainSmoother (f.stage).getStepsLeft(), 441);
    EXPECT_EQ (StageTestAccess::dryMixSmoother (f.stage).getStepsLeft(), 441);
    EXPECT_EQ (f.stage.meter(), 0.0f);

    // The detector kept tracking: switching on starts from the present (reduced) gain.
    EXPECT_LT (StageTestAccess::compressor (f.stage, 0).getGainState(), 0.5f);
}

TEST (CompressorStage, ResetAndOversamplingChangeClearOnlyTheirInstances)
{
    StageFixture f;
    f.params.set ("COMP_BYPASS", 1.0f);
    f.params.set ("COMP_CEILING_DB", -30.0f);
    f.prepare (48000.0, 0);

    for (int k = 0; k < 3; ++k)
    {
        // Each instance gets a sine generated at its own rate (48 kHz times 1, 2 and 4), and
        // f.process switches the index before each run.
        auto left = sine (1000.0, 48000.0 * (1 << k), 4800, 0.9);
        auto right = left;
        f.process (left, right, k);
        ASSERT_LT (StageTestAccess::compressor (f.stage, k).getGainState(), 0.5f) << k;
    }

    // The loop ended on index 2, so this re-selects the current index. It must still clear
    // instance 2 and leave instance 1's reduced gain alone.
    f.driver.changeOversampling (2);
    EXPECT_EQ (StageTestAccess::compressor (f.stage, 2).getGainState(), 1.0f);
    EXPECT_EQ (StageTestAccess::compressor (f.stage, 2).gainReductionLeft.load(), 0.0f);
    EXPECT_LT (StageTestAccess::compressor (f.stage, 1).getGainState(), 0.5f);

    // reset, unlike an oversampling change, returns all three instances to unity.
    f.stage.reset();
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (StageTestAccess::compressor (f.stage, k).getGainState(), 1.0f) << k;
}

TEST (CompressorStage, UnpreparedStageLeavesAudioAlone)
{
    vornel::test::ParameterFixture params;
    // No prepare here: the stage is bound but has no rate, and a mono call must pass the samples
    // through unchanged.
    CompressorStage stage;
    stage.bindParameters (params.parameters);
    auto left = sine (440.0, 44100.0, 256, 0.5);
    const auto input = left;
    float* channels[1] = { left.data() };
    stage.process (channels, 1, 256);
    EXPECT_EQ (left, input);
}

TEST (CompressorStage, ProcessAndBlockUpdatesAllocateNothing)
{
    StageFixture f;
    // A 96 kHz host at index 2 runs at 384 kHz, the rate the sine is generated at.
    f.prepare (96000.0, 2);
    auto left = sine (1000.0, 384000.0, 8192, 0.9);
    auto right = left;

    // The counter starts after preparing, so only processing, the bypass switches and reset are
    // counted.
    vornel::test::AllocationCounter counter;
    for (const auto on : { 1.0f, 0.0f })
    {
        // Both COMP_BYPASS settings are written straight to the raw value and then flagged with
        // markDirty, so the switch happens inside the counted region.
        f.params.apvts.getRawParameterValue ("COMP_BYPASS")->store (on);
        f.stage.markDirty();
        f.process (left, right, 2, 2048);
    }
    f.stage.reset();
    EXPECT_EQ (counter.count(), 0);
}
