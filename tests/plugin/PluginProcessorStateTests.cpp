/*
 * Tests how VornelAudioProcessor saves and restores its state. The cases cover the XML layout of a
 * fresh save, byte-identical round trips, refused blocks, migration of older trees, odd and
 * non-finite values, A/B comparison slots with their recall and undo, and loads on another thread.
 * The helpers save and load blocks as a host does, set plain values inside change gestures, and
 * read raw values and the three tape machine snapshots. Each TreeCase pairs XML children with the
 * values they must produce. expectCaseValues checks those values and checks that every parameter
 * the children do not list kept its earlier value.
 */
#include "plugin/PluginProcessor.h"
#include "plugin/StateTestBlobs.h"
#include "presets/FactoryPresets.h"
#include "support/ProcessorTestAccess.h"
#include "support/ParameterValues.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <thread>

namespace
{
using Snapshot = VornelAudioProcessor::TapeMachineSnapshot;

juce::MemoryBlock save (VornelAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void load (VornelAudioProcessor& p, const juce::MemoryBlock& block)
{
    // Hands the block over exactly as a host does, with the size narrowed to the int the call
    // takes.
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

void loadFixture (VornelAudioProcessor& p, const char* name)
{
    const auto text = vornel::test::fixturesFolder().getChildFile ("state").getChildFile (name).loadFileAsString();
    // A missing or empty fixture fails here and returns before loading; the calling test goes on
    // with an unloaded processor.
    ASSERT_TRUE (text.isNotEmpty()) << name;
    load (p, vornel::test::makeStateBlock (text.toStdString()));
}

float raw (VornelAudioProcessor& p, const char* id)
{
    // The ID must name a parameter, since JUCE returns null from getRawParameterValue for an
    // unknown ID.
    return p.getParameterStore().getRawParameterValue (id)->load();
}

const juce::NormalisableRange<float>& rangeOf (VornelAudioProcessor& p, const char* id)
{
    return p.getParameterStore().getParameter (id)->getNormalisableRange();
}

void set (VornelAudioProcessor& p, const char* id, float plainValue)
{
    auto* parameter = p.getParameterStore().getParameter (id);
    // The change is wrapped in a gesture, the way a host moves a control.
    parameter->beginChangeGesture();
    // The plain value is mapped through the parameter's own range before it is set.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    parameter->endChangeGesture();
}

std::array<Snapshot, 3> liveSnapshots (const VornelAudioProcessor& p)
{
    // Machines 0, 1 and 2; the tests treat 0 as Master and 2 as Vintage, matching the SAT_MACHINE
    // choices.
    return { p.getTapeMachineSnapshot (0), p.getTapeMachineSnapshot (1), p.getTapeMachineSnapshot (2) };
}

/** Every parameter's plain value, in host order. */
std::vector<float> parameterValues (VornelAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values.push_back (ranged->convertFrom0to1 (ranged->getValue()));
    return values;
}

/** Moves every parameter well away from its default. */
void moveEveryParameterOffDefault (VornelAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            ranged->beginChangeGesture();
            // Normalised 0.83 or 0.21 puts each parameter on the far side of its default. A bool
            // whose default is on goes to 0.21, which is off. A three-way choice at index 0 goes
            // to 0.83, which maps to 1.66 and rounds to index 2.
            ranged->setValueNotifyingHost (ranged->getDefaultValue() < 0.5f ? 0.83f : 0.21f);
            ranged->endChangeGesture();
        }
    }
}

void expectSameSnapshots (const std::array<Snapshot, 3>& actual, const std::array<Snapshot, 3>& expected)
{
    for (size_t m = 0; m < 3; ++m)
    {
        // Float fields are compared within a few ulps and speed exactly; each failure names the
        // machine index.
        EXPECT_FLOAT_EQ (actual[m].drive, expected[m].drive) << "machine " << m;
        EXPECT_FLOAT_EQ (actual[m].character, expected[m].character) << "machine " << m;
        EXPECT_FLOAT_EQ (actual[m].memory, expected[m].memory) << "machine " << m;
        EXPECT_FLOAT_EQ (actual[m].compression, expected[m].compression) << "machine " << m;
        EXPECT_FLOAT_EQ (actual[m].hfSoft, expected[m].hfSoft) << "machine " << m;
        EXPECT_FLOAT_EQ (actual[m].lfBump, expected[m].lfBump) << "machine " << m;
        EXPECT_EQ (actual[m].speed, expected[m].speed) << "machine " << m;
    }
}

/** The state's XML text, for readable failures and for looking inside a saved block. */
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return vornel::state::readStateBlock (block.getData(), static_cast<int> (block.getSize()), "PARAMETERS").xml;
}

using vornel::test::valuesById;

/** Children of a parameter tree, and the values the parameters they name must take; every
    other parameter must keep the value it had. */
struct TreeCase
{
    // Printed with every failure of the case.
    const char* name;
    // Raw XML placed inside the PARAMETERS root. It may be empty or may hold elements other than
    // PARAM.
    std::string children;
    // Plain values for the IDs the case names. An ID listed as PARAM but absent here is not
    // checked, and any other ID must keep its value.
    std::map<juce::String, float> expected;
};

/** Parameters that a tree does not list keep their values; what it lists as "PARAM" loads. */
std::vector<TreeCase> unlistedParameterCases()
{
    // Worked outcomes: a PARAM without a value, or with "nan", puts B1_GAIN or B2_GAIN back to its
    // default of 0. When B1_GAIN appears twice, the later value, 2, wins. An unknown ID, or a
    // PARAM without an id, changes nothing.
    return {
        { "one parameter", R"(<PARAM id="B1_GAIN" value="3"/>)", { { "B1_GAIN", 3.0f } } },
        { "no parameter", "", {} },
        { "unknown ids only", R"(<PARAM id="NO_SUCH" value="3"/><PARAM value="4"/>)", {} },
        { "a child without value: the default", R"(<PARAM id="B1_GAIN"/><PARAM id="HP_FREQ" value="95"/>)", { { "B1_GAIN", 0.0f }, { "HP_FREQ", 95.0f } } },
        { "NaN: missing, the default", R"(<PARAM id="B2_GAIN" value="nan"/>)", { { "B2_GAIN", 0.0f } } },
        // clang-format off
        { "two children: the later wins", R"(<PARAM id="B1_GAIN" value="1"/><PARAM id="B1_GAIN" value="2"/>)",
          { { "B1_GAIN", 2.0f } } },
        { "a switch and a choice", R"(<PARAM id="DIST_BYPASS" value="0"/><PARAM id="CONSOLE_MODE" value="2"/>)",
          { { "DIST_BYPASS", 0.0f }, { "CONSOLE_MODE", 2.0f } } },
        // clang-format on
    };
}

/** Only "PARAM" children set parameters: children of other types naming one are kept in the
    tree but change nothing, wherever they stand. */
std::vector<TreeCase> foreignChildCases()
{
    // FOO children and a lower-case tag must change nothing, even with a value that overflows a
    // double. SAT_MIX holds 20 only in the cases where a PARAM child gives it.
    return {
        { "alone", R"(<FOO id="SAT_MIX" value="3.5"/>)", {} },
        { "after the parameter's child", R"(<PARAM id="SAT_MIX" value="20"/><FOO id="SAT_MIX" value="3.5"/>)", { { "SAT_MIX", 20.0f } } },
        { "before the parameter's child", R"(<FOO id="SAT_MIX" value="3.5"/><PARAM id="SAT_MIX" value="20"/>)", { { "SAT_MIX", 20.0f } } },
        { "lower-case tag", R"(<param id="SAT_MIX" value="3.5"/>)", {} },
        { "without value", R"(<PARAM id="SAT_MIX" value="20"/><FOO id="SAT_MIX"/>)", { { "SAT_MIX", 20.0f } } },
        { "hostile value", R"(<PARAM id="SAT_MIX" value="20"/><FOO id="SAT_MIX" value="1e999999999999"/>)", { { "SAT_MIX", 20.0f } } },
    };
}

/** The parameters the migration writes into a tree that lacks them, at their current-version
    defaults: a tree listing these loads exactly what it lists. */
const std::string migratedParameters = R"(<PARAM id="SAT_MACHINE" value="1"/><PARAM id="CONSOLE_MODE" value="3"/>)"
                                       R"(<PARAM id="CONSOLE_AMOUNT" value="30"/><PARAM id="DIST_STYLE" value="0"/>)"
                                       R"(<PARAM id="DIST_DRIVE" value="3"/><PARAM id="DIST_TONE" value="0"/>)"
                                       R"(<PARAM id="DIST_MIX" value="100"/><PARAM id="DIST_BYPASS" value="1"/>)"
                                       R"(<PARAM id="DEESS_AMOUNT" value="0"/><PARAM id="DEESS_BYPASS" value="0"/>)"
                                       R"(<PARAM id="DEESS_DELTA" value="0"/>)";

/** The IDs of the "PARAM" children in a run of XML children. */
std::set<juce::String> listedIds (const std::string& children)
{
    std::set<juce::String> ids;
    // The children are wrapped in one root so that a run of siblings parses as a single document.
    // A parse failure yields an empty set, and repeated IDs collapse into one entry.
    if (const auto xml = juce::parseXML ("<PARAMETERS>" + children + "</PARAMETERS>"))
        for (const auto* child : xml->getChildWithTagNameIterator ("PARAM"))
            ids.insert (child->getStringAttribute ("id"));
    return ids;
}

/** Checks that the parameters the case names took their values and every other parameter
    except those in `alsoListed` kept what it had in `before`. */
void expectCaseValues (VornelAudioProcessor& p, const TreeCase& c, const std::map<juce::String, float>& before,
                       const std::set<juce::String>& alsoListed)
{
    const auto listed = listedIds (c.children);

    // Each parameter has one of three outcomes. If the case names it, it must equal that value. If
    // it is listed as PARAM or in alsoListed but not named, it is not checked. Otherwise it must
    // equal its value in before.
    for (const auto& [id, value] : valuesById (p))
    {
        if (const auto expected = c.expected.find (id); expected != c.expected.end())
        {
            EXPECT_FLOAT_EQ (value, expected->second) << c.name << ": " << id;
        }
        else if (listed.count (id) == 0 && alsoListed.count (id) == 0)
        {
            // Exact equality, not within ulps: an unlisted value must be left untouched.
            EXPECT_EQ (value, before.at (id)) << c.name << ": " << id << " is not listed and must keep its value";
        }
    }
}

/** A processor whose every parameter is away from its default, "HP_FREQ" at 500 Hz. */
void moveAwayFromDefaults (VornelAudioProcessor& p)
{
    moveEveryParameterOffDefault (p);
    // 500 Hz differs from both the default of 30 and the 95 that one case writes, so a reset or a
    // wrong load of HP_FREQ is visible.
    set (p, "HP_FREQ", 500.0f);
}

/** Loads a state whose parameter tree holds these children. */
void loadTree (VornelAudioProcessor& p, const std::string& children)
{
    // The root carries state version 10, the version a fresh save writes.
    load (p, vornel::test::makeStateBlock (R"(<PARAMETERS VORNEL_STATE_VERSION="10">)" + children + "</PARAMETERS>"));
}

/** Loads a state whose slot A holds a parameter tree of these children, as an older version
    stored it: slot trees are never migrated. */
void loadSlotA (VornelAudioProcessor& p, const std::string& children)
{
    // The outer root lists migratedParameters at their defaults, and the case's children go only
    // into slot A with HAS_A set. The case is therefore applied by the later recall alone.
    load (p, vornel::test::makeStateBlock (R"(<PARAMETERS VORNEL_STATE_VERSION="10">)" + migratedParameters
                                           + R"(<VORNEL_UTILITY_STATE HAS_A="1"><AB_SLOT_A_STATE><PARAMETERS>)" + children
                                           + "</PARAMETERS></AB_SLOT_A_STATE></VORNEL_UTILITY_STATE></PARAMETERS>"));
}
} // namespace

TEST (ProcessorState, SavedRightAfterConstructionHoldsDefaultInSlotA)
{
    VornelAudioProcessor processor;
    const auto xml = xmlOf (save (processor));
    ASSERT_NE (xml, nullptr);

    // A fresh save carries state version 10 on its root.
    EXPECT_EQ (xml->getIntAttribute ("VORNEL_STATE_VERSION"), 10);
    auto* utility = xml->getChildByName ("VORNEL_UTILITY_STATE");
    ASSERT_NE (utility, nullptr);
    // The utility element must be the root's last child.
    EXPECT_EQ (utility, xml->getChildElement (xml->getNumChildElements() - 1));
    EXPECT_EQ (utility->getStringAttribute ("UI_THEME_DARK"), "0");
    EXPECT_EQ (utility->getStringAttribute ("HAS_A"), "1");
    EXPECT_EQ (utility->getStringAttribute ("HAS_B"), "0");
    EXPECT_EQ (utility->getStringAttribute ("PRESET_SOURCE"), "0");
    EXPECT_EQ (utility->getStringAttribute ("PRESET_NAME"), "Default");

    auto* slotA = utility->getChildByName ("AB_SLOT_A_STATE");
    ASSERT_NE (slotA, nullptr);
    EXPECT_EQ (slotA->getStringAttribute ("PRESET_NAME"), "Default");
    ASSERT_NE (slotA->getChildByName ("PARAMETERS"), nullptr);
    // Slot A's copy of the parameter tree holds no utility element, so slots do not nest inside
    // one another on each save.
    EXPECT_EQ (slotA->getChildByName ("PARAMETERS")->getChildByName ("VORNEL_UTILITY_STATE"), nullptr);
    EXPECT_EQ (utility->getChildByName ("AB_SLOT_B_STATE"), nullptr);

    auto* snapshots = utility->getChildByName ("TAPE_MACHINE_SNAPSHOTS");
    ASSERT_NE (snapshots, nullptr);
    // One snapshot element for each of the three tape machines.
    EXPECT_EQ (snapshots->getNumChildElements(), 3);
}

TEST (ProcessorState, RoundTripIntoAFreshProcessorGivesIdenticalBytes)
{
    VornelAudioProcessor source;

    // Slot A (false) gets factory preset 3 with Vintage driven at 21.5, and slot B (true) gets
    // artist preset 2 with Master at character 0.42. After that the live parameters and the theme
    // are moved as well, so each stored field differs from a fresh processor's.
    source.getPresetManager().loadFactoryPreset (3);
    source.selectTapeMachine (VornelAudioProcessor::Vintage);
    set (source, "SAT_DRIVE", 21.5f);
    source.storeABSlot (false);

    source.getPresetManager().loadArtistPreset (2);
    source.selectTapeMachine (VornelAudioProcessor::Master);
    set (source, "SAT_CHAR", 0.42f);
    source.storeABSlot (true);

    moveEveryParameterOffDefault (source);
    source.setDarkTheme (true);

    // The round trip only means something if every parameter really left its default.
    for (auto* parameter : source.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            // getValue and getDefaultValue are both normalised. Any parameter that
            // moveEveryParameterOffDefault left in place stops the test.
            ASSERT_NE (ranged->getValue(), ranged->getDefaultValue()) << ranged->getParameterID();
        }
    }

    const auto first = save (source);

    VornelAudioProcessor restored;
    load (restored, first);
    const auto second = save (restored);

    // The two saves must be byte-identical; on failure both XML texts are printed around a
    // separator.
    EXPECT_EQ (first, second) << xmlOf (first)->toString() << "\n---\n"
                              << xmlOf (second)->toString();

    // The round trip must restore the parameters, the theme, the live and per-slot tape snapshots,
    // both slot identities and the current machine.
    EXPECT_EQ (parameterValues (restored), parameterValues (source));
    EXPECT_TRUE (restored.isDarkTheme());
    expectSameSnapshots (liveSnapshots (restored), liveSnapshots (source));
    EXPECT_EQ (restored.getComparisonSlots().read (false).identity.name, getFactoryPresets()[3].name);
    EXPECT_EQ (restored.getComparisonSlots().read (true).identity.source, PresetManager::Source::Artist);
    EXPECT_EQ (restored.getComparisonSlots().read (true).identity.name, getArtistPresets()[2].name);
    expectSameSnapshots (restored.getComparisonSlots().read (false).snapshots, source.getComparisonSlots().read (false).snapshots);
    expectSameSnapshots (restored.getComparisonSlots().read (true).snapshots, source.getComparisonSlots().read (true).snapshots);
    EXPECT_EQ (restored.getTapeMachineMemory().currentMachine(), source.getTapeMachineMemory().currentMachine());
    // Loading a state leaves nothing to undo.
    EXPECT_FALSE (restored.getUndoManager().canUndo());

    const auto identity = restored.getPresetManager().getCurrentIdentity();
    EXPECT_EQ (identity.source, PresetManager::Source::Artist);
    EXPECT_EQ (identity.name, getArtistPresets()[2].name);
}

TEST (ProcessorState, RefusedBlocksChangeNothingButTheListenStateAndTheResnap)
{
    VornelAudioProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    set (processor, "INPUT_GAIN", 5.0f);
    processor.storeABSlot (true);
    processor.setDarkTheme (true);
    const auto before = save (processor);

    for (const auto& hostile : vornel::test::hostileStateBlocks())
    {
        // Before each block the listen state is turned on and the latency, smoother and stage
        // flags are cleared. Each check after the load then sees only what that load did.
        processor.setListening (true);
        for (auto* flag : { &VornelProcessorTestAccess (processor).latencyDirty(), &VornelProcessorTestAccess (processor).resetSmoothersRequested() })
            flag->store (false);
        VornelProcessorTestAccess (processor).clearStageFlags();

        load (processor, hostile.block);

        // A refused block leaves the saved bytes unchanged, including INPUT_GAIN 5, slot B and the
        // dark theme.
        EXPECT_EQ (save (processor), before) << hostile.name;
        EXPECT_FALSE (processor.isListening()) << hostile.name;
        // Prepared: the resnap of every load, and not the full recomputation of an applied one.
        EXPECT_TRUE (VornelProcessorTestAccess (processor).resetSmoothersRequested().load()) << hostile.name;
        EXPECT_TRUE (VornelProcessorTestAccess (processor).latencyDirty().load()) << hostile.name;
        EXPECT_FALSE (VornelProcessorTestAccess (processor).anyStageDirty()) << hostile.name;
    }

    // Not prepared: no flag at all.
    VornelAudioProcessor unprepared;
    // Cleared first, so the check below sees only what this load set.
    VornelProcessorTestAccess (unprepared).latencyDirty() = false;
    load (unprepared, vornel::test::makeStateBlock ("<PRESET/>"));
    EXPECT_FALSE (VornelProcessorTestAccess (unprepared).latencyDirty().load());
    EXPECT_FALSE (VornelProcessorTestAccess (unprepared).resetSmoothersRequested().load());
}

TEST (ProcessorState, StateWithoutUtilityChild)
{
    VornelAudioProcessor processor;
    processor.getPresetManager().loadFactoryPreset (4);
    processor.setDarkTheme (true);
    processor.storeABSlot (true);

    // Before the load the processor holds factory preset 4, the dark theme and a filled slot B. A
    // state without a utility element resets the theme and empties slot B, and slot A is filled
    // from the loaded tree.
    loadFixture (processor, "no-utility.xml");

    EXPECT_FLOAT_EQ (raw (processor, "INPUT_GAIN"), 4.0f);
    EXPECT_FALSE (processor.isDarkTheme());
    EXPECT_FALSE (processor.getComparisonSlots().read (true).filled);
    ASSERT_TRUE (processor.getComparisonSlots().read (false).filled);
    EXPECT_FLOAT_EQ ((float) processor.getComparisonSlots().read (false).tree.getChildWithProperty ("id", "INPUT_GAIN")["value"], 4.0f);
    EXPECT_EQ (processor.getPresetManager().getCurrentIdentity().index, 4);

    // The machine defaults, except the loaded machine, which holds the loaded tape values.
    auto expected = defaultTapeMachineSnapshots();
    // Machine 2 is the one the loaded tree selects, so its snapshot must be the live tape values:
    // drive 20 and speed 0. The other machines keep their defaults.
    expected[2] = processor.readLiveTapeSnapshot();
    EXPECT_FLOAT_EQ (expected[2].drive, 20.0f);
    EXPECT_EQ (expected[2].speed, 0);
    expectSameSnapshots (liveSnapshots (processor), expected);
    EXPECT_EQ (processor.getTapeMachineMemory().currentMachine(), 2);
}

TEST (ProcessorState, OddUtilityValuesAndNonFiniteNumbers)
{
    VornelAudioProcessor processor;
    set (processor, "INPUT_GAIN", 5.0f);
    set (processor, "OUTPUT_GAIN", 3.0f);

    loadFixture (processor, "odd-utility.xml");

    // NaN loads as missing (the default); infinities and overflows as the nearest end of the range.
    EXPECT_EQ (raw (processor, "INPUT_GAIN"), 0.0f);
    EXPECT_EQ (raw (processor, "OUTPUT_GAIN"), rangeOf (processor, "OUTPUT_GAIN").start);
    EXPECT_EQ (raw (processor, "B2_GAIN"), rangeOf (processor, "B2_GAIN").end);
    for (auto value : parameterValues (processor))
        ASSERT_TRUE (std::isfinite (value));

    EXPECT_TRUE (processor.isDarkTheme());

    const auto identity = processor.getPresetManager().getCurrentIdentity();
    // The source is kept as the raw number 7 and the index as the int maximum; neither is limited
    // to a known preset.
    EXPECT_EQ (static_cast<int> (identity.source), 7);
    EXPECT_EQ (identity.index, std::numeric_limits<int>::max());
    EXPECT_EQ (identity.name, "Odd");
    EXPECT_FALSE (identity.fileBacked);

    // "INDEX" 7 fills Vintage (its non-finite drive is skipped); "-1" and a missing index fill
    // Master, the later child winning where it has a value; other children are skipped.
    auto expected = defaultTapeMachineSnapshots();
    expected[2].character = 0.7f;
    expected[0].drive = 16.0f;
    expected[0].speed = 0;
    expectSameSnapshots (liveSnapshots (processor), expected);

    // "HAS_A" without a slot element: a slot without a tree, which the load leaves alone and
    // which recalls nothing.
    EXPECT_TRUE (processor.getComparisonSlots().read (false).filled);
    EXPECT_FALSE (processor.getComparisonSlots().read (false).tree.isValid());
    EXPECT_FALSE (processor.recallABSlot (false));
    // CONSOLE_AMOUNT 40 comes from the load (its default is 30), and the failed recall must leave
    // it there.
    EXPECT_FLOAT_EQ (raw (processor, "CONSOLE_AMOUNT"), 40.0f);

    // "HAS_B" 0 with a slot element: loaded, taking its "PARAMETERS" child wherever it stands.
    ASSERT_TRUE (processor.getComparisonSlots().read (true).filled);
    EXPECT_TRUE (processor.getComparisonSlots().read (true).tree.hasType ("PARAMETERS"));
    auto slotBExpected = defaultTapeMachineSnapshots();
    slotBExpected[2].drive = 33.0f;
    expectSameSnapshots (processor.getComparisonSlots().read (true).snapshots, slotBExpected);

    // Recalling slot B applies its tree: INPUT_GAIN becomes -7, OUTPUT_GAIN goes to 24 at the end
    // of its range, and machine 0 becomes current.
    ASSERT_TRUE (processor.recallABSlot (true));
    EXPECT_FLOAT_EQ (raw (processor, "INPUT_GAIN"), -7.0f);
    EXPECT_EQ (raw (processor, "OUTPUT_GAIN"), rangeOf (processor, "OUTPUT_GAIN").end);
    EXPECT_EQ (processor.getTapeMachineMemory().currentMachine(), 0);
    // The slot's empty name for an artist index is filled from the table.
    EXPECT_EQ (processor.getPresetManager().getCurrentIdentity().name, getArtistPresets()[3].name);
}

TEST (ProcessorState, SlotWithoutParameterTreeNeverReachesTheStore)
{
    VornelAudioProcessor processor;
    loadFixture (processor, "slot-without-parameters.xml");

    EXPECT_FLOAT_EQ (raw (processor, "INPUT_GAIN"), 2.0f);
    ASSERT_TRUE (processor.getComparisonSlots().read (false).filled);
    EXPECT_FALSE (processor.getComparisonSlots().read (false).tree.isValid());

    processor.setListening (true);
    // A recall of a slot without a tree returns false, yet still ends listening.
    EXPECT_FALSE (processor.recallABSlot (false));
    EXPECT_FALSE (processor.isListening());
    // The store's state must remain a PARAMETERS tree, so the next save writes a root that loads
    // again.
    EXPECT_TRUE (processor.getParameterStore().copyState().hasType ("PARAMETERS"));

    // The next project load still works: nothing foreign replaced the parameter tree.
    const auto saved = save (processor);
    VornelAudioProcessor next;
    load (next, saved);
    EXPECT_FLOAT_EQ (raw (next, "INPUT_GAIN"), 2.0f);
    EXPECT_TRUE (next.getComparisonSlots().read (false).filled);
    // Slot A keeps its filled flag and its name through a save and a load, even without a tree.
    EXPECT_EQ (next.getComparisonSlots().read (false).identity.name, "Broken");
}

TEST (ProcessorState, DeepestAcceptedStateStillLoadsAfterSaving)
{
    // Unknown children of the root stay in the parameter tree and are saved again, and slot A
    // keeps a copy of that tree three levels further down.
    const int deepest = vornel::state::maxElementDepth - 3;
    // Builds a PARAMETERS root holding INPUT_GAIN 3 followed by a nested run of X elements. The
    // argument sets how deep the document goes.
    const auto text = [] (int levels) {
        return R"(<PARAMETERS><PARAM id="INPUT_GAIN" value="3"/>)" + vornel::test::nested ("X", levels - 1) + "</PARAMETERS>";
    };

    VornelAudioProcessor processor;
    load (processor, vornel::test::makeStateBlock (text (deepest)));
    EXPECT_FLOAT_EQ (raw (processor, "INPUT_GAIN"), 3.0f);

    VornelAudioProcessor next;
    load (next, save (processor));
    EXPECT_FLOAT_EQ (raw (next, "INPUT_GAIN"), 3.0f);
    EXPECT_TRUE (next.getComparisonSlots().read (false).tree.getChildWithName ("X").isValid());

    VornelAudioProcessor tooDeep;
    load (tooDeep, vornel::test::makeStateBlock (text (deepest + 1)));
    // One level deeper is refused as a whole, so INPUT_GAIN stays at its default 0 instead of 3.
    EXPECT_EQ (raw (tooDeep, "INPUT_GAIN"), 0.0f);
}

TEST (ProcessorState, OlderStatesAreMigratedOnLoad)
{
    VornelAudioProcessor processor;
    loadFixture (processor, "flat-limiter-console-switches.xml");

    // The older layout in this fixture maps to current values: compressor ceiling -3.5, release
    // 250, console mode 2 (Punch) at amount 100, machine 2 (Vintage) and distortion bypass 0.
    EXPECT_FLOAT_EQ (raw (processor, "COMP_CEILING_DB"), -3.5f);
    EXPECT_FLOAT_EQ (raw (processor, "COMP_RELEASE_MS"), 250.0f);
    EXPECT_EQ (raw (processor, "CONSOLE_MODE"), 2.0f);
    EXPECT_EQ (raw (processor, "CONSOLE_AMOUNT"), 100.0f);
    EXPECT_EQ (raw (processor, "SAT_MACHINE"), 2.0f);
    EXPECT_EQ (raw (processor, "DIST_BYPASS"), 0.0f);
    // A flat value no rule names is kept in the tree but never applied.
    EXPECT_EQ (raw (processor, "INPUT_GAIN"), 0.0f);
    // INPUT_GAIN 2.5 is saved again as a root attribute while the parameter reads 0.
    EXPECT_EQ (xmlOf (save (processor))->getStringAttribute ("INPUT_GAIN"), "2.5");

    // A lower-case root is accepted and kept.
    VornelAudioProcessor lower;
    load (lower, vornel::test::makeStateBlock (R"(<parameters><PARAM id="INPUT_GAIN" value="-2"/></parameters>)"));
    EXPECT_FLOAT_EQ (raw (lower, "INPUT_GAIN"), -2.0f);
    const auto resaved = save (lower);
    // The root keeps its lower-case tag when saved again, and the saved block loads once more.
    EXPECT_EQ (xmlOf (resaved)->getTagName(), "parameters");
    VornelAudioProcessor again;
    load (again, resaved);
    EXPECT_FLOAT_EQ (raw (again, "INPUT_GAIN"), -2.0f);
}

TEST (ProcessorSlots, RecallRestoresTheSlotButKeepsTheGlobalSettings)
{
    VornelAudioProcessor processor;
    processor.getPresetManager().loadFactoryPreset (6);
    set (processor, "B3_GAIN", 4.5f);
    // Slot A stores factory preset 6 with B3_GAIN 4.5, master bypass on and Vintage driven at 17.
    // Afterwards everything else changes, including OS_FACTOR, OUTPUT_PROTECT_ON and
    // OUTPUT_CEILING_DB.
    set (processor, "MASTER_BYPASS", 1.0f);
    processor.selectTapeMachine (VornelAudioProcessor::Vintage);
    set (processor, "SAT_DRIVE", 17.0f);
    const auto snapshotsAtStore = liveSnapshots (processor);
    processor.storeABSlot (false);

    processor.getPresetManager().loadFactoryPreset (1);
    set (processor, "B3_GAIN", -9.0f);
    processor.selectTapeMachine (VornelAudioProcessor::Classic);
    set (processor, "SAT_DRIVE", 3.0f);
    set (processor, "OS_FACTOR", 2.0f);
    set (processor, "OUTPUT_PROTECT_ON", 0.0f);
    set (processor, "OUTPUT_CEILING_DB", -6.0f);
    processor.setListening (true);
    VornelProcessorTestAccess (processor).latencyDirty() = false;
    // Cleared, so the checks after the recall see only what the recall requested.
    VornelProcessorTestAccess (processor).clearStageFlags();

    ASSERT_TRUE (processor.recallABSlot (false));

    EXPECT_FLOAT_EQ (raw (processor, "B3_GAIN"), 4.5f);
    EXPECT_EQ (raw (processor, "MASTER_BYPASS"), 1.0f);
    EXPECT_EQ (raw (processor, "SAT_MACHINE"), 2.0f);
    EXPECT_FLOAT_EQ (raw (processor, "SAT_DRIVE"), 17.0f);
    EXPECT_EQ (processor.getTapeMachineMemory().currentMachine(), 2);
    expectSameSnapshots (liveSnapshots (processor), snapshotsAtStore);

    // These three keep the values set after the store: OS_FACTOR 2 (4x), protect off and a ceiling
    // of -6.
    EXPECT_EQ (raw (processor, "OS_FACTOR"), 2.0f);
    EXPECT_EQ (raw (processor, "OUTPUT_PROTECT_ON"), 0.0f);
    EXPECT_FLOAT_EQ (raw (processor, "OUTPUT_CEILING_DB"), -6.0f);

    EXPECT_FALSE (processor.isListening());
    // The recall ends listening, requests a latency update and a tape restart, and leaves the slot
    // filled.
    EXPECT_TRUE (VornelProcessorTestAccess (processor).latencyDirty().load());
    EXPECT_TRUE (VornelProcessorTestAccess (processor).tapeRestartRequested());
    EXPECT_EQ (processor.getPresetManager().getCurrentIdentity().index, 6);
    EXPECT_TRUE (processor.getComparisonSlots().read (false).filled);
}

TEST (ProcessorSlots, UnsetSlotRecallsNothing)
{
    VornelAudioProcessor processor;
    set (processor, "INPUT_GAIN", 3.0f);
    processor.setListening (true);
    VornelProcessorTestAccess (processor).latencyDirty() = false;
    const auto before = save (processor);

    // Slot B was never stored. The recall returns false and leaves listening, the latency flag and
    // the saved bytes as they were.
    EXPECT_FALSE (processor.recallABSlot (true));

    EXPECT_TRUE (processor.isListening());
    EXPECT_FALSE (VornelProcessorTestAccess (processor).latencyDirty().load());
    EXPECT_EQ (save (processor), before);
}

TEST (ProcessorSlots, RecallIsRepeatable)
{
    VornelAudioProcessor processor;
    set (processor, "LS_GAIN", 6.0f);
    processor.storeABSlot (true);
    set (processor, "LS_GAIN", -6.0f);

    ASSERT_TRUE (processor.recallABSlot (true));
    set (processor, "LS_GAIN", 1.0f);
    // Recall does not use up the slot: after LS_GAIN moves to 1, a second recall gives 6 again.
    ASSERT_TRUE (processor.recallABSlot (true));
    EXPECT_FLOAT_EQ (raw (processor, "LS_GAIN"), 6.0f);
}

TEST (ProcessorSlots, UndoRightAfterARecallUndoesTheRecallAndNothingOlder)
{
    const struct
    {
        const char* name;
        std::function<void (VornelAudioProcessor&)> changeBeforeRecall;
    } cases[] {
        // Only the two settings a recall keeps: the recall changes no parameter, yet is a step.
        { "protect off and the ceiling down",
          [] (VornelAudioProcessor& p) {
              set (p, "OUTPUT_PROTECT_ON", 0.0f);
              set (p, "OUTPUT_CEILING_DB", -12.43f);
          } },
        { "protect, ceiling and a band",
          [] (VornelAudioProcessor& p) {
              set (p, "OUTPUT_PROTECT_ON", 0.0f);
              set (p, "OUTPUT_CEILING_DB", -12.43f);
              set (p, "B3_GAIN", 7.5f);
          } },
        { "every parameter", [] (VornelAudioProcessor& p) { moveEveryParameterOffDefault (p); } },
        { "a flushed step, then a pending change",
          [] (VornelAudioProcessor& p) {
              set (p, "B2_GAIN", 5.0f);
              // copyState flushes B2_GAIN 5 into the tree, and beginNewTransaction closes that
              // step. B2_GAIN -5 is therefore still pending when the recall runs.
              p.getParameterStore().copyState();
              p.getUndoManager().beginNewTransaction();
              set (p, "B2_GAIN", -5.0f);
          } },
        { "a preset, then a tape machine and a change",
          [] (VornelAudioProcessor& p) {
              p.getPresetManager().loadFactoryPreset (4);
              p.selectTapeMachine (VornelAudioProcessor::Vintage);
              set (p, "SAT_DRIVE", 25.0f);
              set (p, "OUTPUT_CEILING_DB", -12.43f);
          } },
    };

    for (const auto& c : cases)
    {
        VornelAudioProcessor processor;              // slot A holds "Default"
        set (processor, "OUTPUT_CEILING_DB", -3.0f); // an older step, which must survive
        // copyState flushes the ceiling change into the tree, and the new transaction closes it,
        // so -3 is an older, separate undo step.
        processor.getParameterStore().copyState();
        processor.getUndoManager().beginNewTransaction();

        c.changeBeforeRecall (processor);
        const auto before = valuesById (processor);
        const auto snapshotsBefore = liveSnapshots (processor);

        ASSERT_TRUE (processor.recallABSlot (false)) << c.name;
        const auto recalled = valuesById (processor);
        const auto snapshotsRecalled = liveSnapshots (processor);
        // The recall must leave protect and ceiling at their values from before the recall.
        EXPECT_EQ (recalled.at ("OUTPUT_PROTECT_ON"), before.at ("OUTPUT_PROTECT_ON")) << c.name;
        EXPECT_EQ (recalled.at ("OUTPUT_CEILING_DB"), before.at ("OUTPUT_CEILING_DB")) << c.name;

        processor.getParameterStore().copyState(); // the store's timer flushing meanwhile adds nothing to the step
        // The recall is one step named "Recall A". Undoing it restores every value and the tape
        // snapshots from before, including the case's pending change, but never the older -3 step.
        EXPECT_EQ (processor.getUndoManager().getUndoDescription(), "Recall A") << c.name;
        ASSERT_TRUE (processor.getUndoManager().undo()) << c.name;
        processor.getParameterStore().copyState();
        EXPECT_EQ (valuesById (processor), before) << c.name;
        expectSameSnapshots (liveSnapshots (processor), snapshotsBefore);

        ASSERT_TRUE (processor.getUndoManager().redo()) << c.name;
        EXPECT_EQ (valuesById (processor), recalled) << c.name;
        expectSameSnapshots (liveSnapshots (processor), snapshotsRecalled);

        // A change after the recall is a step of its own.
        ASSERT_TRUE (processor.recallABSlot (false));
        // After a second recall, LS_GAIN 4 becomes a step of its own. One undo brings back the
        // recalled value and leaves the recall as the next step.
        set (processor, "LS_GAIN", 4.0f);
        processor.getParameterStore().copyState();
        ASSERT_TRUE (processor.getUndoManager().undo());
        EXPECT_FLOAT_EQ (raw (processor, "LS_GAIN"), recalled.at ("LS_GAIN")) << c.name;
        EXPECT_EQ (processor.getUndoManager().getUndoDescription(), "Recall A") << c.name;
    }
}

TEST (ProcessorSlots, RecallLeavesWhatTheSlotDoesNotNameAlone)
{
    // Includes the console, the distortion, the de-esser and the tape machine, which an older
    // slot does not name: the recall must not switch them.
    for (const auto& cases : { unlistedParameterCases(), foreignChildCases() })
    {
        for (const auto& c : cases)
        {
            VornelAudioProcessor processor;
            loadSlotA (processor, c.children);
            // The slot is loaded before the parameters move, so only the recall can apply the
            // case's children.
            moveAwayFromDefaults (processor);
            const auto before = valuesById (processor);

            ASSERT_TRUE (processor.recallABSlot (false)) << c.name;
            expectCaseValues (processor, c, before, {});
            // HP_FREQ must still be 500 unless the case names it; one case sets 95.
            EXPECT_EQ (raw (processor, "HP_FREQ"), c.expected.count ("HP_FREQ") > 0 ? c.expected.at ("HP_FREQ") : 500.0f) << c.name;
        }
    }
}

TEST (ProcessorState, ParametersATreeDoesNotListKeepTheirValues)
{
    for (const auto& cases : { unlistedParameterCases(), foreignChildCases() })
    {
        for (const auto& c : cases)
        {
            VornelAudioProcessor processor;
            moveAwayFromDefaults (processor);
            const auto before = valuesById (processor);

            // With migratedParameters in front, the migration has nothing to add. Passing their
            // IDs as alsoListed keeps them out of the kept-value check.
            loadTree (processor, migratedParameters + c.children);
            expectCaseValues (processor, c, before, listedIds (migratedParameters));
        }
    }

    // As found: a tree listing only "B1_GAIN" (the migration adds what older versions lacked).
    VornelAudioProcessor processor;
    set (processor, "HP_FREQ", 500.0f);
    loadTree (processor, R"(<PARAM id="B1_GAIN" value="3"/>)");
    // HP_FREQ is not listed, so it stays at 500 even though this tree lacks the migrated
    // parameters.
    EXPECT_EQ (raw (processor, "HP_FREQ"), 500.0f);
    EXPECT_EQ (raw (processor, "B1_GAIN"), 3.0f);
}

TEST (ProcessorState, EverySavedParameterCarriesItsValueAndResavesByteForByte)
{
    auto cases = unlistedParameterCases();
    for (const auto& c : foreignChildCases())
        cases.push_back (c);
    // Beyond the tree cases, these cover infinite and overflowing values and a foreign element
    // under the root.
    cases.push_back ({ "infinite and overflowing values",
                       R"(<PARAM id="B1_GAIN" value="inf"/><PARAM id="B2_GAIN" value="-1e39"/><PARAM id="SAT_MIX" value="1e400"/>)",
                       {} });
    cases.push_back ({ "a foreign root attribute and child", R"(<X a="1"/>)", {} });

    for (const auto& c : cases)
    {
        VornelAudioProcessor first;
        moveAwayFromDefaults (first);
        loadTree (first, c.children);
        const auto saved = save (first);

        const auto xml = xmlOf (saved);
        ASSERT_NE (xml, nullptr) << c.name;
        std::set<juce::String> ids;
        for (const auto* child : xml->getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = child->getStringAttribute ("id");
            // PARAM children with unknown IDs are carried along but skipped here. Each real
            // parameter must appear with a finite value, whatever the loaded tree held.
            if (first.getParameterStore().getParameter (id) == nullptr)
                continue;
            ids.insert (id);
            EXPECT_TRUE (child->hasAttribute ("value")) << c.name << ": " << id;
            EXPECT_TRUE (std::isfinite (child->getDoubleAttribute ("value"))) << c.name << ": " << id;
        }
        // ids is a set, so this counts distinct real IDs, which must equal the host's parameter
        // count.
        EXPECT_EQ (ids.size(), first.getParameters().size()) << c.name << ": one child per parameter";

        // Slot A holds the loaded parameters in the same form.
        const auto* slot = xml->getChildByName ("VORNEL_UTILITY_STATE")->getChildByName ("AB_SLOT_A_STATE");
        ASSERT_NE (slot, nullptr);
        for (const auto* child : slot->getChildByName ("PARAMETERS")->getChildWithTagNameIterator ("PARAM"))
        {
            if (first.getParameterStore().getParameter (child->getStringAttribute ("id")) != nullptr)
            {
                EXPECT_TRUE (child->hasAttribute ("value")) << c.name << ": slot A " << child->getStringAttribute ("id");
            }
        }

        // Save, load, save again: the same bytes, into a fresh processor and into the same one.
        VornelAudioProcessor second;
        load (second, saved);
        EXPECT_EQ (save (second), saved) << c.name << "\n"
                                         << xml->toString();
        // Loading the saved block into the processor that saved it must also reproduce the same
        // bytes.
        load (first, saved);
        EXPECT_EQ (save (first), saved) << c.name;
        EXPECT_EQ (valuesById (second), valuesById (first)) << c.name;
    }
}

TEST (ProcessorState, BlocksWithoutTheirTerminatingZeroLoad)
{
    // The XML declaration and the space before the root are part of the text the blocks carry.
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS><PARAM id="INPUT_GAIN" value="3"/></PARAMETERS>)";
    const auto length = (std::int64_t) text.size();

    const struct
    {
        const char* name;
        juce::MemoryBlock block;
    } cases[] {
        { "text to the end of the data", vornel::test::makeStateBlock (text, length, false) },
        { "length beyond the data", vornel::test::makeStateBlock (text, length + 1000, false) },
        { "bytes after the declared length", vornel::test::makeStateBlock (text + "\x01\x02<x", length, false) },
    };

    for (const auto& c : cases)
    {
        VornelAudioProcessor processor;
        load (processor, c.block);
        EXPECT_FLOAT_EQ (raw (processor, "INPUT_GAIN"), 3.0f) << c.name;

        // And what it saves carries the zero again.
        const auto resaved = save (processor);
        // The last byte of every save is zero.
        EXPECT_EQ (static_cast<const char*> (resaved.getData())[resaved.getSize() - 1], 0) << c.name;
    }
}

TEST (ProcessorStateThreaded, LoadsOnAHostThreadWhileTheEditorReadsSlotsIdentityAndTheme)
{
    // Two states that differ in everything the editor reads.
    std::array<juce::MemoryBlock, 2> blocks;
    {
        VornelAudioProcessor writer;
        writer.getPresetManager().loadFactoryPreset (2);
        writer.storeABSlot (true);
        writer.setDarkTheme (true);
        // The two blocks differ in theme, slot B, slot A and the current preset, which are the
        // fields the reading loop touches.
        blocks[0] = save (writer);

        writer.getPresetManager().loadArtistPreset (5);
        writer.storeABSlot (false);
        writer.setDarkTheme (false);
        blocks[1] = save (writer);
    }

    VornelAudioProcessor processor;
    std::atomic<bool> done { false };

    // The host thread alternates 200 loads between the two blocks, while this thread keeps reading
    // the identity and theme, storing slot B and saving.
    std::thread host ([&] {
        for (int i = 0; i < 200; ++i)
            load (processor, blocks[(size_t) (i % 2)]);
        // done is atomic, so the reading loop sees it without a data race.
        done = true;
    });

    const std::array<juce::String, 2> names { getFactoryPresets()[2].name, getArtistPresets()[5].name };
    int reads = 0;

    while (! done.load())
    {
        const auto identity = processor.getPresetManager().getCurrentIdentity();
        // "Default" is allowed because the processor holds it until the first load takes effect.
        EXPECT_TRUE (identity.name == names[0] || identity.name == names[1] || identity.name == "Default") << identity.name;
        juce::ignoreUnused (processor.isDarkTheme());
        processor.storeABSlot (true);
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        // Every save made while loads run must still parse.
        EXPECT_NE (xmlOf (saved), nullptr);
        ++reads;
    }

    host.join();
    EXPECT_GT (reads, 0);

    // A final load on this thread must leave the second block's light theme and artist preset 5.
    load (processor, blocks[1]);
    EXPECT_FALSE (processor.isDarkTheme());
    EXPECT_EQ (processor.getPresetManager().getCurrentIdentity().name, names[1]);
}
