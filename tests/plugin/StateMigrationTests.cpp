#include "plugin/StateMigration.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
juce::ValueTree treeFromText (const juce::String& xmlText)
{
    const auto xml = juce::parseXML (xmlText);
    if (xml == nullptr)
        throw std::invalid_argument ("fixture is not XML");
    return juce::ValueTree::fromXml (*xml);
}

juce::ValueTree loadFixture (const char* name)
{
    const auto file = vornel::test::fixturesFolder().getChildFile ("state").getChildFile (name);
    return treeFromText (file.loadFileAsString());
}

juce::ValueTree migrated (juce::ValueTree tree)
{
    vornel::state::migrateState (tree);
    return tree;
}

int countParams (const juce::ValueTree& tree, const juce::String& id)
{
    int count = 0;
    for (const auto& child : tree)
        if (child.hasType ("PARAM") && child["id"].toString() == id)
            ++count;
    return count;
}

/** The "value" of the one "PARAM" child with this ID; empty when there is none. */
std::optional<double> param (const juce::ValueTree& tree, const juce::String& id)
{
    for (const auto& child : tree)
        if (child.hasType ("PARAM") && child["id"].toString() == id)
            return static_cast<double> (child["value"]);
    return std::nullopt;
}

void expectLaterStagesSwitchedOff (const juce::ValueTree& tree)
{
    EXPECT_EQ (param (tree, "DIST_STYLE"), 0.0);
    EXPECT_EQ (param (tree, "DIST_DRIVE"), 0.0);
    EXPECT_EQ (param (tree, "DIST_TONE"), 0.0);
    EXPECT_EQ (param (tree, "DIST_MIX"), 100.0);
    EXPECT_EQ (param (tree, "DIST_BYPASS"), 0.0);
    EXPECT_EQ (param (tree, "DEESS_AMOUNT"), 0.0);
    EXPECT_EQ (param (tree, "DEESS_BYPASS"), 0.0);
    EXPECT_EQ (param (tree, "DEESS_DELTA"), 0.0);
}
} // namespace

TEST (StateMigration, EmptyTreeGainsOnlyTheMigratedDefaults)
{
    const auto tree = migrated (loadFixture ("empty.xml"));

    // The drive fallback 12 is above 8 and nothing asks for Vintage: Classic.
    EXPECT_EQ (param (tree, "SAT_MACHINE"), 1.0);
    EXPECT_EQ (param (tree, "CONSOLE_MODE"), 0.0);
    EXPECT_EQ (param (tree, "CONSOLE_AMOUNT"), 100.0);
    expectLaterStagesSwitchedOff (tree);

    EXPECT_EQ (tree.getNumChildren(), 11);
    EXPECT_EQ (tree.getNumProperties(), 1);
    EXPECT_EQ (tree["VORNEL_STATE_VERSION"].toString(), "10");
    EXPECT_FALSE (param (tree, "HS_GAIN").has_value());
}

TEST (StateMigration, FlatFormWithLimiterNamesAndConsoleSwitches)
{
    const auto tree = migrated (loadFixture ("flat-limiter-console-switches.xml"));

    EXPECT_EQ (param (tree, "COMP_CEILING_DB"), -3.5);
    EXPECT_EQ (param (tree, "COMP_BYPASS"), 1.0);
    EXPECT_EQ (param (tree, "COMP_RELEASE_MS"), 250.0);

    // Thick is off, Punch reads "yes" as on and wins over Focus.
    EXPECT_EQ (param (tree, "CONSOLE_MODE"), 2.0);
    EXPECT_EQ (param (tree, "CONSOLE_AMOUNT"), 100.0);

    // A drive of 20 sounds like the Vintage machine.
    EXPECT_EQ (param (tree, "SAT_MACHINE"), 2.0);

    // A negative shelf gain is written as 0 in the current form; the flat value stays behind.
    EXPECT_EQ (param (tree, "HS_GAIN"), 0.0);
    expectLaterStagesSwitchedOff (tree);

    for (const auto* gone : { "LIMITER_CEILING_DB", "LIMITER_BYPASS", "LIMITER_RELEASE_MS",
                              "MAGIC_THICK", "MAGIC_PUNCH", "MAGIC_FOCUS" })
    {
        EXPECT_FALSE (tree.hasProperty (gone)) << gone;
        EXPECT_EQ (countParams (tree, gone), 0) << gone;
    }

    // Flat values that no rule names are kept but never become parameters.
    EXPECT_EQ (tree["INPUT_GAIN"].toString(), "2.5");
    EXPECT_FALSE (param (tree, "INPUT_GAIN").has_value());
}

TEST (StateMigration, LimValueWinsOverLimiterAndBothOldEntriesGo)
{
    const auto tree = migrated (loadFixture ("lim-and-limiter.xml"));

    EXPECT_EQ (param (tree, "COMP_CEILING_DB"), -6.0);
    EXPECT_EQ (countParams (tree, "COMP_CEILING_DB"), 1);
    // An old entry without a value copies as 0.
    EXPECT_EQ (param (tree, "COMP_ATTACK_RELEASE_MS"), 0.0);
    // An existing new ID keeps its value; the old one is dropped all the same.
    EXPECT_EQ (param (tree, "COMP_DRY_MIX"), 25.0);

    for (const auto* gone : { "LIM_CEILING_DB", "LIMITER_CEILING_DB", "LIM_ATTACK_RELEASE_MS", "LIMITER_DRY_MIX",
                              "MAGIC_THICK" })
        EXPECT_EQ (countParams (tree, gone), 0) << gone;

    // Present values are left alone: machine, console mode, a shelf gain of 0 or more.
    EXPECT_EQ (param (tree, "SAT_MACHINE"), 1.0);
    EXPECT_EQ (param (tree, "CONSOLE_MODE"), 3.0);
    EXPECT_EQ (param (tree, "HS_GAIN"), 2.0);
    EXPECT_EQ (tree["VORNEL_STATE_VERSION"].toString(), "10");
}

TEST (StateMigration, TapeMachineInferenceThresholds)
{
    // Exactly at every "coloured" threshold (which excludes equality): the clean Master machine.
    EXPECT_EQ (param (migrated (loadFixture ("tape-thresholds-master.xml")), "SAT_MACHINE"), 0.0);

    struct Case
    {
        const char* attributes;
        double machine;
    };

    // Unnamed values take the old fallbacks (drive 12, character 0.3, memory 0.5,
    // compression 0.4, shelves 0, speed 1), so each case pins the others explicitly.
    const char* const quiet = R"(SAT_CHAR="0" SAT_MEM="0" SAT_COMP="0" SAT_HFSOFT="0" SAT_LFBUMP="0" SAT_SPEED="1")";
    const Case cases[] = {
        { R"(SAT_DRIVE="16")", 2.0 },
        { R"(SAT_SPEED="0")", 2.0 },
        { R"(SAT_DRIVE="10")", 1.0 },
        { R"(SAT_DRIVE="nan")", 1.0 }, // not a number: the fallback 12
        { R"(SAT_DRIVE="0" SAT_CHAR="0.52")", 2.0 },
        { R"(SAT_DRIVE="0" SAT_CHAR="0.51")", 1.0 },
        { R"(SAT_DRIVE="0" SAT_MEM="0.72")", 2.0 },
        { R"(SAT_DRIVE="0" SAT_HFSOFT="3.5")", 2.0 },
        { R"(SAT_DRIVE="0" SAT_LFBUMP="3")", 2.0 },
        { R"(SAT_DRIVE="0" SAT_COMP="0.23")", 1.0 },
        { R"(SAT_DRIVE="0" SAT_COMP="0.22")", 0.0 },
        { R"(SAT_DRIVE="8.01")", 1.0 },
    };

    for (const auto& c : cases)
    {
        // Later attributes of the same name override the quiet ones.
        const auto text = juce::String ("<PARAMETERS ") + quiet + "/>";
        auto tree = treeFromText (text);
        const auto overrides = treeFromText (juce::String ("<X ") + c.attributes + "/>");
        for (int i = 0; i < overrides.getNumProperties(); ++i)
        {
            const auto name = overrides.getPropertyName (i);
            tree.setProperty (name, overrides[name], nullptr);
        }

        EXPECT_EQ (param (migrated (tree), "SAT_MACHINE"), c.machine) << c.attributes;
    }
}

TEST (StateMigration, ProgramIndexBecomesPresetIdentity)
{
    const auto utility = migrated (loadFixture ("program-index.xml")).getChildWithName ("VORNEL_UTILITY_STATE");

    EXPECT_EQ (utility["PRESET_SOURCE"].toString(), "0");
    EXPECT_EQ (utility["PRESET_INDEX"].toString(), "5");
    EXPECT_TRUE (utility.hasProperty ("PRESET_NAME"));
    EXPECT_EQ (utility["PRESET_NAME"].toString(), "");
    EXPECT_FALSE (utility.hasProperty ("CURRENT_PROGRAM_INDEX"));
    EXPECT_EQ (utility["UI_THEME_DARK"].toString(), "1");

    // An index of too many digits saturates instead of wrapping.
    auto huge = treeFromText (R"(<PARAMETERS><VORNEL_UTILITY_STATE CURRENT_PROGRAM_INDEX="-99999999999999999999"/></PARAMETERS>)");
    vornel::state::migrateState (huge);
    EXPECT_EQ (huge.getChildWithName ("VORNEL_UTILITY_STATE")["PRESET_INDEX"].toString(),
               juce::String (std::numeric_limits<int>::min()));
}

TEST (StateMigration, CurrentTreePassesUnchangedApartFromTheVersion)
{
    const auto original = loadFixture ("current.xml");
    const auto result = migrated (original.createCopy());

    // "CURRENT_PROGRAM_INDEX" beside "PRESET_SOURCE" stays: that utility child is left alone.
    EXPECT_EQ (result.createXml()->toString(), original.createXml()->toString());

    auto oldVersion = original.createCopy();
    oldVersion.setProperty ("VORNEL_STATE_VERSION", 3, nullptr);
    EXPECT_EQ (migrated (oldVersion).createXml()->toString(), original.createXml()->toString());
}

TEST (StateMigration, RewrittenParamKeepsItsPlaceAndNewOnesGoLast)
{
    auto tree = treeFromText (R"(<PARAMETERS>)"
                              R"(<PARAM id="HS_GAIN" value="-3"/>)"
                              R"(<PARAM id="INPUT_GAIN" value="1"/>)"
                              R"(<VORNEL_UTILITY_STATE/>)"
                              R"(</PARAMETERS>)");
    vornel::state::migrateState (tree);

    EXPECT_EQ (tree.getChild (0)["id"].toString(), "HS_GAIN");
    EXPECT_EQ (param (tree, "HS_GAIN"), 0.0);
    EXPECT_TRUE (tree.getChild (2).hasType ("VORNEL_UTILITY_STATE"));
    EXPECT_EQ (tree.getChild (3)["id"].toString(), "SAT_MACHINE");
}
