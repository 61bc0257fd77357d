/*
 * Tests the preset manager in two ways. A small ManagerFixture wires a manager to a test parameter
 * set, its undo manager, short factory and artist tables and a CountingHost. It checks the
 * starting identity, the reset-then-assign order of resetAndApply, index bounds and the fixed list
 * of excluded global parameters. On a whole processor, the tests walk the preset ring across
 * factory, artist and user lists and check that artist presets reset what they do not set. They
 * also restore identities by name, race a restore against a rescan, and check that undo and redo
 * bring back both values and the shown identity.
 */
#include "plugin/PluginProcessor.h"
#include "presets/PresetManager.h"
#include "presets/PresetManagerTest.h"
#include "presets/TapeSnapshotArray.h"
#include "support/FakeDesktopServices.h"
#include "support/ParameterFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <limits>
#include <thread>

namespace
{
/** Counts applied presets; the tape snapshots it offers are the machines' defaults and the ones it
    is given are dropped, as for a processor that keeps none. */
struct CountingHost : PresetHost
{
    juce::var captureTapeMachineSnapshotsAsVar() const override
    {
        return vornel::tapesnapshots::toVar (defaultTapeMachineSnapshots());
    }
    void restoreTapeMachineSnapshotsFromVar (const juce::var&) override {}
    // Tests read this to tell whether a load really applied a preset; it stays 0 for refused
    // indices.
    void presetApplied() override { ++applied; }

    int applied = 0;
};

struct ManagerFixture
{
    // The default tables put "Default" at index 1, so the starting identity has to be found by
    // name. The single artist preset has one assignment, so its effect can be seen.
    explicit ManagerFixture (std::vector<FactoryPreset> factoryTable = { { "First", {} }, { "Default", {} } },
                             std::vector<FactoryPreset> artistTable = { { "Artist One", { { "B1_GAIN", 4.0f } } } })
        : factory (std::move (factoryTable)),
          artist (std::move (artistTable)),
          manager (params.apvts, &params.undoManager, factory, artist, host)
    {
    }

    vornel::test::ParameterFixture params;
    std::vector<FactoryPreset> factory, artist;
    CountingHost host;
    // An alias into host, so tests read the count as f.applied.
    int& applied = host.applied;
    PresetManager manager;
};
} // namespace

TEST (PresetManager, NamesDefaultAsCurrentWithoutApplyingIt)
{
    ManagerFixture f;
    // The manager starts on the factory preset named "Default" without applying it. With no such
    // name it falls back to index 0, and a lone lower-case entry ends up at index 0 under its own
    // name.
    EXPECT_EQ (f.manager.currentSource, PresetManager::Source::Factory);
    EXPECT_EQ (f.manager.currentIndex, 1);
    EXPECT_EQ (f.manager.currentName, "Default");
    EXPECT_FALSE (f.manager.currentFileBacked);
    EXPECT_EQ (f.applied, 0);
    // The preset folder is a Presets directory inside a Vornel directory.
    EXPECT_EQ (f.manager.presetDirectory.getFileName(), "Presets");
    EXPECT_EQ (f.manager.presetDirectory.getParentDirectory().getFileName(), "Vornel");

    ManagerFixture noDefault (std::vector<FactoryPreset> { { "Alpha", {} }, { "Beta", {} } });
    EXPECT_EQ (noDefault.manager.currentIndex, 0);
    EXPECT_EQ (noDefault.manager.currentName, "Alpha");

    ManagerFixture caseMatters (std::vector<FactoryPreset> { { "default", {} } });
    EXPECT_EQ (caseMatters.manager.currentName, "default");
    EXPECT_EQ (caseMatters.manager.currentIndex, 0);
}

TEST (PresetManager, ResetAndApplyResetsAllButTheExcludedThenAppliesInOrder)
{
    ManagerFixture f;
    auto& p = f.params;
    // Move every excluded parameter and a few others away from their defaults.
    p.set ("OS_FACTOR", 2.0f);
    p.set ("OUTPUT_PROTECT_ON", 0.0f);
    p.set ("OUTPUT_CEILING_DB", -6.0f);
    p.set ("MASTER_BYPASS", 1.0f);
    p.set ("SAT_OUTPUT_DB", 5.0f);
    p.set ("B2_GAIN", 7.0f);
    p.set ("DIST_STYLE", 3.0f);
    p.set ("INPUT_GAIN", 4.0f);

    // After the reset, assignments apply in list order. The unknown id is skipped, an excluded id
    // named explicitly still applies, and the second INPUT_GAIN overrides the first.
    f.manager.resetAndApply ({ { "INPUT_GAIN", -3.0f },
                               { "NOT_A_PARAMETER", 1.0f },
                               { "OUTPUT_CEILING_DB", -1.0f },
                               { "B1_FREQ", 123.4f },
                               { "INPUT_GAIN", 2.0f } },
                             "Factory Preset: Test");

    EXPECT_EQ (f.applied, 1);
    // Excluded parameters the list does not name keep their earlier values, while B2_GAIN and
    // DIST_STYLE return to their defaults of 0.
    EXPECT_FLOAT_EQ (p.raw ("OS_FACTOR"), 2.0f);
    EXPECT_FLOAT_EQ (p.raw ("OUTPUT_PROTECT_ON"), 0.0f);
    EXPECT_FLOAT_EQ (p.raw ("MASTER_BYPASS"), 1.0f);
    EXPECT_NEAR (p.raw ("SAT_OUTPUT_DB"), 5.0f, 1.0e-5f);
    EXPECT_NEAR (p.raw ("OUTPUT_CEILING_DB"), -1.0f, 1.0e-5f); // an excluded ID a preset names still applies
    EXPECT_FLOAT_EQ (p.raw ("B2_GAIN"), 0.0f);
    EXPECT_FLOAT_EQ (p.raw ("DIST_STYLE"), 0.0f);
    EXPECT_NEAR (p.raw ("INPUT_GAIN"), 2.0f, 1.0e-5f); // the later assignment wins
    EXPECT_FLOAT_EQ (p.raw ("B1_FREQ"), 123.0f);       // snapped onto the step grid

    // The whole reset and apply is one undo transaction under the given name, so one undo brings
    // back the earlier values.
    EXPECT_EQ (f.params.undoManager.getUndoDescription(), "Factory Preset: Test");
    f.params.undoManager.undo();
    EXPECT_NEAR (p.raw ("B2_GAIN"), 7.0f, 1.0e-5f);
    EXPECT_NEAR (p.raw ("INPUT_GAIN"), 4.0f, 1.0e-5f);
}

TEST (PresetManager, EmptyAssignmentListStillResetsAndCallsBack)
{
    ManagerFixture f;
    f.params.set ("COMP_RELEASE_MS", 900.0f);
    // Even with nothing to assign, non-excluded parameters return to their defaults,
    // COMP_RELEASE_MS to 150, and the host callback fires once.
    f.manager.resetAndApply ({}, "Empty");
    EXPECT_FLOAT_EQ (f.params.raw ("COMP_RELEASE_MS"), 150.0f);
    EXPECT_EQ (f.applied, 1);
}

TEST (PresetManager, LoadingFromATableSetsTheIdentityAndIgnoresBadIndices)
{
    ManagerFixture f;
    // With two entries in each table, -1, 2 and 100 are all out of range and must change nothing:
    // there is no callback and the identity stays Default.
    for (int bad : { -1, 2, 100 })
    {
        f.manager.loadFactoryPreset (bad);
        f.manager.loadArtistPreset (bad);
    }
    EXPECT_EQ (f.applied, 0);
    EXPECT_EQ (f.manager.currentName, "Default");

    // The undo step is named with the source label followed by the preset name.
    f.manager.loadArtistPreset (0);
    EXPECT_EQ (f.applied, 1);
    EXPECT_EQ (f.manager.currentSource, PresetManager::Source::Artist);
    EXPECT_EQ (f.manager.currentIndex, 0);
    EXPECT_EQ (f.manager.currentName, "Artist One");
    EXPECT_FLOAT_EQ (f.params.raw ("B1_GAIN"), 4.0f);
    EXPECT_EQ (f.params.undoManager.getUndoDescription(), "Artist Preset: Artist One");

    // fileBacked is set by hand to show that loading a table preset clears it. B1_GAIN returns to
    // 0 because First has no assignments and the reset removes the artist value.
    f.manager.currentFileBacked = true;
    f.manager.loadFactoryPreset (0);
    EXPECT_EQ (f.manager.currentSource, PresetManager::Source::Factory);
    EXPECT_EQ (f.manager.currentIndex, 0);
    EXPECT_EQ (f.manager.currentName, "First");
    EXPECT_FALSE (f.manager.currentFileBacked);
    EXPECT_FLOAT_EQ (f.params.raw ("B1_GAIN"), 0.0f);
    EXPECT_EQ (f.params.undoManager.getUndoDescription(), "Factory Preset: First");
}

TEST (PresetManager, ExcludesExactlyTheGlobalSettings)
{
    // The list is compared in order, and isExcluded matches only the exact case.
    EXPECT_EQ (PresetManager::excludedParams,
               juce::StringArray ({ "OS_FACTOR", "OUTPUT_PROTECT_ON", "OUTPUT_CEILING_DB", "MASTER_BYPASS", "SAT_OUTPUT_DB" }));
    EXPECT_TRUE (PresetManager::isExcluded ("MASTER_BYPASS"));
    EXPECT_FALSE (PresetManager::isExcluded ("master_bypass"));
    EXPECT_FALSE (PresetManager::isExcluded ("OUTPUT_GAIN"));
}

//==============================================================================
// The preset ring, artist presets and finding user presets again from a saved state, on a whole
// processor.

using vornel::test::PresetManagerTest;

TEST_F (PresetManagerTest, RingPositionsAndSteps)
{
    // The ring holds factory presets at 0 to 25, artist presets at 26 to 38 and user presets from
    // 39.
    const auto lastArtist = (int) getArtistPresets().size() - 1;
    ASSERT_EQ (getFactoryPresets().size(), 26u);
    ASSERT_EQ (lastArtist, 12);

    // Global index is the list's offset plus the index. Artist indices are clamped into their
    // list: 99 gives 38 and -5 gives 26. A negative factory or user index gives -1, and a source
    // outside 0 to 2 gives 0. User index INT_MAX gives INT_MAX instead of wrapping past the offset
    // of 39.
    const struct
    {
        int source, index, global;
    } positions[] {
        { 0, 3, 3 },
        { 0, 99, 25 },
        { 0, -1, -1 },
        { 1, 0, 26 },
        { 1, -5, 26 },
        { 1, 99, 38 },
        { 2, 0, 39 },
        { 2, -1, -1 },
        { 7, 4, 0 },
        { 2, std::numeric_limits<int>::max(), std::numeric_limits<int>::max() },
    };

    for (const auto& p : positions)
    {
        setIdentity (p.source, p.index, "x");
        EXPECT_EQ (presets.getGlobalPresetIndex(), p.global) << p.source << " " << p.index;
    }

    struct Step
    {
        int source, index;
        bool next;
        int expectedSource, expectedIndex;
    };

    // Each step places the identity by hand, moves once and checks where it lands. With no user
    // presets the ring wraps between the last artist and the first factory preset, and a negative
    // or unknown position moves as if from a fixed point.
    const Step withoutUserPresets[] {
        { 0, 25, true, 1, 0 }, // "Default" -> first artist preset
        { 0, 25, false, 0, 24 },
        { 0, 0, false, 1, lastArtist }, // wraps to the last preset of the ring
        { 1, lastArtist, true, 0, 0 },
        { 1, 0, false, 0, 25 },
        { 2, -1, true, 0, 0 }, // after a paste
        { 2, -1, false, 1, lastArtist },
        { 0, -1, true, 0, 0 },
        { 7, 4, true, 0, 1 }, // a source naming no list counts as position 0
        { 7, 4, false, 1, lastArtist },
    };

    for (const auto& s : withoutUserPresets)
    {
        setIdentity (s.source, s.index, "x");
        s.next ? presets.loadNextPreset() : presets.loadPreviousPreset();
        const auto identity = presets.getCurrentIdentity();
        EXPECT_EQ ((int) identity.source, s.expectedSource) << s.source << " " << s.index << (s.next ? " next" : " previous");
        EXPECT_EQ (identity.index, s.expectedIndex) << s.source << " " << s.index << (s.next ? " next" : " previous");
    }

    // Saving b and A adds two user entries to the ring; the last step lands on user index 1 named
    // b, so A is listed first.
    ASSERT_TRUE (presets.saveAsPreset ("b"));
    ASSERT_TRUE (presets.saveAsPreset ("A"));

    const Step withUserPresets[] {
        { 1, lastArtist, true, 2, 0 },
        { 2, 0, false, 1, lastArtist },
        { 2, 1, true, 0, 0 },
        { 0, 0, false, 2, 1 },
        { 2, -1, false, 2, 1 },
        { 2, 0, true, 2, 1 },
    };

    for (const auto& s : withUserPresets)
    {
        setIdentity (s.source, s.index, "x");
        s.next ? presets.loadNextPreset() : presets.loadPreviousPreset();
        const auto identity = presets.getCurrentIdentity();
        EXPECT_EQ ((int) identity.source, s.expectedSource) << s.source << " " << s.index << (s.next ? " next" : " previous");
        EXPECT_EQ (identity.index, s.expectedIndex) << s.source << " " << s.index << (s.next ? " next" : " previous");
    }

    EXPECT_EQ (presets.getCurrentIdentity().name, "b");
    // Loading a user preset records an undo step named "User Preset: " plus the name.
    EXPECT_EQ (undoSteps()[0], "User Preset: b");
}

TEST_F (PresetManagerTest, ArtistPresetsResetEverythingTheyDoNotSet)
{
    const auto& artists = getArtistPresets();
    ASSERT_EQ (artists.size(), 13u);

    for (int i = 0; i < (int) artists.size(); ++i)
    {
        // A different seed for each preset makes each load start from its own random state,
        // excluded parameters included.
        randomiseParameters (100 + i);
        const auto excludedBefore = std::vector<float> { value ("OS_FACTOR"), value ("OUTPUT_PROTECT_ON"), value ("OUTPUT_CEILING_DB"),
                                                         value ("MASTER_BYPASS"), value ("SAT_OUTPUT_DB") };
        presets.loadArtistPreset (i);
        const auto& preset = artists[(size_t) i];

        for (auto* p : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
            const auto id = ranged->getParameterID();
            if (PresetManager::excludedParams.contains (id))
                continue;

            // Expected is the default unless the preset assigns this id, in which case the last
            // matching assignment wins, compared in normalised units.
            auto expected = ranged->getDefaultValue();
            for (const auto& a : preset.assignments)
                if (a.parameterId == id)
                    expected = ranged->convertTo0to1 (a.value);

            EXPECT_NEAR (ranged->getValue(), expected, 1.0e-6f) << preset.name << " " << id;
        }

        // Excluded parameters must keep their randomised values across the load.
        EXPECT_EQ ((std::vector<float> { value ("OS_FACTOR"), value ("OUTPUT_PROTECT_ON"), value ("OUTPUT_CEILING_DB"),
                                         value ("MASTER_BYPASS"), value ("SAT_OUTPUT_DB") }),
                   excludedBefore)
            << preset.name;
        expectIdentity (Source::Artist, i, preset.name, false);
        EXPECT_EQ (undoSteps()[0], "Artist Preset: " + preset.name);
    }

    // Out-of-range indices, including INT_MAX, are ignored, so the identity still shows the last
    // artist preset loaded, index 12.
    for (const auto index : { -1, 13, std::numeric_limits<int>::max() })
    {
        presets.loadArtistPreset (index);
        expectIdentity (Source::Artist, 12, "Sample Bus", false);
    }
}

TEST_F (PresetManagerTest, RestoreStateFindsUserPresetsByName)
{
    ASSERT_TRUE (folder().createDirectory().wasOk());
    // The file name K differs from the stored name Keep, and the restore below still finds the
    // preset by Keep.
    ASSERT_TRUE (folder().getChildFile ("K.vnpreset").replaceWithText ("{\"version\": 1, \"name\": \"Keep\", \"parameters\": {}}"));
    const auto before = values();

    // The saved index 3 gives way to the position found by name, 0.
    presets.restoreState (Source::User, 3, "Keep", true);
    EXPECT_TRUE (presets.userPresetsScanned) << "a user preset with a name scans on first use";
    expectIdentity (Source::User, 0, "Keep", true);

    // An unknown name is kept, but the index becomes -1 and fileBacked is cleared.
    presets.restoreState (Source::User, 3, "Gone", true);
    expectIdentity (Source::User, -1, "Gone", false);

    // With an empty name nothing is looked up, and the saved index and fileBacked stay as given.
    presets.restoreState (Source::User, 3, "", true);
    expectIdentity (Source::User, 3, "", true);

    // A factory identity takes its name from the table at the saved index. An artist index out of
    // range keeps an empty name and its index, and an unknown source is stored unchanged.
    presets.restoreState (Source::Factory, 2, "", false);
    expectIdentity (Source::Factory, 2, getFactoryPresets()[2].name, false);

    presets.restoreState (Source::Artist, 99, "", false);
    expectIdentity (Source::Artist, 99, "", false);

    presets.restoreState ((Source) 9, 1, "", false);
    expectIdentity ((Source) 9, 1, "", false);

    EXPECT_EQ (values(), before) << "restoring an identity applies nothing";
}

TEST_F (PresetManagerTest, ThreadedStateRestoreWhileTheEditorRescans)
{
    ASSERT_TRUE (presets.saveAsPreset ("Shared"));
    std::atomic<bool> stop { false };

    // The host thread restores a user identity by name in a loop while this thread rescans the
    // folder. Each rescan must still list only Shared and keep the global index valid.
    std::thread host ([&] {
        while (! stop.load())
            presets.restoreState (Source::User, 0, "Shared", true);
    });

    for (int i = 0; i < 200; ++i)
    {
        presets.refreshUserPresetList();
        EXPECT_EQ (presets.getUserPresetNames(), juce::StringArray ("Shared"));
        EXPECT_GE (presets.getGlobalPresetIndex(), 0);
    }

    // The thread is stopped and joined before the final check, so the identity is not read
    // mid-write.
    stop.store (true);
    host.join();
    expectIdentity (Source::User, 0, "Shared", true);
}

TEST_F (PresetManagerTest, UndoOfEveryNamedPresetActionBringsBackTheIdentityShownAndRedoTheNewOne)
{
    // Stands in for the system clipboard, which is given the saved preset's text for the paste
    // action.
    vornel::test::FakeDesktopServices desktop;
    presets.loadFactoryPreset (5);
    // Slot A holds factory preset 5 and slot B artist preset 1, so recalling either changes both
    // values and identity.
    processor.storeABSlot (false);
    presets.loadArtistPreset (1);
    processor.storeABSlot (true);
    presets.loadFactoryPreset (2);
    ASSERT_TRUE (presets.saveAsPreset ("Mine"));
    desktop.clipboard = presets.getPresetText();

    const struct
    {
        const char* what;
        std::function<void()> act;
    } actions[] {
        { "factory preset", [this] { presets.loadFactoryPreset (7); } },
        { "artist preset", [this] { presets.loadArtistPreset (3); } },
        { "user preset", [this] { presets.loadUserPreset ("Mine"); } },
        { "next preset", [this] { presets.loadNextPreset(); } },
        { "paste", [&] { ASSERT_EQ (presets.pasteClipboardText (desktop.read()), Problem::none); } },
        { "recall A", [this] { ASSERT_TRUE (processor.recallABSlot (false)); } },
        { "recall B", [this] { ASSERT_TRUE (processor.recallABSlot (true)); } },
        { "reset tape", [this] { processor.resetTape(); } },
        { "reset equaliser", [this] { processor.resetParameterGroup (VornelAudioProcessor::getEqParameterIds(), "Reset EQ"); } },
    };

    for (const auto& a : actions)
    {
        SCOPED_TRACE (a.what);
        // Each action starts from the same factory preset with two edits on top. These are flushed
        // into the store and closed off as a transaction, so the action becomes its own undo step.
        presets.loadFactoryPreset (1);
        set ("B3_GAIN", 7.5f); // so that every action changes a value
        set ("SAT_DRIVE", 21.0f);
        processor.getParameterStore().copyState();
        processor.getUndoManager().beginNewTransaction();
        const auto identityBefore = presets.getCurrentIdentity();
        const auto valuesBefore = values();

        a.act();
        const auto identityAfter = presets.getCurrentIdentity();
        const auto valuesAfter = values();

        // One undo must bring back both the values and the identity shown before the action, and
        // one redo must bring back both as they were after it.
        ASSERT_TRUE (processor.undo());
        EXPECT_EQ (values(), valuesBefore);
        expectIdentity (identityBefore.source, identityBefore.index, identityBefore.name, identityBefore.fileBacked);

        ASSERT_TRUE (processor.redo());
        EXPECT_EQ (values(), valuesAfter);
        expectIdentity (identityAfter.source, identityAfter.index, identityAfter.name, identityAfter.fileBacked);
    }
}
