// The distortion and tape stages driven as the chain drives them, at every chain rate the product
// can run at, with hostile material: every output sample must be finite and bounded, and no block
// may touch the heap.

#include "dsp/DistortionStage.h"
#include "dsp/TapeStage.h"

#include "support/AllocationCounter.h"
#include "support/ParameterFixture.h"
#include "support/StageDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

// Sweeps 5 host rates, 3 oversampling indices, 3 machines, 2 speeds and 4 styles, which is 360
// configurations, and builds each one fresh so no state carries from one configuration to the
// next.
TEST (TapePathTorture, FullScaleNoiseAtPlus24DbStaysFiniteBoundedAndAllocationFree)
{
    // Denormals flush to zero for the whole sweep, so long decaying filter tails stay cheap to
    // compute.
    const juce::ScopedNoDenormals noDenormals;
    const double hostRates[] { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0 };
    // +24 dB as a linear factor is 10^(24/20), about 15.85, so each noise sample lies within
    // roughly ±15.85, far past full scale.
    const float inputGain = std::pow (10.0f, 24.0f / 20.0f);
    // The fixed seed makes the whole sweep repeat exactly. The generator keeps running across
    // configurations, so each configuration gets different noise.
    std::mt19937 random (2024);
    std::uniform_real_distribution<float> fullScale (-1.0f, 1.0f);

    for (const auto host : hostRates)
        for (int os = 0; os < 3; ++os)
            for (int machine = 0; machine < 3; ++machine)
                for (int speed = 0; speed < 2; ++speed)
                    for (int style = 0; style < 4; ++style)
                    {
                        SCOPED_TRACE (testing::Message() << "host " << host << " os " << os << " machine " << machine
                                                         << " speed " << speed << " style " << style);
                        // Drive, tone, input and shaping are all set high so both stages work near
                        // their extremes.
                        vornel::test::ParameterFixture params;
                        params.set ("DIST_STYLE", float (style));
                        params.set ("DIST_DRIVE", 36.0f);
                        params.set ("DIST_TONE", 6.0f);
                        params.set ("SAT_MACHINE", float (machine));
                        params.set ("SAT_SPEED", float (speed));
                        params.set ("SAT_DRIVE", 30.0f);
                        params.set ("SAT_CHAR", 1.0f);
                        params.set ("SAT_MEM", 1.0f);
                        params.set ("SAT_COMP", 1.0f);
                        params.set ("SAT_HFSOFT", 12.0f);
                        params.set ("SAT_LFBUMP", 6.0f);
                        params.set ("SAT_INPUT_DB", 12.0f);
                        params.set ("SAT_MIX", 100.0f);
                        // A bypass value of 1 leaves a stage processing; the tape tests switch the
                        // stage off by setting 0.
                        params.set ("DIST_BYPASS", 1.0f);
                        params.set ("SAT_BYPASS", 1.0f);

                        DistortionStage distortion;
                        TapeStage tape;
                        distortion.bindParameters (params.parameters);
                        tape.bindParameters (params.parameters);
                        // The driver takes both stages, distortion listed first, at this host rate
                        // and oversampling index. The setup is changed before prepare so that the
                        // sub-block limit takes effect.
                        vornel::test::StageDriver driver ({ &distortion, &tape }, host, os);
                        driver.setup.maxSubBlock = 512;
                        driver.prepare();

                        // The block length grows with the oversampling index: 512, 1024 or 2048
                        // samples for os 0, 1 and 2.
                        const int n = 512 << os;
                        std::vector<float> left ((size_t) n), right ((size_t) n);
                        float* channels[] { left.data(), right.data() };
                        // This is about 0.3 s of 512-sample blocks at the host rate: int(28.125) =
                        // 28 blocks at 48000 Hz, and 12 at 22050 Hz.
                        const int blocks = static_cast<int> (0.3 * host / 512.0);
                        float peak = 0.0f;
                        bool finite = true;
                        std::int64_t allocations = 0;

                        for (int b = 0; b < blocks; ++b)
                        {
                            // Change the machine, then again within the fade, then a reset request with the
                            // machine unchanged (one state advanced twice per sample), then flip the speed.
                            bool resetRequest = false;
                            // With 28 blocks the events fall on blocks 5, 7, 14, 21 and 22, so the
                            // second machine change lands two blocks into the fade of the first.
                            if (b == blocks / 5)
                                params.set ("SAT_MACHINE", float ((machine + 1) % 3));
                            if (b == blocks / 5 + 2)
                                params.set ("SAT_MACHINE", float ((machine + 2) % 3));
                            if (b == blocks / 2)
                                resetRequest = true;
                            if (b == 3 * blocks / 4)
                                params.set ("SAT_SPEED", float (1 - speed));
                            if (b == 4 * blocks / 5)
                                params.set ("SAT_MIX", 37.0f);

                            for (int i = 0; i < n; ++i)
                            {
                                left[(size_t) i] = fullScale (random) * inputGain;
                                right[(size_t) i] = fullScale (random) * inputGain;
                            }

                            // The counter is created after the input is written, so it counts only
                            // the tape updates and the block itself.
                            vornel::test::AllocationCounter counter;
                            tape.markDirty();
                            if (resetRequest)
                                tape.requestRestart();
                            driver.block (channels[0], channels[1], n);
                            allocations += counter.count();

                            for (const auto* channel : channels)
                                for (int i = 0; i < n; ++i)
                                {
                                    // Once a non-finite sample is seen, the flag stays false for
                                    // the rest of the configuration.
                                    finite = finite && std::isfinite (channel[i]);
                                    peak = std::max (peak, std::abs (channel[i]));
                                }
                        }

                        EXPECT_TRUE (finite);
                        EXPECT_LT (peak, 4.0f); // saturated and level-matched: well under +12 dBFS
                        // Allocations are summed over every block, so a single allocating block
                        // fails the configuration.
                        EXPECT_EQ (allocations, 0);
                    }
}
