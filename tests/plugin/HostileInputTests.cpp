#include "support/ProcessorDriver.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

// What a broken plug-in upstream or an uninitialised host buffer hands the strip: NaN and
// infinities, one sample or a whole block, and finite samples far beyond any real signal. Each
// stage alone and the whole chain, at every oversampling choice, mono and stereo, processing,
// master-bypassed and host-bypassed.

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int warmUpBlocks = 12; // the bad samples arrive in block 12
constexpr auto notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr auto inf = std::numeric_limits<float>::infinity();

struct Setting
{
    const char* name;
    bool everyStage;
    std::vector<std::pair<const char*, float>> values;
    // How long a +80 dBFS burst takes to ring out: the tape stage's level match follows the
    // input's power over 50 ms and glides over 200 ms, so it needs about two seconds.
    double tailSeconds = 0.5;
};

// Each stage alone switches every stage off first ("alone" below), then one on.
const std::vector<Setting>& settings()
{
    static const std::vector<Setting> table {
        { "oversampler alone", false, {} },
        // clang-format off
        { "equaliser alone", false,
          { { "EQ_BYPASS", 1.0f }, { "HP_ON", 1.0f }, { "LP_ON", 1.0f }, { "LS_GAIN", 6.0f }, { "B1_FREQ", 20.0f },
            { "B1_Q", 10.0f }, { "B1_GAIN", -18.0f }, { "B3_GAIN", 12.0f }, { "HS_GAIN", 6.0f } },
          1.0 }, // the 20 Hz, Q 10 bell
        // clang-format on
        { "console Thick alone", false, { { "CONSOLE_MODE", 1.0f }, { "CONSOLE_AMOUNT", 80.0f } } },
        { "console Punch alone", false, { { "CONSOLE_MODE", 2.0f }, { "CONSOLE_AMOUNT", 80.0f } } },
        { "console Focus alone", false, { { "CONSOLE_MODE", 3.0f }, { "CONSOLE_AMOUNT", 80.0f } } },
        { "de-esser alone", false, { { "DEESS_BYPASS", 1.0f }, { "DEESS_AMOUNT", 70.0f } } },
        { "distortion Tube alone", false, { { "DIST_BYPASS", 1.0f }, { "DIST_STYLE", 0.0f }, { "DIST_DRIVE", 18.0f } } },
        { "distortion Iron alone", false, { { "DIST_BYPASS", 1.0f }, { "DIST_STYLE", 1.0f }, { "DIST_DRIVE", 18.0f } } },
        { "distortion Excite alone", false, { { "DIST_BYPASS", 1.0f }, { "DIST_STYLE", 2.0f }, { "DIST_DRIVE", 18.0f } } },
        { "distortion Clip alone", false, { { "DIST_BYPASS", 1.0f }, { "DIST_STYLE", 3.0f }, { "DIST_DRIVE", 18.0f } } },
        { "tape Master alone", false, { { "SAT_BYPASS", 1.0f }, { "SAT_MACHINE", 0.0f }, { "SAT_DRIVE", 20.0f } }, 2.5 },
        { "tape Classic alone", false, { { "SAT_BYPASS", 1.0f }, { "SAT_MACHINE", 1.0f }, { "SAT_DRIVE", 20.0f } }, 2.5 },
        { "tape Vintage alone", false, { { "SAT_BYPASS", 1.0f }, { "SAT_MACHINE", 2.0f }, { "SAT_DRIVE", 20.0f } }, 2.5 },
        { "compressor alone", false, { { "COMP_BYPASS", 1.0f }, { "COMP_CEILING_DB", -30.0f } } },
        { "air alone", false, { { "MAGIC_AIR", 1.0f } } },
        { "widen alone", false, { { "MAGIC_WIDEN", 1.0f } } },
        { "output protect alone", false, { { "OUTPUT_PROTECT_ON", 1.0f } } },
        { "Default", false, {}, 2.5 },
        { "every stage", true, { { "CONSOLE_MODE", 2.0f } }, 2.5 },
        // clang-format off
        { "every gain at its top", true,
          { { "INPUT_GAIN", 24.0f }, { "LS_GAIN", 18.0f }, { "B1_GAIN", 18.0f }, { "B2_GAIN", 18.0f },
            { "B3_GAIN", 18.0f }, { "B4_GAIN", 18.0f }, { "HS_GAIN", 18.0f }, { "DIST_DRIVE", 36.0f },
            { "SAT_DRIVE", 30.0f }, { "COMP_OUTPUT_GAIN_DB", 24.0f }, { "OUTPUT_GAIN", 24.0f },
            { "OUTPUT_PROTECT_ON", 0.0f }, { "CONSOLE_AMOUNT", 100.0f } },
          2.5 },
        // clang-format on
    };
    return table;
}

enum class Bypass
{
    none,
    master,
    host
};

struct Bad
{
    const char* name;
    float value;
    bool wholeBlock;
};

/** The processor for one case, prepared like a host would. */
struct Case
{
    const Setting& setting;
    int oversampling;
    int channels;
    Bypass bypass;
};

void prepare (vornel::test::ProcessorDriver& d, const Case& c)
{
    using namespace vornel::test;
    applyDefaultPreset (d.processor);
    if (c.setting.everyStage)
        switchEveryStageOn (d.processor);
    if (std::string (c.setting.name).find ("alone") != std::string::npos)
        switchEveryStageOff (d.processor);
    for (const auto& [id, value] : c.setting.values)
        d.set (id, value);
    d.set ("OS_FACTOR", (float) c.oversampling);
    d.set ("MASTER_BYPASS", c.bypass == Bypass::master ? 1.0f : 0.0f);
    d.prepare (rate, blockSize, c.channels);
}

/** Noise with the right channel unlike the left; own generator, so every library gives the same. */
juce::AudioBuffer<float> makeInput (int channels, int blocks)
{
    juce::AudioBuffer<float> input (channels, blocks * blockSize);
    vornel::test::PortableNoise random { 99u };
    for (int i = 0; i < input.getNumSamples(); ++i)
        for (int ch = 0; ch < channels; ++ch)
            input.setSample (ch, i, 0.3f * random.next());
    return input;
}

/** Writes `value` into block `warmUpBlocks`: one sample per channel, or the whole block. */
void spoil (juce::AudioBuffer<float>& audio, const Bad& bad)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < blockSize; ++i)
            if (bad.wholeBlock || i == 100 + 7 * ch)
                audio.setSample (ch, warmUpBlocks * blockSize + i, bad.value);
}

/** Every meter and readout the editor shows. */
bool metersFinite (const VornelAudioProcessor& p)
{
    bool finite = std::isfinite (p.getMeters().read().compGainDb) && std::isfinite (p.getMeters().read().consoleLevelDb)
                  && std::isfinite (p.getMeters().read().tapeLevelDb) && std::isfinite (p.getMeters().read().deEssReductionDb);
    for (size_t side = 0; side < 2; ++side)
        finite = finite && std::isfinite (p.getMeters().read().peakDb[side]) && std::isfinite (p.getMeters().read().rmsDb[side])
                 && std::isfinite (p.getMeters().read().peakDb[2 + side]) && std::isfinite (p.getMeters().read().rmsDb[2 + side]);
    return finite;
}

/** Runs `audio` through a fresh processor block by block. Under a bypass, the blocks from two
    before the bad one to four after it are bypassed, so the chain resumes on a dry ring that saw
    them. Returns false as soon as a meter is not finite. */
bool render (const Case& c, juce::AudioBuffer<float>& audio)
{
    vornel::test::ProcessorDriver d;
    prepare (d, c);
    bool finite = true;
    vornel::test::forEachBlock (audio, { blockSize }, [&] (juce::AudioBuffer<float>& block, int k) {
        const bool bypassed = k >= warmUpBlocks - 2 && k <= warmUpBlocks + 4;
        if (c.bypass == Bypass::master)
            d.set ("MASTER_BYPASS", bypassed ? 1.0f : 0.0f);

        if (c.bypass == Bypass::host && bypassed)
            d.processBlockBypassed (block);
        else
            d.processBlock (block);
        finite = finite && metersFinite (d.processor);
    });
    return finite;
}

std::string describe (const Case& c)
{
    static const char* bypassNames[] { "processing", "master bypass", "host bypass" };
    return std::string (c.setting.name) + ", " + std::to_string (1 << c.oversampling) + "x, "
           + (c.channels == 1 ? "mono, " : "stereo, ") + bypassNames[(int) c.bypass];
}

template <typename Body>
void forEveryCase (Body&& body)
{
    for (const auto& setting : settings())
        for (int oversampling = 0; oversampling <= 2; ++oversampling)
            for (int channels = 1; channels <= 2; ++channels)
                for (auto bypass : { Bypass::none, Bypass::master, Bypass::host })
                    body (Case { setting, oversampling, channels, bypass });
}
} // namespace

// A non-finite sample enters the chain, the dry path and the meters as silence: the output is the
// one the same input with zeros in those places gives, sample for sample, so nothing latches and
// the chain is back to normal as soon as its own tail has passed.
TEST (HostileInput, NonFiniteSamplesPlayAsSilenceInEveryStageAndPath)
{
    // clang-format off
    const std::vector<Bad> bads { { "one NaN", notANumber, false }, { "one +inf", inf, false },
                                  { "one -inf", -inf, false }, { "a block of NaN", notANumber, true } };
    // clang-format on
    constexpr int blocks = warmUpBlocks + 20;

    forEveryCase ([&] (const Case& c) {
        // The same input with zeros where the bad samples go, one sample or the whole block.
        const auto silenced = [&] (bool wholeBlock) {
            auto audio = makeInput (c.channels, blocks);
            spoil (audio, { "zero", 0.0f, wholeBlock });
            render (c, audio);
            return audio;
        };
        const juce::AudioBuffer<float> cleans[] { silenced (false), silenced (true) };

        for (const auto& bad : bads)
        {
            SCOPED_TRACE (describe (c) + ", " + bad.name);
            const auto& clean = cleans[bad.wholeBlock ? 1 : 0];
            auto audio = makeInput (c.channels, blocks);
            spoil (audio, bad);
            EXPECT_TRUE (render (c, audio)) << "a meter went non-finite";

            int firstDifference = -1;
            for (int ch = 0; ch < c.channels && firstDifference < 0; ++ch)
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    if (! (audio.getSample (ch, i) == clean.getSample (ch, i)))
                    {
                        firstDifference = i;
                        break;
                    }
            ASSERT_EQ (firstDifference, -1) << "output differs from the silenced input's from sample "
                                            << firstDifference << " (" << audio.getSample (0, std::max (0, firstDifference)) << ")";
        }
    });
}

// Finite samples far beyond any real signal (a +600 dBFS sample, the largest float, a whole block
// of them) must not make any stage's state non-finite either: the output stays finite and comes
// back to the level the same input without them has, once the stage's tail has passed. The input
// is held at +80 dBFS, so the tail is that of a +80 dBFS burst.
TEST (HostileInput, HugeFiniteSamplesLeaveEveryStageFiniteAndRecover)
{
    const std::vector<Bad> bads { { "one 1e30", 1.0e30f, false }, { "one -FLT_MAX", -FLT_MAX, false }, { "a block of FLT_MAX", FLT_MAX, true } };
    constexpr int measured = 19; // the last 0.1 s of the tail

    const auto level = [] (const juce::AudioBuffer<float>& audio, int ch) {
        return vornel::test::rmsDb (audio, ch, audio.getNumSamples() - measured * blockSize, audio.getNumSamples());
    };

    forEveryCase ([&] (const Case& c) {
        if (c.bypass != Bypass::none)
            return; // the bypassed paths only delay the input
        const int blocks = warmUpBlocks + 1 + (int) std::ceil (c.setting.tailSeconds * rate / blockSize);
        auto clean = makeInput (c.channels, blocks);
        render (c, clean);

        for (const auto& bad : bads)
        {
            SCOPED_TRACE (describe (c) + ", " + bad.name);
            auto audio = makeInput (c.channels, blocks);
            spoil (audio, bad);
            EXPECT_TRUE (render (c, audio)) << "a meter went non-finite";
            for (int ch = 0; ch < c.channels; ++ch)
            {
                for (int i = 0; i < audio.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (audio.getSample (ch, i))) << "channel " << ch << ", sample " << i;
                EXPECT_NEAR (level (audio, ch), level (clean, ch), 1.0) << "channel " << ch;
            }
        }
    });
}
