#include "plugin/PluginProcessor.h"
#include "presets/FactoryPresets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

// The whole chain against recordings of its own output, made before the speed work: noise, a
// sweep and transients through a table of settings that reach every waveshaper, machine and mode.
// Faster arithmetic may move the output only below -100 dBFS.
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

void set (VornelAudioProcessor& p, const char* id, float plain)
{
    auto* parameter = p.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

void applyDefault (VornelAudioProcessor& p)
{
    const auto& table = getFactoryPresets();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].name == "Default")
            p.presetManager->loadFactoryPreset ((int) i);
}

void switchEveryStageOn (VornelAudioProcessor& p)
{
    for (auto* id : { "EQ_BYPASS", "HP_ON", "LS_ON", "B1_ON", "B2_ON", "B3_ON", "B4_ON", "HS_ON", "LP_ON",
                      "SAT_BYPASS", "DIST_BYPASS", "COMP_BYPASS", "DEESS_BYPASS", "MAGIC_AIR", "MAGIC_WIDEN",
                      "OUTPUT_PROTECT_ON" })
        set (p, id, 1.0f);
    set (p, "B2_GAIN", 3.0f);
    set (p, "HS_GAIN", 4.0f);
    set (p, "DEESS_AMOUNT", 50.0f);
    set (p, "CONSOLE_AMOUNT", 60.0f);
    set (p, "DIST_DRIVE", 12.0f);
    set (p, "SAT_DRIVE", 18.0f);
}

const std::vector<Setting>& settings()
{
    static const std::vector<Setting> table {
        { "default-1x", 0, false, {} },
        { "default-2x", 1, false, {} },
        { "default-4x", 2, false, {} },
        { "punch-master-tube-2x", 1, true, { { "CONSOLE_MODE", 2.0f } } },
        { "thick-classic-iron-1x", 0, true,
          { { "CONSOLE_MODE", 1.0f }, { "SAT_MACHINE", 1.0f }, { "DIST_STYLE", 1.0f }, { "SAT_HFSOFT", 6.0f },
            { "SAT_LFBUMP", 4.0f }, { "SAT_CHAR", 0.8f }, { "SAT_COMP", 0.7f }, { "DIST_TONE", 4.0f } } },
        { "focus-vintage-excite-4x", 2, true,
          { { "CONSOLE_MODE", 3.0f }, { "SAT_MACHINE", 2.0f }, { "DIST_STYLE", 2.0f }, { "SAT_SPEED", 0.0f },
            { "SAT_DRIVE", 28.0f }, { "DIST_TONE", -5.0f }, { "LS_GAIN", -6.0f }, { "B4_GAIN", 8.0f } } },
        { "clean-master-clip-2x", 1, true,
          { { "CONSOLE_MODE", 0.0f }, { "DIST_STYLE", 3.0f }, { "DIST_DRIVE", 30.0f }, { "SAT_MIX", 100.0f },
            { "INPUT_GAIN", 9.0f }, { "HP_SLOPE", 2.0f }, { "LP_FREQ", 9000.0f } } },
    };
    return table;
}

/** Noise, then a 20 Hz to 20 kHz logarithmic sweep, then decaying bursts and clicks; the right
    channel differs from the left so the stereo paths do real work. Own generator, so the input is
    the same with every standard library. */
juce::AudioBuffer<float> makeInput()
{
    juce::AudioBuffer<float> input (2, 3 * segment);
    std::uint32_t seed = 12345u;
    auto uniform = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float> (seed >> 8) / 8388608.0f - 1.0f;
    };

    for (int i = 0; i < segment; ++i)
        for (int ch = 0; ch < 2; ++ch)
            input.setSample (ch, i, 0.35f * uniform());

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
        input.setSample (0, 2 * segment + i, 0.9f * envelope * uniform() + click);
        input.setSample (1, 2 * segment + i, 0.6f * envelope * uniform() - click);
    }
    return input;
}

juce::AudioBuffer<float> render (const Setting& setting)
{
    VornelAudioProcessor processor;
    applyDefault (processor);
    if (setting.everyStage)
        switchEveryStageOn (processor);
    for (const auto& [id, value] : setting.values)
        set (processor, id, value);
    set (processor, "OS_FACTOR", static_cast<float> (setting.oversampling));

    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    auto audio = makeInput();
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, n);
        processor.processBlock (block, midi);
    }
    return audio;
}

juce::File referenceFile (const Setting& setting)
{
    return juce::File (VORNEL_TEST_FIXTURES).getChildFile ("chain").getChildFile (juce::String (setting.name) + ".f32");
}
} // namespace

TEST (ChainReference, EverySettingNullsAgainstItsRecordingBelowMinus100Dbfs)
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

        float worst = 0.0f, peak = 0.0f;
        int worstAt = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < output.getNumSamples(); ++i)
            {
                const auto expected = reference[ch * output.getNumSamples() + i];
                const auto difference = std::abs (output.getSample (ch, i) - expected);
                peak = std::max (peak, std::abs (expected));
                ASSERT_TRUE (std::isfinite (output.getSample (ch, i)));
                if (difference > worst)
                {
                    worst = difference;
                    worstAt = i;
                }
            }

        // The recording must be real audio, or the null says nothing.
        EXPECT_GT (peak, 0.05f);
        EXPECT_LT (worst, 1.0e-5f) << "residual " << 20.0 * std::log10 (std::max (worst, 1.0e-30f))
                                   << " dBFS at sample " << worstAt;
        std::cout << setting.name << ": residual peak "
                  << (worst > 0.0f ? juce::String (20.0 * std::log10 (worst), 1) + " dBFS" : juce::String ("exact"))
                  << "\n";
    }
}
