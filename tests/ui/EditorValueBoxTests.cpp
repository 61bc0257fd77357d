// The value boxes under the knobs and beside the sliders, typed into as a user does: a click into
// the box, the text, Return. One rule for every kind of value: what cannot be read changes
// nothing, and a comma reads as a decimal point.

#include "EditorUserSupport.h"

namespace
{
using namespace vornel::test::ui;

class EditorValueBoxTest : public OnScreenEditorTest
{
protected:
    /** Clicks into the box, selects what it shows, types the text and presses Return. */
    void typeInto (juce::Label& box, const juce::String& text)
    {
        clickAt (box);
        ASSERT_TRUE (pumpUntil ([&box] { return box.getCurrentTextEditor() != nullptr; })) << "a click opens the box";
        auto& peer = *editor->getPeer();
        pressKey (peer, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        typeText (peer, text);
        pressKey (peer, juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (pumpUntil ([&box] { return box.getCurrentTextEditor() == nullptr; })) << "Return closes the box";
        pump (50);
    }
};

TEST_F (EditorValueBoxTest, EveryKindOfValueBoxKeepsWhatItCannotReadAndReadsACommaAsAPoint)
{
    openEditor();
    auto& e = *editor;
    UserAccess::setAdvancedViews (e, true); // the tape's percent boxes and the compressor's times
    pump (50);

    struct Case
    {
        const char* what;
        juce::Slider& knob;
        const char* id;
        float start;
        const char* typed;
        float expected;
    };
    auto bands = UserAccess::eqBands (e);
    // clang-format off
    const Case cases[] {
        { "frequency", bands[2].freqSlider, "B1_FREQ", 300.0f, "abc", 300.0f },
        { "frequency", bands[2].freqSlider, "B1_FREQ", 300.0f, "1,5k", 1500.0f },
        { "frequency", bands[2].freqSlider, "B1_FREQ", 300.0f, "", 300.0f },
        { "frequency", bands[2].freqSlider, "B1_FREQ", 300.0f, "k", 300.0f },
        { "high-pass frequency", bands[0].freqSlider, "HP_FREQ", 80.0f, "Hz", 80.0f },
        { "gain", bands[3].gainSlider, "B2_GAIN", 4.5f, "abc", 4.5f },
        { "gain", bands[3].gainSlider, "B2_GAIN", 4.5f, "-3,5 dB", -3.5f },
        { "Q", bands[4].qSlider, "B3_Q", 2.0f, "abc", 2.0f },
        { "Q", bands[4].qSlider, "B3_Q", 2.0f, "0,7", 0.7f },
        { "percent", UserAccess::consoleAmountSlider (e), "CONSOLE_AMOUNT", 40.0f, "abc", 40.0f },
        { "percent", UserAccess::consoleAmountSlider (e), "CONSOLE_AMOUNT", 40.0f, "62,4 %", 62.0f },
        { "percent of a fraction", UserAccess::tapeCharacterSlider (e), "SAT_CHAR", 0.1f, "abc", 0.1f },
        { "percent of a fraction", UserAccess::tapeCharacterSlider (e), "SAT_CHAR", 0.1f, "12,5", 0.125f },
        { "milliseconds", UserAccess::compReleaseSlider (e), "COMP_RELEASE_MS", 150.0f, "abc", 150.0f },
        { "milliseconds", UserAccess::compReleaseSlider (e), "COMP_RELEASE_MS", 150.0f, "1,5 s", 1500.0f },
        { "output trim", UserAccess::outputGainSlider (e), "OUTPUT_GAIN", -2.0f, "nan", -2.0f },
        { "ceiling", UserAccess::ceilingSlider (e), "OUTPUT_CEILING_DB", -3.0f, "-", -3.0f },
        { "ceiling", UserAccess::ceilingSlider (e), "OUTPUT_CEILING_DB", -3.0f, "-1,25", -1.25f },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.what) + " \"" + c.typed + "\"");
        setPlain (c.id, c.start);
        pump();
        auto* box = valueBoxOf (c.knob);
        ASSERT_NE (box, nullptr);
        ASSERT_TRUE (box->isShowing());
        const auto others = allParameters();

        typeInto (*box, c.typed);

        EXPECT_NEAR (plain (c.id), c.expected, 1e-4f * std::max (1.0f, std::abs (c.expected)));
        EXPECT_EQ (box->getText(), c.knob.getTextFromValue (c.knob.getValue())) << "the box shows the value it holds";
        for (const auto& [id, value] : allParameters())
        {
            if (id != c.id)
            {
                EXPECT_EQ (value, others.at (id)) << id;
            }
        }
    }
}
} // namespace
