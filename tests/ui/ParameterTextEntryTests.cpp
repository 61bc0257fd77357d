// Values typed into a value box or a host's parameter field: units with a prefix count.

#include <gtest/gtest.h>

#include "common/UnitText.h"
#include "plugin/PluginProcessor.h"
#include "support/TestHome.h"

namespace
{
struct Typed
{
    const char* text;
    double plain;
};

/** Every float parameter whose ID ends so, with what each text must give (within the range). */
void expectTexts (VornelAudioProcessor& processor, const juce::String& idEnding, std::initializer_list<Typed> cases)
{
    int checked = 0;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr || ! ranged->getParameterID().endsWith (idEnding))
            continue;
        ++checked;
        const auto& range = ranged->getNormalisableRange();
        for (const auto& c : cases)
        {
            const auto got = range.convertFrom0to1 (ranged->getValueForText (c.text));
            const auto want = range.snapToLegalValue ((float) c.plain);
            EXPECT_NEAR (got, want, 0.51f * range.interval) << ranged->getParameterID() << " \"" << c.text << "\"";
        }
    }
    EXPECT_GT (checked, 0) << idEnding;
}

TEST (ParameterTextEntry, FrequenciesReadKiloHertzAndTimesReadSeconds)
{
    vornel::test::ScopedTemporaryHome home;
    VornelAudioProcessor processor;

    expectTexts (processor, "_FREQ",
                 // clang-format off
                 { { "2k", 2000.0 }, { "2 kHz", 2000.0 }, { "2KHZ", 2000.0 }, { "2.5 khz", 2500.0 }, { "0.3k", 300.0 },
                   { "2000", 2000.0 }, { "2000 Hz", 2000.0 }, { "2000hz", 2000.0 }, { "+440 Hz", 440.0 },
                   { "20k", 20000.0 }, { "50k", 20000.0 }, { "1e3", 1000.0 }, { "1,5k", 1500.0 }, { "1,5 kHz", 1500.0 },
                   { "440,5", 440.5 }, { " 2k ", 2000.0 } });
    // clang-format on
    expectTexts (processor, "_MS",
                 { { "150", 150.0 }, { "150 ms", 150.0 }, { "150MS", 150.0 }, { "0.5 s", 500.0 }, { "1.5s", 1500.0 }, { "1 sec", 1000.0 }, { "2 S", 2000.0 }, { "1,5 s", 1500.0 }, { "12,5", 13.0 } });

    // Other parameters read their number as before: a unit that is not a prefix changes nothing.
    expectTexts (processor, "OUTPUT_GAIN", { { "-3 dB", -3.0 }, { "-3dB", -3.0 }, { "6", 6.0 }, { "-3,25", -3.25 }, { ".5", 0.5 } });
    expectTexts (processor, "_Q", { { "0.7", 0.7 }, { "2", 2.0 }, { "0,7", 0.7 } });
    expectTexts (processor, "CONSOLE_AMOUNT", { { "40 %", 40.0 }, { "40%", 40.0 } });
}

/** A host's text field reads through the same functions: text that is not a value leaves every
    parameter, float, choice and switch alike, where it stands. */
TEST (ParameterTextEntry, UnreadableTextKeepsEveryParameterAsItIs)
{
    vornel::test::ScopedTemporaryHome home;
    VornelAudioProcessor processor;

    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        ASSERT_NE (ranged, nullptr);
        // Away from the default and from the bottom of the range, where the framework fell.
        const auto steps = ranged->getNumSteps();
        ranged->setValueNotifyingHost (steps <= 4 ? 1.0f : 0.63f);
        const auto before = ranged->getValue();
        for (const auto* text : { "abc", "", " ", "k", "kHz", "nan", "inf", "-", ".", ",", "e5", "- 3", "Hz 300" })
            EXPECT_EQ (ranged->getValueForText (text), before) << ranged->getParameterID() << " \"" << text << "\"";
    }
}

TEST (ParameterTextEntry, ChoicesAndSwitchesReadTheirNames)
{
    vornel::test::ScopedTemporaryHome home;
    VornelAudioProcessor processor;
    auto& mode = *processor.getParameterStore().getParameter ("CONSOLE_MODE");
    EXPECT_EQ (mode.getValueForText ("Punch"), mode.convertTo0to1 (2.0f));
    EXPECT_EQ (mode.getValueForText (" thick "), mode.convertTo0to1 (1.0f));
    EXPECT_EQ (mode.getValueForText (mode.getText (mode.convertTo0to1 (0.0f), 0)), 0.0f);

    auto& air = *processor.getParameterStore().getParameter ("MAGIC_AIR");
    for (const auto& [text, value] : { std::pair { "On", 1.0f }, { "off", 0.0f }, { "yes", 1.0f }, { "1", 1.0f }, { "0", 0.0f } })
        EXPECT_EQ (air.getValueForText (text), value) << text;
}
} // namespace
