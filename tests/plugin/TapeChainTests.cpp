#include "plugin/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/ChainSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// The distortion and tape stages as the host reaches them: through prepareToPlay and processBlock,
// with machine, speed and style changes, crossfades and reset requests along the way.

namespace
{
void set (VornelAudioProcessor& processor, const char* id, float plain)
{
    vornel::test::setParameter (processor, id, plain);
}
} // namespace

TEST (TapePathThroughProcessor, FullScaleNoiseAtPlus24DbThroughEveryMachineSpeedStyleAndRate)
{
    std::mt19937 random (99);
    std::uniform_real_distribution<float> fullScale (-1.0f, 1.0f);
    const int hostBlock = 512;

    for (const double rate : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0 })
    {
        for (int os = 0; os < 3; ++os)
        {
            SCOPED_TRACE (testing::Message() << "rate " << rate << " os " << os);
            VornelAudioProcessor processor;
            set (processor, "OS_FACTOR", float (os));
            set (processor, "EQ_BYPASS", 1.0f);
            set (processor, "INPUT_GAIN", 24.0f);
            set (processor, "OUTPUT_PROTECT_ON", 0.0f);
            set (processor, "DIST_DRIVE", 36.0f);
            set (processor, "SAT_DRIVE", 30.0f);
            set (processor, "SAT_HFSOFT", 12.0f);
            set (processor, "SAT_LFBUMP", 6.0f);
            processor.setRateAndBufferSizeDetails (rate, hostBlock);
            processor.prepareToPlay (rate, hostBlock);

            juce::AudioBuffer<float> buffer (2, hostBlock);
            juce::MidiBuffer midi;
            bool finite = true;
            float peak = 0.0f;
            std::int64_t allocations = 0;

            // Every machine x speed x style in turn, three blocks each: a machine change often
            // lands inside the previous 80 ms fade. Now and then a reset request and a stage
            // switched off and on again.
            int block = 0;
            for (int machine = 0; machine < 3; ++machine)
            for (int speed = 0; speed < 2; ++speed)
            for (int style = 0; style < 4; ++style)
            {
                set (processor, "SAT_MACHINE", float (machine));
                set (processor, "SAT_SPEED", float (speed));
                set (processor, "DIST_STYLE", float (style));
                set (processor, "SAT_BYPASS", style == 2 && speed == 1 ? 0.0f : 1.0f);
                set (processor, "DIST_MIX", style == 3 ? 40.0f : 100.0f);
                if (style == 1)
                    processor.tapeStateResetRequested.store (true);

                for (int k = 0; k < 3; ++k, ++block)
                {
                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < hostBlock; ++i)
                            buffer.setSample (ch, i, fullScale (random));

                    vornel::test::AllocationCounter counter;
                    processor.processBlock (buffer, midi);
                    allocations += counter.count();

                    for (int ch = 0; ch < 2; ++ch)
                        for (int i = 0; i < hostBlock; ++i)
                        {
                            const auto v = buffer.getSample (ch, i);
                            finite = finite && std::isfinite (v);
                            peak = std::max (peak, std::abs (v));
                        }
                }
            }

            EXPECT_TRUE (finite);
            EXPECT_LT (peak, 4.0f);
            EXPECT_GT (peak, 0.01f);
            EXPECT_EQ (allocations, 0);
            EXPECT_GE (processor.tapeLevelDb.load(), -100.0f);
        }
    }
}

TEST (TapePathThroughProcessor, TapeMeterRestsWhileTheStageIsOffAndMovesWhileOn)
{
    VornelAudioProcessor processor;
    set (processor, "OS_FACTOR", 0.0f);
    processor.setRateAndBufferSizeDetails (44100.0, 441);
    processor.prepareToPlay (44100.0, 441);

    juce::AudioBuffer<float> buffer (2, 441);
    juce::MidiBuffer midi;
    auto fill = [&buffer]
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.06f * float (i)));
    };

    fill();
    processor.processBlock (buffer, midi);
    EXPECT_GT (processor.tapeLevelDb.load(), -40.0f);

    set (processor, "SAT_BYPASS", 0.0f);
    fill();
    processor.processBlock (buffer, midi);
    EXPECT_EQ (processor.tapeLevelDb.load(), -100.0f);
}
