// The sections' own controls: handler buttons, dimming, time presets, listen, resets, views.

#include "support/ProcessorTestAccess.h"
#include "ui/EditorTestFixture.h"

#include <functional>
#include <map>
#include <vector>

using namespace vornel::test::ui;

//==============================================================================
// Section controls

namespace
{
/** Every value a parameter receives, in order, also writes of an unchanged value. */
struct WriteRecorder : juce::AudioProcessorParameter::Listener
{
    // Listens on every parameter the processor lists. The destructor walks the same list, so a
    // recorder must end before its processor does, as the scoped one in the handler-button test
    // does.
    explicit WriteRecorder (juce::AudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }
    ~WriteRecorder() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }
    // The index is the parameter's place in the processor's list, and the value arrives
    // normalised. convertFrom0to1 turns it into the plain value the cases hold, such as 500 for a
    // 500 ms release. Parameters that are not RangedAudioParameter are not recorded.
    void parameterValueChanged (int index, float value) override
    {
        if (auto* p = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]))
            writes.push_back ({ p->getParameterID(), p->convertFrom0to1 (value) });
    }
    // Gestures are not recorded; only values are compared.
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessor& processor;
    std::vector<std::pair<juce::String, float>> writes;
};

class SectionControlsTest : public EditorTest
{
protected:
    // The editor is dropped before the processor is replaced, so no editor outlives the processor
    // it was opened on. Each case then starts from default parameters and an empty undo history.
    void freshEditor()
    {
        editor.reset();
        processor = std::make_unique<VornelAudioProcessor>();
        openEditor();
    }

    /** Pushes pending parameter changes into the history, as the store's timer would. */
    void flush() { processor->getParameterStore().copyState(); }

    /** A whole drag: the attachment opens a new undo step when the mouse goes down. */
    void dragSlider (juce::Slider& s, double value)
    {
        // Flushing first puts any earlier pending change in its own step, so the new transaction
        // holds only this drag. The tape undo test relies on two drags on one slider staying two
        // steps.
        flush();
        processor->getUndoManager().beginNewTransaction();
        moveSlider (s, value);
    }

    void setAndSettle (const juce::String& id, float value)
    {
        // The tick lets the editor catch up with the new value, so a button's lit state matches it
        // before the test clicks.
        setPlain (id, value);
        Access::tick (*editor);
    }
};

using ButtonOf = std::function<juce::Button&(VornelAudioProcessorEditor&)>;

// Switch parameters hold 0 or 1 in plain units; anything above the midpoint counts as on.
bool isOnValue (float plainValue) { return plainValue > 0.5f; }
} // namespace

// A lit button writes its current value again and adds no undo step of its own, so a single Undo
// reverts only the knob move. An undoable click is reverted first, which leaves the knob move for
// a second Undo.
TEST_F (SectionControlsTest, HandlerButtonsWriteTheirParametersAsOneUndoStepEach)
{
    using Writes = std::vector<std::pair<juce::String, float>>;
    struct Case
    {
        const char* name;
        ButtonOf button;
        // setup is applied and flushed before the history is cleared, so it never becomes part of
        // an undo step. writes lists the plain values the click must send, in order.
        Writes setup, writes;
        bool undoable;
        // Checked only for undoable cases. Single-parameter clicks expect an empty name, while
        // Vintage must name its step "Tape Machine".
        const char* undoName;
    };
    // For example, "Excite to Clip" starts with DIST_STYLE at 2 and expects the Clip click to
    // write 3. "Vintage" writes eight parameters that must all fall into one step, and "lit
    // Master" writes nothing at all.
    const std::vector<Case> cases {
        { "LP IN", [] (auto& e) -> juce::Button& { return Access::eqBands (e)[7].enableButton; }, {}, { { "LP_ON", 1.0f } }, true, "" },
        { "HP IN", [] (auto& e) -> juce::Button& { return Access::eqBands (e)[0].enableButton; }, {}, { { "HP_ON", 1.0f } }, true, "" },
        { "BX5", [] (auto& e) -> juce::Button& { return Access::consolePunchButton (e); }, {}, { { "CONSOLE_MODE", 2.0f } }, true, "" },
        { "lit 4000E", [] (auto& e) -> juce::Button& { return Access::consoleFocusButton (e); }, {}, { { "CONSOLE_MODE", 0.0f } }, true, "" },
        // clang-format off
        { "Excite to Clip", [] (auto& e) -> juce::Button& { return Access::distClipButton (e); }, { { "DIST_STYLE", 2.0f } },
          { { "DIST_STYLE", 3.0f } }, true, "" },
        { "Xfmr to Tube", [] (auto& e) -> juce::Button& { return Access::distTubeButton (e); }, { { "DIST_STYLE", 1.0f } },
          { { "DIST_STYLE", 0.0f } }, true, "" },
        { "lit Xfmr", [] (auto& e) -> juce::Button& { return Access::distXfmrButton (e); }, { { "DIST_STYLE", 1.0f } },
          { { "DIST_STYLE", 1.0f } }, false, "" },
        // clang-format on
        { "15 ips", [] (auto& e) -> juce::Button& { return Access::tapeSpeed15Button (e); }, {}, { { "SAT_SPEED", 0.0f } }, true, "" },
        { "lit 30 ips", [] (auto& e) -> juce::Button& { return Access::tapeSpeed30Button (e); }, {}, { { "SAT_SPEED", 1.0f } }, false, "" },
        // clang-format off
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
        // clang-format on
        { "lit Master", [] (auto& e) -> juce::Button& { return Access::tapeMasterButton (e); }, {}, {}, false, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        freshEditor();
        for (const auto& [id, value] : c.setup)
            setAndSettle (id, value);
        flush();
        processor->getUndoManager().clearUndoHistory();

        // The values from before the click are kept so the test can check that the first Undo
        // restores every written parameter.
        std::map<juce::String, float> before;
        for (const auto& [id, value] : c.writes)
            before[id] = plain (id);

        // A knob move right before the click, still waiting for the store to flush it: the
        // click must not fold into its undo step.
        moveSlider (Access::outputGainSlider (*editor), 6.0);

        // The recorder is made after the knob move, and any OUTPUT_GAIN write during the click is
        // dropped, so only the button's own writes are compared with the case.
        WriteRecorder recorder (*processor);
        click (c.button (*editor));
        Writes written;
        for (const auto& w : recorder.writes)
            if (w.first != "OUTPUT_GAIN")
                written.push_back (w);

        // An equal count keeps the index loop below in range. An ASSERT failure here ends the
        // whole test, not just this case.
        ASSERT_EQ (written.size(), c.writes.size());
        for (size_t i = 0; i < written.size(); ++i)
        {
            EXPECT_EQ (written[i].first, c.writes[i].first);
            EXPECT_NEAR (written[i].second, c.writes[i].second, 1e-4f);
        }

        // The flush moves the click's changes into the history. There is always something to undo,
        // since the knob move alone is a step.
        flush();
        ASSERT_TRUE (processor->getUndoManager().canUndo());
        if (c.undoable)
        {
            EXPECT_EQ (processor->getUndoManager().getUndoDescription(), juce::String (c.undoName));
        }
        processor->getUndoManager().undo();
        if (c.undoable)
        {
            for (const auto& [id, value] : before)
                EXPECT_NEAR (plain (id), value, 1e-4f) << id;
            EXPECT_NEAR (plain ("OUTPUT_GAIN"), 6.0f, 1e-4f) << "one Undo reverts the click only";
            ASSERT_TRUE (processor->getUndoManager().canUndo());
            processor->getUndoManager().undo();
        }
        // Either path ends with the gain back at 0 and nothing left to undo. That shows the click
        // and the knob move were separate steps and the click made at most one.
        EXPECT_NEAR (plain ("OUTPUT_GAIN"), 0.0f, 1e-4f);
        EXPECT_FALSE (processor->getUndoManager().canUndo());
    }
}

// Each row names a control, the switch that governs it, its alpha when that switch is off in the
// light and dark themes, and whether it is then disabled. With the switch on, every row must be
// opaque and enabled.
TEST_F (SectionControlsTest, SwitchedOffSectionsDisableTheirKnobsAndDimTheirControlsInBothThemes)
{
    openEditor();
    auto& e = *editor;
    struct Row
    {
        const char* switchId;
        juce::Component* control;
        float lightOff, darkOff;
        bool disabledWhenOff;
    };
    std::vector<Row> rows;
    // Knobs are disabled when their section is off, while other controls are only dimmed; both dim
    // to 0.35 in the light theme and 0.5 in the dark one.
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
    // The delta button dims further than the section's other controls and is disabled as well.
    rows.push_back ({ "DEESS_BYPASS", &Access::deEssDeltaButton (e), 0.25f, 0.42f, true });
    // Only bands 1 to 6: band 0 and band 7 are the high-pass and low-pass bands, governed by HP_ON
    // and LP_ON below. Their listen buttons count with the knobs, so they go disabled.
    for (size_t k = 1; k <= 6; ++k)
    {
        auto& band = Access::eqBands (e)[k];
        section ("EQ_BYPASS", { &band.freqSlider, &band.gainSlider, &band.qSlider, &band.listenButton }, { &band.nameLabel });
    }
    section ("EQ_BYPASS", {}, { &Access::eqPrePostButton (e) });
    rows.push_back ({ "OUTPUT_PROTECT_ON", &Access::ceilingLabel (e), 0.55f, 0.65f, true });
    rows.push_back ({ "OUTPUT_PROTECT_ON", &Access::ceilingSlider (e), 0.45f, 0.55f, true });
    // The high-pass and low-pass frequency knobs dim a little when their band is out but stay
    // enabled.
    rows.push_back ({ "HP_ON", &Access::eqBands (e)[0].freqSlider, 0.40f, 0.52f, false });
    rows.push_back ({ "LP_ON", &Access::eqBands (e)[7].freqSlider, 0.40f, 0.52f, false });

    // Each section's own switch and title are never dimmed.
    const std::vector<juce::Component*> alwaysOpaque { &Access::distOnButton (e), &Access::tapeOnButton (e), &Access::compOnButton (e),
                                                       &Access::deEssOnButton (e), &Access::eqOnButton (e), &Access::tapeTitleLabel (e),
                                                       &Access::compTitleLabel (e), &Access::eqResetButton (e) };

    // Plain 1 on every switch, the _BYPASS ones included, is the state in which all rows show
    // fully; plain 0 switches every section off at once.
    const juce::StringArray switches { "DIST_BYPASS", "SAT_BYPASS", "COMP_BYPASS", "DEESS_BYPASS", "EQ_BYPASS",
                                       "OUTPUT_PROTECT_ON", "HP_ON", "LP_ON" };
    // Both themes are checked in one editor. The theme button is clicked only when the current
    // theme differs, and the ASSERT confirms that the switch took.
    for (const bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        if (Access::darkTheme (e) != dark)
            click (Access::themeButton (e));
        ASSERT_EQ (Access::darkTheme (e), dark);

        for (const auto& id : switches)
            setPlain (id, 1.0f);
        // Dimming and enabling follow the parameters only on a tick, so each batch of writes is
        // followed by one.
        Access::tick (e);
        for (const auto& r : rows)
        {
            SCOPED_TRACE (juce::String (r.switchId) + " on: " + r.control->getName());
            EXPECT_NEAR (r.control->getAlpha(), 1.0f, 0.003f);
            EXPECT_TRUE (r.control->isEnabled());
        }

        for (const auto& id : switches)
            setPlain (id, 0.0f);
        Access::tick (e);
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const auto& r = rows[i];
            SCOPED_TRACE (juce::String (r.switchId) + " off, row " + juce::String ((int) i));
            // The row index in the trace tells apart controls that share a switch. The 0.003
            // tolerance allows for rounding of the stored alpha.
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

// Each case stores a time and names the button that must be lit: 0 for fast, 1 for medium, 2 for
// slow. The attack presets are 1 and 10 ms, the values the handler-button test writes, so 5.5 ms
// is exactly halfway and must light the faster one.
TEST_F (SectionControlsTest, TimeButtonsLightTheNearestPresetWithTiesToTheFasterOne)
{
    openEditor();
    auto& e = *editor;
    struct Case
    {
        const char* id;
        float ms;
        int lit;
    };
    const Case cases[] {
        { "COMP_ATTACK_RELEASE_MS", 5.5f, 0 },
        { "COMP_ATTACK_RELEASE_MS", 20.0f, 1 },
        { "COMP_ATTACK_RELEASE_MS", 300.0f, 2 },
        { "COMP_ATTACK_RELEASE_MS", 1.0f, 0 },
        { "COMP_RELEASE_MS", 100.0f, 0 },
        { "COMP_RELEASE_MS", 325.0f, 1 },
        { "COMP_RELEASE_MS", 10.0f, 0 },
        { "COMP_RELEASE_MS", 2000.0f, 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + juce::String (c.ms));
        // The whole-millisecond parameter cannot hold 5.5, so the tie is placed in the value
        // the editor reads.
        processor->getParameterStore().getRawParameterValue (c.id)->store (c.ms);
        Access::tick (e);
        const bool attack = juce::String (c.id) == "COMP_ATTACK_RELEASE_MS";
        // The row checked follows the parameter: attack cases look at the attack buttons, release
        // cases at the release ones, and exactly one of the three must be lit.
        const std::array<juce::Button*, 3> row = attack
                                                     // clang-format off
            ? std::array<juce::Button*, 3> { &Access::attackFastButton (e), &Access::attackMedButton (e), &Access::attackSlowButton (e) }
            : std::array<juce::Button*, 3> { &Access::releaseFastButton (e), &Access::releaseMedButton (e), &Access::releaseSlowButton (e) };
        // clang-format on
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (row[(size_t) i]->getToggleState(), i == c.lit) << i;
    }

    // A dragged advanced knob moves the simple view's selection on the next tick.
    setPlain ("COMP_ATTACK_RELEASE_MS", 10.0f);
    // 10 ms is exactly the medium preset, which must be lit before the advanced view is opened.
    Access::tick (e);
    ASSERT_TRUE (Access::attackMedButton (e).getToggleState());
    click (Access::compAdvancedButton (e));
    EXPECT_TRUE (Access::compAttackSlider (e).isVisible());
    EXPECT_FALSE (Access::attackMedButton (e).isVisible());
    // In the advanced view the buttons are hidden but still follow the value: 28 ms must light
    // Slow on the next tick and unlight Med.
    moveSlider (Access::compAttackSlider (e), 28.0);
    Access::tick (e);
    EXPECT_TRUE (Access::attackSlowButton (e).getToggleState());
    EXPECT_FALSE (Access::attackMedButton (e).getToggleState());

    // Clicking Med at 12 ms sets 10 ms and keeps Med lit; the release row stays.
    click (Access::compAdvancedButton (e));
    // The view goes back to simple first. At 12 ms Med is still the nearest preset and lit, and
    // clicking it writes its own 10 ms instead of switching it off.
    setAndSettle ("COMP_ATTACK_RELEASE_MS", 12.0f);
    const float release = plain ("COMP_RELEASE_MS");
    click (Access::attackMedButton (e));
    EXPECT_NEAR (plain ("COMP_ATTACK_RELEASE_MS"), 10.0f, 1e-4f);
    EXPECT_TRUE (Access::attackMedButton (e).getToggleState());
    EXPECT_EQ (plain ("COMP_RELEASE_MS"), release);
}

TEST_F (SectionControlsTest, ListenButtonsMoveTheListenAndFollowTheEqualiserSwitch)
{
    openEditor();
    auto bands = Access::eqBands (*editor);
    // Collects the bands from 1 to 6 whose listen button is on; each check below expects one band
    // or none.
    auto lit = [&bands] {
        std::vector<int> on;
        for (int k = 1; k <= 6; ++k)
            if (bands[(size_t) k].listenButton.getToggleState())
                on.push_back (k);
        return on;
    };

    // The high-pass and low-pass bands have listen buttons that are never added to the editor.
    EXPECT_EQ (bands[0].listenButton.getParentComponent(), nullptr);
    EXPECT_EQ (bands[7].listenButton.getParentComponent(), nullptr);
    EXPECT_TRUE (editor->isParentOf (&bands[1].listenButton));
    EXPECT_EQ (bands[6].listenButton.getComponentID(), "HS_LISTEN");
    EXPECT_EQ (bands[6].listenButton.getTitle(), "Air solo listen");

    click (bands[2].listenButton);
    EXPECT_TRUE (processor->isListening());
    EXPECT_EQ (processor->getListenBand(), 2);
    EXPECT_EQ (lit(), std::vector<int> { 2 });

    click (bands[5].listenButton);
    EXPECT_TRUE (processor->isListening());
    EXPECT_EQ (processor->getListenBand(), 5);
    EXPECT_EQ (lit(), std::vector<int> { 5 });

    // Clicking the lit button turns listening off but leaves the band chosen.
    click (bands[5].listenButton);
    EXPECT_FALSE (processor->isListening());
    EXPECT_EQ (processor->getListenBand(), 5) << "switching off keeps the band";
    EXPECT_TRUE (lit().empty());

    // Switching the equaliser off ends the listen (the processor does it) and the buttons go dark.
    click (bands[3].listenButton);
    ASSERT_EQ (lit(), std::vector<int> { 3 });
    // Switching the EQ off drops EQ_BYPASS below the midpoint. Listening ends at once, but the
    // buttons only go dark and disabled on the next tick.
    click (Access::eqOnButton (*editor));
    ASSERT_FALSE (isOnValue (plain ("EQ_BYPASS")));
    EXPECT_FALSE (processor->isListening());
    Access::tick (*editor);
    EXPECT_TRUE (lit().empty());
    EXPECT_FALSE (bands[3].listenButton.isEnabled());
}

// Each case changes one parameter of a section, sets OUTPUT_GAIN in another section, then resets.
// The parameter must return to its default, the gain must stay, and a single named step must undo
// the reset.
TEST_F (SectionControlsTest, EachSectionResetIsOneNamedUndoStep)
{
    struct Case
    {
        ButtonOf button;
        const char* id;
        float changed;
        const char* undoName;
    };
    const Case cases[] {
        { [] (auto& e) -> juce::Button& { return Access::eqResetButton (e); }, "B2_GAIN", 6.0f, "Reset EQ" },
        { [] (auto& e) -> juce::Button& { return Access::eqResetButton (e); }, "HP_SLOPE", 2.0f, "Reset EQ" },
        { [] (auto& e) -> juce::Button& { return Access::tapeResetButton (e); }, "SAT_DRIVE", 20.0f, "Reset Tape" },
        { [] (auto& e) -> juce::Button& { return Access::compResetButton (e); }, "COMP_CEILING_DB", -10.0f, "Reset Compressor" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.undoName);
        freshEditor();
        setAndSettle (c.id, c.changed);
        setAndSettle ("OUTPUT_GAIN", 3.0f);
        flush();
        processor->getUndoManager().clearUndoHistory();
        // Listening is on before the reset: only Reset EQ ends it, while the tape and compressor
        // resets leave it on.
        processor->setListening (true);

        click (c.button (*editor));
        flush();
        // The default is read from the parameter itself in normalised form and turned into plain
        // units for the comparison.
        EXPECT_NEAR (plain (c.id), param (c.id).convertFrom0to1 (param (c.id).getDefaultValue()), 1e-4f);
        EXPECT_NEAR (plain ("OUTPUT_GAIN"), 3.0f, 1e-4f) << "other sections keep their settings";
        EXPECT_EQ (processor->isListening(), juce::String (c.undoName) != "Reset EQ");
        ASSERT_EQ (processor->getUndoManager().getUndoDescription(), c.undoName);

        processor->getUndoManager().undo();
        EXPECT_NEAR (plain (c.id), c.changed, 1e-4f);
        // The setup was flushed and cleared, so an empty history after this Undo proves the reset
        // was one step.
        EXPECT_FALSE (processor->getUndoManager().canUndo()) << "one step";
    }
}

// Classic gets a drive of 20 and the machine then moves to Vintage, so Classic's stored settings
// differ from its defaults before the reset. The stage flags are cleared so that a restart request
// seen afterwards can only come from the reset.
TEST_F (SectionControlsTest, ResetTapeRestoresEveryMachinesDefaults)
{
    openEditor();
    click (Access::tapeClassicButton (*editor));
    moveSlider (Access::tapeDriveSlider (*editor), 20.0);
    click (Access::tapeVintageButton (*editor));
    VornelProcessorTestAccess (*processor).clearStageFlags();

    // The reset puts the machine back to 0 (Master), asks for a tape restart, and sets all three
    // machine snapshots to their defaults, not only the current machine's.
    click (Access::tapeResetButton (*editor));
    EXPECT_EQ (juce::roundToInt (plain ("SAT_MACHINE")), 0);
    EXPECT_TRUE (VornelProcessorTestAccess (*processor).tapeRestartRequested());
    for (int m = 0; m < 3; ++m)
        EXPECT_EQ (processor->getTapeMachineSnapshot (m), defaultTapeMachineSnapshots()[(size_t) m]) << m;

    Access::tick (*editor);
    EXPECT_TRUE (Access::tapeMasterButton (*editor).getToggleState());
    click (Access::tapeClassicButton (*editor));
    // Before the reset Classic's drive was 20, so 6 shows its stored snapshot was reset too.
    EXPECT_NEAR (plain ("SAT_DRIVE"), 6.0f, 1e-4f) << "Classic's defaults, not Master's";
}

TEST_F (SectionControlsTest, UndoAndRedoOfTapeMachineReturnParametersAndEveryMachinesSettings)
{
    openEditor();
    auto& e = *editor;
    // Reads the drive stored for each of the three machines, indexed by SAT_MACHINE value.
    auto drives = [this] {
        return std::array<float, 3> { processor->getTapeMachineSnapshot (0).drive, processor->getTapeMachineSnapshot (1).drive,
                                      processor->getTapeMachineSnapshot (2).drive };
    };
    // Flushes pending changes into the history and ticks, so the Undo or Redo button's enabled
    // state is current before it is clicked.
    auto undoOrRedo = [&] (juce::Button& b) {
        flush();
        Access::tick (e);
        ASSERT_TRUE (b.isEnabled());
        click (b);
    };

    // Trace: on Master a drag sets drive 15, Vintage loads its own drive of 6, and a second drag
    // sets 8. The snapshots then hold 15 for Master, 6 for the untouched Classic and 8 for
    // Vintage.
    ASSERT_EQ (juce::roundToInt (plain ("SAT_MACHINE")), 0);
    dragSlider (Access::tapeDriveSlider (e), 15.0);
    click (Access::tapeVintageButton (e));
    ASSERT_NEAR (plain ("SAT_DRIVE"), 6.0f, 1e-4f);
    dragSlider (Access::tapeDriveSlider (e), 8.0);
    EXPECT_EQ (drives(), (std::array<float, 3> { 15.0f, 6.0f, 8.0f }));

    // The first Undo reverts the second drag, in the parameter and in Vintage's snapshot alike.
    undoOrRedo (Access::undoButton (e));
    EXPECT_NEAR (plain ("SAT_DRIVE"), 6.0f, 1e-4f);
    EXPECT_EQ (drives(), (std::array<float, 3> { 15.0f, 6.0f, 6.0f }));

    // The second Undo reverts the machine change: back on Master with drive 15 and speed 1, while
    // Vintage's snapshot keeps the default settings it held before the drag.
    undoOrRedo (Access::undoButton (e));
    EXPECT_EQ (juce::roundToInt (plain ("SAT_MACHINE")), 0);
    EXPECT_NEAR (plain ("SAT_DRIVE"), 15.0f, 1e-4f);
    EXPECT_NEAR (plain ("SAT_SPEED"), 1.0f, 1e-4f);
    EXPECT_EQ (drives(), (std::array<float, 3> { 15.0f, 6.0f, 6.0f }));
    EXPECT_EQ (processor->getTapeMachineSnapshot (2), (VornelAudioProcessor::TapeMachineSnapshot { 6.0f, 0.1f, 0.5f, 0.2f, 2.0f, 2.0f, 0 }));

    // Redo reapplies the machine change with Vintage's drive of 6, then the next Redo reapplies
    // the drag to 8, snapshot included.
    undoOrRedo (Access::redoButton (e));
    EXPECT_EQ (juce::roundToInt (plain ("SAT_MACHINE")), 2);
    EXPECT_NEAR (plain ("SAT_DRIVE"), 6.0f, 1e-4f);
    EXPECT_EQ (drives(), (std::array<float, 3> { 15.0f, 6.0f, 6.0f }));

    undoOrRedo (Access::redoButton (e));
    EXPECT_NEAR (plain ("SAT_DRIVE"), 8.0f, 1e-4f);
    EXPECT_EQ (drives(), (std::array<float, 3> { 15.0f, 6.0f, 8.0f }));

    // Back on Master, its own settings return.
    click (Access::tapeMasterButton (e));
    EXPECT_NEAR (plain ("SAT_DRIVE"), 15.0f, 1e-4f);
}

// The box shows and takes percent while the parameter holds 0 to 1: 0.1 shows as "10.0 %", and
// typed 12.5 becomes 0.125.
TEST_F (SectionControlsTest, TapePercentBoxesReadPercentAndClamp)
{
    openEditor();
    auto& slider = Access::tapeCharacterSlider (*editor);
    auto* box = valueBoxOf (slider);
    ASSERT_NE (box, nullptr);

    setPlain ("SAT_CHAR", 0.1f);
    EXPECT_EQ (box->getText(), "10.0 %");

    // The cases run in order. 150 clamps to 1.0, "abc" must leave that 1.0 in place so its check
    // depends on the case before it, and "2,5" reads the comma as a decimal point, giving 2.5 %,
    // which is 0.025.
    const std::pair<const char*, float> cases[] { { "12.5", 0.125f }, { "12.5 %", 0.125f }, { "150", 1.0f }, { "abc", 1.0f }, { "2,5", 0.025f } };
    for (const auto& [typed, expected] : cases)
    {
        SCOPED_TRACE (typed);
        box->setText (typed, juce::sendNotificationSync);
        EXPECT_NEAR (plain ("SAT_CHAR"), expected, 1e-6f);
    }
}

// CONSOLE_MODE values as the clicks show them: 3 lights Focus, 2 lights Punch, 1 lights Thick, and
// 0 lights none, the clean strip. Clicking the lit mode button returns to 0.
TEST_F (SectionControlsTest, ConsoleModesShowTheirDescriptionAndEnableTheAmount)
{
    openEditor();
    auto& e = *editor;
    ASSERT_EQ (juce::roundToInt (plain ("CONSOLE_MODE")), 3);
    EXPECT_TRUE (Access::consoleFocusButton (e).getToggleState());

    click (Access::consolePunchButton (e));
    EXPECT_TRUE (Access::consolePunchButton (e).getToggleState());
    EXPECT_FALSE (Access::consoleFocusButton (e).getToggleState());
    EXPECT_EQ (Access::consoleDescriptionLabel (e).getText(), "Discrete edge, firmer clip");
    EXPECT_LT (Access::fadeProgress (e), 1.0f) << "a mode change cross-fades";

    click (Access::consolePunchButton (e));
    EXPECT_EQ (juce::roundToInt (plain ("CONSOLE_MODE")), 0);
    EXPECT_FALSE (Access::consoleThickButton (e).getToggleState() || Access::consolePunchButton (e).getToggleState()
                  || Access::consoleFocusButton (e).getToggleState());
    EXPECT_EQ (Access::consoleDescriptionLabel (e).getText(), "Clean strip");
    // With no mode the amount knob is disabled and dimmed, and its label is dimmed less.
    EXPECT_FALSE (Access::consoleAmountSlider (e).isEnabled());
    EXPECT_NEAR (Access::consoleAmountSlider (e).getAlpha(), 0.45f, 0.003f);
    EXPECT_NEAR (Access::consoleAmountLabel (e).getAlpha(), 0.65f, 0.003f);

    // From the host: the buttons follow on the next tick.
    setPlain ("CONSOLE_MODE", 1.0f);
    Access::tick (e);
    EXPECT_TRUE (Access::consoleThickButton (e).getToggleState());
    EXPECT_TRUE (Access::consoleAmountSlider (e).isEnabled());
}

// Band switches read "IN" when their parameter is on and "OUT", with the toggle off, when it is
// off; bands[7] is the low-pass band governed by LP_ON.
TEST_F (SectionControlsTest, BandSwitchesShowInOrOutAndPrePostFollowsTheHost)
{
    openEditor();
    auto bands = Access::eqBands (*editor);
    setPlain ("LP_ON", 1.0f);
    Access::tick (*editor);
    EXPECT_EQ (bands[7].enableButton.getButtonText(), "IN");
    setPlain ("LP_ON", 0.0f);
    Access::tick (*editor);
    EXPECT_EQ (bands[7].enableButton.getButtonText(), "OUT");
    EXPECT_FALSE (bands[7].enableButton.getToggleState());
    setPlain ("B2_ON", 0.0f);
    Access::tick (*editor);
    EXPECT_EQ (bands[3].enableButton.getButtonText(), "IN");

    EXPECT_EQ (Access::eqPrePostButton (*editor).getButtonText(), "Pre");
    // The Pre/Post button follows the host without a tick.
    setPlain ("EQ_POST", 1.0f);
    EXPECT_EQ (Access::eqPrePostButton (*editor).getButtonText(), "Post");
}

// The simple views hide the detailed knobs. The advanced tape view shows them, gives the mix knob
// a 68 by 18 text box below it and centres its label; switching back restores the simple layout.
// The compressor swaps its time buttons for the full knobs.
TEST_F (SectionControlsTest, AdvancedViewsSwapTheirControls)
{
    openEditor();
    auto& e = *editor;
    auto& mix = Access::tapeMixSlider (e);
    EXPECT_FALSE (Access::tapeDriveSlider (e).isVisible());
    EXPECT_EQ (mix.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (Access::tapeMixLabel (e).getJustificationType(), juce::Justification (juce::Justification::centredLeft));

    click (Access::tapeAdvancedButton (e));
    EXPECT_TRUE (Access::tapeDriveSlider (e).isVisible());
    EXPECT_EQ (mix.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (mix.getTextBoxWidth(), 68);
    EXPECT_EQ (mix.getTextBoxHeight(), 18);
    EXPECT_EQ (Access::tapeMixLabel (e).getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_TRUE (Access::tapeSpeed15Button (e).isVisible());

    click (Access::tapeAdvancedButton (e));
    EXPECT_FALSE (Access::tapeDriveSlider (e).isVisible());
    EXPECT_EQ (mix.getTextBoxPosition(), juce::Slider::NoTextBox);

    EXPECT_FALSE (Access::compInputSlider (e).isVisible());
    EXPECT_TRUE (Access::releaseSlowButton (e).isVisible());
    click (Access::compAdvancedButton (e));
    EXPECT_TRUE (Access::compInputSlider (e).isVisible());
    EXPECT_FALSE (Access::releaseSlowButton (e).isVisible());
    EXPECT_TRUE (Access::compThresholdSlider (e).isVisible());
}

TEST (BandListenButtonTest, LitAndPressedBlendsTheOnColourThenDarkens)
{
    // Probe only makes the protected paintButton callable, so the fill can be drawn into an image
    // directly.
    struct Probe : VornelAudioProcessorEditor::BandListenButton
    {
        Probe() : BandListenButton ("S") {}
        using BandListenButton::paintButton;
    };
    Probe button;
    button.setSize (24, 20);
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff808080));
    button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffff0000));
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff000000));

    // Paints into a fresh transparent 24 by 20 image and reads one pixel from the fill.
    auto fillAt = [&button] (bool on, bool highlighted, bool down) {
        button.setToggleState (on, juce::dontSendNotification);
        juce::Image image (juce::Image::ARGB, 24, 20, true);
        juce::Graphics g (image);
        button.paintButton (g, highlighted, down);
        return image.getPixelAt (4, 10); // inside the fill, clear of outline and letter
    };

    // Grey blended 15 % toward red, then each channel divided by 1.08.
    const auto litDown = fillAt (true, false, true);
    // With grey 128 and red 255, red is (128 + 0.15 × 127) / 1.08 ≈ 136.2, and green and blue are
    // 128 × 0.85 / 1.08 ≈ 100.7. The 1.5 tolerance allows for rounding to whole channel values.
    EXPECT_NEAR (litDown.getRed(), (128.0 + 0.15 * 127.0) / 1.08, 1.5);
    EXPECT_NEAR (litDown.getGreen(), 128.0 * 0.85 / 1.08, 1.5);
    EXPECT_NEAR (litDown.getBlue(), 128.0 * 0.85 / 1.08, 1.5);

    // Hovered while off blends 7 % toward the on colour without darkening: red is 128 + 0.07 × 127
    // ≈ 136.9 and green is 128 × 0.93 ≈ 119.0.
    const auto hovered = fillAt (false, true, false);
    EXPECT_NEAR (hovered.getRed(), 128.0 + 0.07 * 127.0, 1.5);
    EXPECT_NEAR (hovered.getGreen(), 128.0 * 0.93, 1.5);

    // Idle and off, the fill is exactly the button colour.
    const auto idle = fillAt (false, false, false);
    EXPECT_EQ (idle.getARGB(), 0xff808080u);
}
