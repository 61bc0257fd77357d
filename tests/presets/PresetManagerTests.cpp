#include "presets/PresetManager.h"
#include "support/ParameterFixture.h"

#include <gtest/gtest.h>

namespace
{
struct ManagerFixture
{
    explicit ManagerFixture (std::vector<FactoryPreset> factoryTable = { { "First", {} }, { "Default", {} } },
                             std::vector<FactoryPreset> artistTable = { { "Artist One", { { "B1_GAIN", 4.0f } } } })
        : factory (std::move (factoryTable)),
          artist (std::move (artistTable)),
          manager (params.apvts, &params.undoManager, factory, artist, [this] { ++applied; })
    {
    }

    vornel::test::ParameterFixture params;
    std::vector<FactoryPreset> factory, artist;
    int applied = 0;
    PresetManager manager;
};
} // namespace

TEST (PresetManager, NamesDefaultAsCurrentWithoutApplyingIt)
{
    ManagerFixture f;
    EXPECT_EQ (f.manager.currentSource, PresetManager::Source::Factory);
    EXPECT_EQ (f.manager.currentIndex, 1);
    EXPECT_EQ (f.manager.currentName, "Default");
    EXPECT_FALSE (f.manager.currentFileBacked);
    EXPECT_EQ (f.applied, 0);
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

    f.manager.resetAndApply ({ { "INPUT_GAIN", -3.0f },
                               { "NOT_A_PARAMETER", 1.0f },
                               { "OUTPUT_CEILING_DB", -1.0f },
                               { "B1_FREQ", 123.4f },
                               { "INPUT_GAIN", 2.0f } },
                             "Factory Preset: Test");

    EXPECT_EQ (f.applied, 1);
    EXPECT_FLOAT_EQ (p.raw ("OS_FACTOR"), 2.0f);
    EXPECT_FLOAT_EQ (p.raw ("OUTPUT_PROTECT_ON"), 0.0f);
    EXPECT_FLOAT_EQ (p.raw ("MASTER_BYPASS"), 1.0f);
    EXPECT_NEAR (p.raw ("SAT_OUTPUT_DB"), 5.0f, 1.0e-5f);
    EXPECT_NEAR (p.raw ("OUTPUT_CEILING_DB"), -1.0f, 1.0e-5f); // an excluded ID a preset names still applies
    EXPECT_FLOAT_EQ (p.raw ("B2_GAIN"), 0.0f);
    EXPECT_FLOAT_EQ (p.raw ("DIST_STYLE"), 0.0f);
    EXPECT_NEAR (p.raw ("INPUT_GAIN"), 2.0f, 1.0e-5f); // the later assignment wins
    EXPECT_FLOAT_EQ (p.raw ("B1_FREQ"), 123.0f);        // snapped onto the step grid

    EXPECT_EQ (f.params.undoManager.getUndoDescription(), "Factory Preset: Test");
    f.params.undoManager.undo();
    EXPECT_NEAR (p.raw ("B2_GAIN"), 7.0f, 1.0e-5f);
    EXPECT_NEAR (p.raw ("INPUT_GAIN"), 4.0f, 1.0e-5f);
}

TEST (PresetManager, EmptyAssignmentListStillResetsAndCallsBack)
{
    ManagerFixture f;
    f.params.set ("COMP_RELEASE_MS", 900.0f);
    f.manager.resetAndApply ({}, "Empty");
    EXPECT_FLOAT_EQ (f.params.raw ("COMP_RELEASE_MS"), 150.0f);
    EXPECT_EQ (f.applied, 1);
}

TEST (PresetManager, LoadingFromATableSetsTheIdentityAndIgnoresBadIndices)
{
    ManagerFixture f;
    for (int bad : { -1, 2, 100 })
    {
        f.manager.loadFactoryPreset (bad);
        f.manager.loadArtistPreset (bad);
    }
    EXPECT_EQ (f.applied, 0);
    EXPECT_EQ (f.manager.currentName, "Default");

    f.manager.loadArtistPreset (0);
    EXPECT_EQ (f.applied, 1);
    EXPECT_EQ (f.manager.currentSource, PresetManager::Source::Artist);
    EXPECT_EQ (f.manager.currentIndex, 0);
    EXPECT_EQ (f.manager.currentName, "Artist One");
    EXPECT_FLOAT_EQ (f.params.raw ("B1_GAIN"), 4.0f);
    EXPECT_EQ (f.params.undoManager.getUndoDescription(), "Artist Preset: Artist One");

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
    EXPECT_EQ (PresetManager::excludedParams,
               juce::StringArray ({ "OS_FACTOR", "OUTPUT_PROTECT_ON", "OUTPUT_CEILING_DB", "MASTER_BYPASS", "SAT_OUTPUT_DB" }));
    EXPECT_TRUE (PresetManager::isExcluded ("MASTER_BYPASS"));
    EXPECT_FALSE (PresetManager::isExcluded ("master_bypass"));
    EXPECT_FALSE (PresetManager::isExcluded ("OUTPUT_GAIN"));
}
