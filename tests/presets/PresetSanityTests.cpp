#include "plugin/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetManager.h"
#include "support/ProcessorDriver.h"
#include "support/Signals.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

// Every shipped preset, loaded as a user would and fed program-like material: none may explode,
// mute, or leave a tail ringing on after the music stops.

namespace
{
using vornel::test::peakDb;
using vornel::test::pinkNoise;
using vornel::test::processInBlocks;
using vornel::test::rmsDb;

constexpr int factoryCount = 26;
constexpr int artistCount = 13;
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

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
        processor.getPresetManager().loadArtistPreset (index);
    else
        processor.getPresetManager().loadFactoryPreset (index);
    vornel::test::prepareAsHost (processor, rate, blockSize);

    // Half a second to settle (smoothers, compressor attack, latency), then one second measured.
    const auto settle = (int) (rate / 2), measured = (int) rate;
    auto buffer = pinkNoise (2, settle + measured, -18.0);
    processInBlocks (processor, buffer, { blockSize });
    const auto level = rmsDb (buffer, settle, settle + measured);
    EXPECT_GE (level, -40.0) << "the preset mutes pink noise";
    EXPECT_LE (level, -3.0) << "the preset explodes on pink noise";

    // Silence straight after the noise: from one second on, nothing above -150 dBFS.
    const auto second = (int) rate, checked = (int) (rate / 4);
    juce::AudioBuffer<float> silence (2, second + checked);
    silence.clear();
    processInBlocks (processor, silence, { blockSize });
    EXPECT_LT (peakDb (silence, -1, second, second + checked), -150.0);
}

INSTANTIATE_TEST_SUITE_P (Factory, PresetSanity,
                          ::testing::Combine (::testing::Values (false), ::testing::Range (0, factoryCount)),
                          [] (const auto& test) { return "Preset" + std::to_string (std::get<1> (test.param)); });
INSTANTIATE_TEST_SUITE_P (Artist, PresetSanity,
                          ::testing::Combine (::testing::Values (true), ::testing::Range (0, artistCount)),
                          [] (const auto& test) { return "Preset" + std::to_string (std::get<1> (test.param)); });
