/*
 * Runs Oversampler beside juce::dsp::Oversampling, built with polyphase IIR half-band filters, at
 * 2x and 4x with one and two channels. Latency and factor must agree first. Then 60 blocks of
 * random length go up, have tanh applied, and come back down, with the up block and the final
 * samples compared on every block. Both are reset together at block 40, and blocks 55 onward are
 * silent, so the filters' tails are compared as well.
 */
#include "dsp/Oversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

// Our oversampler replaces JUCE's for speed only: every factor and channel count must give JUCE's
// latency and JUCE's output bit for bit, across uneven block lengths, with work done on the
// oversampled signal in between (so the down path sees something other than the up path's output).

TEST (Oversampler, MatchesJuceOversamplingBitForBitWithItsLatency)
{
    for (const int factorLog2 : { 1, 2 })
        for (const int channels : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << (1 << factorLog2) << "x, " << channels << " channel(s)");
            constexpr int maxBlock = 700;
            // The reference is always built for two channels, so only the first `channels`
            // channels of its up block are compared.
            juce::dsp::Oversampling<float> reference (2, (size_t) factorLog2,
                                                      juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
            reference.initProcessing (maxBlock);
            Oversampler ours;
            ours.prepare (factorLog2, maxBlock);

            ASSERT_EQ (ours.getLatencyInSamples(), reference.getLatencyInSamples());
            ASSERT_EQ (ours.getFactor(), 1 << factorLog2);

            std::mt19937 random (7);
            std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
            // Block lengths vary from 1 to the prepared maximum of 700, so the filter state must
            // carry across uneven boundaries.
            std::uniform_int_distribution<int> length (1, maxBlock);
            juce::AudioBuffer<float> a (channels, maxBlock), b (channels, maxBlock);

            for (int block = 0; block < 60; ++block)
            {
                if (block == 40)
                {
                    // A reset mid-stream must leave both in the same state.
                    reference.reset();
                    ours.reset();
                }
                const int n = length (random);
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < n; ++i)
                        a.setSample (c, i, block >= 55 ? 0.0f : noise (random) * (c == 0 ? 1.0f : 0.5f));
                // b is an exact copy of a, and each buffer is then processed in place by its own
                // oversampler.
                b.makeCopyOf (a, true);

                juce::dsp::AudioBlock<float> blockA (a.getArrayOfWritePointers(), (size_t) channels, (size_t) n);
                juce::dsp::AudioBlock<float> blockB (b.getArrayOfWritePointers(), (size_t) channels, (size_t) n);
                auto upA = reference.processSamplesUp (blockA).getSubsetChannelBlock (0, (size_t) channels);
                auto upB = ours.processSamplesUp (blockB);
                ASSERT_EQ (upB.getNumChannels(), (size_t) channels);
                // The up block holds n times the factor: at 4x, a block of 700 samples becomes
                // 2800.
                ASSERT_EQ (upB.getNumSamples(), upA.getNumSamples());

                for (size_t c = 0; c < (size_t) channels; ++c)
                    for (size_t i = 0; i < upA.getNumSamples(); ++i)
                    {
                        ASSERT_EQ (upA.getSample ((int) c, (int) i), upB.getSample ((int) c, (int) i)) << "up, block " << block << " sample " << i;
                        // The same tanh(3x) is applied to both up blocks, so the down path filters
                        // something other than the up path's output.
                        upA.setSample ((int) c, (int) i, std::tanh (3.0f * upA.getSample ((int) c, (int) i)));
                        upB.setSample ((int) c, (int) i, std::tanh (3.0f * upB.getSample ((int) c, (int) i)));
                    }

                reference.processSamplesDown (blockA);
                ours.processSamplesDown (blockB);
                for (int c = 0; c < channels; ++c)
                    ASSERT_EQ (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) n), 0)
                        << "down, block " << block << " channel " << c;
            }
        }
}
