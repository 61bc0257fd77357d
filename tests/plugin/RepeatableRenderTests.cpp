#include "dsp/AnalysisWindow.h"
#include "support/ProcessorDriver.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <vector>

// Two exports of one session must null. Hosts run a plug-in while their transport stands, so what
// follows a long digital silence must not depend on how long the silence lasted or on what came
// before it; and after the host's reset (stop, prepare) the plug-in must sound as a new instance.

namespace
{
using vornel::test::ProcessorDriver;
using vornel::test::Settings;

constexpr int blockSize = 512;

struct Case
{
    const char* name;
    double rate;
    int oversampling;
    bool everyStage;
    Settings values;
};

std::vector<Case> cases()
{
    struct Setting
    {
        const char* name;
        bool everyStage;
        Settings values;
    };
    // clang-format off
    const std::vector<Setting> settings {
        { "Default", false, {} },
        { "EveryStage", true, {} },
        { "EveryStageVintagePunch", true,
          { { "SAT_MACHINE", 2.0f }, { "CONSOLE_MODE", 2.0f }, { "B1_FREQ", 20.0f },
            { "B1_Q", 10.0f }, { "B1_GAIN", -18.0f } } },
        { "Thick", false, { { "CONSOLE_MODE", 1.0f }, { "CONSOLE_AMOUNT", 100.0f } } },
        { "Punch", false, { { "CONSOLE_MODE", 2.0f }, { "CONSOLE_AMOUNT", 100.0f } } },
        { "Focus", false, { { "CONSOLE_MODE", 3.0f }, { "CONSOLE_AMOUNT", 100.0f } } },
        { "Air", false, { { "MAGIC_AIR", 1.0f } } },
    };
    // clang-format on

    std::vector<Case> table;
    for (const auto& setting : settings)
        for (const auto rate : { 44100.0, 48000.0, 96000.0 })
            // Every setting at 48 kHz; the other rates with every stage on.
            if (rate == 48000.0 || std::string (setting.name) == "EveryStage")
                for (int oversampling = 0; oversampling < 3; ++oversampling)
                    table.push_back ({ setting.name, rate, oversampling, setting.everyStage, setting.values });
    return table;
}

std::string caseName (const testing::TestParamInfo<Case>& info)
{
    return std::string (info.param.name) + "_" + std::to_string ((int) (info.param.rate / 100.0)) + "_"
           + std::to_string (1 << info.param.oversampling) + "x";
}

void configure (ProcessorDriver& d, const Case& c)
{
    vornel::test::applySetting (d.processor, c.everyStage, c.values);
    d.set ("OS_FACTOR", static_cast<float> (c.oversampling));
    d.prepare (c.rate, blockSize);
}

/** Whole host blocks lasting at least `seconds`: a host's transport starts on a block, so the
    music starts on one in every render. */
int wholeBlocks (double seconds, double rate)
{
    return blockSize * static_cast<int> (std::ceil (seconds * rate / blockSize));
}

/** Noise of `noiseSeconds`, then silence up to whole blocks of at least `seconds`. */
juce::AudioBuffer<float> noiseThenSilence (double noiseSeconds, double seconds, double rate, float amplitude, unsigned seed)
{
    auto buffer = vornel::test::noiseBuffer (2, wholeBlocks (seconds, rate), amplitude, seed);
    const auto noiseLength = static_cast<int> (std::lround (noiseSeconds * rate));
    buffer.clear (noiseLength, buffer.getNumSamples() - noiseLength);
    return buffer;
}

/** Peak of the difference in dBFS, -300 where every sample matches bit for bit. */
double differenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float peak = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            peak = std::max (peak, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return peak > 0.0f ? 20.0 * std::log10 (peak) : -300.0;
}

/** A render: noise (`noiseSeconds`, its own seed and level), digital silence to `idleSeconds` in
    all, then the probe; the samples before the probe and the probe's output. */
struct Render
{
    int samplesBefore;
    juce::AudioBuffer<float> output;
};

Render render (const Case& c, double noiseSeconds, float level, unsigned seed, double idleSeconds,
               const juce::AudioBuffer<float>& probe)
{
    ProcessorDriver d;
    configure (d, c);
    auto before = noiseThenSilence (noiseSeconds, idleSeconds, c.rate, level, seed);
    d.process (before, { blockSize });
    return { before.getNumSamples(), d.run (probe, { blockSize }) };
}
} // namespace

class RepeatableRender : public testing::TestWithParam<Case>
{
};

TEST_P (RepeatableRender, OutputAfterLongSilenceIgnoresItsLengthAndWhatCameBefore)
{
    const auto& c = GetParam();
    const auto probe = noiseThenSilence (0.25, 0.3, c.rate, 0.5f, 2u);

    // Other noise before, and 4.0 s of silence against 5.3 s.
    const auto first = render (c, 0.5, 0.5f, 1u, 4.5, probe);
    const auto second = render (c, 0.373, 0.3f, 3u, 5.673, probe);

    // The 20 ms windows (and the de-esser's 5 ms ones) stand at another phase in each.
    const auto offset = (second.samplesBefore - first.samplesBefore) << c.oversampling;
    ASSERT_NE (offset % vornel::analysis::windowLength (c.rate * (1 << c.oversampling)), 0);
    ASSERT_NE (offset % static_cast<int> (0.005 * c.rate * (1 << c.oversampling)), 0);

    const auto difference = differenceDb (first.output, second.output);
    std::cout << c.name << ": difference after silence " << difference << " dBFS\n";
    EXPECT_LE (difference, -120.0);
    EXPECT_GT (vornel::test::peakDb (first.output, -1, 0, first.output.getNumSamples()), -20.0);
}

TEST_P (RepeatableRender, HostResetSoundsAsANewInstance)
{
    const auto& c = GetParam();
    const auto probe = noiseThenSilence (0.25, 0.3, c.rate, 0.5f, 2u);

    ProcessorDriver used;
    configure (used, c);
    auto before = noiseThenSilence (0.43, 0.43, c.rate, 0.5f, 1u);
    used.process (before, { blockSize });
    used.processor.reset();
    used.prepare (c.rate, blockSize);
    const auto afterReset = used.run (probe, { blockSize });

    ProcessorDriver fresh;
    configure (fresh, c);
    const auto expected = fresh.run (probe, { blockSize });

    const auto difference = differenceDb (afterReset, expected);
    std::cout << c.name << ": difference after reset " << difference << " dBFS\n";
    EXPECT_LE (difference, -120.0);
}

INSTANTIATE_TEST_SUITE_P (Settings, RepeatableRender, testing::ValuesIn (cases()), caseName);
