/*
 * Drives the plugin editor in-process against a real processor and checks what a user sees and
 * what each control writes: the fixed layout, every parameter attachment in both directions, the
 * A/B slots, undo and redo, theme and console-mode fades, dimming of switched-off sections, meters
 * and partial repaints. A friend struct reaches the editor's private members and calls its timer
 * callback directly, so most tests stop the real timer and advance the editor one tick at a time.
 * Each fixture builds a processor under a scoped temporary home, opens the editor through
 * createEditor, and destroys the editor before the processor. Button clicks and history updates
 * arrive through the message loop, so the helpers pump it before assertions read results.
 */
#include <gtest/gtest.h>

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/ProcessorTestAccess.h"
#include "support/TestHome.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>

// Reaches the editor's private members, so the tests can see what a user sees and drive the
// timer tick by tick.
struct VornelEditorTestAccess
{
    using Editor = VornelAudioProcessorEditor;

    // Calls the editor's timer callback synchronously. Once a test has called stopTimer, the
    // number of tick calls is exactly the number of updates the editor makes. The fade tests rely
    // on this when they count 21 and 22 ticks.
    static void tick (Editor& e) { e.timerCallback(); }
    static void stopTimer (Editor& e) { e.stopTimer(); }
    // Reads 0 right after a fade starts and 1 once it has finished. A test in this file reaches 1
    // after exactly 22 ticks from a theme click.
    static float fadeProgress (const Editor& e) { return e.themeFadeProgress; }
    // The palette being drawn now. During a fade it lies between fadeFromPalette and the target
    // palette, so comparing it to the target tells whether the fade has ended.
    static const ThemePalette& currentPalette (const Editor& e) { return e.currentPalette; }
    // The colours a fade starts from. A fade restarted mid-way must copy the colours on screen
    // into this palette; otherwise the window would jump.
    static const ThemePalette& fadeFromPalette (const Editor& e) { return e.fadeFromPalette; }
    static bool darkTheme (const Editor& e) { return e.darkTheme; }

    // These accessors return references to the live controls. Tests click them, read their bounds
    // or toggle states, and change them as a user would.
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
    // The order is 1x, 2x, 4x, so the array index matches the OS_FACTOR choice index. The tests
    // read OS_FACTOR 1 as index 1 lit and OS_FACTOR 2 as index 2 lit.
    static std::array<juce::ToggleButton*, 3> qualityButtons (Editor& e) { return { &e.os1xButton, &e.os2xButton, &e.os4xButton }; }
    static juce::Slider& outputGainSlider (Editor& e) { return e.outputGainSlider; }
    static const vornel::ui::VintageLookAndFeel& lookAndFeel (const Editor& e) { return e.vintageLookAndFeel; }

// Defines an accessor named after the member that returns a reference to it through auto&. Each
// name passed in must match an editor member exactly, or this struct fails to compile.
#define VORNEL_EDITOR_MEMBER(member) \
    static auto& member (Editor& e) { return e.member; }
    VORNEL_EDITOR_MEMBER (eqBands)
    VORNEL_EDITOR_MEMBER (eqPrePostButton)
    VORNEL_EDITOR_MEMBER (eqOnButton)
    VORNEL_EDITOR_MEMBER (eqResetButton)
    VORNEL_EDITOR_MEMBER (tapeResetButton)
    VORNEL_EDITOR_MEMBER (compResetButton)
    VORNEL_EDITOR_MEMBER (consoleThickButton)
    VORNEL_EDITOR_MEMBER (consolePunchButton)
    VORNEL_EDITOR_MEMBER (consoleFocusButton)
    VORNEL_EDITOR_MEMBER (consoleDescriptionLabel)
    VORNEL_EDITOR_MEMBER (consoleAmountSlider)
    VORNEL_EDITOR_MEMBER (consoleAmountLabel)
    VORNEL_EDITOR_MEMBER (distTubeButton)
    VORNEL_EDITOR_MEMBER (distXfmrButton)
    VORNEL_EDITOR_MEMBER (distExciteButton)
    VORNEL_EDITOR_MEMBER (distClipButton)
    VORNEL_EDITOR_MEMBER (distDriveSlider)
    VORNEL_EDITOR_MEMBER (distToneSlider)
    VORNEL_EDITOR_MEMBER (distMixSlider)
    VORNEL_EDITOR_MEMBER (distDriveLabel)
    VORNEL_EDITOR_MEMBER (distToneLabel)
    VORNEL_EDITOR_MEMBER (distMixLabel)
    VORNEL_EDITOR_MEMBER (distTitleLabel)
    VORNEL_EDITOR_MEMBER (distOnButton)
    VORNEL_EDITOR_MEMBER (deEssAmountSlider)
    VORNEL_EDITOR_MEMBER (deEssAmountLabel)
    VORNEL_EDITOR_MEMBER (deEssDeltaButton)
    VORNEL_EDITOR_MEMBER (deEssOnButton)
    VORNEL_EDITOR_MEMBER (ceilingLabel)
    VORNEL_EDITOR_MEMBER (ceilingSlider)
    VORNEL_EDITOR_MEMBER (tapeTitleLabel)
    VORNEL_EDITOR_MEMBER (tapeOnButton)
    VORNEL_EDITOR_MEMBER (tapeDriveSlider)
    VORNEL_EDITOR_MEMBER (tapeCharacterSlider)
    VORNEL_EDITOR_MEMBER (tapeCompSlider)
    VORNEL_EDITOR_MEMBER (tapeHfSoftSlider)
    VORNEL_EDITOR_MEMBER (tapeLfBumpSlider)
    VORNEL_EDITOR_MEMBER (tapeMixSlider)
    VORNEL_EDITOR_MEMBER (tapeInputSlider)
    VORNEL_EDITOR_MEMBER (tapeDriveLabel)
    VORNEL_EDITOR_MEMBER (tapeCharacterLabel)
    VORNEL_EDITOR_MEMBER (tapeCompLabel)
    VORNEL_EDITOR_MEMBER (tapeHfSoftLabel)
    VORNEL_EDITOR_MEMBER (tapeLfBumpLabel)
    VORNEL_EDITOR_MEMBER (tapeMixLabel)
    VORNEL_EDITOR_MEMBER (tapeInputLabel)
    VORNEL_EDITOR_MEMBER (tapeLedLabel)
    VORNEL_EDITOR_MEMBER (tapeSpeedLabel)
    VORNEL_EDITOR_MEMBER (tapeSpeed15Button)
    VORNEL_EDITOR_MEMBER (tapeSpeed30Button)
    VORNEL_EDITOR_MEMBER (tapeMasterButton)
    VORNEL_EDITOR_MEMBER (tapeClassicButton)
    VORNEL_EDITOR_MEMBER (tapeVintageButton)
    VORNEL_EDITOR_MEMBER (tapeAdvancedButton)
    VORNEL_EDITOR_MEMBER (tapeLevelMatchButton)
    VORNEL_EDITOR_MEMBER (compTitleLabel)
    VORNEL_EDITOR_MEMBER (compOnButton)
    VORNEL_EDITOR_MEMBER (compInputSlider)
    VORNEL_EDITOR_MEMBER (compThresholdSlider)
    VORNEL_EDITOR_MEMBER (compAttackSlider)
    VORNEL_EDITOR_MEMBER (compReleaseSlider)
    VORNEL_EDITOR_MEMBER (compOutputSlider)
    VORNEL_EDITOR_MEMBER (compDryMixSlider)
    VORNEL_EDITOR_MEMBER (compInputLabel)
    VORNEL_EDITOR_MEMBER (compThresholdLabel)
    VORNEL_EDITOR_MEMBER (compAttackLabel)
    VORNEL_EDITOR_MEMBER (compReleaseLabel)
    VORNEL_EDITOR_MEMBER (compOutputLabel)
    VORNEL_EDITOR_MEMBER (compDryMixLabel)
    VORNEL_EDITOR_MEMBER (compAdvancedButton)
    VORNEL_EDITOR_MEMBER (compSimpleAttackLabel)
    VORNEL_EDITOR_MEMBER (compSimpleReleaseLabel)
    VORNEL_EDITOR_MEMBER (attackFastButton)
    VORNEL_EDITOR_MEMBER (attackMedButton)
    VORNEL_EDITOR_MEMBER (attackSlowButton)
    VORNEL_EDITOR_MEMBER (releaseFastButton)
    VORNEL_EDITOR_MEMBER (releaseMedButton)
    VORNEL_EDITOR_MEMBER (releaseSlowButton)
#undef VORNEL_EDITOR_MEMBER

    // Every placed child by member name, plus the stored layout rectangles.
    static std::map<std::string, juce::Component*> children (Editor& e)
    {
        // Keys come from stringizing the member names, so layoutTable rows must spell a child
        // exactly as the editor member is spelled. A misspelt row is reported as having no child
        // or rectangle.
        std::map<std::string, juce::Component*> m;
// #member turns the argument into its string, so "titleLabel" maps to &e.titleLabel with no second
// list to keep in step.
#define VORNEL_CHILD(member) m[#member] = &e.member;
        VORNEL_CHILD (titleLabel) VORNEL_CHILD (subtitleLabel) VORNEL_CHILD (prevPresetButton) VORNEL_CHILD (presetNameButton)
        VORNEL_CHILD (nextPresetButton) VORNEL_CHILD (qualityLabel) VORNEL_CHILD (os1xButton) VORNEL_CHILD (os2xButton)
        VORNEL_CHILD (os4xButton) VORNEL_CHILD (undoButton) VORNEL_CHILD (redoButton) VORNEL_CHILD (slotAButton)
        VORNEL_CHILD (slotBButton) VORNEL_CHILD (storeSlotAButton) VORNEL_CHILD (storeSlotBButton) VORNEL_CHILD (themeButton)
        VORNEL_CHILD (inMeterLabel) VORNEL_CHILD (outMeterLabel) VORNEL_CHILD (grMeterLabel) VORNEL_CHILD (grReadoutLabel)
        VORNEL_CHILD (tapeAdvancedButton) VORNEL_CHILD (tapeResetButton) VORNEL_CHILD (tapeInputSlider) VORNEL_CHILD (tapeInputLabel)
        VORNEL_CHILD (tapeLedLabel) VORNEL_CHILD (tapeTitleLabel) VORNEL_CHILD (tapeMasterButton) VORNEL_CHILD (tapeClassicButton)
        VORNEL_CHILD (tapeVintageButton) VORNEL_CHILD (tapeSpeedLabel) VORNEL_CHILD (tapeSpeed15Button) VORNEL_CHILD (tapeSpeed30Button)
        VORNEL_CHILD (tapeLevelMatchButton) VORNEL_CHILD (tapeOnButton) VORNEL_CHILD (tapeMixSlider) VORNEL_CHILD (tapeMixLabel)
        VORNEL_CHILD (tapeDriveLabel) VORNEL_CHILD (tapeDriveSlider) VORNEL_CHILD (tapeCharacterLabel) VORNEL_CHILD (tapeCharacterSlider)
        VORNEL_CHILD (tapeCompLabel) VORNEL_CHILD (tapeCompSlider) VORNEL_CHILD (tapeHfSoftLabel) VORNEL_CHILD (tapeHfSoftSlider)
        VORNEL_CHILD (tapeLfBumpLabel) VORNEL_CHILD (tapeLfBumpSlider) VORNEL_CHILD (compAdvancedButton) VORNEL_CHILD (compResetButton)
        VORNEL_CHILD (compTitleLabel) VORNEL_CHILD (compSimpleAttackLabel) VORNEL_CHILD (attackFastButton) VORNEL_CHILD (attackMedButton)
        VORNEL_CHILD (attackSlowButton) VORNEL_CHILD (compSimpleReleaseLabel) VORNEL_CHILD (releaseFastButton) VORNEL_CHILD (releaseMedButton)
        VORNEL_CHILD (releaseSlowButton) VORNEL_CHILD (compInputLabel) VORNEL_CHILD (compInputSlider) VORNEL_CHILD (compThresholdLabel)
        VORNEL_CHILD (compThresholdSlider) VORNEL_CHILD (compAttackLabel) VORNEL_CHILD (compAttackSlider) VORNEL_CHILD (compReleaseLabel)
        VORNEL_CHILD (compReleaseSlider) VORNEL_CHILD (compOutputLabel) VORNEL_CHILD (compOutputSlider) VORNEL_CHILD (compDryMixLabel)
        VORNEL_CHILD (compDryMixSlider) VORNEL_CHILD (compOnButton) VORNEL_CHILD (consoleTitleLabel) VORNEL_CHILD (consoleThickButton)
        VORNEL_CHILD (consolePunchButton) VORNEL_CHILD (consoleFocusButton) VORNEL_CHILD (consoleLedLabel) VORNEL_CHILD (consoleAmountLabel)
        VORNEL_CHILD (consoleAmountSlider) VORNEL_CHILD (distTitleLabel) VORNEL_CHILD (distOnButton) VORNEL_CHILD (distTubeButton)
        VORNEL_CHILD (distXfmrButton) VORNEL_CHILD (distExciteButton) VORNEL_CHILD (distClipButton) VORNEL_CHILD (distDriveSlider)
        VORNEL_CHILD (distDriveLabel) VORNEL_CHILD (distToneSlider) VORNEL_CHILD (distToneLabel) VORNEL_CHILD (distMixSlider)
        VORNEL_CHILD (distMixLabel) VORNEL_CHILD (eqPrePostButton) VORNEL_CHILD (eqResetButton) VORNEL_CHILD (eqOnButton)
        VORNEL_CHILD (deEssOnButton) VORNEL_CHILD (deEssDeltaButton) VORNEL_CHILD (deEssAmountSlider) VORNEL_CHILD (deEssAmountLabel)
        VORNEL_CHILD (outputTitleLabel) VORNEL_CHILD (outputGainSlider) VORNEL_CHILD (protectButton) VORNEL_CHILD (ceilingLabel)
        VORNEL_CHILD (ceilingSlider) VORNEL_CHILD (magicAirButton) VORNEL_CHILD (magicWidenButton) VORNEL_CHILD (masterBypassButton)
        VORNEL_CHILD (consoleDescriptionLabel) VORNEL_CHILD (hpSlopeLabel) VORNEL_CHILD (hpSlopeBox) VORNEL_CHILD (lpSlopeLabel)
        VORNEL_CHILD (lpSlopeBox) VORNEL_CHILD (magicTitleLabel)
#undef VORNEL_CHILD
        const char* bandNames[8] { "HP", "LS", "B1", "B2", "B3", "B4", "HS", "LP" };
        // Index i of eqBands pairs with bandNames[i]: 0 is HP and 7 is LP, as the other tests use.
        // Each band adds six entries, such as "B2.freqSlider" for index 3.
        for (size_t i = 0; i < 8; ++i)
        {
            // Built as a std::string so that operator+ with the suffix literals gives the map
            // keys.
            const std::string b (bandNames[i]);
            m[b + ".nameLabel"] = &e.eqBands[i].nameLabel;
            m[b + ".freqSlider"] = &e.eqBands[i].freqSlider;
            m[b + ".gainSlider"] = &e.eqBands[i].gainSlider;
            m[b + ".qSlider"] = &e.eqBands[i].qSlider;
            m[b + ".enableButton"] = &e.eqBands[i].enableButton;
            m[b + ".listenButton"] = &e.eqBands[i].listenButton;
        }
        return m;
    }

    // Areas that the editor paints but that are not components. The layout test looks a name up
    // here when no child component carries it.
    static std::map<std::string, juce::Rectangle<int>> storedRectangles (const Editor& e)
    {
        // Copies the rectangles as they stand after the last layout. The layout test calls this
        // again after each view switch.
        std::map<std::string, juce::Rectangle<int>> m { { "headerBounds", e.headerBounds }, { "inputBounds", e.inputBounds },
            { "tapeCompBounds", e.tapeCompBounds }, { "reelBounds", e.reelBounds }, { "bottomLeftBounds", e.bottomLeftBounds },
            { "consoleBoxBounds", e.consoleBoxBounds }, { "eqBounds", e.eqBounds }, { "bottomRightBounds", e.bottomRightBounds },
            { "levelScaleBounds", e.levelScaleBounds }, { "grScaleBounds", e.grScaleBounds }, { "deEssMeterBounds", e.deEssMeterBounds } };
        // Five meter bars, stored under the keys meterBarBounds0 to meterBarBounds4.
        for (size_t i = 0; i < 5; ++i)
            m["meterBarBounds" + std::to_string (i)] = e.meterBarBounds[i];
        return m;
    }

    static juce::Label& grReadout (Editor& e) { return e.grReadoutLabel; }
    static juce::TextButton& presetNameButton (Editor& e) { return e.presetNameButton; }
    // The displayed RMS level per meter bar in dB. A bar that has never had signal reads -100, the
    // floor the falling test reaches.
    static float rmsShown (const Editor& e, size_t bar) { return e.rmsDisplayDb[bar]; }
    // How many more ticks the clip indicator of a bar stays lit. The meter test expects 38 after
    // 40 fed ticks and 0 after silence.
    static int clipTicks (const Editor& e, size_t bar) { return e.clipHoldTicks[bar]; }
    // Smoothed tape activity. It rises above 0.9 while audio flows and falls below 0.001 after it
    // stops.
    static float tapeActivity (const Editor& e) { return e.tapeActivity; }

    using Control = std::variant<juce::Slider*, juce::Button*, juce::ComboBox*>;
    // id is the parameter ID passed to apvts.getParameter. An ID absent from the tree would be
    // dereferenced as null there.
    struct Binding { juce::String id; Control control; };

    // Every attachment of the editor: parameter ID and the control it binds.
    static std::vector<Binding> bindings (Editor& e)
    {
        // Thirty-five fixed bindings. The band loop adds 8 × 3 = 24 more, which gives the 59 the
        // attachment test asserts. Pairs such as COMP_CEILING_DB with compThresholdSlider and
        // COMP_ATTACK_RELEASE_MS with compAttackSlider record the attachments as the editor makes
        // them.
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
        // Same order as eqBands, so index i pairs the band's sliders with the parameters of the
        // same prefix. For example, index 3 gives B2_FREQ, B2_GAIN and B2_Q.
        const char* prefixes[] { "HP", "LS", "B1", "B2", "B3", "B4", "HS", "LP" };
        for (size_t i = 0; i < 8; ++i)
        {
            // A juce::String, so that prefix + "_FREQ" builds a juce::String parameter ID.
            const juce::String prefix (prefixes[i]);
            b.push_back ({ prefix + "_FREQ", &e.eqBands[i].freqSlider });
            b.push_back ({ prefix + "_GAIN", &e.eqBands[i].gainSlider });
            b.push_back ({ prefix + "_Q", &e.eqBands[i].qSlider });
        }
        // Returned by value. Each call reads the control addresses afresh from the editor it is
        // given.
        return b;
    }
};

namespace
{
using Access = VornelEditorTestAccess;

// Runs the message loop on the calling thread for the given time, 30 ms by default. Posted
// messages, such as clicks, async updates and timer callbacks, are handled before the test goes
// on.
void pump (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Pumps the message loop until the condition holds or a second has passed. */
bool pumpUntil (const std::function<bool()>& condition)
{
    // At most 100 rounds of 10 ms, about one second. The loop stops early as soon as the condition
    // holds.
    for (int i = 0; i < 100 && ! condition(); ++i)
        pump (10);
    // Checks once more after the loop, so a condition that became true during the last pump still
    // counts as met.
    return condition();
}

// triggerClick only posts a message, and JUCE performs the click when that message is handled. The
// pump that follows makes the click take effect before the caller checks anything.
void click (juce::Button& b)
{
    b.triggerClick();
    pump();
}

// The base fixture. Each test gets a new processor and opens the editor itself when it needs one.
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the processor is built here. Tests can set uiThemeDark or hasSlotA before
        // openEditor, and the editor reads them as it starts.
        processor = std::make_unique<VornelAudioProcessor>();
    }

    void openEditor()
    {
        // createEditor returns a raw AudioProcessorEditor pointer. The dynamic_cast yields null
        // for any other editor type, and the assertion catches that. A failed ASSERT returns only
        // from this helper, so the caller goes on with a null editor.
        editor.reset (dynamic_cast<VornelAudioProcessorEditor*> (processor->createEditor()));
        // Stops the test at once when createEditor gives no editor of the expected type.
        ASSERT_NE (editor, nullptr);
    }

    // Runs after every test, even after a failed assertion.
    void TearDown() override
    {
        // The editor holds a reference to its processor, so it is destroyed first.
        editor.reset();
        processor.reset();
    }

    // Precondition: id names a parameter in the tree. The returned pointer is dereferenced without
    // a check.
    juce::RangedAudioParameter& param (const juce::String& id) { return *processor->apvts.getParameter (id); }
    // Reads the atomic raw value in real units, such as dB for OUTPUT_GAIN or the choice index for
    // OS_FACTOR, not the normalised 0..1 value.
    float plain (const juce::String& id) { return processor->apvts.getRawParameterValue (id)->load(); }

    // Writes a value in real units as a host's automation would. For example, OUTPUT_GAIN -3
    // becomes convertTo0to1(-3), and listeners get a change bracketed by gesture begin and end.
    void setPlain (const juce::String& id, float value)
    {
        auto& p = param (id);
        p.beginChangeGesture();
        // Listeners such as the attachments and WriteRecorder are notified during this call.
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        p.endChangeGesture();
    }

    /** Moves a slider the way a drag ends: a new value with a synchronous notification. */
    void moveSlider (juce::Slider& s, double value) { s.setValue (value, juce::sendNotificationSync); }

    // Declared before processor and editor, so the temporary home exists before they are built and
    // stays until both are destroyed.
    vornel::test::ScopedTemporaryHome home;
    std::unique_ptr<VornelAudioProcessor> processor;
    // Empty until openEditor. Tests that never open one skip every editor access.
    std::unique_ptr<VornelAudioProcessorEditor> editor;
};
} // namespace

// The window has a fixed size. The header positions here repeat rows of the layout table.
TEST_F (EditorTest, WindowIsFixedSizeWithTitleAndHeaderInPlace)
{
    // Opens with default state: light theme, slot A on, simple views.
    openEditor();
    EXPECT_EQ (editor->getWidth(), 1100);
    EXPECT_EQ (editor->getHeight(), 670);
    EXPECT_EQ (Access::title (*editor).getText(), "VORNEL");
    EXPECT_EQ (Access::subtitle (*editor).getText(), "CHANNEL ARCHITECTURE");

    // The header row is laid out once every control exists.
    EXPECT_EQ (Access::themeButton (*editor).getBounds(), juce::Rectangle<int> (1034, 16, 50, 24));
    // Undo sits at x 768, 42 wide. Redo follows at 810 in the layout table.
    EXPECT_EQ (Access::undoButton (*editor).getBounds(), juce::Rectangle<int> (768, 16, 42, 24));
    EXPECT_EQ (Access::slotA (*editor).getBounds(), juce::Rectangle<int> (862, 16, 28, 24));
    // The 1x button, index 0 of the quality row.
    EXPECT_EQ (Access::qualityButtons (*editor)[0]->getBounds(), juce::Rectangle<int> (669, 16, 28, 24));
}

// For each binding, a host write must move the control and a control change must reach the
// parameter. This catches an attachment made to the wrong parameter or to no parameter.
TEST_F (EditorTest, EveryAttachmentBindsItsControlBothWays)
{
    // Bindings are read from this editor, so they point at its controls.
    openEditor();
    const auto bindings = Access::bindings (*editor);
    // Guards the list against a binding dropped or added without the count following.
    ASSERT_EQ (bindings.size(), 35u + 24u);

    // Delta is only clickable while the de-esser runs.
    setPlain ("DEESS_BYPASS", 1.0f);
    // Gives the editor's reactions to the de-esser switch a chance to run before the delta button
    // is clicked in the loop.
    pump();

    // All bindings share one processor. Later iterations see the values that earlier ones left.
    for (const auto& b : bindings)
    {
        // Adds the parameter ID to every failure message in this iteration.
        SCOPED_TRACE (b.id.toStdString());
        auto& p = param (b.id);

        // Sliders go host to control at normalised 0.3, then control to host at the plain value of
        // 0.7.
        if (auto* slider = std::get_if<juce::Slider*> (&b.control))
        {
            // Host to control.
            p.setValueNotifyingHost (0.3f);
            // The tolerance is 0.1 % of the range length. A range from -24 to +24 gives 0.048.
            EXPECT_NEAR ((*slider)->getValue(), p.convertFrom0to1 (0.3f), 1e-3 * (p.getNormalisableRange().getRange().getLength()));
            // Control to host.
            const auto target = p.convertFrom0to1 (0.7f);
            // A synchronous notification, so the attachment writes the parameter before the next
            // line reads it.
            moveSlider (**slider, target);
            // Compared with the snapped value, because a stepped parameter stores the nearest
            // legal step rather than the exact 0.7 point.
            EXPECT_NEAR (plain (b.id), p.getNormalisableRange().snapToLegalValue (target),
                         1e-3 * p.getNormalisableRange().getRange().getLength());
        }
        else if (auto* button = std::get_if<juce::Button*> (&b.control))
        {
            // Buttons: the host writes the opposite of the current toggle, the button must follow,
            // and a click must flip the parameter back.
            const bool before = (*button)->getToggleState();
            p.setValueNotifyingHost (before ? 0.0f : 1.0f);
            EXPECT_EQ ((*button)->getToggleState(), ! before);
            click (**button);
            // After the host flip and the click, the stored value is on (> 0.5) exactly when the
            // button started on.
            EXPECT_EQ (plain (b.id) > 0.5f, before);
        }
        else if (auto* box = std::get_if<juce::ComboBox*> (&b.control))
        {
            // Combo boxes: normalised 1.0 must select the last item, and selecting item 0 must
            // store choice 0.
            const int last = (*box)->getNumItems() - 1;
            // The round trip needs at least two items to tell first from last.
            ASSERT_GT (last, 0);
            p.setValueNotifyingHost (1.0f);
            EXPECT_EQ ((*box)->getSelectedItemIndex(), last);
            (*box)->setSelectedItemIndex (0, juce::sendNotificationSync);
            // Rounded because the raw value of a choice parameter is a float index.
            EXPECT_EQ (juce::roundToInt (plain (b.id)), 0);
        }
    }
}

// Clicking B while B holds nothing must change no parameter and must leave the slot buttons as
// they were.
TEST_F (EditorTest, RecallingAnEmptySlotBChangesNothingAndKeepsAOn)
{
    // A new processor holds its starting state in A and nothing in B.
    openEditor();
    // Slot buttons belong to a radio group, so at most one shows on.
    auto& a = Access::slotA (*editor);
    auto& b = Access::slotB (*editor);
    EXPECT_TRUE (a.getToggleState());
    EXPECT_FALSE (b.getToggleState());

    // A change after opening, which a wrong recall would undo.
    setPlain ("OUTPUT_GAIN", -3.0f);
    // B is empty in a new processor, as the first comment of this test states.
    click (b);

    // The radio group switches A off with a click notification first: A must not recall then.
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), -3.0f, 1e-4f);
    EXPECT_TRUE (a.getToggleState());
    EXPECT_FALSE (b.getToggleState());
}

// Storing changes no toggle. Recalling loads the slot's parameters and lights its button. A later
// editor always starts with A lit.
TEST_F (EditorTest, StoreAndRecallEachSlotAndRecallTheSlotAlreadyOn)
{
    openEditor();
    auto& a = Access::slotA (*editor);
    auto& b = Access::slotB (*editor);

    // +6 dB is captured into B by storeB below.
    setPlain ("OUTPUT_GAIN", 6.0f);
    // storeB copies the current state, OUTPUT_GAIN 6, into slot B.
    click (Access::storeB (*editor));
    EXPECT_TRUE (a.getToggleState()) << "storing changes no toggle";
    EXPECT_FALSE (b.getToggleState());

    // Changed away from 6 so that recalling B shows up in the value.
    setPlain ("OUTPUT_GAIN", -3.0f);
    // Recall B: OUTPUT_GAIN returns to 6 and the slider follows at once.
    click (b);
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), 6.0f, 1e-4f);
    // The slider reads 6 too, so the recall reached the attachment as well as the parameter.
    EXPECT_NEAR (Access::outputGainSlider (*editor).getValue(), 6.0, 1e-4);
    EXPECT_FALSE (a.getToggleState());
    EXPECT_TRUE (b.getToggleState());

    // A still holds the state the processor started with, where OUTPUT_GAIN is 0.
    click (a);
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), 0.0f, 1e-4f) << "slot A holds the starting state";
    EXPECT_TRUE (a.getToggleState());
    EXPECT_FALSE (b.getToggleState());

    // A click on the slot already on recalls it again.
    setPlain ("OUTPUT_GAIN", 2.5f);
    // A second click on A while it is lit must still recall: 2.5 returns to 0.
    click (a);
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), 0.0f, 1e-4f);
    EXPECT_TRUE (a.getToggleState());

    // Store A keeps what is set now; B still holds its own.
    setPlain ("OUTPUT_GAIN", -9.0f);
    // storeA overwrites A with -9 and leaves B's 6 untouched.
    click (Access::storeA (*editor));
    click (b);
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), 6.0f, 1e-4f);
    click (a);
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), -9.0f, 1e-4f);

    // A window opened later starts with A on, whichever slot was recalled last.
    click (b);
    // Closing and reopening the window. The editor's own choice of lit slot does not survive it.
    editor.reset();
    openEditor();
    // B was the last slot recalled, yet the new window lights A.
    EXPECT_TRUE (Access::slotA (*editor).getToggleState());
    EXPECT_FALSE (Access::slotB (*editor).getToggleState());
}

// With A holding nothing, a click on A neither recalls nor stays lit.
TEST_F (EditorTest, RecallingAnEmptySlotALeavesBothOff)
{
    processor->hasSlotA = false;   // no other thread runs: the slot lock is not needed here
    // The editor reads hasSlotA while it is being built, so the flag is set before opening.
    openEditor();
    auto& a = Access::slotA (*editor);
    // A value that a wrong recall would replace.
    setPlain ("OUTPUT_GAIN", 4.0f);

    click (a);   // already on: the click keeps it on and recalls
    // The empty slot goes dark and B does not light in its place.
    EXPECT_FALSE (a.getToggleState());
    EXPECT_FALSE (Access::slotB (*editor).getToggleState());
    // 4 dB kept: nothing was recalled.
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), 4.0f, 1e-4f);
}

// Undo and redo each revert or repeat one user gesture and mark every processing stage and the
// latency as needing work.
TEST_F (EditorTest, UndoAndRedoRevertOneGestureAndRaiseEveryDirtyFlag)
{
    openEditor();
    auto& undo = Access::undoButton (*editor);
    auto& redo = Access::redoButton (*editor);

    // Clears stage flags and the latency flag, so whatever is raised afterwards comes from the
    // next action alone.
    auto clearFlags = [this] {
        VornelProcessorTestAccess (*processor).clearStageFlags();
        processor->latencyDirty.store (false);
    };
    // Both checks must hold after each undo or redo.
    auto expectAllRaised = [this] {
        EXPECT_TRUE (VornelProcessorTestAccess (*processor).everyStageDirty());
        EXPECT_TRUE (processor->latencyDirty.load());
    };

    // A fresh processor has no history: both disabled, and a click does nothing.
    ASSERT_FALSE (processor->undoManager.canUndo());
    // With no history the timer has disabled both buttons.
    EXPECT_FALSE (undo.isEnabled());
    EXPECT_FALSE (redo.isEnabled());
    clearFlags();
    // A click on a disabled button is dropped, so no flag may rise.
    click (undo);
    EXPECT_FALSE (VornelProcessorTestAccess (*processor).anyStageDirty());
    EXPECT_FALSE (processor->latencyDirty.load());

    // One gesture on the output trim, which raises no stage flag by itself.
    moveSlider (Access::outputGainSlider (*editor), 6.0);
    // Up to about one second for the history to record the gesture.
    ASSERT_TRUE (pumpUntil ([this] { return processor->undoManager.canUndo(); }));
    ASSERT_TRUE (pumpUntil ([&] { return undo.isEnabled(); })) << "the timer enables Undo once history exists";

    // The gain change itself raised no stage flag, so any flag raised from here on comes from
    // undo.
    clearFlags();
    click (undo);
    // Undo returns the gain to its start, 0 dB.
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), 0.0f, 1e-4f);
    // The slider follows the undone value without another tick.
    EXPECT_NEAR (Access::outputGainSlider (*editor).getValue(), 0.0, 1e-4);
    // Every stage flag and latency are raised although only the output trim changed.
    expectAllRaised();
    // Redo becomes available only after the timer notices the new history state.
    ASSERT_TRUE (pumpUntil ([&] { return redo.isEnabled(); }));

    clearFlags();
    click (redo);
    // Redo brings the +6 dB gesture back.
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), 6.0f, 1e-4f);
    expectAllRaised();
}

// The three visible quality buttons drive a hidden combo box bound to OS_FACTOR. One click is one
// undo step, and a host write lights the matching button.
TEST_F (EditorTest, QualityButtonsSelectThroughTheHiddenBoxAsOneUndoStep)
{
    openEditor();
    auto buttons = Access::qualityButtons (*editor);
    // Captures the buttons by reference, so each call reads the toggle states at that moment.
    auto onStates = [&] { return std::array<bool, 3> { buttons[0]->getToggleState(), buttons[1]->getToggleState(), buttons[2]->getToggleState() }; };

    // The default choice is index 1, which lights the middle button.
    ASSERT_EQ (juce::roundToInt (plain ("OS_FACTOR")), 1);
    EXPECT_EQ (onStates(), (std::array<bool, 3> { false, true, false }));
    // The combo box stays hidden. Only its attachment connects the buttons to OS_FACTOR.
    EXPECT_FALSE (Access::oversamplingBox (*editor).isVisible());

    // The choice already made writes nothing.
    click (*buttons[1]);
    // 100 ms gives any deferred write time to land before the check that no history exists.
    pump (100);
    EXPECT_FALSE (processor->undoManager.canUndo());

    // The 4x button. It lights at once, and OS_FACTOR reaches 2 through the message loop.
    click (*buttons[2]);
    EXPECT_EQ (onStates(), (std::array<bool, 3> { false, false, true }));
    // Polled rather than read at once, because the write goes through the hidden box
    // asynchronously.
    ASSERT_TRUE (pumpUntil ([this] { return juce::roundToInt (plain ("OS_FACTOR")) == 2; }));
    ASSERT_TRUE (pumpUntil ([this] { return processor->undoManager.canUndo(); }));
    // Undo is enabled only after a timer tick sees the history.
    ASSERT_TRUE (pumpUntil ([this] { return Access::undoButton (*editor).isEnabled(); }));

    // One undo returns OS_FACTOR to 1, and the lit button moves back with it.
    click (Access::undoButton (*editor));
    EXPECT_EQ (juce::roundToInt (plain ("OS_FACTOR")), 1);
    EXPECT_EQ (onStates(), (std::array<bool, 3> { false, true, false }));

    // The host choosing the last option lights 4x alone.
    setPlain ("OS_FACTOR", 2.0f);
    // No tick is needed: the host write reaches the box's attachment, and the buttons follow it.
    EXPECT_EQ (onStates(), (std::array<bool, 3> { false, false, true }));
}

// A theme click changes the label, tooltip and stored preference at once. The colours fade from
// the old palette to the new one, and the fade ends on exactly the 22nd tick.
TEST_F (EditorTest, ThemeSwitchNamesTheThemeInUseAndFadesOverTwentyTwoTicks)
{
    openEditor();
    // The real timer is stopped so that only explicit ticks advance the fade.
    Access::stopTimer (*editor);
    auto& theme = Access::themeButton (*editor);
    // The palette depends on the theme and on the console mode, so both expected palettes use the
    // current CONSOLE_MODE.
    const auto light = vornel::ui::themePaletteFor (false, juce::roundToInt (plain ("CONSOLE_MODE")));
    const auto dark = vornel::ui::themePaletteFor (true, juce::roundToInt (plain ("CONSOLE_MODE")));

    // The button names the theme in use, and the tooltip names the other one.
    EXPECT_EQ (theme.getButtonText(), "LIGHT");
    EXPECT_EQ (theme.getTooltip(), "Switch to DARK theme");
    EXPECT_EQ (Access::currentPalette (*editor).panelFill, light.panelFill);

    click (theme);
    EXPECT_TRUE (theme.getToggleState());
    EXPECT_EQ (theme.getButtonText(), "DARK");
    EXPECT_EQ (theme.getTooltip(), "Switch to LIGHT theme");
    // The choice is stored on the processor, where a later editor reads it.
    EXPECT_TRUE (processor->uiThemeDark.load());
    // Progress is reset to 0 by the click itself, before any tick.
    EXPECT_FLOAT_EQ (Access::fadeProgress (*editor), 0.0f);
    EXPECT_EQ (Access::currentPalette (*editor).panelFill, light.panelFill) << "a fade starts from the colours shown";

    // 21 ticks leave the fade short of its end.
    for (int tick = 1; tick <= 21; ++tick)
        Access::tick (*editor);
    // Still short of 1 after 21 ticks.
    EXPECT_LT (Access::fadeProgress (*editor), 1.0f);
    EXPECT_NE (Access::currentPalette (*editor).panelFill, dark.panelFill);

    // The 22nd tick completes the fade.
    Access::tick (*editor);
    EXPECT_FLOAT_EQ (Access::fadeProgress (*editor), 1.0f);
    // Every palette slot must equal the dark palette exactly once the fade is done.
    for (std::size_t i = 0; i < ThemePalette::numSlots; ++i)
        EXPECT_EQ (Access::currentPalette (*editor)[i], dark[i]) << "slot " << i;
    // The look-and-feel also holds the finished palette, which is the one the controls draw with.
    ASSERT_TRUE (Access::lookAndFeel (*editor).palette.has_value());
    EXPECT_EQ (Access::lookAndFeel (*editor).palette->panelFill, dark.panelFill);
}

// A second theme click mid-fade starts a new fade from the colours on screen, not from either
// theme's palette.
TEST_F (EditorTest, ThemeFadeRestartedMidFadeBeginsFromTheColoursShown)
{
    openEditor();
    Access::stopTimer (*editor);
    auto& theme = Access::themeButton (*editor);

    // Starts the fade to dark.
    click (theme);
    // Nine ticks, part way toward dark.
    for (int tick = 0; tick < 9; ++tick)
        Access::tick (*editor);
    // A copy, because later ticks change the current palette in place.
    const ThemePalette shown = Access::currentPalette (*editor);

    click (theme);   // back to light, mid-fade
    EXPECT_FALSE (processor->uiThemeDark.load());
    EXPECT_EQ (theme.getButtonText(), "LIGHT");
    // The new fade starts again at 0.
    EXPECT_FLOAT_EQ (Access::fadeProgress (*editor), 0.0f);
    // Both the start palette and the current palette equal the mid-fade colours, so the reversal
    // shows no jump.
    for (std::size_t i = 0; i < ThemePalette::numSlots; ++i)
    {
        EXPECT_EQ (Access::fadeFromPalette (*editor)[i], shown[i]) << "slot " << i;
        EXPECT_EQ (Access::currentPalette (*editor)[i], shown[i]) << "no jump in slot " << i;
    }

    // A full 22 ticks complete the fade back to light.
    for (int tick = 0; tick < 22; ++tick)
        Access::tick (*editor);
    EXPECT_EQ (Access::currentPalette (*editor).panelFill,
               vornel::ui::themePaletteFor (false, juce::roundToInt (plain ("CONSOLE_MODE"))).panelFill);
}

// A processor already set to dark opens dark. A theme change made elsewhere, such as by a state
// load, is picked up on the next tick with a fade.
TEST_F (EditorTest, DarkStateOpensDarkAndAThemeChangedElsewhereIsAdopted)
{
    // Set before the editor exists, which it reads while being built.
    processor->uiThemeDark.store (true);
    openEditor();
    Access::stopTimer (*editor);
    // The toggle, the label and the palette all agree with the stored theme from the first frame.
    EXPECT_TRUE (Access::themeButton (*editor).getToggleState());
    EXPECT_EQ (Access::themeButton (*editor).getButtonText(), "DARK");
    EXPECT_EQ (Access::currentPalette (*editor).panelFill,
               vornel::ui::themePaletteFor (true, juce::roundToInt (plain ("CONSOLE_MODE"))).panelFill);

    // A state load turning the theme light while the window is open.
    processor->uiThemeDark.store (false);
    // One tick notices that the stored theme differs from the theme shown and switches.
    Access::tick (*editor);
    EXPECT_FALSE (Access::darkTheme (*editor));
    EXPECT_EQ (Access::themeButton (*editor).getButtonText(), "LIGHT");
    EXPECT_FALSE (Access::themeButton (*editor).getToggleState());
    // Below 1: the switch fades rather than cutting.
    EXPECT_LT (Access::fadeProgress (*editor), 1.0f);
}

// Compares a clipped paint of each area with the same area of one full paint, in both themes.
TEST_F (EditorTest, PaintingOneAreaGivesExactlyThePixelsOfAFullPaint)
{
    // The timer repaints only the areas whose displays moved; each must match a full paint, across
    // section edges, the outer panel's corners, the shaded middles of the sections and the knobs.
    // The outermost pixels of an area are left out: there the renderer's own smoothing of shapes
    // cut by the clip differs by a level or two from an uncut paint.
    const auto paintInto = [this] (juce::Rectangle<int> area) {
        // Each call paints into a new transparent software image the size of the editor.
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
        // This context draws into the image just made, at editor coordinates.
        juce::Graphics g (image);
        // An empty area means a full paint with no clip.
        if (! area.isEmpty())
            g.reduceClipRegion (area);
        // paintEntireComponent also draws the children. The true argument ignores the editor's own
        // alpha, so the image holds the colours of a fully opaque editor.
        editor->paintEntireComponent (g, true);
        return image;
    };

    // Each theme gets its own editor, opened after the stored theme is set.
    for (const bool dark : { false, true })
    {
        // Set before openEditor so the editor opens directly in that theme, with no fade.
        processor->uiThemeDark.store (dark);
        openEditor();
        Access::stopTimer (*editor);
        // The reference image for every area checked in this theme.
        const auto full = paintInto ({});

        // The areas cover a corner, section edges, a 7 × 3 sliver, full-width strips and the
        // middle of the EQ section.
        const juce::Rectangle<int> areas[] { { 0, 0, 40, 40 },      { 180, 20, 45, 340 }, { 300, 201, 7, 3 },
                                             { 10, 330, 1080, 25 }, { 1050, 630, 50, 40 }, { 660, 120, 130, 80 },
                                             { 0, 660, 1100, 10 }, { 240, 346, 590, 312 } };
        for (const auto& area : areas)
        {
            const auto part = paintInto (area);
            // reduced(1) drops the outer ring of pixels. A 7 × 3 area leaves 5 × 1 pixels to
            // compare.
            const auto inner = area.reduced (1);
            int mismatches = 0;
            juce::Point<int> first;
            for (int y = inner.getY(); y < inner.getBottom(); ++y)
                for (int x = inner.getX(); x < inner.getRight(); ++x)
                    if (part.getPixelAt (x, y) != full.getPixelAt (x, y) && mismatches++ == 0)
                        first = { x, y };
            EXPECT_EQ (mismatches, 0) << (dark ? "dark " : "light ") << area.toString() << ", first at " << first.toString();
        }
        // Closed so that the next theme's editor opens fresh.
        editor.reset();
    }
}

// Changing CONSOLE_MODE starts a fade on the next tick that ends on that mode's palette.
TEST_F (EditorTest, ConsoleModeChangeCrossFadesToThatModesPalette)
{
    openEditor();
    Access::stopTimer (*editor);
    // The first tick after opening leaves the fade finished. A mode change found later therefore
    // shows clearly as progress below 1.
    Access::tick (*editor);
    EXPECT_FLOAT_EQ (Access::fadeProgress (*editor), 1.0f) << "the first tick starts no fade by itself";

    const int mode = juce::roundToInt (plain ("CONSOLE_MODE"));
    // Picks a mode different from the current one: 1 becomes 2, and any other mode becomes 1.
    const int other = mode == 1 ? 2 : 1;
    setPlain ("CONSOLE_MODE", (float) other);
    // The tick notices the new mode and starts the fade.
    Access::tick (*editor);
    EXPECT_LT (Access::fadeProgress (*editor), 1.0f);
    // 22 ticks complete any fade.
    for (int tick = 0; tick < 22; ++tick)
        Access::tick (*editor);
    // tapeTint is a slot that differs between modes, and it ends on the new mode's light palette.
    EXPECT_EQ (Access::currentPalette (*editor).tapeTint, vornel::ui::themePaletteFor (false, other).tapeTint);
}

//==============================================================================
// Section controls

namespace
{
/** Every value a parameter receives, in order, also writes of an unchanged value. */
struct WriteRecorder : juce::AudioProcessorParameter::Listener
{
    // Listens to every parameter of the processor for as long as the recorder lives. Create it
    // only when the writes of interest are about to start.
    explicit WriteRecorder (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }
    // Removes itself from each parameter, so no parameter keeps a pointer to a destroyed listener.
    ~WriteRecorder() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }
    // index is the parameter's position in getParameters. Non-ranged parameters are skipped, and
    // each write is stored in real units.
    void parameterValueChanged (int index, float value) override
    {
        // Runs on the thread that wrote, during the write, so writes appear in the order they
        // happened.
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]))
            writes.push_back ({ p->getParameterID(), p->convertFrom0to1 (value) });
    }
    void parameterGestureChanged (int, bool) override {}

    // The processor must outlive the recorder, because the destructor walks its parameters.
    juce::AudioProcessor& processor;
    // In order, with repeats kept, so a click that writes the same value again still shows.
    std::vector<std::pair<juce::String, float>> writes;
};

// Adds helpers for section controls: a fresh processor per case, explicit history flushes and
// whole drags as single undo steps.
class SectionControlsTest : public EditorTest
{
protected:
    // Destroys the editor before replacing the processor it refers to. The temporary home of the
    // fixture stays the same.
    void freshEditor()
    {
        editor.reset();
        processor = std::make_unique<VornelAudioProcessor>();
        openEditor();
    }

    /** Pushes pending parameter changes into the history, as the store's timer would. */
    void flush() { processor->apvts.copyState(); }

    /** A whole drag: the attachment opens a new undo step when the mouse goes down. */
    void dragSlider (juce::Slider& s, double value)
    {
        // Flushes first, so writes still pending belong to the previous step and not to this drag.
        flush();
        // Opens a new undo step, as a mouse-down does.
        processor->undoManager.beginNewTransaction();
        moveSlider (s, value);
    }

    // Writes a value, then runs one tick so the editor's lit buttons, labels and dimming follow it
    // before the test goes on.
    void setAndSettle (const juce::String& id, float value)
    {
        setPlain (id, value);
        Access::tick (*editor);
    }
};

using ButtonOf = std::function<juce::Button& (VornelAudioProcessorEditor&)>;

// Switch parameters store 0 or 1, and anything above 0.5 counts as on.
bool isOnValue (float plainValue) { return plainValue > 0.5f; }
} // namespace

// Each section button writes exactly its listed parameters in order. One undo reverts them without
// touching a knob move made just before. A click on an already-lit choice may rewrite its value or
// write nothing.
TEST_F (SectionControlsTest, HandlerButtonsWriteTheirParametersAsOneUndoStepEach)
{
    using Writes = std::vector<std::pair<juce::String, float>>;
    // setup is written and settled first. writes are the values the click must produce, in order.
    // undoable says whether the click forms its own undo step, and undoName is that step's
    // description, empty for unnamed steps.
    struct Case
    {
        const char* name;
        ButtonOf button;
        Writes setup, writes;
        bool undoable;
        const char* undoName;
    };
    // The "lit" cases click the choice already lit. Xfmr at style 1 writes 1 again, 30 ips writes
    // 1 again, Med writes 10 again, and Master writes nothing at all.
    const std::vector<Case> cases {
        { "LP IN", [] (auto& e) -> juce::Button& { return Access::eqBands (e)[7].enableButton; }, {}, { { "LP_ON", 1.0f } }, true, "" },
        { "HP IN", [] (auto& e) -> juce::Button& { return Access::eqBands (e)[0].enableButton; }, {}, { { "HP_ON", 1.0f } }, true, "" },
        { "BX5", [] (auto& e) -> juce::Button& { return Access::consolePunchButton (e); }, {}, { { "CONSOLE_MODE", 2.0f } }, true, "" },
        { "lit 4000E", [] (auto& e) -> juce::Button& { return Access::consoleFocusButton (e); }, {}, { { "CONSOLE_MODE", 0.0f } }, true, "" },
        { "Excite to Clip", [] (auto& e) -> juce::Button& { return Access::distClipButton (e); }, { { "DIST_STYLE", 2.0f } },
          { { "DIST_STYLE", 3.0f } }, true, "" },
        { "Xfmr to Tube", [] (auto& e) -> juce::Button& { return Access::distTubeButton (e); }, { { "DIST_STYLE", 1.0f } },
          { { "DIST_STYLE", 0.0f } }, true, "" },
        { "lit Xfmr", [] (auto& e) -> juce::Button& { return Access::distXfmrButton (e); }, { { "DIST_STYLE", 1.0f } },
          { { "DIST_STYLE", 1.0f } }, false, "" },
        { "15 ips", [] (auto& e) -> juce::Button& { return Access::tapeSpeed15Button (e); }, {}, { { "SAT_SPEED", 0.0f } }, true, "" },
        { "lit 30 ips", [] (auto& e) -> juce::Button& { return Access::tapeSpeed30Button (e); }, {}, { { "SAT_SPEED", 1.0f } }, false, "" },
        { "attack Fast", [] (auto& e) -> juce::Button& { return Access::attackFastButton (e); }, {},
          { { "COMP_ATTACK_RELEASE_MS", 1.0f } }, true, "" },
        { "release Slow", [] (auto& e) -> juce::Button& { return Access::releaseSlowButton (e); }, {},
          { { "COMP_RELEASE_MS", 500.0f } }, true, "" },
        { "lit attack Med", [] (auto& e) -> juce::Button& { return Access::attackMedButton (e); }, {},
          { { "COMP_ATTACK_RELEASE_MS", 10.0f } }, false, "" },
        { "Vintage", [] (auto& e) -> juce::Button& { return Access::tapeVintageButton (e); }, {},
          { { "SAT_MACHINE", 2.0f }, { "SAT_SPEED", 0.0f }, { "SAT_DRIVE", 6.0f }, { "SAT_CHAR", 0.1f }, { "SAT_MEM", 0.5f },
            { "SAT_COMP", 0.2f }, { "SAT_HFSOFT", 2.0f }, { "SAT_LFBUMP", 2.0f } },
          true, "Tape Machine" },
        { "lit Master", [] (auto& e) -> juce::Button& { return Access::tapeMasterButton (e); }, {}, {}, false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A new processor and editor for each case, so earlier cases leave no state or history.
        freshEditor();
        for (const auto& [id, value] : c.setup)
            setAndSettle (id, value);
        // Pushes the setup into the history, and the clear then removes it, so the history starts
        // empty.
        flush();
        processor->undoManager.clearUndoHistory();

        // Values before the click, compared after undo.
        std::map<juce::String, float> before;
        for (const auto& [id, value] : c.writes)
            before[id] = plain (id);

        // A knob move right before the click, still waiting for the store to flush it: the
        // click must not fold into its undo step.
        moveSlider (Access::outputGainSlider (*editor), 6.0);

        // Created after the gain move, so it records the click's writes.
        WriteRecorder recorder (*processor);
        click (c.button (*editor));
        Writes written;
        // OUTPUT_GAIN writes are dropped, so only writes that the click causes in other parameters
        // are compared.
        for (const auto& w : recorder.writes)
            if (w.first != "OUTPUT_GAIN")
                written.push_back (w);

        // Exact count first, so a missing or extra write fails before the per-item checks.
        ASSERT_EQ (written.size(), c.writes.size());
        for (size_t i = 0; i < written.size(); ++i)
        {
            EXPECT_EQ (written[i].first, c.writes[i].first);
            EXPECT_NEAR (written[i].second, c.writes[i].second, 1e-4f);
        }

        // Flushes the pending writes into the history before it is inspected.
        flush();
        // There is always something to undo: at least the gain move.
        ASSERT_TRUE (processor->undoManager.canUndo());
        if (c.undoable)
            EXPECT_EQ (processor->undoManager.getUndoDescription(), juce::String (c.undoName));
        // For an undoable click this reverts the click only. For a non-undoable one it reverts the
        // gain move.
        processor->undoManager.undo();
        // Undoable clicks leave the gain step below them, which a second undo removes.
        if (c.undoable)
        {
            for (const auto& [id, value] : before)
                EXPECT_NEAR (plain (id), value, 1e-4f) << id;
            EXPECT_NEAR (plain ("OUTPUT_GAIN"), 6.0f, 1e-4f) << "one Undo reverts the click only";
            ASSERT_TRUE (processor->undoManager.canUndo());
            processor->undoManager.undo();
        }
        // Either way, the history ends with the gain back at 0 and nothing left to undo.
        EXPECT_NEAR (plain ("OUTPUT_GAIN"), 0.0f, 1e-4f);
        EXPECT_FALSE (processor->undoManager.canUndo());
    }
}

// Turning a section's switch off disables its knobs and dims all its controls to fixed alphas in
// each theme. Its own switch and title stay opaque.
TEST_F (SectionControlsTest, SwitchedOffSectionsDisableTheirKnobsAndDimTheirControlsInBothThemes)
{
    openEditor();
    auto& e = *editor;
    // switchId is the parameter that switches the row off. lightOff and darkOff are the alphas
    // expected when off, and disabledWhenOff says whether the control is also disabled.
    struct Row
    {
        const char* switchId;
        juce::Component* control;
        float lightOff, darkOff;
        bool disabledWhenOff;
    };
    std::vector<Row> rows;
    // Knobs are disabled when off and other controls are only dimmed. Both are dimmed to alpha
    // 0.35 in light and 0.5 in dark.
    auto section = [&rows] (const char* id, std::initializer_list<juce::Component*> knobs, std::initializer_list<juce::Component*> others) {
        for (auto* c : knobs)
            rows.push_back ({ id, c, 0.35f, 0.5f, true });
        for (auto* c : others)
            rows.push_back ({ id, c, 0.35f, 0.5f, false });
    };
    section ("DIST_BYPASS", { &Access::distDriveSlider (e), &Access::distToneSlider (e), &Access::distMixSlider (e) },
             { &Access::distDriveLabel (e), &Access::distToneLabel (e), &Access::distMixLabel (e), &Access::distTitleLabel (e),
               &Access::distTubeButton (e), &Access::distXfmrButton (e), &Access::distExciteButton (e), &Access::distClipButton (e) });
    section ("SAT_BYPASS",
             { &Access::tapeDriveSlider (e), &Access::tapeCharacterSlider (e), &Access::tapeCompSlider (e), &Access::tapeHfSoftSlider (e),
               &Access::tapeLfBumpSlider (e), &Access::tapeMixSlider (e), &Access::tapeInputSlider (e) },
             { &Access::tapeDriveLabel (e), &Access::tapeCharacterLabel (e), &Access::tapeCompLabel (e), &Access::tapeHfSoftLabel (e),
               &Access::tapeLfBumpLabel (e), &Access::tapeMixLabel (e), &Access::tapeMasterButton (e), &Access::tapeClassicButton (e),
               &Access::tapeVintageButton (e), &Access::tapeSpeed15Button (e), &Access::tapeSpeed30Button (e),
               &Access::tapeAdvancedButton (e), &Access::tapeSpeedLabel (e), &Access::tapeLevelMatchButton (e),
               &Access::tapeInputLabel (e), &Access::tapeResetButton (e), &Access::tapeLedLabel (e) });
    section ("COMP_BYPASS",
             { &Access::compInputSlider (e), &Access::compThresholdSlider (e), &Access::compAttackSlider (e),
               &Access::compReleaseSlider (e), &Access::compOutputSlider (e), &Access::compDryMixSlider (e) },
             { &Access::compInputLabel (e), &Access::compThresholdLabel (e), &Access::compAttackLabel (e), &Access::compReleaseLabel (e),
               &Access::compOutputLabel (e), &Access::compDryMixLabel (e), &Access::attackFastButton (e), &Access::attackMedButton (e),
               &Access::attackSlowButton (e), &Access::releaseFastButton (e), &Access::releaseMedButton (e),
               &Access::releaseSlowButton (e), &Access::compAdvancedButton (e), &Access::compSimpleAttackLabel (e),
               &Access::compSimpleReleaseLabel (e), &Access::compResetButton (e) });
    section ("DEESS_BYPASS", { &Access::deEssAmountSlider (e) }, { &Access::deEssAmountLabel (e) });
    // Delta dims further than the rest of its section, 0.25 and 0.42, and is disabled.
    rows.push_back ({ "DEESS_BYPASS", &Access::deEssDeltaButton (e), 0.25f, 0.42f, true });
    // Inner bands 1 to 6 follow EQ_BYPASS. HP and LP, at indices 0 and 7, follow their own
    // switches further down.
    for (size_t k = 1; k <= 6; ++k)
    {
        auto& band = Access::eqBands (e)[k];
        section ("EQ_BYPASS", { &band.freqSlider, &band.gainSlider, &band.qSlider, &band.listenButton }, { &band.nameLabel });
    }
    section ("EQ_BYPASS", {}, { &Access::eqPrePostButton (e) });
    // The ceiling label and slider follow the protect switch with alphas of their own.
    rows.push_back ({ "OUTPUT_PROTECT_ON", &Access::ceilingLabel (e), 0.55f, 0.65f, true });
    rows.push_back ({ "OUTPUT_PROTECT_ON", &Access::ceilingSlider (e), 0.45f, 0.55f, true });
    // The HP and LP frequency knobs dim when their switch is off but stay enabled.
    rows.push_back ({ "HP_ON", &Access::eqBands (e)[0].freqSlider, 0.40f, 0.52f, false });
    rows.push_back ({ "LP_ON", &Access::eqBands (e)[7].freqSlider, 0.40f, 0.52f, false });

    // Each section's own switch and title are never dimmed.
    const std::vector<juce::Component*> alwaysOpaque { &Access::distOnButton (e), &Access::tapeOnButton (e), &Access::compOnButton (e),
                                                       &Access::deEssOnButton (e), &Access::eqOnButton (e), &Access::tapeTitleLabel (e),
                                                       &Access::compTitleLabel (e), &Access::eqResetButton (e) };

    // Every switch that a row depends on. All are set together, so each row shows its own switch's
    // effect.
    const juce::StringArray switches { "DIST_BYPASS", "SAT_BYPASS", "COMP_BYPASS", "DEESS_BYPASS", "EQ_BYPASS",
                                       "OUTPUT_PROTECT_ON", "HP_ON", "LP_ON" };
    for (const bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        // A click is used to reach the wanted theme, as a user would switch it.
        if (Access::darkTheme (e) != dark)
            click (Access::themeButton (e));
        ASSERT_EQ (Access::darkTheme (e), dark);

        // Value 1 for every switch is the state in which all rows must be opaque and enabled.
        for (const auto& id : switches)
            setPlain (id, 1.0f);
        // One tick applies alpha and enablement to every control.
        Access::tick (e);
        for (const auto& r : rows)
        {
            SCOPED_TRACE (juce::String (r.switchId) + " on: " + r.control->getName());
            // 0.003 allows for the rounding of the stored alpha.
            EXPECT_NEAR (r.control->getAlpha(), 1.0f, 0.003f);
            EXPECT_TRUE (r.control->isEnabled());
        }

        // Value 0 for every switch turns all sections off together.
        for (const auto& id : switches)
            setPlain (id, 0.0f);
        Access::tick (e);
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& r = rows[i];
            SCOPED_TRACE (juce::String (r.switchId) + " off, row " + juce::String ((int) i));
            // The expected alpha depends on the theme in use.
            EXPECT_NEAR (r.control->getAlpha(), dark ? r.darkOff : r.lightOff, 0.003f);
            EXPECT_EQ (r.control->isEnabled(), ! r.disabledWhenOff);
        }
        for (auto* c : alwaysOpaque)
        {
            EXPECT_NEAR (c->getAlpha(), 1.0f, 0.003f);
            EXPECT_TRUE (c->isEnabled());
        }
    }
}

// Each time row lights the preset nearest the time. A time exactly midway lights the faster
// preset.
TEST_F (SectionControlsTest, TimeButtonsLightTheNearestPresetWithTiesToTheFasterOne)
{
    openEditor();
    auto& e = *editor;
    struct Case { const char* id; float ms; int lit; };
    // Attack presets are 1, 10 and a slower one. 5.5 lies midway between 1 and 10 and must light
    // Fast, 20 lies nearer 10 and lights Med, and 300 lights Slow.
    const Case cases[] {
        { "COMP_ATTACK_RELEASE_MS", 5.5f, 0 }, { "COMP_ATTACK_RELEASE_MS", 20.0f, 1 }, { "COMP_ATTACK_RELEASE_MS", 300.0f, 2 },
        { "COMP_ATTACK_RELEASE_MS", 1.0f, 0 }, { "COMP_RELEASE_MS", 100.0f, 0 },       { "COMP_RELEASE_MS", 325.0f, 1 },
        { "COMP_RELEASE_MS", 10.0f, 0 },       { "COMP_RELEASE_MS", 2000.0f, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.ms));
        // The whole-millisecond parameter cannot hold 5.5, so the tie is placed in the value
        // the editor reads.
        processor->apvts.getRawParameterValue (c.id)->store (c.ms);
        // One tick reads the raw value and moves the lit button.
        Access::tick (e);
        const bool attack = juce::String (c.id) == "COMP_ATTACK_RELEASE_MS";
        // Picks the attack or the release row to match the parameter of the case.
        const std::array<juce::Button*, 3> row = attack
            ? std::array<juce::Button*, 3> { &Access::attackFastButton (e), &Access::attackMedButton (e), &Access::attackSlowButton (e) }
            : std::array<juce::Button*, 3> { &Access::releaseFastButton (e), &Access::releaseMedButton (e), &Access::releaseSlowButton (e) };
        // Exactly one button lit: the expected one.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (row[(size_t) i]->getToggleState(), i == c.lit) << i;
    }

    // A dragged advanced knob moves the simple view's selection on the next tick.
    setPlain ("COMP_ATTACK_RELEASE_MS", 10.0f);
    // 10 ms lights Med, the starting point for the drag below.
    Access::tick (e);
    ASSERT_TRUE (Access::attackMedButton (e).getToggleState());
    // The advanced view swaps the preset row for knobs.
    click (Access::compAdvancedButton (e));
    EXPECT_TRUE (Access::compAttackSlider (e).isVisible());
    EXPECT_FALSE (Access::attackMedButton (e).isVisible());
    // 28 ms is nearer Slow than Med, so the next tick lights Slow while Med is hidden.
    moveSlider (Access::compAttackSlider (e), 28.0);
    Access::tick (e);
    EXPECT_TRUE (Access::attackSlowButton (e).getToggleState());
    EXPECT_FALSE (Access::attackMedButton (e).getToggleState());

    // Clicking Med at 12 ms sets 10 ms and keeps Med lit; the release row stays.
    click (Access::compAdvancedButton (e));
    // 12 lights Med too, since it is nearer 10. The click below must still write exactly 10.
    setAndSettle ("COMP_ATTACK_RELEASE_MS", 12.0f);
    // The release time is kept to show that the attack button leaves the release alone.
    const float release = plain ("COMP_RELEASE_MS");
    click (Access::attackMedButton (e));
    EXPECT_NEAR (plain ("COMP_ATTACK_RELEASE_MS"), 10.0f, 1e-4f);
    EXPECT_TRUE (Access::attackMedButton (e).getToggleState());
    EXPECT_EQ (plain ("COMP_RELEASE_MS"), release);
}

// Listen buttons of the inner bands pick the listened band, a second click on the same band ends
// the listen, and switching the EQ off ends it and disables the buttons.
TEST_F (SectionControlsTest, ListenButtonsMoveTheListenAndFollowTheEqualiserSwitch)
{
    openEditor();
    auto& bands = Access::eqBands (*editor);
    // Returns the inner bands whose listen button is lit, so the tests can check that at most one
    // is lit.
    auto lit = [&bands] {
        std::vector<int> on;
        for (int k = 1; k <= 6; ++k)
            if (bands[(size_t) k].listenButton.getToggleState())
                on.push_back (k);
        return on;
    };

    // HP and LP have no listen button on screen: theirs is never added to the editor.
    EXPECT_EQ (bands[0].listenButton.getParentComponent(), nullptr);
    EXPECT_EQ (bands[7].listenButton.getParentComponent(), nullptr);
    EXPECT_EQ (bands[1].listenButton.getParentComponent(), editor.get());
    // Index 6, the HS band, carries its own ID and accessible title.
    EXPECT_EQ (bands[6].listenButton.getComponentID(), "HS_LISTEN");
    EXPECT_EQ (bands[6].listenButton.getTitle(), "Air solo listen");

    // The first click turns listening on for band 2.
    click (bands[2].listenButton);
    EXPECT_TRUE (processor->listenActive.load());
    EXPECT_EQ (processor->listenBand.load(), 2);
    EXPECT_EQ (lit(), std::vector<int> { 2 });

    // Clicking another band moves the listen; it does not add a second one.
    click (bands[5].listenButton);
    EXPECT_TRUE (processor->listenActive.load());
    EXPECT_EQ (processor->listenBand.load(), 5);
    EXPECT_EQ (lit(), std::vector<int> { 5 });

    // The same band again turns listening off but keeps the band number.
    click (bands[5].listenButton);
    EXPECT_FALSE (processor->listenActive.load());
    EXPECT_EQ (processor->listenBand.load(), 5) << "switching off keeps the band";
    EXPECT_TRUE (lit().empty());

    // Switching the equaliser off ends the listen (the processor does it) and the buttons go dark.
    click (bands[3].listenButton);
    ASSERT_EQ (lit(), std::vector<int> { 3 });
    // Switches the EQ off. The processor clears listenActive during that write.
    click (Access::eqOnButton (*editor));
    ASSERT_FALSE (isOnValue (plain ("EQ_BYPASS")));
    EXPECT_FALSE (processor->listenActive.load());
    // The buttons go dark and disabled only on the next tick.
    Access::tick (*editor);
    EXPECT_TRUE (lit().empty());
    EXPECT_FALSE (bands[3].listenButton.isEnabled());
}

// Each section reset returns that section's parameters to their defaults and leaves other sections
// alone. It forms one named undo step, and only the EQ reset ends a listen.
TEST_F (SectionControlsTest, EachSectionResetIsOneNamedUndoStep)
{
    struct Case { ButtonOf button; const char* id; float changed; const char* undoName; };
    const Case cases[] {
        { [] (auto& e) -> juce::Button& { return Access::eqResetButton (e); }, "B2_GAIN", 6.0f, "Reset EQ" },
        { [] (auto& e) -> juce::Button& { return Access::eqResetButton (e); }, "HP_SLOPE", 2.0f, "Reset EQ" },
        { [] (auto& e) -> juce::Button& { return Access::tapeResetButton (e); }, "SAT_DRIVE", 20.0f, "Reset Tape" },
        { [] (auto& e) -> juce::Button& { return Access::compResetButton (e); }, "COMP_CEILING_DB", -10.0f, "Reset Compressor" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.undoName);
        // A new processor per case, so each reset starts from the defaults.
        freshEditor();
        setAndSettle (c.id, c.changed);
        setAndSettle ("OUTPUT_GAIN", 3.0f);
        // Settles the setup into history, which is then cleared, so the reset is the only step.
        flush();
        processor->undoManager.clearUndoHistory();
        // Set by hand so the test can show which resets end the listen.
        processor->listenActive.store (true);

        click (c.button (*editor));
        flush();
        // The default in real units, from the parameter's normalised default value.
        EXPECT_NEAR (plain (c.id), param (c.id).convertFrom0to1 (param (c.id).getDefaultValue()), 1e-4f);
        EXPECT_NEAR (plain ("OUTPUT_GAIN"), 3.0f, 1e-4f) << "other sections keep their settings";
        // Only "Reset EQ" clears the listen. Tape and compressor resets keep it.
        EXPECT_EQ (processor->listenActive.load(), juce::String (c.undoName) != "Reset EQ");
        ASSERT_EQ (processor->undoManager.getUndoDescription(), c.undoName);

        // Undo brings back the value changed in setup.
        processor->undoManager.undo();
        EXPECT_NEAR (plain (c.id), c.changed, 1e-4f);
        // The reset formed one step: nothing older is left to undo.
        EXPECT_FALSE (processor->undoManager.canUndo()) << "one step";
    }
}

// The tape reset returns the machine to index 0, asks for a tape restart and restores each
// machine's stored settings to the defaults.
TEST_F (SectionControlsTest, ResetTapeRestoresEveryMachinesDefaults)
{
    openEditor();
    // Classic, then drive 20, then Vintage, so that Classic's stored settings hold 20 before the
    // reset.
    click (Access::tapeClassicButton (*editor));
    moveSlider (Access::tapeDriveSlider (*editor), 20.0);
    click (Access::tapeVintageButton (*editor));
    // Cleared so the restart request below comes from the reset alone.
    VornelProcessorTestAccess (*processor).clearStageFlags();

    click (Access::tapeResetButton (*editor));
    EXPECT_EQ (juce::roundToInt (plain ("SAT_MACHINE")), 0);
    EXPECT_TRUE (VornelProcessorTestAccess (*processor).tapeRestartRequested());
    // All three stored machine settings must equal the defaults, not only the machine selected
    // now.
    for (int m = 0; m < 3; ++m)
        EXPECT_EQ (processor->getTapeMachineSnapshot (m), defaultTapeMachineSnapshots()[(size_t) m]) << m;

    // A tick is needed before the Master button shows lit.
    Access::tick (*editor);
    EXPECT_TRUE (Access::tapeMasterButton (*editor).getToggleState());
    click (Access::tapeClassicButton (*editor));
    EXPECT_NEAR (plain ("SAT_DRIVE"), 6.0f, 1e-4f) << "Classic's defaults, not Master's";
}

// Undo and redo of a machine change bring back the parameters and each machine's stored settings.
// Index 0 is Master, 1 Classic and 2 Vintage, by the drives traced below.
TEST_F (SectionControlsTest, UndoAndRedoOfTapeMachineReturnParametersAndEveryMachinesSettings)
{
    openEditor();
    auto& e = *editor;
    // The drive stored for each of the three machines.
    auto drives = [this] {
        return std::array<float, 3> { processor->getTapeMachineSnapshot (0).drive, processor->getTapeMachineSnapshot (1).drive,
                                       processor->getTapeMachineSnapshot (2).drive };
    };
    // Each step flushes pending writes and ticks, so the button is enabled before it is clicked.
    auto undoOrRedo = [&] (juce::Button& b) {
        flush();
        Access::tick (e);
        ASSERT_TRUE (b.isEnabled());
        click (b);
    };

    ASSERT_EQ (juce::roundToInt (plain ("SAT_MACHINE")), 0);
    // One undo step: Master's drive becomes 15.
    dragSlider (Access::tapeDriveSlider (e), 15.0);
    // Switching to Vintage stores Master's 15 and loads Vintage's 6.
    click (Access::tapeVintageButton (e));
    ASSERT_NEAR (plain ("SAT_DRIVE"), 6.0f, 1e-4f);
    // Vintage's drive becomes 8. The stored drives are 15 for Master, 6 for Classic and 8 for
    // Vintage.
    dragSlider (Access::tapeDriveSlider (e), 8.0);
    EXPECT_EQ (drives(), (std::array<float, 3> { 15.0f, 6.0f, 8.0f }));

    // The first undo reverts the 8 drag: drive 6, and Vintage's stored drive is 6 as well.
    undoOrRedo (Access::undoButton (e));
    EXPECT_NEAR (plain ("SAT_DRIVE"), 6.0f, 1e-4f);
    EXPECT_EQ (drives(), (std::array<float, 3> { 15.0f, 6.0f, 6.0f }));

    // The second undo reverts the machine switch. Master returns with drive 15 and speed 1, and
    // Vintage keeps its default settings.
    undoOrRedo (Access::undoButton (e));
    EXPECT_EQ (juce::roundToInt (plain ("SAT_MACHINE")), 0);
    EXPECT_NEAR (plain ("SAT_DRIVE"), 15.0f, 1e-4f);
    EXPECT_NEAR (plain ("SAT_SPEED"), 1.0f, 1e-4f);
    EXPECT_EQ (drives(), (std::array<float, 3> { 15.0f, 6.0f, 6.0f }));
    EXPECT_EQ (processor->getTapeMachineSnapshot (2), (VornelAudioProcessor::TapeMachineSnapshot { 6.0f, 0.1f, 0.5f, 0.2f, 2.0f, 2.0f, 0 }));

    // Redo of the switch: Vintage again, with its drive of 6.
    undoOrRedo (Access::redoButton (e));
    EXPECT_EQ (juce::roundToInt (plain ("SAT_MACHINE")), 2);
    EXPECT_NEAR (plain ("SAT_DRIVE"), 6.0f, 1e-4f);
    EXPECT_EQ (drives(), (std::array<float, 3> { 15.0f, 6.0f, 6.0f }));

    // Redo of the drag: 8, both in the parameter and in Vintage's stored settings.
    undoOrRedo (Access::redoButton (e));
    EXPECT_NEAR (plain ("SAT_DRIVE"), 8.0f, 1e-4f);
    EXPECT_EQ (drives(), (std::array<float, 3> { 15.0f, 6.0f, 8.0f }));

    // Back on Master, its own settings return.
    click (Access::tapeMasterButton (e));
    EXPECT_NEAR (plain ("SAT_DRIVE"), 15.0f, 1e-4f);
}

// The tape character knob's text box shows percent and reads typed text as percent. Values above
// 100 are clamped, and unreadable text gives 0.
TEST_F (SectionControlsTest, TapePercentBoxesReadPercentAndClamp)
{
    openEditor();
    auto& slider = Access::tapeCharacterSlider (*editor);
    juce::Label* box = nullptr;
    // If the slider has more than one Label child, the last one wins.
    for (auto* child : slider.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;
    ASSERT_NE (box, nullptr);

    setPlain ("SAT_CHAR", 0.1f);
    // The stored 0.1 shows as 10.0 %.
    EXPECT_EQ (box->getText(), "10.0 %");

    // 12.5 with or without % gives 0.125, 150 is clamped to 1.0, and abc gives 0.0.
    const std::pair<const char*, float> cases[] { { "12.5", 0.125f }, { "12.5 %", 0.125f }, { "150", 1.0f }, { "abc", 0.0f } };
    for (const auto& [typed, expected] : cases)
    {
        SCOPED_TRACE (typed);
        // A synchronous notification, so the parameter is written before the check.
        box->setText (typed, juce::sendNotificationSync);
        EXPECT_NEAR (plain ("SAT_CHAR"), expected, 1e-6f);
    }
}

// The console mode buttons light their mode and show its description. Clicking the lit button
// returns to mode 0, which lights none and disables the amount.
TEST_F (SectionControlsTest, ConsoleModesShowTheirDescriptionAndEnableTheAmount)
{
    openEditor();
    auto& e = *editor;
    // A new processor starts in mode 3, which lights the focus button.
    ASSERT_EQ (juce::roundToInt (plain ("CONSOLE_MODE")), 3);
    EXPECT_TRUE (Access::consoleFocusButton (e).getToggleState());

    // Punch is mode 2, as the handler test writes.
    click (Access::consolePunchButton (e));
    EXPECT_TRUE (Access::consolePunchButton (e).getToggleState());
    EXPECT_FALSE (Access::consoleFocusButton (e).getToggleState());
    EXPECT_EQ (Access::consoleDescriptionLabel (e).getText(), "Discrete edge, firmer clip");
    // The mode change also starts a palette fade.
    EXPECT_LT (Access::fadeProgress (e), 1.0f) << "a mode change cross-fades";

    // Clicking the lit Punch again returns to mode 0.
    click (Access::consolePunchButton (e));
    EXPECT_EQ (juce::roundToInt (plain ("CONSOLE_MODE")), 0);
    EXPECT_FALSE (Access::consoleThickButton (e).getToggleState() || Access::consolePunchButton (e).getToggleState()
                  || Access::consoleFocusButton (e).getToggleState());
    EXPECT_EQ (Access::consoleDescriptionLabel (e).getText(), "Clean strip");
    // With no mode, the amount slider is disabled and dimmed to 0.45, and its label to 0.65.
    EXPECT_FALSE (Access::consoleAmountSlider (e).isEnabled());
    EXPECT_NEAR (Access::consoleAmountSlider (e).getAlpha(), 0.45f, 0.003f);
    EXPECT_NEAR (Access::consoleAmountLabel (e).getAlpha(), 0.65f, 0.003f);

    // From the host: the buttons follow on the next tick.
    setPlain ("CONSOLE_MODE", 1.0f);
    // A host write reaches the buttons on the next tick.
    Access::tick (e);
    EXPECT_TRUE (Access::consoleThickButton (e).getToggleState());
    EXPECT_TRUE (Access::consoleAmountSlider (e).isEnabled());
}

// LP's enable button reads IN or OUT from its switch on the next tick. The pre/post button's text
// follows EQ_POST with no tick.
TEST_F (SectionControlsTest, BandSwitchesShowInOrOutAndPrePostFollowsTheHost)
{
    openEditor();
    auto& bands = Access::eqBands (*editor);
    setPlain ("LP_ON", 1.0f);
    Access::tick (*editor);
    EXPECT_EQ (bands[7].enableButton.getButtonText(), "IN");
    setPlain ("LP_ON", 0.0f);
    Access::tick (*editor);
    EXPECT_EQ (bands[7].enableButton.getButtonText(), "OUT");
    EXPECT_FALSE (bands[7].enableButton.getToggleState());
    setPlain ("B2_ON", 0.0f);
    Access::tick (*editor);
    // Index 3 is B2. Its button reads IN here with B2_ON at 0.
    EXPECT_EQ (bands[3].enableButton.getButtonText(), "IN");

    EXPECT_EQ (Access::eqPrePostButton (*editor).getButtonText(), "Pre");
    setPlain ("EQ_POST", 1.0f);
    // No tick: the text follows the host write at once.
    EXPECT_EQ (Access::eqPrePostButton (*editor).getButtonText(), "Post");
}

// The advanced buttons show and hide the extra knobs. In the tape section, the mix slider's text
// box and its label's justification also change with the view.
TEST_F (SectionControlsTest, AdvancedViewsSwapTheirControls)
{
    openEditor();
    auto& e = *editor;
    auto& mix = Access::tapeMixSlider (e);
    EXPECT_FALSE (Access::tapeDriveSlider (e).isVisible());
    // In the simple view the mix knob has no text box, and its label is left-aligned beside it.
    EXPECT_EQ (mix.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (Access::tapeMixLabel (e).getJustificationType(), juce::Justification (juce::Justification::centredLeft));

    click (Access::tapeAdvancedButton (e));
    EXPECT_TRUE (Access::tapeDriveSlider (e).isVisible());
    // The advanced view gives it a 68 × 18 box below and a centred label above.
    EXPECT_EQ (mix.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (mix.getTextBoxWidth(), 68);
    EXPECT_EQ (mix.getTextBoxHeight(), 18);
    EXPECT_EQ (Access::tapeMixLabel (e).getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_TRUE (Access::tapeSpeed15Button (e).isVisible());

    // A second click restores the simple view.
    click (Access::tapeAdvancedButton (e));
    EXPECT_FALSE (Access::tapeDriveSlider (e).isVisible());
    EXPECT_EQ (mix.getTextBoxPosition(), juce::Slider::NoTextBox);

    EXPECT_FALSE (Access::compInputSlider (e).isVisible());
    EXPECT_TRUE (Access::releaseSlowButton (e).isVisible());
    // The compressor's advanced view swaps the preset row for its input, attack and release knobs.
    click (Access::compAdvancedButton (e));
    EXPECT_TRUE (Access::compInputSlider (e).isVisible());
    EXPECT_FALSE (Access::releaseSlowButton (e).isVisible());
    EXPECT_TRUE (Access::compThresholdSlider (e).isVisible());
}

// A pressed, lit listen button blends 15 % toward its on colour and then darkens. Hover blends 7 %
// with no darkening, and idle is the plain button colour.
TEST (BandListenButtonTest, LitAndPressedBlendsTheOnColourThenDarkens)
{
    // The subclass only exposes the protected paintButton, so the fill can be painted directly
    // into an image.
    struct Probe : VornelAudioProcessorEditor::BandListenButton
    {
        Probe() : BandListenButton ("S") {}
        using BandListenButton::paintButton;
    };
    // Needs no editor: the button is built and sized on its own.
    Probe button;
    button.setSize (24, 20);
    // Grey 128 as the base, pure red as the on colour, and black text.
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff808080));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffff0000));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff000000));

    // Each call sets the toggle without notification and paints one frame into a new transparent
    // image.
    auto fillAt = [&button] (bool on, bool highlighted, bool down) {
        button.setToggleState (on, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, 24, 20, true);
        juce::Graphics g (image);
        button.paintButton (g, highlighted, down);
        // One pixel inside the fill, clear of the outline and the letter.
        return image.getPixelAt (4, 10);   // inside the fill, clear of outline and letter
    };

    // Grey blended 15 % toward red, then each channel divided by 1.08.
    const auto litDown = fillAt (true, false, true);
    // Red: (128 + 19.05) / 1.08 ≈ 136.2. Green and blue: 108.8 / 1.08 ≈ 100.7.
    EXPECT_NEAR (litDown.getRed(), (128.0 + 0.15 * 127.0) / 1.08, 1.5);
    EXPECT_NEAR (litDown.getGreen(), 128.0 * 0.85 / 1.08, 1.5);
    EXPECT_NEAR (litDown.getBlue(), 128.0 * 0.85 / 1.08, 1.5);

    // Hover, unlit: red 128 + 8.89 ≈ 136.9 and green 128 × 0.93 ≈ 119.0, with no darkening.
    const auto hovered = fillAt (false, true, false);
    EXPECT_NEAR (hovered.getRed(), 128.0 + 0.07 * 127.0, 1.5);
    EXPECT_NEAR (hovered.getGreen(), 128.0 * 0.93, 1.5);

    const auto idle = fillAt (false, false, false);
    // Not lit, not hovered and not pressed: the exact base grey.
    EXPECT_EQ (idle.getARGB(), 0xff808080u);
}

namespace
{
using R = juce::Rectangle<int>;
// Rows with this value are skipped in that view. An empty rectangle {} is compared instead, and it
// requires zero bounds.
const R kNotPlaced { -1, -1, -1, -1 };

/** Where a child sits in each view of the section it belongs to (fixed children: both equal). */
struct LayoutRow
{
    // A component member name, a "band.member" key, or a stored rectangle name.
    const char* name;
    // Picks the view flag for this row. Fixed rows always use simple.
    char section;   // 'f' fixed, 't' tape view, 'c' compressor view
    // The bounds in the simple view, and for fixed rows in every view.
    R simple;
    // The bounds in the advanced view. Fixed rows leave it empty, and it is not read for them.
    R advanced;
};

std::vector<LayoutRow> layoutTable()
{
    // Hidden or unplaced children are expected at {} (zero bounds), such as the listen button of
    // the tape LED in the simple view.
    std::vector<LayoutRow> t {
        { "titleLabel", 'f', { 16, 16, 72, 24 }, {} },            { "subtitleLabel", 'f', { 88, 16, 100, 24 }, {} },
        { "prevPresetButton", 'f', { 241, 16, 24, 24 }, {} },     { "presetNameButton", 'f', { 265, 17, 176, 22 }, {} },
        { "nextPresetButton", 'f', { 441, 16, 24, 24 }, {} },     { "qualityLabel", 'f', { 620, 16, 48, 24 }, {} },
        { "os1xButton", 'f', { 669, 16, 28, 24 }, {} },           { "os2xButton", 'f', { 699, 16, 28, 24 }, {} },
        { "os4xButton", 'f', { 729, 16, 28, 24 }, {} },           { "undoButton", 'f', { 768, 16, 42, 24 }, {} },
        { "redoButton", 'f', { 810, 16, 42, 24 }, {} },           { "slotAButton", 'f', { 862, 16, 28, 24 }, {} },
        { "slotBButton", 'f', { 890, 16, 28, 24 }, {} },          { "storeSlotAButton", 'f', { 928, 16, 48, 24 }, {} },
        { "storeSlotBButton", 'f', { 976, 16, 48, 24 }, {} },     { "themeButton", 'f', { 1034, 16, 50, 24 }, {} },
        { "inMeterLabel", 'f', { 51, 312, 42, 18 }, {} },         { "outMeterLabel", 'f', { 99, 312, 42, 18 }, {} },
        { "grMeterLabel", 'f', { 144, 312, 24, 18 }, {} },        { "grReadoutLabel", 'f', { 170, 312, 34, 18 }, {} },

        { "tapeAdvancedButton", 't', { 570, 54, 74, 20 }, { 570, 54, 74, 20 } },
        { "tapeResetButton", 't', { 522, 54, 44, 20 }, { 522, 54, 44, 20 } },
        { "tapeInputSlider", 't', { 476, 53, 20, 22 }, { 476, 53, 20, 22 } },
        { "tapeInputLabel", 't', { 495, 54, 22, 20 }, { 495, 54, 22, 20 } },
        { "tapeLedLabel", 't', {}, { 441, 54, 36, 20 } },
        { "tapeTitleLabel", 't', { 212, 54, 261, 20 }, { 212, 54, 225, 20 } },
        { "tapeMasterButton", 't', { 216, 78, 139, 22 }, { 216, 78, 139, 22 } },
        { "tapeClassicButton", 't', { 359, 78, 139, 22 }, { 359, 78, 139, 22 } },
        { "tapeVintageButton", 't', { 502, 78, 139, 22 }, { 502, 78, 139, 22 } },
        { "tapeSpeedLabel", 't', { 261, 318, 36, 20 }, { 287, 318, 36, 20 } },
        { "tapeSpeed15Button", 't', { 300, 318, 44, 20 }, { 326, 318, 44, 20 } },
        { "tapeSpeed30Button", 't', { 348, 318, 44, 20 }, { 374, 318, 44, 20 } },
        { "tapeLevelMatchButton", 't', { 395, 318, 72, 20 }, { 421, 318, 72, 20 } },
        { "tapeOnButton", 't', { 469, 318, 74, 20 }, { 495, 318, 74, 20 } },
        { "tapeMixSlider", 't', { 550, 317, 20, 22 }, { 504, 229, 136, 72 } },
        { "tapeMixLabel", 't', { 571, 318, 24, 20 }, { 504, 215, 136, 14 } },
        { "tapeDriveLabel", 't', kNotPlaced, { 216, 107, 136, 14 } },
        { "tapeDriveSlider", 't', kNotPlaced, { 216, 121, 136, 72 } },
        { "tapeCharacterLabel", 't', kNotPlaced, { 360, 107, 136, 14 } },
        { "tapeCharacterSlider", 't', kNotPlaced, { 360, 121, 136, 72 } },
        { "tapeCompLabel", 't', kNotPlaced, { 504, 107, 136, 14 } },
        { "tapeCompSlider", 't', kNotPlaced, { 504, 121, 136, 72 } },
        { "tapeHfSoftLabel", 't', kNotPlaced, { 216, 215, 136, 14 } },
        { "tapeHfSoftSlider", 't', kNotPlaced, { 216, 229, 136, 72 } },
        { "tapeLfBumpLabel", 't', kNotPlaced, { 360, 215, 136, 14 } },
        { "tapeLfBumpSlider", 't', kNotPlaced, { 360, 229, 136, 72 } },
        { "reelBounds", 't', { 212, 103, 433, 217 }, {} },

        { "compAdvancedButton", 'c', { 1011, 54, 74, 20 }, { 1011, 54, 74, 20 } },
        { "compResetButton", 'c', { 963, 54, 44, 20 }, { 963, 54, 44, 20 } },
        { "compTitleLabel", 'c', { 653, 54, 309, 20 }, { 653, 54, 309, 20 } },
        { "compSimpleAttackLabel", 'c', { 655, 78, 36, 22 }, {} },
        { "attackFastButton", 'c', { 692, 78, 55, 22 }, {} },
        { "attackMedButton", 'c', { 751, 78, 55, 22 }, {} },
        { "attackSlowButton", 'c', { 810, 78, 56, 22 }, {} },
        { "compSimpleReleaseLabel", 'c', { 871, 78, 36, 22 }, {} },
        { "releaseFastButton", 'c', { 908, 78, 55, 22 }, {} },
        { "releaseMedButton", 'c', { 967, 78, 55, 22 }, {} },
        { "releaseSlowButton", 'c', { 1026, 78, 57, 22 }, {} },
        { "compInputLabel", 'c', kNotPlaced, { 657, 107, 136, 14 } },
        { "compInputSlider", 'c', kNotPlaced, { 657, 121, 136, 72 } },
        { "compThresholdLabel", 'c', { 657, 107, 136, 14 }, { 801, 107, 136, 14 } },
        { "compThresholdSlider", 'c', { 657, 121, 136, 72 }, { 801, 121, 136, 72 } },
        { "compAttackLabel", 'c', kNotPlaced, { 945, 107, 136, 14 } },
        { "compAttackSlider", 'c', kNotPlaced, { 945, 121, 136, 72 } },
        { "compReleaseLabel", 'c', kNotPlaced, { 657, 215, 136, 14 } },
        { "compReleaseSlider", 'c', kNotPlaced, { 657, 229, 136, 72 } },
        { "compOutputLabel", 'c', { 801, 107, 136, 14 }, { 801, 215, 136, 14 } },
        { "compOutputSlider", 'c', { 801, 121, 136, 72 }, { 801, 229, 136, 72 } },
        { "compDryMixLabel", 'c', { 945, 107, 136, 14 }, { 945, 215, 136, 14 } },
        { "compDryMixSlider", 'c', { 945, 121, 136, 72 }, { 945, 229, 136, 72 } },
        { "compOnButton", 'c', { 653, 318, 88, 20 }, { 653, 318, 88, 20 } },

        { "consoleTitleLabel", 'f', { 26, 360, 34, 20 }, {} },    { "consoleThickButton", 'f', { 61, 360, 44, 20 }, {} },
        { "consolePunchButton", 'f', { 109, 360, 44, 20 }, {} },  { "consoleFocusButton", 'f', { 157, 360, 46, 20 }, {} },
        { "consoleLedLabel", 'f', { 206, 360, 16, 20 }, {} },     { "consoleAmountLabel", 'f', { 26, 382, 28, 18 }, {} },
        { "consoleAmountSlider", 'f', { 54, 382, 168, 18 }, {} }, { "HP.nameLabel", 'f', { 26, 410, 94, 16 }, {} },
        { "HP.freqSlider", 'f', { 26, 430, 94, 56 }, {} },        { "HP.enableButton", 'f', { 49, 490, 48, 20 }, {} },
        { "LP.nameLabel", 'f', { 128, 410, 94, 16 }, {} },        { "LP.freqSlider", 'f', { 128, 430, 94, 56 }, {} },
        { "LP.enableButton", 'f', { 151, 490, 48, 20 }, {} },     { "distTitleLabel", 'f', { 26, 538, 144, 22 }, {} },
        { "distOnButton", 'f', { 163, 538, 66, 22 }, {} },        { "distTubeButton", 'f', { 27, 562, 45, 20 }, {} },
        { "distXfmrButton", 'f', { 76, 562, 45, 20 }, {} },       { "distExciteButton", 'f', { 125, 562, 45, 20 }, {} },
        { "distClipButton", 'f', { 174, 562, 47, 20 }, {} },      { "distDriveSlider", 'f', { 28, 586, 60, 46 }, {} },
        { "distDriveLabel", 'f', { 26, 632, 65, 12 }, {} },       { "distToneSlider", 'f', { 93, 586, 60, 46 }, {} },
        { "distToneLabel", 'f', { 91, 632, 65, 12 }, {} },        { "distMixSlider", 'f', { 158, 586, 60, 46 }, {} },
        { "distMixLabel", 'f', { 156, 632, 65, 12 }, {} },        { "eqPrePostButton", 'f', { 286, 354, 44, 20 }, {} },
        { "eqResetButton", 'f', { 332, 354, 46, 20 }, {} },       { "eqOnButton", 'f', { 738, 354, 84, 20 }, {} },
        { "deEssOnButton", 'f', { 846, 354, 84, 20 }, {} },       { "deEssDeltaButton", 'f', { 934, 354, 60, 20 }, {} },
        { "deEssAmountSlider", 'f', { 928, 380, 52, 52 }, {} },   { "deEssAmountLabel", 'f', { 846, 432, 216, 14 }, {} },
        { "outputTitleLabel", 'f', { 842, 468, 238, 16 }, {} },   { "outputGainSlider", 'f', { 842, 490, 238, 72 }, {} },
        { "protectButton", 'f', { 842, 568, 72, 18 }, {} },       { "ceilingLabel", 'f', { 842, 588, 40, 18 }, {} },
        { "ceilingSlider", 'f', { 882, 588, 198, 18 }, {} },      { "magicAirButton", 'f', { 843, 610, 115, 22 }, {} },
        { "magicWidenButton", 'f', { 964, 610, 115, 22 }, {} },   { "masterBypassButton", 'f', { 842, 636, 238, 14 }, {} },
        { "consoleDescriptionLabel", 'f', {}, {} },               { "HP.gainSlider", 'f', {}, {} },
        { "HP.qSlider", 'f', {}, {} },                            { "LP.gainSlider", 'f', {}, {} },
        { "LP.qSlider", 'f', {}, {} },                            { "HS.qSlider", 'f', {}, {} },
        { "hpSlopeLabel", 'f', {}, {} },                          { "hpSlopeBox", 'f', {}, {} },
        { "lpSlopeLabel", 'f', {}, {} },                          { "lpSlopeBox", 'f', {}, {} },
        { "magicTitleLabel", 'f', {}, {} },

        { "headerBounds", 'f', { 14, 14, 1072, 28 }, {} },         { "inputBounds", 'f', { 14, 50, 190, 290 }, {} },
        { "tapeCompBounds", 'f', { 212, 50, 874, 290 }, {} },      { "bottomLeftBounds", 'f', { 14, 348, 220, 308 }, {} },
        { "consoleBoxBounds", 'f', { 22, 356, 204, 48 }, {} },     { "eqBounds", 'f', { 242, 348, 586, 308 }, {} },
        { "bottomRightBounds", 'f', { 836, 348, 250, 308 }, {} },  { "levelScaleBounds", 'f', { 22, 82, 24, 230 }, {} },
        { "grScaleBounds", 'f', { 172, 82, 24, 230 }, {} },        { "deEssMeterBounds", 'f', { 1068, 354, 8, 110 }, {} },
        { "meterBarBounds0", 'f', { 51, 84, 18, 226 }, {} },       { "meterBarBounds1", 'f', { 75, 84, 18, 226 }, {} },
        { "meterBarBounds2", 'f', { 99, 84, 18, 226 }, {} },       { "meterBarBounds3", 'f', { 123, 84, 18, 226 }, {} },
        { "meterBarBounds4", 'f', { 147, 84, 18, 226 }, {} },
    };
    // The six inner bands. HP and LP are fixed rows above.
    const char* bands[6] { "LS", "B1", "B2", "B3", "B4", "HS" };
    static std::vector<std::string> names;   // keeps the composed names alive for the table's pointers
    // Each call clears and refills the names, so the name pointers of any earlier table become
    // invalid.
    names.clear();
    // 36 = 6 bands × 6 cells. With this room reserved no push_back reallocates, so c_str pointers
    // taken earlier in the loop stay valid.
    names.reserve (36);
    for (int k = 0; k < 6; ++k)
    {
        const std::string b (bands[k]);
        // Columns are 95 wide, from x 251 for LS (k 0) to 726 for HS (k 5).
        const int x = 251 + 95 * k;
        // The listen button sits at x + 75 (326 + 95k), over the frequency knob. HS has no Q knob,
        // and no inner band places its enable button.
        const std::pair<const char*, R> cells[] { { ".nameLabel", { x, 379, 89, 16 } }, { ".freqSlider", { x, 402, 89, 72 } },
                                                  { ".listenButton", { 326 + 95 * k, 440, 20, 20 } },
                                                  { ".gainSlider", { x, 485, 89, 72 } },
                                                  { ".qSlider", k == 5 ? R() : R (x, 569, 89, 72) }, { ".enableButton", {} } };
        for (const auto& cell : cells)
        {
            names.push_back (b + cell.first);
            // Both views carry the same bounds, since band rows are fixed.
            t.push_back ({ names.back().c_str(), 'f', cell.second, cell.second });
        }
    }
    return t;
}
} // namespace

// Every child and stored rectangle must sit at its table position in every mix of simple and
// advanced tape and compressor views, including after each view is switched back.
TEST_F (EditorTest, EveryChildSitsAtItsPlaceInEachCombinationOfViews)
{
    openEditor();
    auto& e = *editor;
    const auto table = layoutTable();
    const auto children = Access::children (e);

    // Each axis runs false, true, false, so both directions of each switch are checked.
    for (const bool tapeAdvanced : { false, true, false })
        for (const bool compAdvanced : { false, true, false })
        {
            // Toggles by click only when the state differs, since a click on a matching state
            // would flip it away.
            if (Access::tapeAdvancedButton (e).getToggleState() != tapeAdvanced)
                click (Access::tapeAdvancedButton (e));
            if (Access::compAdvancedButton (e).getToggleState() != compAdvanced)
                click (Access::compAdvancedButton (e));
            // Read after the switch, because the layout recomputes these rectangles.
            const auto stored = Access::storedRectangles (e);

            for (const auto& row : table)
            {
                // Fixed rows always take simple. Tape and compressor rows follow their own view.
                const bool advanced = row.section == 't' ? tapeAdvanced : row.section == 'c' ? compAdvanced : false;
                const R expected = advanced ? row.advanced : row.simple;
                // Only kNotPlaced is skipped. An empty rectangle must match zero bounds.
                if (expected == kNotPlaced)
                    continue;
                R actual;
                // Children take precedence. A name found in neither map fails the test, and the
                // comparison below then uses empty bounds.
                if (const auto child = children.find (row.name); child != children.end())
                    actual = child->second->getBounds();
                else if (const auto rect = stored.find (row.name); rect != stored.end())
                    actual = rect->second;
                else
                    ADD_FAILURE() << "no child or rectangle named " << row.name;
                EXPECT_EQ (actual, expected) << row.name << " tape " << (tapeAdvanced ? "advanced" : "simple") << ", comp "
                                             << (compAdvanced ? "advanced" : "simple");
            }
        }

    // Each listen button is in front of its band's frequency knob.
    auto& bands = Access::eqBands (e);
    // A higher child index is drawn later, on top of its band's frequency knob.
    for (size_t i = 1; i <= 6; ++i)
        EXPECT_GT (e.getIndexOfChildComponent (&bands[i].listenButton), e.getIndexOfChildComponent (&bands[i].freqSlider));
}

// While audio flows, the meters follow the fed levels. After more than 180 ms with no block they
// fall to the floor, the readout returns to 0.0 dB and the tape activity dies away.
TEST_F (EditorTest, TimerFollowsTheMetersWhileAudioFlowsAndLetsThemFallWhenItStops)
{
    openEditor();
    auto& e = *editor;
    // Manual ticks only, so the 40 and 400 counts are exact.
    Access::stopTimer (e);
    // Feeds channel 0 only. Bar 1 stays silent, which the -100 check relies on.
    auto feed = [this] {
        processor->inputRmsDb[0].store (-12.0f);
        processor->inputPeakDb[0].store (-3.0f);
        processor->inputClipped[0].store (true);
        processor->compGainReductionDb.store (-6.0f);
        processor->tapeLevelDb.store (-8.0f);
        // The block time is now, so the editor treats audio as flowing.
        processor->lastProcessTimeMs.store (juce::Time::getMillisecondCounterHiRes());
    };
    // Forty ticks give the smoothing time to settle within 0.05 dB of -12.
    for (int tick = 0; tick < 40; ++tick)
    {
        feed();
        Access::tick (e);
    }
    EXPECT_NEAR (Access::rmsShown (e, 0), -12.0f, 0.05f);
    EXPECT_EQ (Access::clipTicks (e, 0), 38);
    // A reduction of -6 is shown as the positive 6.0 dB.
    EXPECT_EQ (Access::grReadout (e).getText(), "6.0 dB");
    EXPECT_GT (Access::tapeActivity (e), 0.9f);
    EXPECT_EQ (Access::rmsShown (e, 1), -100.0f) << "a silent channel stays at the bottom";

    // No block for more than 180 ms: everything falls, the readout returns to 0.0 dB.
    processor->lastProcessTimeMs.store (juce::Time::getMillisecondCounterHiRes() - 200.0);
    // 400 ticks after the block time, with nothing fed, is enough for every display to reach its
    // floor.
    for (int tick = 0; tick < 400; ++tick)
        Access::tick (e);
    EXPECT_NEAR (Access::rmsShown (e, 0), -100.0f, 0.01f);
    EXPECT_EQ (Access::clipTicks (e, 0), 0);
    EXPECT_EQ (Access::grReadout (e).getText(), "0.0 dB");
    EXPECT_LT (Access::tapeActivity (e), 0.001f);
}

// Moving the console amount leaves theme colours alone; changing the mode applies the theme again.
TEST_F (EditorTest, ConsoleAmountChangesDoNotReapplyTheThemeButModeChangesDo)
{
    openEditor();
    auto& e = *editor;
    Access::stopTimer (e);
    // The first tick settles the state right after opening.
    Access::tick (e);

    // A colour the theme would overwrite shows whether the theme ran again.
    auto& label = Access::consoleAmountLabel (e);
    // Magenta marks the label. It survives only if the theme is not applied again.
    label.setColour (juce::Label::textColourId, juce::Colours::magenta);
    // Jumps to the far side of 50, so the amount surely changes: above 50 goes to 10, otherwise to
    // 90.
    setPlain ("CONSOLE_AMOUNT", plain ("CONSOLE_AMOUNT") > 50.0f ? 10.0f : 90.0f);
    Access::tick (e);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colours::magenta);

    // Flips between modes 1 and 2. The tick applies that mode's theme and overwrites the magenta.
    setPlain ("CONSOLE_MODE", juce::roundToInt (plain ("CONSOLE_MODE")) == 1 ? 2.0f : 1.0f);
    Access::tick (e);
    EXPECT_NE (label.findColour (juce::Label::textColourId), juce::Colours::magenta);
}

// When DEESS_BYPASS changes, the processor switches DEESS_DELTA off on the message thread.
TEST_F (EditorTest, DeltaIsSwitchedOffWhenTheDeEsserSwitchChanges)
{
    openEditor();
    auto& e = *editor;
    Access::stopTimer (e);
    // De-esser on and delta on, so there is a delta to switch off.
    setPlain ("DEESS_BYPASS", 1.0f);
    setPlain ("DEESS_DELTA", 1.0f);
    // The tick shows that the editor does not switch delta off by itself while the switch is
    // unchanged.
    Access::tick (e);
    EXPECT_EQ (plain ("DEESS_DELTA"), 1.0f);

    // The processor applies the rule on the message thread.
    setPlain ("DEESS_BYPASS", 0.0f);
    // Polled, because the processor makes the change on the message thread after the write.
    EXPECT_TRUE (pumpUntil ([this] { return plain ("DEESS_DELTA") == 0.0f; }));
}

// The preset name button drops the text up to the "|" for a factory preset and shows a user
// preset's full name.
TEST_F (EditorTest, PresetNameShowsTheCurrentPresetWithoutItsCategory)
{
    openEditor();
    auto& e = *editor;
    Access::stopTimer (e);
    // A factory preset named "Drums | Punch Glue" shows as "Punch Glue".
    processor->presetManager->restoreState (PresetManager::Source::Factory, 0, "Drums | Punch Glue", false);
    Access::tick (e);
    EXPECT_EQ (Access::presetNameButton (e).getButtonText(), "Punch Glue");
    // A user preset keeps its full name, "|" included.
    processor->presetManager->restoreState (PresetManager::Source::User, 0, "Mine | Two", true);
    Access::tick (e);
    EXPECT_EQ (Access::presetNameButton (e).getButtonText(), "Mine | Two");
}
