#include "support/ProcessorDriver.h"
#include "support/Signals.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

// The whole chain against recordings of its own output, made before the speed work: noise, a
// sweep and transients through a table of settings that reach every waveshaper, machine and mode.
// (Made again when the tape stage's low filters, the equaliser and the console's filters moved to
// double arithmetic: that took their rounding noise out of the output, -94, -85 and -75 dBFS RMS in
// "Default" at 1x, 2x and 4x for the tape stage, -61 to -86 dBFS RMS in the settings below with the
// equaliser on, -99 to -120 dBFS RMS for the console.)
// (Made again when the equaliser, the tape stage's bump and low shelves, the console's filters and
// the width low-pass took double-precision designs: float coefficients had moved low bands at high
// chain rates, a 20 Hz, Q 10 cut by 12 dB at 176.4 kHz, the tape bump by 0.2 dB at 20 Hz at 192 kHz.
// The recordings moved only in the sweep's bass, where those filters act: -104 dBFS RMS for
// "Default" at 1x (float rounding of the coefficients), -61 and -55 dBFS RMS at 2x and 4x (the tape
// bump), -61 to -41 dBFS RMS, peaks up to -14 dBFS, in the settings below driven into the tape.)
// (Made again when an analysis window that has counted only silence came to start at the first
// sample that is not: the air and width enhancers' first window now opens with the music, not 5 ms
// before it where the de-esser's lookahead leaves silence. The four settings with them on moved by
// -41 to -52 dBFS RMS, peaks -22 to -28 dBFS; "Default" did not move.)
// Faster arithmetic may move the output only below -100 dBFS, or no further than the chain's own
// rounding noise where that lies higher.
//
// To record the references again (only after an intended change of sound):
//     VORNEL_WRITE_CHAIN_REFERENCE=1 vornel_tests --gtest_filter='ChainReference*'

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int segment = 9600; // 0.2 s each of noise, sweep and transients

struct Setting
{
    const char* name;
    int oversampling;
    bool everyStage;
    std::vector<std::pair<const char*, float>> values;
};

const std::vector<Setting>& settings()
{
    static const std::vector<Setting> table {
        { "default-1x", 0, false, {} },
        { "default-2x", 1, false, {} },
        { "default-4x", 2, false, {} },
        { "punch-master-tube-2x", 1, true, { { "CONSOLE_MODE", 2.0f } } },
        // clang-format off
        { "thick-classic-iron-1x", 0, true,
          { { "CONSOLE_MODE", 1.0f }, { "SAT_MACHINE", 1.0f }, { "DIST_STYLE", 1.0f }, { "SAT_HFSOFT", 6.0f },
            { "SAT_LFBUMP", 4.0f }, { "SAT_CHAR", 0.8f }, { "SAT_COMP", 0.7f }, { "DIST_TONE", 4.0f } } },
        { "focus-vintage-excite-4x", 2, true,
          { { "CONSOLE_MODE", 3.0f }, { "SAT_MACHINE", 2.0f }, { "DIST_STYLE", 2.0f }, { "SAT_SPEED", 0.0f },
            { "SAT_DRIVE", 28.0f }, { "DIST_TONE", -5.0f }, { "LS_GAIN", -6.0f }, { "B4_GAIN", 8.0f } } },
        { "clean-master-clip-2x", 1, true,
          { { "CONSOLE_MODE", 0.0f }, { "DIST_STYLE", 3.0f }, { "DIST_DRIVE", 30.0f }, { "SAT_MIX", 100.0f },
            { "INPUT_GAIN", 9.0f }, { "HP_SLOPE", 2.0f }, { "LP_FREQ", 9000.0f } } },
        // clang-format on
    };
    return table;
}

/** Noise, then a 20 Hz to 20 kHz logarithmic sweep, then decaying bursts and clicks; the right
    channel differs from the left so the stereo paths do real work. Own generator, so the input is
    the same with every standard library. */
juce::AudioBuffer<float> makeInput()
{
    juce::AudioBuffer<float> input (2, 3 * segment);
    vornel::test::PortableNoise random { 12345u };

    for (int i = 0; i < segment; ++i)
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, i, 0.35f * random.next());

    for (int i = 0; i < segment; ++i)
    {
        const double t = i / rate, duration = segment / rate;
        const double phase = 2.0 * juce::MathConstants<double>::pi * 20.0 * duration / std::log (1000.0)
                             * (std::pow (1000.0, t / duration) - 1.0);
        input.setSample (0, segment + i, static_cast<float> (0.5 * std::sin (phase)));
        input.setSample (1, segment + i, static_cast<float> (0.5 * std::sin (phase + 0.7)));
    }

    for (int i = 0; i < segment; ++i)
    {
        const int sinceBurst = i % 2400;
        const float envelope = std::exp (-static_cast<float> (sinceBurst) / 300.0f);
        const float click = sinceBurst == 1200 ? 0.95f : 0.0f;
        input.setSample (0, 2 * segment + i, 0.9f * envelope * random.next() + click);
        input.setSample (1, 2 * segment + i, 0.6f * envelope * random.next() - click);
    }
    return input;
}

juce::AudioBuffer<float> render (const Setting& setting, float inputGain = 1.0f)
{
    vornel::test::ProcessorDriver d;
    vornel::test::applySetting (d.processor, setting.everyStage, setting.values);
    d.set ("OS_FACTOR", static_cast<float> (setting.oversampling));
    d.prepare (rate, blockSize);

    auto audio = makeInput();
    audio.applyGain (inputGain);
    d.process (audio, { blockSize });
    return audio;
}

juce::File referenceFile (const Setting& setting)
{
    return vornel::test::fixturesFolder().getChildFile ("chain").getChildFile (juce::String (setting.name) + ".f32");
}
} // namespace

TEST (ChainReference, EverySettingNullsBelowMinus100DbfsOrWithinItsOwnRoundingFloor)
{
    const bool record = std::getenv ("VORNEL_WRITE_CHAIN_REFERENCE") != nullptr;

    for (const auto& setting : settings())
    {
        SCOPED_TRACE (setting.name);
        const auto output = render (setting);
        const auto file = referenceFile (setting);

        if (record)
        {
            file.getParentDirectory().createDirectory();
            juce::MemoryBlock bytes;
            for (int ch = 0; ch < 2; ++ch)
                bytes.append (output.getReadPointer (ch), sizeof (float) * (size_t) output.getNumSamples());
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
            continue;
        }

        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
        ASSERT_EQ (bytes.getSize(), 2 * sizeof (float) * (size_t) output.getNumSamples());
        const auto* reference = static_cast<const float*> (bytes.getData());

        // The chain's own rounding floor: the same build with the input one float step louder.
        // Where float filters near their poles and saturators with feedback (a tape machine
        // driven hard) amplify rounding, any change of arithmetic, however exact in itself,
        // reshuffles that noise; so the null must reach -100 dBFS or, where the chain's own floor
        // lies above that, stay within 6 dB of it.
        const auto nudged = render (setting, 1.0f + 1.1920929e-7f);

        // Per segment (noise, sweep, transients) and channel: RMS of the residual, the usual
        // measure of a null, and its peak, so one wrong sample shows too.
        struct Level
        {
            double rms = 0.0;
            float peak = 0.0f;
        };
        const auto residual = [&output] (const float* other, int ch, int part) {
            Level level;
            double sum = 0.0;
            for (int i = part * segment; i < (part + 1) * segment; ++i)
            {
                const auto difference = std::abs (output.getSample (ch, i) - other[i]);
                level.peak = std::max (level.peak, difference);
                sum += (double) difference * difference;
            }
            level.rms = std::sqrt (sum / segment);
            return level;
        };
        const auto db = [] (double v) { return v > 0.0 ? juce::String (20.0 * std::log10 (v), 1) + " dBFS" : juce::String ("exact"); };

        float peak = 0.0f;
        Level worst, worstFloor;
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* expected = reference + ch * output.getNumSamples();
            for (int i = 0; i < output.getNumSamples(); ++i)
            {
                ASSERT_TRUE (std::isfinite (output.getSample (ch, i)));
                peak = std::max (peak, std::abs (expected[i]));
            }

            for (int part = 0; part < 3; ++part)
            {
                SCOPED_TRACE (testing::Message() << "channel " << ch << ", segment " << part);
                const auto level = residual (expected, ch, part);
                const auto floor = residual (nudged.getReadPointer (ch), ch, part);
                EXPECT_LE (level.rms, std::max (1.0e-5, 2.0 * floor.rms))
                    << "residual RMS " << db (level.rms) << ", own floor " << db (floor.rms);
                EXPECT_LE (level.peak, std::max (3.1623e-5f, 4.0f * floor.peak))
                    << "residual peak " << db (level.peak) << ", own floor " << db (floor.peak);
                worst.rms = std::max (worst.rms, level.rms);
                worst.peak = std::max (worst.peak, level.peak);
                worstFloor.rms = std::max (worstFloor.rms, floor.rms);
                worstFloor.peak = std::max (worstFloor.peak, floor.peak);
            }
        }

        // The recording must be real audio, or the null says nothing.
        EXPECT_GT (peak, 0.05f);
        std::cout << setting.name << ": residual RMS " << db (worst.rms) << ", peak " << db (worst.peak)
                  << " (own floor RMS " << db (worstFloor.rms) << ", peak " << db (worstFloor.peak) << ")\n";
    }
}
