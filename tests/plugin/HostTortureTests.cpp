#include "plugin/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/ChainSettings.h"
#include "support/ProcessorDriver.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <random>
#include <thread>

// The whole chain driven the way unkind hosts drive it: odd rates, tiny and huge blocks, mono,
// automation from another thread, state reloads and oversampling changes between blocks.

namespace
{
using vornel::test::fillNoise;

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool underSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
constexpr bool underSanitizer = true;
#else
constexpr bool underSanitizer = false;
#endif
#else
constexpr bool underSanitizer = false;
#endif

constexpr double rates[] { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
constexpr int blockSizes[] { 1, 17, 64, 512, 4096, 20000 };

struct TortureDriver : vornel::test::ProcessorDriver
{
    TortureDriver (double rate, int channels, int maxBlock, int osChoice)
    {
        everyStageOn();
        set ("OS_FACTOR", (float) osChoice);
        prepare (rate, maxBlock, channels);
    }

    /** Every stage in the path and working: all bands cut or boosted, both pass filters, tape,
        distortion, compressor well into reduction, de-esser, console Thick, air and wide. */
    void everyStageOn()
    {
        for (auto* id : { "EQ_BYPASS", "SAT_BYPASS", "DIST_BYPASS", "COMP_BYPASS", "DEESS_BYPASS", "MAGIC_AIR",
                          "MAGIC_WIDEN", "OUTPUT_PROTECT_ON", "HP_ON", "LP_ON" })
            set (id, 1.0f);
        auto gain = 4.0f;
        for (const auto& band : VornelAudioProcessor::getBandDefinitions())
        {
            set (band.id + "_ON", 1.0f);
            set (band.id + "_GAIN", gain);
            gain = -gain;
        }
        set ("LP_FREQ", 16000.0f);
        set ("CONSOLE_MODE", 1.0f);
        set ("CONSOLE_AMOUNT", 80.0f);
        set ("DEESS_AMOUNT", 70.0f);
        set ("DIST_DRIVE", 18.0f);
        set ("SAT_DRIVE", 20.0f);
        set ("COMP_CEILING_DB", -30.0f);
    }
};

/** Counts the non-finite samples and, separately, the subnormal ones. */
struct SampleCheck
{
    std::int64_t nonFinite = 0;
    std::int64_t subnormal = 0;

    void add (const juce::AudioBuffer<float>& buffer)
    {
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto v = buffer.getSample (ch, i);
                if (! std::isfinite (v))
                    ++nonFinite;
                else if (v != 0.0f && std::abs (v) < FLT_MIN)
                    ++subnormal;
            }
    }
};
} // namespace

/** One host sample rate per case, so each rate runs as its own short test. */
class HostTortureAtRate : public ::testing::TestWithParam<double>
{
};

TEST_P (HostTortureAtRate, EveryBlockSizeLayoutAndOversamplingChoiceStaysFiniteAndAllocationFree)
{
    // Each combination runs a short stretch: noise, a state save and reload, an oversampling
    // switch, noise again, then silence long enough for every stage's history to decay. Under a
    // sanitizer each combination runs one oversampling choice (cycled) to stay fast.
    const auto rate = GetParam();
    int combination = 0;
    for (const auto block : blockSizes)
        for (const int channels : { 1, 2 })
            for (int os = 0; os < 3; ++os, ++combination)
            {
                if (underSanitizer && os != combination / 3 % 3)
                    continue;
                SCOPED_TRACE (juce::String (rate) + " Hz, block " + juce::String (block) + ", "
                              + juce::String (channels) + " ch, oversampling choice " + juce::String (os));
                TortureDriver d (rate, channels, block, os);
                std::mt19937 rng ((unsigned) combination + 1);
                juce::AudioBuffer<float> buffer (channels, block);
                SampleCheck loud, quiet;
                vornel::test::AllocationCounter counter;
                std::int64_t audioAllocations = 0;

                // Enough blocks to cover a few thousand samples, but at least two.
                const auto blocksFor = [block] (int samples) { return std::max (2, samples / block); };
                const auto process = [&] (bool silent, SampleCheck& check) {
                    if (silent)
                        buffer.clear();
                    else
                        fillNoise (buffer, rng, 0.7f);
                    const auto before = counter.count();
                    d.processBlock (buffer);
                    audioAllocations += counter.count() - before;
                    check.add (buffer);
                };

                const auto stretch = underSanitizer ? 1024 : 4096;
                for (int k = 0; k < blocksFor (stretch); ++k)
                    process (false, loud);

                // The host saves and reloads the state between two blocks (message thread).
                juce::MemoryBlock state;
                d.processor.getStateInformation (state);
                d.processor.setStateInformation (state.getData(), (int) state.getSize());
                for (int k = 0; k < blocksFor (stretch / 2); ++k)
                    process (false, loud);

                // Oversampling switched mid-stream, as automation on the audio thread.
                d.set ("OS_FACTOR", (float) ((os + 1) % 3));
                for (int k = 0; k < blocksFor (stretch); ++k)
                    process (false, loud);

                // Reloading the earlier state takes the oversampling back between two blocks.
                d.processor.setStateInformation (state.getData(), (int) state.getSize());
                for (int k = 0; k < blocksFor (stretch / 2); ++k)
                    process (false, loud);

                // Silence long after the last sound: every value either exactly zero or normal.
                const auto decay = (int) (rate * (underSanitizer ? 0.5 : 1.0));
                for (int k = 0; k < std::max (2, decay / block); ++k)
                    process (true, k * block >= decay / 2 ? quiet : loud);

                EXPECT_EQ (loud.nonFinite, 0);
                EXPECT_EQ (quiet.nonFinite, 0);
                EXPECT_EQ (quiet.subnormal, 0);
                EXPECT_EQ (audioAllocations, 0);
            }
}

INSTANTIATE_TEST_SUITE_P (HostRates, HostTortureAtRate, ::testing::ValuesIn (rates),
                          [] (const auto& test) { return std::to_string ((int) test.param) + "Hz"; });

TEST (HostTorture, ThreadedAutomationWhileBlocksRunStaysFiniteAndAllocationFree)
{
    // The audio thread runs blocks of changing sizes; the test thread plays a host automating
    // every parameter (oversampling and bypass included) at random as fast as it can.
    for (const auto rate : { 44100.0, 96000.0 })
        for (const int channels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (channels) + " ch");
            constexpr int maxBlock = 1024;
            TortureDriver d (rate, channels, maxBlock, 1);
            std::atomic<bool> done { false };
            std::atomic<std::int64_t> nonFinite { 0 }, allocations { 0 };

            const auto totalSamples = (int) (rate * (underSanitizer ? 0.25 : 2.0));
            std::thread audio ([&] {
                std::mt19937 rng (11);
                juce::AudioBuffer<float> buffer (channels, maxBlock);
                vornel::test::AllocationCounter counter;
                const int sizes[] { 1, 17, 64, 512, 1024, 3 };
                std::int64_t bad = 0;
                for (int position = 0, k = 0; position < totalSamples; ++k)
                {
                    const auto n = sizes[k % 6];
                    juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), channels, 0, n);
                    fillNoise (view, rng, 0.5f);
                    d.processBlock (view);
                    for (int ch = 0; ch < channels; ++ch)
                        for (int i = 0; i < n; ++i)
                            bad += std::isfinite (view.getSample (ch, i)) ? 0 : 1;
                    position += n;
                }
                nonFinite = bad;
                allocations = counter.count();
                done = true;
            });

            std::mt19937 rng (5);
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);
            const auto& parameters = d.processor.getParameters();
            int changes = 0;
            while (! done.load())
            {
                auto* p = parameters[(int) (rng() % (unsigned) parameters.size())];
                p->setValueNotifyingHost (unit (rng));
                if (++changes % 64 == 0)
                    std::this_thread::yield();
            }
            audio.join();

            EXPECT_GT (changes, 0);
            EXPECT_EQ (nonFinite.load(), 0);
            EXPECT_EQ (allocations.load(), 0);
        }
}
