/*
 * Checks the tape stage's filter designs against closed-form biquad responses, then drives the
 * stage through TapeRig, which wraps a StageDriver and counts heap allocations per block. The
 * behavioural tests cover exact silence, level matching, bit-identical output whatever the block
 * cutting, bypass and dry mix, and the machine crossfade's length, triggers and smoothness.
 * StageTestAccess reads the stage's internal smoother, machine state and crossfade record, so
 * those tests depend on that state being updated within the block that causes it.
 */
#include "dsp/TapeStage.h"

#include "dsp/BiquadDesign.h"
#include "support/AllocationCounter.h"
#include "support/ParameterFixture.h"
#include "support/Signals.h"
#include "support/StageDriver.h"
#include "support/StageTestAccess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

namespace
{
using vornel::test::largestStep;
using vornel::test::rmsDb;
using vornel::test::Scaling;
using vornel::test::sine;

constexpr double pi = juce::MathConstants<double>::pi;

/** A tape stage on the shared stage driver, with both tape updates run at every block. */
struct TapeRig
{
    // Members are built in declaration order, so `stage` already exists when `driver` takes it
    // here; moving `driver` above `stage` would hand the driver an unconstructed stage. `capacity`
    // becomes the driver's sub-block limit, 8192 unless a test forces it smaller.
    TapeRig (double hostRate, int osIndex = 0, int capacity = 8192) : driver (stage, hostRate, osIndex)
    {
        driver.setup.maxSubBlock = capacity;
        // Binding happens after the driver is built but before any prepare, so every later
        // `params.set` reaches the stage.
        stage.bindParameters (params.parameters);
    }

    double chainRate() const { return driver.chainRate(); }
    float tapeLevelDb() const { return stage.meter(); }

    void prepare() { driver.prepare(); }

    // Flags the tape updates before every block and can add a restart request. The counter is
    // created only after both calls, so `stageAllocations` counts just the driver's block.
    void block (float* left, float* right, int n, bool resetRequested = false)
    {
        stage.markDirty();
        if (resetRequested)
            stage.requestRestart();
        vornel::test::AllocationCounter counter;
        driver.block (left, right, n);
        stageAllocations += counter.count();
    }

    /** Runs a signal through in blocks of `blockSize`; returns the output. */
    std::vector<float> run (const std::vector<float>& input, int blockSize = 512)
    {
        std::vector<float> left = input, right = input;
        // The last block may be short: 44100 samples in 512-sample blocks gives 86 full blocks
        // (44032 samples) and one of 68.
        for (size_t start = 0; start < input.size(); start += (size_t) blockSize)
        {
            const auto n = (int) std::min<size_t> ((size_t) blockSize, input.size() - start);
            block (left.data() + start, right.data() + start, n);
        }
        // Both channels carry the same input, but only the left output is returned.
        return left;
    }

    vornel::test::ParameterFixture params;
    TapeStage stage;
    vornel::test::StageDriver driver;
    std::int64_t stageAllocations = 0;
};

// Response of a normalised JUCE second-order section at `frequency`, in dB.
double responseDb (const std::array<double, 6>& c, double rate, double frequency)
{
    // `z1` is e^(-jω), the unit delay at `frequency`; `z2` is two delays.
    const auto z1 = std::polar (1.0, -2.0 * pi * frequency / rate);
    const auto z2 = z1 * z1;
    // The numerator is read from c[0..2] and the denominator from c[3..5]. Dividing by c[3] as
    // well gives the right answer whether or not the set is normalised.
    const auto h = (double (c[0]) + double (c[1]) * z1 + double (c[2]) * z2)
                   / (double (c[3]) + double (c[4]) * z1 + double (c[5]) * z2);
    return 20.0 * std::log10 (std::abs (h));
}

double largestPoleRadius (const std::array<double, 6>& c)
{
    // The feedback terms are normalised by a0, so the poles are the roots of z² + a1·z + a2.
    const auto a1 = double (c[4]) / c[3], a2 = double (c[5]) / c[3];
    // The discriminant goes through a complex square root so that complex-conjugate poles come out
    // with their true radius. A radius below 1 means the section is stable.
    const auto root = std::sqrt (std::complex<double> (a1 * a1 - 4.0 * a2, 0.0));
    return std::max (std::abs ((-a1 + root) / 2.0), std::abs ((-a1 - root) / 2.0));
}
} // namespace

TEST (TapeStageFilters, DesignsReachTheirGainsAtTheBandEdgesAndCentre)
{
    const double rate = 48000.0;
    for (const double gainDb : { -13.2, -4.0, 0.0, 1.5, 6.72 })
    {
        const auto high = BiquadDesign::highShelfUnnormalised (rate, 3000.0, 0.707, gainDb);
        // At 5 Hz, far below the 3 kHz corner, the high shelf must be flat; at 23999 Hz, just
        // under the 24 kHz Nyquist frequency, it must reach the full gain.
        EXPECT_NEAR (responseDb (high, rate, 5.0), 0.0, 0.01);
        EXPECT_NEAR (responseDb (high, rate, 23999.0), gainDb, 0.01);

        const auto low = BiquadDesign::lowShelfUnnormalised (rate, 100.0, 0.707, gainDb);
        // At 1 Hz the low shelf is allowed 0.02 dB rather than 0.01.
        EXPECT_NEAR (responseDb (low, rate, 1.0), gainDb, 0.02);
        EXPECT_NEAR (responseDb (low, rate, 20000.0), 0.0, 0.01);

        const auto peak = BiquadDesign::peakUnnormalised (rate, 54.0, 0.82, gainDb);
        EXPECT_NEAR (responseDb (peak, rate, 54.0), gainDb, 0.01);
        EXPECT_NEAR (responseDb (peak, rate, 5000.0), 0.0, 0.01);
    }
    // A shelf at a half-power gain has half the gain (in dB) at its corner.
    EXPECT_NEAR (responseDb (BiquadDesign::highShelfUnnormalised (rate, 3000.0, 0.707, -12.0), rate, 3000.0), -6.0, 0.05);
}

TEST (TapeStageFilters, BumpAndLowShelvesKeepTheirShapeAtTheHighestChainRates)
{
    // As the sections hold them (double), against the cookbook in long double, from 20 Hz to 20 kHz.
    // Float coefficients moved the bump by up to 4 dB at 20 Hz at 768 kHz, the 100 Hz shelves by 1 dB.
    using Real = long double;
    const auto cookbookDb = [] (bool shelf, double rate, double f0, double q, double gainDb, double hz) {
        // In the cookbook form `a` is 10^(gain/40), the square root of the linear gain, and `w` is
        // the corner as radians per sample.
        const Real a = std::sqrt (std::pow ((Real) 10, (Real) gainDb / 20)), w = 2 * (Real) pi * (Real) f0 / (Real) rate;
        const Real cw = std::cos (w), sw = std::sin (w);
        std::array<Real, 6> c;
        if (shelf)
        {
            // This is the cookbook shelf's 2·√A·α with α = sin w / (2Q), written as sin w · √A /
            // Q.
            const Real beta = sw * std::sqrt (a) / (Real) q;
            c = { a * ((a + 1) - (a - 1) * cw + beta), 2 * a * ((a - 1) - (a + 1) * cw), a * ((a + 1) - (a - 1) * cw - beta),
                  (a + 1) + (a - 1) * cw + beta, -2 * ((a - 1) + (a + 1) * cw), (a + 1) + (a - 1) * cw - beta };
        }
        else
        {
            const Real alpha = sw / (2 * (Real) q);
            // Peak section: the numerator's α·A and the denominator's α/A set the boost or cut at
            // f0 while leaving both ends at 0 dB.
            c = { 1 + alpha * a, -2 * cw, 1 - alpha * a, 1 + alpha / a, -2 * cw, 1 - alpha / a };
        }
        const auto z1 = std::polar ((Real) 1, -2 * (Real) pi * (Real) hz / (Real) rate);
        return (double) (20 * std::log10 (std::abs ((c[0] + c[1] * z1 + c[2] * z1 * z1) / (c[3] + c[4] * z1 + c[5] * z1 * z1))));
    };
    const auto sectionDb = [] (const IirSection<2, double>& section, double rate, double hz) {
        const auto& c = section.getCoefficients();
        // The section exposes five coefficients; inserting 1.0 as a0 at index 3 lets responseDb
        // read them in its six-value layout.
        return responseDb ({ c[0], c[1], c[2], 1.0, c[3], c[4] }, rate, hz);
    };

    struct Case
    {
        bool shelf;
        double f0, q, gainDb;
    };
    const Case cases[] {
        { false, 38.0, 0.82, 3.12 },
        { false, 54.0, 0.82, -4.2 },
        { false, 42.0, 0.9, 4.5 },
        { false, 60.0, 0.9, 6.0 },
        { false, 52.0, 0.95, 5.52 },
        { false, 72.0, 0.95, 6.72 },
        { true, 100.0, 0.707, 2.0 },
        { true, 100.0, 0.707, -2.0 },
    };
    // The three highest rates are used because here a 20 to 100 Hz corner is a tiny fraction of
    // the sample rate.
    for (const double rate : { 176400.0, 384000.0, 768000.0 })
        for (const auto& c : cases)
        {
            IirSection<2, double> section;
            section.setCoefficients (c.shelf ? BiquadDesign::lowShelfUnnormalised (rate, c.f0, c.q, c.gainDb)
                                             : BiquadDesign::peakUnnormalised (rate, c.f0, c.q, c.gainDb));
            // Multiplying by 1.1 from 20 Hz to 20 kHz gives 73 log-spaced check points.
            for (double hz = 20.0; hz <= 20000.0; hz *= 1.1)
                EXPECT_NEAR (sectionDb (section, rate, hz), cookbookDb (c.shelf, rate, c.f0, c.q, c.gainDb, hz), 0.01)
                    << (c.shelf ? "shelf " : "bump ") << c.f0 << " Hz, " << c.gainDb << " dB at " << rate << ", " << hz << " Hz";
            if (! c.shelf) // the bump's extreme stays on its frequency
            {
                for (const double ratio : { 0.99, 1.01 })
                {
                    // A cut (-4.2 dB) is compared by magnitude, so a dip must also be deepest at
                    // f0, not 1% either side.
                    EXPECT_LT (std::abs (sectionDb (section, rate, c.f0 * ratio)), std::abs (sectionDb (section, rate, c.f0)));
                }
            }
        }
}

TEST (TapeStageFilters, HfSofteningStaysBelowNyquistAtLowRatesAndUnchangedElsewhere)
{
    // Expected frequencies indexed by machine: `fast` for speed 1 and `slow` for speed 0.
    const double fast[] { 20500.0, 18000.0, 15500.0 }, slow[] { 16500.0, 14000.0, 12000.0 };
    for (int machine = 0; machine < 3; ++machine)
    {
        for (const double rate : { 44100.0, 48000.0, 88200.0, 192000.0 })
        {
            // At 44.1 kHz and above, the frequency must equal the table exactly, with no
            // rate-dependent change.
            EXPECT_EQ (TapeStage::hfSofteningFrequency (machine, 1, rate), fast[machine]);
            EXPECT_EQ (TapeStage::hfSofteningFrequency (machine, 0, rate), slow[machine]);
        }
        // At 22050 and 32000 Hz the fast figures would lie at or above Nyquist (11025 and 16000
        // Hz), so here only a value below Nyquist is required.
        for (const double rate : { 22050.0, 32000.0 })
        {
            for (const int speed : { 0, 1 })
            {
                const auto f = TapeStage::hfSofteningFrequency (machine, speed, rate);
                EXPECT_LT (f, 0.5 * rate);
                // -13.2 dB is the deepest gain tested in the filter checks; the shelf built at the
                // lowered frequency must still have its poles inside the unit circle.
                const auto shelf = BiquadDesign::highShelfUnnormalised (rate, f, 0.707, -13.2);
                EXPECT_LT (largestPoleRadius (shelf), 1.0) << "machine " << machine << " rate " << rate;
            }
        }
    }
}

TEST (TapeStage, SilenceGivesExactZeroForEveryMachineAndSpeed)
{
    // Flushing denormals lets the decaying tails reach exact zero instead of lingering as
    // subnormal values.
    const juce::ScopedNoDenormals noDenormals;
    for (int machine = 0; machine < 3; ++machine)
    {
        for (const int speed : { 0, 1 })
        {
            TapeRig rig (44100.0);
            rig.params.set ("SAT_MACHINE", float (machine));
            rig.params.set ("SAT_SPEED", float (speed));
            rig.params.set ("SAT_MIX", 100.0f);
            rig.params.set ("SAT_DRIVE", 30.0f);
            rig.params.set ("SAT_LFBUMP", 6.0f);
            rig.params.set ("SAT_HFSOFT", 12.0f);
            rig.prepare();
            SCOPED_TRACE (testing::Message() << "machine " << machine << " speed " << speed);

            const auto fromRest = rig.run (std::vector<float> (44100, 0.0f));
            // Checking both the largest and the smallest sample proves every output is exactly
            // 0.0f, not just tiny.
            EXPECT_EQ (*std::max_element (fromRest.begin(), fromRest.end()), 0.0f);
            EXPECT_EQ (*std::min_element (fromRest.begin(), fromRest.end()), 0.0f);
            // -100 is the meter's reading for silence.
            EXPECT_EQ (rig.tapeLevelDb(), -100.0f);

            std::vector<float> music = sine (180.0, 44100.0, 44100, 0.8f, 0.0, Scaling::inFloat);
            // One second of a 180 Hz sine followed by eight seconds of silence.
            music.resize (music.size() + 44100 * 8, 0.0f);
            const auto out = rig.run (music);
            // A sample-to-sample step above 0.01 in the first second shows the stage is producing
            // output, so the zero tail below is not trivially met.
            EXPECT_GT (largestStep (out, 0, 44100), 0.01f);
            // Only the final second must be exactly zero, which leaves seven seconds of silence
            // for every tail to die out.
            for (size_t i = out.size() - 44100; i < out.size(); ++i)
                ASSERT_EQ (out[i], 0.0f) << "sample " << i;
        }
    }
}

TEST (TapeStage, LevelMatchHoldsASteadySineWithinHalfADecibelAtFullMix)
{
    for (int machine = 0; machine < 3; ++machine)
    {
        for (const int speed : { 0, 1 })
        {
            for (const float drive : { 0.0f, 10.0f, 30.0f })
            {
                TapeRig rig (48000.0);
                rig.params.set ("SAT_MACHINE", float (machine));
                rig.params.set ("SAT_SPEED", float (speed));
                rig.params.set ("SAT_DRIVE", drive);
                rig.params.set ("SAT_MIX", 100.0f);
                rig.params.set ("SAT_LEVEL_MATCH_ON", 1.0f);
                rig.prepare();

                const auto input = sine (1000.0, 48000.0, 3 * 48000, 0.25f);
                const auto out = rig.run (input);
                // 24000 samples is the last half second at 48 kHz, after 2.5 s in which the level
                // match can settle.
                const auto from = input.size() - 24000;
                EXPECT_NEAR (rmsDb (out, from, input.size()), rmsDb (input, from, input.size()), 0.5)
                    << "machine " << machine << " speed " << speed << " drive " << drive;
            }
        }
    }
}

TEST (TapeStage, OutputDoesNotDependOnHowTheSignalIsCutIntoBlocks)
{
    // One sample per block runs every pass in lock step; small work space forces the stage to cut
    // a long sub-block into pieces. Both must give the same bits as whole 512-sample blocks.
    for (int machine = 0; machine < 3; ++machine)
    {
        for (const int channels : { 1, 2 })
        {
            std::mt19937 random (11);
            std::normal_distribution<float> noise (0.0f, 0.4f);
            std::vector<float> inputLeft (8192), inputRight (8192);
            for (size_t i = 0; i < inputLeft.size(); ++i)
            {
                inputLeft[i] = noise (random);
                inputRight[i] = noise (random);
            }

            auto render = [&] (int blockSize, int capacity) {
                // Oversampling index 1, with `capacity` as the sub-block limit; the capacity of 24
                // forces the stage to split each sub-block.
                TapeRig rig (48000.0, 1, capacity);
                rig.params.set ("SAT_MACHINE", float (machine));
                rig.params.set ("SAT_MIX", 80.0f);
                rig.params.set ("SAT_DRIVE", 24.0f);
                rig.prepare();
                auto left = inputLeft, right = inputRight;
                // The loop never shortens the last block, so every block size used must divide
                // 8192; 1 and 512 both do.
                for (size_t start = 0; start < left.size(); start += (size_t) blockSize)
                    rig.block (left.data() + start, channels == 2 ? right.data() + start : nullptr, blockSize);
                // Appending the right channel lets one comparison check both channels bit for bit.
                left.insert (left.end(), right.begin(), right.end());
                return left;
            };

            const auto reference = render (512, 8192);
            EXPECT_EQ (render (1, 8192), reference) << "machine " << machine << " channels " << channels;
            EXPECT_EQ (render (512, 24), reference) << "machine " << machine << " channels " << channels;
        }
    }
}

TEST (TapeStage, LevelMatchOffGlidesToUnityOverTwoHundredMilliseconds)
{
    TapeRig rig (44100.0);
    rig.params.set ("SAT_MACHINE", 1.0f);
    rig.params.set ("SAT_DRIVE", 30.0f);
    rig.params.set ("SAT_MIX", 100.0f);
    rig.prepare();
    rig.run (sine (500.0, 44100.0, 44100, 0.5f));
    const auto matched = StageTestAccess::levelMatchSmoother (rig.stage).getCurrentValue();
    // After a second of driven signal, the matching gain sits more than 0.05 from unity, so the
    // glide back below is measurable.
    EXPECT_GT (std::abs (matched - 1.0f), 0.05f);

    rig.params.set ("SAT_LEVEL_MATCH_ON", 0.0f);
    // 4410 samples is 0.1 s, processed as eight 512-sample blocks plus one of 314.
    rig.run (sine (500.0, 44100.0, 4410, 0.5f));
    EXPECT_TRUE (StageTestAccess::levelMatchSmoother (rig.stage).isSmoothing());
    // 8820 samples is 0.2 s at 44.1 kHz; after 4410 steps, 4410 remain.
    EXPECT_EQ (StageTestAccess::levelMatchSmoother (rig.stage).getStepsLeft(), 8820 - 4410);
    rig.run (sine (500.0, 44100.0, 4410, 0.5f));
    // After a second 4410 samples the glide has ended exactly on unity.
    EXPECT_EQ (StageTestAccess::levelMatchSmoother (rig.stage).getCurrentValue(), 1.0f);
}

TEST (TapeStage, OffPassesTheInputAndFreezesTheMachineDryMixIsExact)
{
    TapeRig rig (44100.0);
    rig.params.set ("SAT_MACHINE", 2.0f);
    rig.params.set ("SAT_MIX", 70.0f);
    rig.prepare();
    const auto input = sine (300.0, 44100.0, 22050, 0.9f, 0.0, Scaling::inFloat);
    rig.run (input);
    // `const auto` copies the state by value, so it can be compared byte for byte with the live
    // state later.
    const auto stateBefore = StageTestAccess::machineState (rig.stage, 0, 2);

    rig.params.set ("SAT_BYPASS", 0.0f);
    // +12 dB of output gain is set while the stage is off; the near-equality below shows it is not
    // applied.
    rig.params.set ("SAT_OUTPUT_DB", 12.0f);
    const auto out = rig.run (input);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR (out[i], input[i], 1.2e-7f);
    EXPECT_EQ (rig.tapeLevelDb(), -100.0f);
    // The machine state is byte-identical after the off run, so the machine was not advanced while
    // off.
    EXPECT_EQ (std::memcmp (&stateBefore, &StageTestAccess::machineState (rig.stage, 0, 2), sizeof (TapeMachineState)), 0);

    rig.params.set ("SAT_BYPASS", 1.0f);
    rig.params.set ("SAT_MIX", 0.0f);
    // Switching back on with mix at 0 and preparing again must return the input exactly.
    rig.prepare();
    EXPECT_EQ (rig.run (input), input);
    EXPECT_GT (rig.tapeLevelDb(), -100.0f); // the meter shows the model's drive level, mix or not
}

TEST (TapeStageCrossfade, LastsEightyMillisecondsOfChainSamplesAtEveryRate)
{
    struct Case
    {
        double host;
        int os;
        int length;
    };
    // Lengths are 80 ms of chain samples: 44100 × 0.08 = 3528; index 1 doubles that to 7056; 48000
    // with index 2 gives 15360, four times 3840; 22050 gives 1764.
    const Case cases[] { { 44100.0, 0, 3528 }, { 44100.0, 1, 7056 }, { 48000.0, 2, 15360 }, { 22050.0, 0, 1764 } };
    for (const auto& c : cases)
    {
        TapeRig rig (c.host, c.os);
        rig.prepare();
        // The block length scales with the oversampling index, matching how `position` is checked
        // against `done` below.
        const int n = 512 * (1 << c.os);
        std::vector<float> left ((size_t) n, 0.1f), right ((size_t) n, 0.1f);
        rig.block (left.data(), right.data(), n);
        // A first block with no change must not start a fade.
        EXPECT_FALSE (StageTestAccess::crossfade (rig.stage).active);

        rig.params.set ("SAT_MACHINE", 1.0f);
        int done = 0;
        rig.block (left.data(), right.data(), n);
        done += n;
        ASSERT_TRUE (StageTestAccess::crossfade (rig.stage).active);
        EXPECT_EQ (StageTestAccess::crossfade (rig.stage).length, c.length);
        // The fade records 0 as the machine it is leaving.
        EXPECT_EQ (StageTestAccess::crossfade (rig.stage).previousMachine, 0);
        // For 44.1 kHz without oversampling the loop checks positions 512 through 3072; the block
        // after that passes 3528 and must end the fade.
        while (done + n < c.length)
        {
            EXPECT_EQ (StageTestAccess::crossfade (rig.stage).position, done);
            rig.block (left.data(), right.data(), n);
            done += n;
            ASSERT_TRUE (StageTestAccess::crossfade (rig.stage).active);
        }
        // It ends with the sub-block that reaches its length.
        rig.block (left.data(), right.data(), n);
        EXPECT_FALSE (StageTestAccess::crossfade (rig.stage).active) << "host " << c.host << " os " << c.os;
    }
}

TEST (TapeStageCrossfade, StartsOnMachineSpeedOrResetOnlyWhileTheStageIsOn)
{
    struct Case
    {
        const char* what;
        const char* id;
        float value;
        bool resetRequest;
        bool stageOn;
        bool starts;
    };
    // Only machine, speed and a reset request start a fade, and only while the stage is on; the
    // other parameters change the sound without one.
    const Case cases[] {
        { "machine", "SAT_MACHINE", 2.0f, false, true, true },
        { "speed", "SAT_SPEED", 0.0f, false, true, true },
        { "reset request", nullptr, 0.0f, true, true, true },
        { "drive", "SAT_DRIVE", 25.0f, false, true, false },
        { "character", "SAT_CHAR", 0.9f, false, true, false },
        { "HF softening", "SAT_HFSOFT", 6.0f, false, true, false },
        { "LF bump", "SAT_LFBUMP", 4.0f, false, true, false },
        { "machine while off", "SAT_MACHINE", 2.0f, false, false, false },
        { "reset while off", nullptr, 0.0f, true, false, false },
    };
    for (const auto& c : cases)
    {
        TapeRig rig (44100.0);
        rig.prepare();
        std::vector<float> left (256, 0.1f), right (256, 0.1f);
        rig.block (left.data(), right.data(), 256);
        // Setting bypass to 0 switches the stage off before the change is made.
        if (! c.stageOn)
            rig.params.set ("SAT_BYPASS", 0.0f);
        if (c.id != nullptr)
            rig.params.set (c.id, c.value);
        rig.block (left.data(), right.data(), 256, c.resetRequest);
        EXPECT_EQ (StageTestAccess::crossfade (rig.stage).active, c.starts) << c.what;

        // A change made while off starts nothing when the stage comes back on either.
        rig.params.set ("SAT_BYPASS", 1.0f);
        // The stage is switched back on for one more block, to show that a change made while off
        // is not queued for later.
        rig.block (left.data(), right.data(), 256);
        if (! c.starts)
        {
            EXPECT_FALSE (StageTestAccess::crossfade (rig.stage).active) << c.what << " after switching on";
        }
    }

    // Switching the stage off cancels a running crossfade.
    TapeRig rig (44100.0);
    rig.prepare();
    std::vector<float> left (256, 0.1f), right (256, 0.1f);
    rig.params.set ("SAT_MACHINE", 1.0f);
    rig.block (left.data(), right.data(), 256);
    ASSERT_TRUE (StageTestAccess::crossfade (rig.stage).active);
    rig.params.set ("SAT_BYPASS", 0.0f);
    rig.block (left.data(), right.data(), 256);
    EXPECT_FALSE (StageTestAccess::crossfade (rig.stage).active);
    // After the cancel, the fade record reads 1, the machine selected when the fade began.
    EXPECT_EQ (StageTestAccess::crossfade (rig.stage).previousMachine, 1);
}

TEST (TapeStageCrossfade, NoStepAcrossMachineChangesResetsAndASecondChangeWithinTheFade)
{
    struct Change
    {
        const char* what;
        int toMachine;
        bool reset;
        int secondMachineAfter;
    };
    // -1 as a target leaves the machine alone; -1 as the second offset means no second change.
    const Change changes[] { { "Master to Vintage", 2, false, -1 },
                             { "Vintage to Classic", 1, false, -1 },
                             { "reset with the machine unchanged", -1, true, -1 },
                             { "second change within the fade", 1, false, 1024 } };
    const double rate = 44100.0;
    const int n = 256;

    for (const auto& change : changes)
    {
        TapeRig rig (rate);
        // Each case starts on a machine other than its target: 0 before a change to 2, otherwise
        // 2.
        rig.params.set ("SAT_MACHINE", change.toMachine == 2 ? 0.0f : 2.0f);
        rig.params.set ("SAT_MIX", 100.0f);
        rig.params.set ("SAT_DRIVE", 14.0f);
        rig.prepare();

        auto left = sine (110.0, rate, (int) (rate * 2.0), 0.4f, 0.0, Scaling::inFloat);
        // Trimmed to whole 256-sample blocks: 88200 samples become 344 × 256 = 88064.
        left.resize (left.size() / n * n);
        auto right = left;
        // 44100 rounded down to a block boundary is 172 × 256 = 44032.
        const size_t switchAt = 44100 / n * n;
        for (size_t start = 0; start < left.size(); start += n)
        {
            bool reset = false;
            if (start == switchAt)
            {
                if (change.toMachine >= 0)
                    rig.params.set ("SAT_MACHINE", float (change.toMachine));
                reset = change.reset;
            }
            float heldBefore[2] {};
            // The second change comes 1024 samples, four blocks, into the first 3528-sample fade,
            // at block start 45056.
            const bool second = change.secondMachineAfter > 0 && start == switchAt + (size_t) change.secondMachineAfter;
            if (second)
            {
                rig.params.set ("SAT_MACHINE", 0.0f);
                // The last tape outputs are read before the block so they can be matched against
                // what the restarted fade holds.
                heldBefore[0] = StageTestAccess::lastTapeOutput (rig.stage, 0);
                heldBefore[1] = StageTestAccess::lastTapeOutput (rig.stage, 1);
            }
            rig.block (left.data() + start, right.data() + start, n, reset);
            // The allocation total is cumulative, so it must stay at zero after every block, fades
            // included.
            ASSERT_EQ (rig.stageAllocations, 0) << change.what << " block at " << start;
            if (second)
            {
                const auto& fade = StageTestAccess::crossfade (rig.stage);
                EXPECT_TRUE (fade.active && fade.holdPrevious);
                EXPECT_EQ (fade.heldSamples[0], heldBefore[0]);
                EXPECT_EQ (fade.heldSamples[1], heldBefore[1]);
                EXPECT_EQ (fade.length, 3528);
                // The restarted fade has its full 3528-sample length again and has run exactly one
                // block of 256.
                EXPECT_EQ (fade.position, n);
            }
        }

        const auto before = largestStep (left, switchAt - 4410, switchAt);
        const auto after = largestStep (left, left.size() - 4410, left.size());
        // The 6000 samples after the switch cover the whole 3528-sample fade; `before` and `after`
        // give the steady slope for 0.1 s either side.
        const auto during = largestStep (left, switchAt, switchAt + 6000);
        for (const auto v : left)
            ASSERT_TRUE (std::isfinite (v) && std::abs (v) < 4.0f);
        // An equal-power fade of two correlated signals may rise by up to sqrt 2; a step would be
        // several times the steady slope. The reset fade advances one machine state twice per
        // sample, which roughens it a little more.
        EXPECT_LT (during, (change.reset ? 2.0f : 1.5f) * std::max (before, after)) << change.what;
    }
}
