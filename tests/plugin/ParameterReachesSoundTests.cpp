#include "common/ParameterIds.h"
#include "dsp/ParameterTable.h"
#include "plugin/PluginProcessor.h"
#include "support/ProcessorDriver.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// Every host parameter, moved while audio runs, must reach the sound and let go of it again. Only
// the public path is used (host parameters and processBlock), so the test holds however the
// stages keep their dirty flags.

namespace
{
namespace ids = vornel::ids;
using vornel::test::Settings;

enum class Expect
{
    changes,      // the output differs while moved and returns to the unmoved run's once moved back
    delayedInput, // while moved the output is the input delayed by the reported latency, then returns
    silent,       // by design nothing audible: the output stays bit for bit the unmoved run's
};

struct Case
{
    const char* id;
    Settings setting; // on top of a new instance's state ("Default"), so the parameter is audible
    float moved;      // plain value the host moves it to; it starts from the setting's value
    Expect expect = Expect::changes;
    const char* whySilent = nullptr;
};

constexpr double rate = 48000.0;
constexpr int blockSize = 256;
// Blocks before the move, while moved, and after moving back. Each window of comparison is the
// last `window` blocks of its phase: the smoothers, the tape crossfade, the bypass fade and the
// compressor's release have settled by then.
constexpr int blocksBefore = 24;
constexpr int blocksMoved = 48;
constexpr int blocksBack = 400;
constexpr int window = 24;

// Thresholds on the level of (moved run - unmoved run) relative to the unmoved run. Rounding alone
// leaves less than -115 dB; the subtlest parameter (tape memory) moves the sound by about -37 dB,
// and the tape's own memory of a change has faded below -95 dB two seconds after moving back.
constexpr double audibleFloorDb = -50.0;
constexpr double returnedCeilingDb = -80.0;

std::vector<Case> makeCases()
{
    const Settings classicTape { { ids::satMachine, 1.0f } };
    const Settings deEsserIn { { ids::deEssBypass, 1.0f }, { ids::deEssAmount, 60.0f } };
    const Settings hotOutput { { ids::outputGain, 12.0f }, { ids::outputCeilingDb, -6.0f } };
    // The console steers itself from 20 ms analysis windows that restart with the chain; after a
    // bypass or a new oversampling choice they fall on other samples, a lasting -55 dB difference
    // that is no fault of the parameter under test. Clean keeps the console out of those cases.
    const Settings cleanConsole { { ids::consoleMode, 0.0f } };

    std::vector<Case> cases {
        { ids::inputGain, {}, 6.0f },
        { ids::outputGain, {}, -6.0f },
        { ids::outputProtectOn, hotOutput, 0.0f },
        { ids::outputCeilingDb, {}, -12.0f },
        { ids::eqBypass, { { ids::b2Gain, 6.0f } }, 0.0f },
        { ids::masterBypass, cleanConsole, 1.0f, Expect::delayedInput },
        { ids::osFactor, cleanConsole, 2.0f },
        { ids::eqPost, { { ids::b2Gain, 6.0f } }, 1.0f },

        { ids::hpOn, { { ids::hpFreq, 200.0f } }, 1.0f },
        { ids::hpFreq, { { ids::hpOn, 1.0f }, { ids::hpFreq, 100.0f } }, 400.0f },
        { ids::lpOn, { { ids::lpFreq, 4000.0f } }, 1.0f },
        { ids::lpFreq, { { ids::lpOn, 1.0f }, { ids::lpFreq, 8000.0f } }, 2000.0f },
        { ids::hsOn, { { ids::hsGain, 6.0f } }, 0.0f },
        { ids::hsFreq, { { ids::hsGain, 6.0f } }, 3000.0f },
        { ids::hsGain, {}, 6.0f },

        { ids::satMachine, classicTape, 2.0f },
        { ids::satInputDb, classicTape, 9.0f },
        { ids::satDrive, classicTape, 25.0f },
        { ids::satChar, classicTape, 0.9f },
        { ids::satMem, { { ids::satMachine, 1.0f }, { ids::satInputDb, 12.0f }, { ids::satDrive, 30.0f }, { ids::satMix, 100.0f } }, 0.0f },
        { ids::satComp, classicTape, 0.9f },
        { ids::satSpeed, classicTape, 0.0f },
        { ids::satHfSoft, classicTape, 9.0f },
        { ids::satLfBump, classicTape, 5.0f },
        { ids::satMix, classicTape, 100.0f },
        { ids::satLevelMatchOn, { { ids::satMachine, 1.0f }, { ids::satDrive, 25.0f } }, 0.0f },
        { ids::satBypass, classicTape, 0.0f },

        { ids::distStyle, {}, 3.0f },
        { ids::distDrive, {}, 18.0f },
        { ids::distTone, {}, 6.0f },
        { ids::distMix, {}, 30.0f },
        { ids::distBypass, {}, 0.0f },

        { ids::compInputGainDb, { { ids::compDryMix, 100.0f } }, 12.0f },
        { ids::compCeilingDb, {}, -6.0f },
        { ids::compAttackReleaseMs, {}, 100.0f },
        { ids::compReleaseMs, {}, 1000.0f },
        { ids::compOutputGainDb, {}, 6.0f },
        { ids::compDryMix, {}, 0.0f },
        { ids::compBypass, {}, 0.0f },

        { ids::consoleMode, {}, 1.0f }, // Thick: Clean would pause the analysis windows (see above)
        { ids::consoleAmount, {}, 100.0f },
        { ids::magicAir, {}, 1.0f },
        { ids::magicWiden, {}, 1.0f },

        { ids::deEssAmount, { { ids::deEssBypass, 1.0f } }, 60.0f },
        { ids::deEssBypass, deEsserIn, 0.0f },
        { ids::deEssDelta, deEsserIn, 1.0f },

        { ids::hpQ, { { ids::hpOn, 1.0f } }, 4.0f, Expect::silent, "the high pass is a fixed 0.707 Q section" },
        { ids::hpGain, { { ids::hpOn, 1.0f } }, 6.0f, Expect::silent, "a pass filter has no gain" },
        { ids::hpSlope, { { ids::hpOn, 1.0f } }, 2.0f, Expect::silent, "the high pass always runs at 12 dB/oct" },
        { ids::lpQ, { { ids::lpOn, 1.0f } }, 4.0f, Expect::silent, "the low pass is a fixed 0.707 Q section" },
        { ids::lpGain, { { ids::lpOn, 1.0f } }, 6.0f, Expect::silent, "a pass filter has no gain" },
        { ids::lpSlope, { { ids::lpOn, 1.0f } }, 2.0f, Expect::silent, "the low pass always runs at 12 dB/oct" },
        { ids::hsQ, { { ids::hsGain, 6.0f } }, 4.0f, Expect::silent, "a boosted Lift runs at Q 0.62, a flat one is flat" },
        { ids::satOutputDb, classicTape, 6.0f, Expect::silent, "the tape output follows its input trim and level match" },
    };

    // Low shelf and bells: each boosted so that its switch, frequency and Q are heard.
    const VornelAudioProcessor defaults;
    for (const auto& band : { ids::bands[1], ids::bands[2], ids::bands[3], ids::bands[4], ids::bands[5] })
    {
        const Settings boosted { { band.gain, 6.0f } };
        const auto frequency = defaults.getParameterStore().getRawParameterValue (band.freq)->load();
        cases.push_back ({ band.on, boosted, 0.0f });
        cases.push_back ({ band.freq, boosted, frequency / 3.0f });
        cases.push_back ({ band.q, boosted, 0.3f });
        cases.push_back ({ band.gain, {}, 6.0f });
    }
    return cases;
}

const std::vector<Case>& allCases()
{
    static const auto cases = makeCases();
    return cases;
}

const Case* findCase (const std::string& id)
{
    for (const auto& c : allCases())
        if (id == c.id)
            return &c;
    return nullptr;
}

/** Level of (b - a) over blocks [from, to), relative to the level of a, in dB. */
double differenceDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from, int to)
{
    double signal = 0.0, difference = 0.0;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = from * blockSize; i < to * blockSize; ++i)
        {
            const double x = a.getSample (ch, i), d = b.getSample (ch, i) - x;
            signal += x * x;
            difference += d * d;
        }
    return 10.0 * std::log10 ((difference + 1.0e-30) / (signal + 1.0e-30));
}

/** The chain's output for `input` under the case's setting; when `move`, the host moves the
    parameter to `moved` after the first phase and back to where it was after the second. */
juce::AudioBuffer<float> render (const Case& c, const juce::AudioBuffer<float>& input, bool move, int* latency = nullptr)
{
    vornel::test::ProcessorDriver d;
    d.set (c.setting);
    d.prepare (rate, blockSize);
    if (latency != nullptr)
        *latency = d.processor.getLatencySamples();

    auto* parameter = d.processor.getParameterStore().getParameter (c.id);
    const auto initial = parameter->getValue();
    auto output = input;
    const std::vector<int> sizes { blockSize };
    vornel::test::forEachBlock (output, sizes, [&] (juce::AudioBuffer<float>& block, int index) {
        if (move && index == blocksBefore)
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (c.moved));
        if (move && index == blocksBefore + blocksMoved)
            parameter->setValueNotifyingHost (initial);
        d.processBlock (block);
    });
    return output;
}

class ParameterReachesSound : public testing::TestWithParam<const char*>
{
};

TEST_P (ParameterReachesSound, WhileMovedAndAfterMovingBack)
{
    const std::string id = GetParam();
    const auto* c = findCase (id);
    ASSERT_NE (c, nullptr) << id << " has no case: give it a setting where it is heard";

    // Pink noise reaches every band and both channels differ, so width is heard too.
    const auto input = vornel::test::pinkNoise (2, (blocksBefore + blocksMoved + blocksBack) * blockSize, -12.0);
    const auto unmoved = render (*c, input, false);
    int latency = 0;
    const auto moved = render (*c, input, true, &latency);

    const int movedEnd = blocksBefore + blocksMoved, end = movedEnd + blocksBack;
    if (c->expect == Expect::silent)
    {
        EXPECT_TRUE (vornel::test::sameSamples (unmoved, moved)) << id << " changed the sound, yet " << c->whySilent;
        return;
    }

    if (c->expect == Expect::delayedInput)
    {
        double worst = 0.0;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = (movedEnd - window) * blockSize; i < movedEnd * blockSize; ++i)
                worst = std::max (worst, (double) std::abs (moved.getSample (ch, i) - input.getSample (ch, i - latency)));
        EXPECT_LT (worst, 1.0e-6) << id << ": while moved, not the input delayed by " << latency << " samples";
    }
    else
    {
        const auto whileMoved = differenceDb (unmoved, moved, movedEnd - window, movedEnd);
        EXPECT_GT (whileMoved, audibleFloorDb) << id << " moved to " << c->moved << " did not reach the sound";
    }

    const auto afterReturn = differenceDb (unmoved, moved, end - window, end);
    EXPECT_LT (afterReturn, returnedCeilingDb) << id << " moved back did not return to the unmoved sound";
}

INSTANTIATE_TEST_SUITE_P (EveryParameter, ParameterReachesSound, testing::ValuesIn (vornel::parameterIdsInHostOrder),
                          [] (const testing::TestParamInfo<const char*>& parameter) { return std::string (parameter.param); });

TEST (ParameterReachesSoundCases, NameOnlyExistingParametersEachOnce)
{
    for (const auto& c : allCases())
    {
        EXPECT_EQ (std::count_if (vornel::parameterIdsInHostOrder.begin(), vornel::parameterIdsInHostOrder.end(), [&] (const char* id) { return std::string (id) == c.id; }), 1)
            << c.id << " is not a parameter";
        EXPECT_EQ (std::count_if (allCases().begin(), allCases().end(), [&] (const Case& other) { return std::string (other.id) == c.id; }), 1)
            << c.id << " has more than one case";
    }
}
} // namespace
