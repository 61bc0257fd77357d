#include <gtest/gtest.h>

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/TestHome.h"

#include <functional>
#include <memory>
#include <variant>

// Reaches the editor's private members, so the tests can see what a user sees and drive the
// timer tick by tick.
struct VornelEditorTestAccess
{
    using Editor = VornelAudioProcessorEditor;

    static void tick (Editor& e) { e.timerCallback(); }
    static void stopTimer (Editor& e) { e.stopTimer(); }
    static float fadeProgress (const Editor& e) { return e.themeFadeProgress; }
    static const ThemePalette& currentPalette (const Editor& e) { return e.currentPalette; }
    static const ThemePalette& fadeFromPalette (const Editor& e) { return e.fadeFromPalette; }
    static bool darkTheme (const Editor& e) { return e.darkTheme; }

    static juce::TextButton& themeButton (Editor& e) { return e.themeButton; }
    static juce::TextButton& undoButton (Editor& e) { return e.undoButton; }
    static juce::TextButton& redoButton (Editor& e) { return e.redoButton; }
    static juce::TextButton& slotA (Editor& e) { return e.slotAButton; }
    static juce::TextButton& slotB (Editor& e) { return e.slotBButton; }
    static juce::TextButton& storeA (Editor& e) { return e.storeSlotAButton; }
    static juce::TextButton& storeB (Editor& e) { return e.storeSlotBButton; }
    static juce::Label& title (Editor& e) { return e.titleLabel; }
    static juce::Label& subtitle (Editor& e) { return e.subtitleLabel; }
    static juce::ComboBox& oversamplingBox (Editor& e) { return e.oversamplingBox; }
    static std::array<juce::ToggleButton*, 3> qualityButtons (Editor& e) { return { &e.os1xButton, &e.os2xButton, &e.os4xButton }; }
    static juce::Slider& outputGainSlider (Editor& e) { return e.outputGainSlider; }
    static const vornel::ui::VintageLookAndFeel& lookAndFeel (const Editor& e) { return e.vintageLookAndFeel; }

    using Control = std::variant<juce::Slider*, juce::Button*, juce::ComboBox*>;
    struct Binding { juce::String id; Control control; };

    // Every attachment of the editor: parameter ID and the control it binds.
    static std::vector<Binding> bindings (Editor& e)
    {
        std::vector<Binding> b {
            { "OUTPUT_GAIN", &e.outputGainSlider },           { "OUTPUT_PROTECT_ON", &e.protectButton },
            { "OUTPUT_CEILING_DB", &e.ceilingSlider },        { "HP_SLOPE", &e.hpSlopeBox },
            { "LP_SLOPE", &e.lpSlopeBox },                    { "OS_FACTOR", &e.oversamplingBox },
            { "EQ_POST", &e.eqPrePostButton },                { "EQ_BYPASS", &e.eqOnButton },
            { "SAT_DRIVE", &e.tapeDriveSlider },              { "SAT_CHAR", &e.tapeCharacterSlider },
            { "SAT_COMP", &e.tapeCompSlider },                { "SAT_HFSOFT", &e.tapeHfSoftSlider },
            { "SAT_LFBUMP", &e.tapeLfBumpSlider },             { "SAT_MIX", &e.tapeMixSlider },
            { "SAT_BYPASS", &e.tapeOnButton },                { "SAT_LEVEL_MATCH_ON", &e.tapeLevelMatchButton },
            { "COMP_INPUT_GAIN_DB", &e.compInputSlider },     { "COMP_CEILING_DB", &e.compThresholdSlider },
            { "COMP_ATTACK_RELEASE_MS", &e.compAttackSlider }, { "COMP_RELEASE_MS", &e.compReleaseSlider },
            { "COMP_OUTPUT_GAIN_DB", &e.compOutputSlider },   { "COMP_DRY_MIX", &e.compDryMixSlider },
            { "COMP_BYPASS", &e.compOnButton },               { "MAGIC_AIR", &e.magicAirButton },
            { "MAGIC_WIDEN", &e.magicWidenButton },           { "MASTER_BYPASS", &e.masterBypassButton },
            { "CONSOLE_AMOUNT", &e.consoleAmountSlider },     { "DEESS_AMOUNT", &e.deEssAmountSlider },
            { "DEESS_BYPASS", &e.deEssOnButton },             { "DEESS_DELTA", &e.deEssDeltaButton },
            { "DIST_DRIVE", &e.distDriveSlider },             { "DIST_TONE", &e.distToneSlider },
            { "DIST_MIX", &e.distMixSlider },                 { "DIST_BYPASS", &e.distOnButton },
            { "SAT_INPUT_DB", &e.tapeInputSlider },
        };
        const char* prefixes[] { "HP", "LS", "B1", "B2", "B3", "B4", "HS", "LP" };
        for (size_t i = 0; i < 8; ++i)
        {
            const juce::String prefix (prefixes[i]);
            b.push_back ({ prefix + "_FREQ", &e.eqBands[i].freqSlider });
            b.push_back ({ prefix + "_GAIN", &e.eqBands[i].gainSlider });
            b.push_back ({ prefix + "_Q", &e.eqBands[i].qSlider });
        }
        return b;
    }
};

namespace
{
using Access = VornelEditorTestAccess;

void pump (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Pumps the message loop until the condition holds or a second has passed. */
bool pumpUntil (const std::function<bool()>& condition)
{
    for (int i = 0; i < 100 && ! condition(); ++i)
        pump (10);
    return condition();
}

void click (juce::Button& b)
{
    b.triggerClick();
    pump();
}

class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<VornelAudioProcessor>();
    }

    void openEditor()
    {
        editor.reset (dynamic_cast<VornelAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    juce::RangedAudioParameter& param (const juce::String& id) { return *processor->apvts.getParameter (id); }
    float plain (const juce::String& id) { return processor->apvts.getRawParameterValue (id)->load(); }

    void setPlain (const juce::String& id, float value)
    {
        auto& p = param (id);
        p.beginChangeGesture();
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        p.endChangeGesture();
    }

    /** Moves a slider the way a drag ends: a new value with a synchronous notification. */
    void moveSlider (juce::Slider& s, double value) { s.setValue (value, juce::sendNotificationSync); }

    vornel::test::ScopedTemporaryHome home;
    std::unique_ptr<VornelAudioProcessor> processor;
    std::unique_ptr<VornelAudioProcessorEditor> editor;
};
} // namespace

TEST_F (EditorTest, WindowIsFixedSizeWithTitleAndHeaderInPlace)
{
    openEditor();
    EXPECT_EQ (editor->getWidth(), 1100);
    EXPECT_EQ (editor->getHeight(), 670);
    EXPECT_EQ (Access::title (*editor).getText(), "VORNEL");
    EXPECT_EQ (Access::subtitle (*editor).getText(), "CHANNEL ARCHITECTURE");

    // The header row is laid out once every control exists.
    EXPECT_EQ (Access::themeButton (*editor).getBounds(), juce::Rectangle<int> (1034, 16, 50, 24));
    EXPECT_EQ (Access::undoButton (*editor).getBounds(), juce::Rectangle<int> (768, 16, 42, 24));
    EXPECT_EQ (Access::slotA (*editor).getBounds(), juce::Rectangle<int> (862, 16, 28, 24));
    EXPECT_EQ (Access::qualityButtons (*editor)[0]->getBounds(), juce::Rectangle<int> (669, 16, 28, 24));
}

TEST_F (EditorTest, EveryAttachmentBindsItsControlBothWays)
{
    openEditor();
    const auto bindings = Access::bindings (*editor);
    ASSERT_EQ (bindings.size(), 35u + 24u);

    // Delta is only clickable while the de-esser runs.
    setPlain ("DEESS_BYPASS", 1.0f);
    pump();

    for (const auto& b : bindings)
    {
        SCOPED_TRACE (b.id.toStdString());
        auto& p = param (b.id);

        if (auto* slider = std::get_if<juce::Slider*> (&b.control))
        {
            // Host to control.
            p.setValueNotifyingHost (0.3f);
            EXPECT_NEAR ((*slider)->getValue(), p.convertFrom0to1 (0.3f), 1e-3 * (p.getNormalisableRange().getRange().getLength()));
            // Control to host.
            const auto target = p.convertFrom0to1 (0.7f);
            moveSlider (**slider, target);
            EXPECT_NEAR (plain (b.id), p.getNormalisableRange().snapToLegalValue (target),
                         1e-3 * p.getNormalisableRange().getRange().getLength());
        }
        else if (auto* button = std::get_if<juce::Button*> (&b.control))
        {
            const bool before = (*button)->getToggleState();
            p.setValueNotifyingHost (before ? 0.0f : 1.0f);
            EXPECT_EQ ((*button)->getToggleState(), ! before);
            click (**button);
            EXPECT_EQ (plain (b.id) > 0.5f, before);
        }
        else if (auto* box = std::get_if<juce::ComboBox*> (&b.control))
        {
            const int last = (*box)->getNumItems() - 1;
            ASSERT_GT (last, 0);
            p.setValueNotifyingHost (1.0f);
            EXPECT_EQ ((*box)->getSelectedItemIndex(), last);
            (*box)->setSelectedItemIndex (0, juce::sendNotificationSync);
            EXPECT_EQ (juce::roundToInt (plain (b.id)), 0);
        }
    }
}

TEST_F (EditorTest, RecallingAnEmptySlotBChangesNothingAndKeepsAOn)
{
    // A new processor holds its starting state in A and nothing in B.
    openEditor();
    auto& a = Access::slotA (*editor);
    auto& b = Access::slotB (*editor);
    EXPECT_TRUE (a.getToggleState());
    EXPECT_FALSE (b.getToggleState());

    setPlain ("OUTPUT_GAIN", -3.0f);
    click (b);

    // The radio group switches A off with a click notification first: A must not recall then.
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), -3.0f, 1e-4f);
    EXPECT_TRUE (a.getToggleState());
    EXPECT_FALSE (b.getToggleState());
}

TEST_F (EditorTest, StoreAndRecallEachSlotAndRecallTheSlotAlreadyOn)
{
    openEditor();
    auto& a = Access::slotA (*editor);
    auto& b = Access::slotB (*editor);

    setPlain ("OUTPUT_GAIN", 6.0f);
    click (Access::storeB (*editor));
    EXPECT_TRUE (a.getToggleState()) << "storing changes no toggle";
    EXPECT_FALSE (b.getToggleState());

    setPlain ("OUTPUT_GAIN", -3.0f);
    click (b);
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), 6.0f, 1e-4f);
    EXPECT_NEAR (Access::outputGainSlider (*editor).getValue(), 6.0, 1e-4);
    EXPECT_FALSE (a.getToggleState());
    EXPECT_TRUE (b.getToggleState());

    click (a);
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), 0.0f, 1e-4f) << "slot A holds the starting state";
    EXPECT_TRUE (a.getToggleState());
    EXPECT_FALSE (b.getToggleState());

    // A click on the slot already on recalls it again.
    setPlain ("OUTPUT_GAIN", 2.5f);
    click (a);
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), 0.0f, 1e-4f);
    EXPECT_TRUE (a.getToggleState());

    // Store A keeps what is set now; B still holds its own.
    setPlain ("OUTPUT_GAIN", -9.0f);
    click (Access::storeA (*editor));
    click (b);
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), 6.0f, 1e-4f);
    click (a);
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), -9.0f, 1e-4f);

    // A window opened later starts with A on, whichever slot was recalled last.
    click (b);
    editor.reset();
    openEditor();
    EXPECT_TRUE (Access::slotA (*editor).getToggleState());
    EXPECT_FALSE (Access::slotB (*editor).getToggleState());
}

TEST_F (EditorTest, RecallingAnEmptySlotALeavesBothOff)
{
    processor->hasSlotA = false;   // no other thread runs: the slot lock is not needed here
    openEditor();
    auto& a = Access::slotA (*editor);
    setPlain ("OUTPUT_GAIN", 4.0f);

    click (a);   // already on: the click keeps it on and recalls
    EXPECT_FALSE (a.getToggleState());
    EXPECT_FALSE (Access::slotB (*editor).getToggleState());
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), 4.0f, 1e-4f);
}

TEST_F (EditorTest, UndoAndRedoRevertOneGestureAndRaiseEveryDirtyFlag)
{
    openEditor();
    auto& undo = Access::undoButton (*editor);
    auto& redo = Access::redoButton (*editor);

    auto clearFlags = [this] {
        for (auto* f : { &processor->coeffsSmoothing, &processor->eqDirty, &processor->tapeSatDirty, &processor->tapeToneDirty,
                         &processor->compDirty, &processor->magicDirty, &processor->latencyDirty })
            f->store (false);
        processor->coeffsInitialised.store (true);
    };
    auto expectAllRaised = [this] {
        EXPECT_FALSE (processor->coeffsInitialised.load());
        for (auto* f : { &processor->coeffsSmoothing, &processor->eqDirty, &processor->tapeSatDirty, &processor->tapeToneDirty,
                         &processor->compDirty, &processor->magicDirty, &processor->latencyDirty })
            EXPECT_TRUE (f->load());
    };

    // A fresh processor has no history: both disabled, and a click does nothing.
    ASSERT_FALSE (processor->undoManager.canUndo());
    EXPECT_FALSE (undo.isEnabled());
    EXPECT_FALSE (redo.isEnabled());
    clearFlags();
    click (undo);
    EXPECT_TRUE (processor->coeffsInitialised.load());
    EXPECT_FALSE (processor->latencyDirty.load());

    // One gesture on the output trim, which raises no stage flag by itself.
    moveSlider (Access::outputGainSlider (*editor), 6.0);
    ASSERT_TRUE (pumpUntil ([this] { return processor->undoManager.canUndo(); }));
    ASSERT_TRUE (pumpUntil ([&] { return undo.isEnabled(); })) << "the timer enables Undo once history exists";

    clearFlags();
    click (undo);
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), 0.0f, 1e-4f);
    EXPECT_NEAR (Access::outputGainSlider (*editor).getValue(), 0.0, 1e-4);
    expectAllRaised();
    ASSERT_TRUE (pumpUntil ([&] { return redo.isEnabled(); }));

    clearFlags();
    click (redo);
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), 6.0f, 1e-4f);
    expectAllRaised();
}

TEST_F (EditorTest, QualityButtonsSelectThroughTheHiddenBoxAsOneUndoStep)
{
    openEditor();
    auto buttons = Access::qualityButtons (*editor);
    auto onStates = [&] { return std::array<bool, 3> { buttons[0]->getToggleState(), buttons[1]->getToggleState(), buttons[2]->getToggleState() }; };

    ASSERT_EQ (juce::roundToInt (plain ("OS_FACTOR")), 1);
    EXPECT_EQ (onStates(), (std::array<bool, 3> { false, true, false }));
    EXPECT_FALSE (Access::oversamplingBox (*editor).isVisible());

    // The choice already made writes nothing.
    click (*buttons[1]);
    pump (100);
    EXPECT_FALSE (processor->undoManager.canUndo());

    click (*buttons[2]);
    EXPECT_EQ (onStates(), (std::array<bool, 3> { false, false, true }));
    ASSERT_TRUE (pumpUntil ([this] { return juce::roundToInt (plain ("OS_FACTOR")) == 2; }));
    ASSERT_TRUE (pumpUntil ([this] { return processor->undoManager.canUndo(); }));
    ASSERT_TRUE (pumpUntil ([this] { return Access::undoButton (*editor).isEnabled(); }));

    click (Access::undoButton (*editor));
    EXPECT_EQ (juce::roundToInt (plain ("OS_FACTOR")), 1);
    EXPECT_EQ (onStates(), (std::array<bool, 3> { false, true, false }));

    // The host choosing the last option lights 4x alone.
    setPlain ("OS_FACTOR", 2.0f);
    EXPECT_EQ (onStates(), (std::array<bool, 3> { false, false, true }));
}

TEST_F (EditorTest, ThemeSwitchNamesTheThemeInUseAndFadesOverTwentyTwoTicks)
{
    openEditor();
    Access::stopTimer (*editor);
    auto& theme = Access::themeButton (*editor);
    const auto light = vornel::ui::themePaletteFor (false, juce::roundToInt (plain ("CONSOLE_MODE")));
    const auto dark = vornel::ui::themePaletteFor (true, juce::roundToInt (plain ("CONSOLE_MODE")));

    EXPECT_EQ (theme.getButtonText(), "LIGHT");
    EXPECT_EQ (theme.getTooltip(), "Switch to DARK theme");
    EXPECT_EQ (Access::currentPalette (*editor).panelFill, light.panelFill);

    click (theme);
    EXPECT_TRUE (theme.getToggleState());
    EXPECT_EQ (theme.getButtonText(), "DARK");
    EXPECT_EQ (theme.getTooltip(), "Switch to LIGHT theme");
    EXPECT_TRUE (processor->uiThemeDark.load());
    EXPECT_FLOAT_EQ (Access::fadeProgress (*editor), 0.0f);
    EXPECT_EQ (Access::currentPalette (*editor).panelFill, light.panelFill) << "a fade starts from the colours shown";

    for (int tick = 1; tick <= 21; ++tick)
        Access::tick (*editor);
    EXPECT_LT (Access::fadeProgress (*editor), 1.0f);
    EXPECT_NE (Access::currentPalette (*editor).panelFill, dark.panelFill);

    Access::tick (*editor);
    EXPECT_FLOAT_EQ (Access::fadeProgress (*editor), 1.0f);
    for (std::size_t i = 0; i < ThemePalette::numSlots; ++i)
        EXPECT_EQ (Access::currentPalette (*editor)[i], dark[i]) << "slot " << i;
    ASSERT_TRUE (Access::lookAndFeel (*editor).palette.has_value());
    EXPECT_EQ (Access::lookAndFeel (*editor).palette->panelFill, dark.panelFill);
}

TEST_F (EditorTest, ThemeFadeRestartedMidFadeBeginsFromTheColoursShown)
{
    openEditor();
    Access::stopTimer (*editor);
    auto& theme = Access::themeButton (*editor);

    click (theme);
    for (int tick = 0; tick < 9; ++tick)
        Access::tick (*editor);
    const ThemePalette shown = Access::currentPalette (*editor);

    click (theme);   // back to light, mid-fade
    EXPECT_FALSE (processor->uiThemeDark.load());
    EXPECT_EQ (theme.getButtonText(), "LIGHT");
    EXPECT_FLOAT_EQ (Access::fadeProgress (*editor), 0.0f);
    for (std::size_t i = 0; i < ThemePalette::numSlots; ++i)
    {
        EXPECT_EQ (Access::fadeFromPalette (*editor)[i], shown[i]) << "slot " << i;
        EXPECT_EQ (Access::currentPalette (*editor)[i], shown[i]) << "no jump in slot " << i;
    }

    for (int tick = 0; tick < 22; ++tick)
        Access::tick (*editor);
    EXPECT_EQ (Access::currentPalette (*editor).panelFill,
               vornel::ui::themePaletteFor (false, juce::roundToInt (plain ("CONSOLE_MODE"))).panelFill);
}

TEST_F (EditorTest, DarkStateOpensDarkAndAThemeChangedElsewhereIsAdopted)
{
    processor->uiThemeDark.store (true);
    openEditor();
    Access::stopTimer (*editor);
    EXPECT_TRUE (Access::themeButton (*editor).getToggleState());
    EXPECT_EQ (Access::themeButton (*editor).getButtonText(), "DARK");
    EXPECT_EQ (Access::currentPalette (*editor).panelFill,
               vornel::ui::themePaletteFor (true, juce::roundToInt (plain ("CONSOLE_MODE"))).panelFill);

    // A state load turning the theme light while the window is open.
    processor->uiThemeDark.store (false);
    Access::tick (*editor);
    EXPECT_FALSE (Access::darkTheme (*editor));
    EXPECT_EQ (Access::themeButton (*editor).getButtonText(), "LIGHT");
    EXPECT_FALSE (Access::themeButton (*editor).getToggleState());
    EXPECT_LT (Access::fadeProgress (*editor), 1.0f);
}

TEST_F (EditorTest, ConsoleModeChangeCrossFadesToThatModesPalette)
{
    openEditor();
    Access::stopTimer (*editor);
    Access::tick (*editor);
    EXPECT_FLOAT_EQ (Access::fadeProgress (*editor), 1.0f) << "the first tick starts no fade by itself";

    const int mode = juce::roundToInt (plain ("CONSOLE_MODE"));
    const int other = mode == 1 ? 2 : 1;
    setPlain ("CONSOLE_MODE", (float) other);
    Access::tick (*editor);
    EXPECT_LT (Access::fadeProgress (*editor), 1.0f);
    for (int tick = 0; tick < 22; ++tick)
        Access::tick (*editor);
    EXPECT_EQ (Access::currentPalette (*editor).tapeTint, vornel::ui::themePaletteFor (false, other).tapeTint);
}
