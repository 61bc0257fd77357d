#include "plugin/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetManager.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <tuple>

// Every shipped preset, loaded as a user would and fed program-like material: none may explode,
// mute, or leave a tail ringing on after the music stops.

namespace
{
constexpr int factoryCount = 26;
constexpr int artistCount = 13;
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

/** Pink noise (Kellett's filter bank on white noise), scaled to exactly `rmsDb` dBFS RMS per channel. */
juce::AudioBuffer<float> pinkNoise (int channels, int length, double rmsDb)
{
    juce::AudioBuffer<float> buffer (channels, length);
    for (int ch = 0; ch < channels; ++ch)
    {
        std::mt19937 rng (1234u + (unsigned) ch);
        std::uniform_real_distribution<double> white (-1.0, 1.0);
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
        std::vector<double> pink ((size_t) length);
        double power = 0.0;
        for (auto& v : pink)
        {
            const auto w = white (rng);
            b0 = 0.99886 * b0 + w * 0.0555179;
            b1 = 0.99332 * b1 + w * 0.0750759;
            b2 = 0.96900 * b2 + w * 0.1538520;
            b3 = 0.86650 * b3 + w * 0.3104856;
            b4 = 0.55000 * b4 + w * 0.5329522;
            b5 = -0.7616 * b5 - w * 0.0168980;
            v = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
            b6 = w * 0.115926;
            power += v * v;
        }
        const auto scale = std::pow (10.0, rmsDb / 20.0) / std::sqrt (power / length);
        for (int i = 0; i < length; ++i)
            buffer.setSample (ch, i, (float) (pink[(size_t) i] * scale));
    }
    return buffer;
}

double rmsDb (const juce::AudioBuffer<float>& buffer, int from, int to)
{
    double power = 0.0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = from; i < to; ++i)
            power += (double) buffer.getSample (ch, i) * buffer.getSample (ch, i);
    return 10.0 * std::log10 (power / ((double) buffer.getNumChannels() * (to - from)) + 1.0e-30);
}

double peakDb (const juce::AudioBuffer<float>& buffer, int from, int to)
{
    double peak = 0.0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = from; i < to; ++i)
            peak = std::max (peak, (double) std::abs (buffer.getSample (ch, i)));
    return 20.0 * std::log10 (peak + 1.0e-30);
}

void processInBlocks (VornelAudioProcessor& processor, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
    {
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start,
                                       std::min (blockSize, buffer.getNumSamples() - start));
        processor.processBlock (view, midi);
    }
}

/** (artist table?, index in the table) */
class PresetSanity : public ::testing::TestWithParam<std::tuple<bool, int>>
{
protected:
    vornel::test::ScopedTemporaryHome home;
};
} // namespace

TEST (PresetSanityTables, CoverEveryShippedPreset)
{
    // The cases below enumerate the tables by index: a new preset must extend them.
    EXPECT_EQ ((int) getFactoryPresets().size(), factoryCount);
    EXPECT_EQ ((int) getArtistPresets().size(), artistCount);
}

TEST_P (PresetSanity, PinkNoiseStaysAudibleAndBoundedAndSilenceDecaysWithinOneSecond)
{
    const auto [artist, index] = GetParam();
    const auto& table = artist ? getArtistPresets() : getFactoryPresets();
    ASSERT_LT (index, (int) table.size());
    SCOPED_TRACE (table[(size_t) index].name);

    VornelAudioProcessor processor;
    if (artist)
        processor.presetManager->loadArtistPreset (index);
    else
        processor.presetManager->loadFactoryPreset (index);
    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    // Half a second to settle (smoothers, compressor attack, latency), then one second measured.
    const auto settle = (int) (rate / 2), measured = (int) rate;
    auto buffer = pinkNoise (2, settle + measured, -18.0);
    processInBlocks (processor, buffer);
    const auto level = rmsDb (buffer, settle, settle + measured);
    EXPECT_GE (level, -40.0) << "the preset mutes pink noise";
    EXPECT_LE (level, -3.0) << "the preset explodes on pink noise";

    // Silence straight after the noise: from one second on, nothing above -150 dBFS.
    const auto second = (int) rate, checked = (int) (rate / 4);
    juce::AudioBuffer<float> silence (2, second + checked);
    silence.clear();
    processInBlocks (processor, silence);
    EXPECT_LT (peakDb (silence, second, second + checked), -150.0);
}

INSTANTIATE_TEST_SUITE_P (Factory, PresetSanity,
                          ::testing::Combine (::testing::Values (false), ::testing::Range (0, factoryCount)),
                          [] (const auto& info) { return "Preset" + std::to_string (std::get<1> (info.param)); });
INSTANTIATE_TEST_SUITE_P (Artist, PresetSanity,
                          ::testing::Combine (::testing::Values (true), ::testing::Range (0, artistCount)),
                          [] (const auto& info) { return "Preset" + std::to_string (std::get<1> (info.param)); });
