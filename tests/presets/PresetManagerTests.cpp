#include "plugin/PluginProcessor.h"
#include "presets/PresetJson.h"
#include "presets/PresetManager.h"
#include "presets/TapeSnapshotArray.h"
#include "support/FakeDesktopServices.h"
#include "support/ParameterFixture.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <regex>
#include <sys/stat.h>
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
    void presetApplied() override { ++applied; }

    int applied = 0;
};

struct ManagerFixture
{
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
    int& applied = host.applied;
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

//==============================================================================
// User preset files, preset text and the preset ring, on a whole processor.

namespace
{
using Source = PresetManager::Source;
using Snapshot = VornelAudioProcessor::TapeMachineSnapshot;
using Problem = PresetManager::TextProblem;

const juce::File fixtureFolder = juce::File (VORNEL_TEST_FIXTURES).getChildFile ("presets").getChildFile ("folder");

/** A processor in a temporary HOME, so its preset folder is HOME/.config/Vornel/Presets. */
class PresetManagerTest : public ::testing::Test
{
protected:
    vornel::test::ScopedTemporaryHome home; // before the processor: the manager takes its folder from HOME
    VornelAudioProcessor processor;
    PresetManager& presets = *processor.presetManager;

    juce::File folder() const { return home.get().getChildFile (".config").getChildFile ("Vornel").getChildFile ("Presets"); }

    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        parameter->endChangeGesture();
    }

    float value (const juce::String& id) const
    {
        auto* parameter = processor.apvts.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    /** Plain values of all parameters, or of the ones presets store, in host order. */
    std::vector<float> values (bool presetParametersOnly = false) const
    {
        std::vector<float> result;
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (! presetParametersOnly || ! PresetManager::excludedParams.contains (ranged->getParameterID()))
                    result.push_back (ranged->convertFrom0to1 (ranged->getValue()));
        return result;
    }

    /** Every parameter, excluded ones too, at a random legal value. */
    void randomiseParameters (int seed)
    {
        juce::Random random (seed);
        for (auto* p : processor.getParameters())
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (random.nextFloat());
            p->endChangeGesture();
        }
    }

    std::array<Snapshot, 3> snapshots() const
    {
        return { processor.getTapeMachineSnapshot (0), processor.getTapeMachineSnapshot (1), processor.getTapeMachineSnapshot (2) };
    }

    static std::array<Snapshot, 3> oddSnapshots()
    {
        return { Snapshot { 1.1f, 0.123456f, 0.7f, 0.01f, 3.3f, 2.2f, 0 },
                 Snapshot { 17.25f, 0.9f, 0.25f, 0.6f, 0.1f, 0.3f, 1 },
                 Snapshot { 0.1f, 1.0f / 3.0f, 0.0f, 1.0f, 6.0f, 4.0f, 0 } };
    }

    void expectIdentity (Source source, int index, const juce::String& name, bool fileBacked) const
    {
        const auto identity = presets.getCurrentIdentity();
        EXPECT_EQ ((int) identity.source, (int) source);
        EXPECT_EQ (identity.index, index);
        EXPECT_EQ (identity.name, name);
        EXPECT_EQ (identity.fileBacked, fileBacked);
    }

    void setIdentity (int source, int index, const juce::String& name)
    {
        const juce::ScopedLock lock (presets.identityLock);
        presets.currentSource = (Source) source;
        presets.currentIndex = index;
        presets.currentName = name;
        presets.currentFileBacked = false;
    }

    juce::StringArray undoSteps()
    {
        processor.apvts.copyState(); // the store records undo steps when it flushes
        return processor.undoManager.getUndoDescriptions();
    }

    juce::StringArray filesInFolder() const
    {
        juce::StringArray names;
        for (const auto& f : folder().findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    void copyFixtures() const
    {
        ASSERT_TRUE (folder().createDirectory().wasOk());
        for (const auto& f : fixtureFolder.findChildFiles (juce::File::findFiles, false))
            ASSERT_TRUE (f.copyFileTo (folder().getChildFile (f.getFileName())));
    }
};

juce::StringArray memberNames (const juce::var& object)
{
    juce::StringArray names;
    if (auto* o = object.getDynamicObject())
        for (int i = 0; i < o->getProperties().size(); ++i)
            names.add (o->getProperties().getName (i).toString());
    return names;
}
} // namespace

TEST_F (PresetManagerTest, FolderIsCreatedOnFirstUseOnly)
{
    EXPECT_EQ (presets.presetDirectory, folder());
    EXPECT_FALSE (folder().exists()) << "construction touches no file";

    presets.refreshUserPresetList();
    EXPECT_FALSE (folder().exists()) << "the menu's refresh creates no folder";

    presets.ensureUserPresetsScanned();
    EXPECT_TRUE (folder().isDirectory());
    EXPECT_TRUE (presets.userPresetsScanned);
}

TEST_F (PresetManagerTest, SavedFileIsOneLineWithKeysInOrderAndNoExcludedParameters)
{
    set ("OS_FACTOR", 1.0f);
    set ("SAT_OUTPUT_DB", -3.0f);
    ASSERT_TRUE (presets.saveAsPreset (juce::String::fromUTF8 (" Lead \xf0\x9f\x8e\xb8 ")));

    const auto file = folder().getChildFile (juce::String::fromUTF8 ("Lead \xf0\x9f\x8e\xb8.vnpreset"));
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (filesInFolder().size(), 1) << "no temporary file left";

    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    EXPECT_TRUE (text.startsWith (juce::String::fromUTF8 ("{\"version\": 1, \"name\": \" Lead \xf0\x9f\x8e\xb8 \", \"created\": \"")))
        << "raw UTF-8, spaced as JUCE writes one line";
    EXPECT_NE ((unsigned char) static_cast<const char*> (bytes.getData())[0], 0xef) << "no byte-order mark";

    const auto parsed = vornel::presetjson::parse (text);
    ASSERT_TRUE (parsed.has_value());
    EXPECT_EQ (memberNames (*parsed), (juce::StringArray { "version", "name", "created", "modified", "parameters", "tapeSnapshots" }));

    const std::regex timestamp (R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}(Z|[+-]\d{2}:\d{2}))");
    EXPECT_TRUE (std::regex_match (parsed->getProperty ("created", {}).toString().toStdString(), timestamp));
    EXPECT_TRUE (std::regex_match (parsed->getProperty ("modified", {}).toString().toStdString(), timestamp));

    juce::StringArray expectedIds;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! PresetManager::excludedParams.contains (ranged->getParameterID()))
                expectedIds.add (ranged->getParameterID());
    ASSERT_EQ (expectedIds.size(), 69);
    EXPECT_EQ (memberNames (parsed->getProperty ("parameters", {})), expectedIds);

    const auto machines = parsed->getProperty ("tapeSnapshots", {});
    ASSERT_EQ (machines.size(), 3);
    EXPECT_EQ (memberNames (machines[2]), (juce::StringArray { "INDEX", "DRIVE", "CHAR", "MEM", "COMP", "HFSOFT", "LFBUMP", "SPEED" }));
    EXPECT_EQ ((int) machines[2].getProperty ("INDEX", -1), 2);

    expectIdentity (Source::User, 0, juce::String::fromUTF8 (" Lead \xf0\x9f\x8e\xb8 "), true);
    EXPECT_EQ (presets.userPresetNames, juce::StringArray (juce::String::fromUTF8 (" Lead \xf0\x9f\x8e\xb8 ")));
}

TEST_F (PresetManagerTest, SaveThenLoadRestoresEverySettingAndSnapshot)
{
    randomiseParameters (11);
    processor.setTapeMachineSnapshots (oddSnapshots());
    const auto saved = values (true);
    ASSERT_TRUE (presets.saveAsPreset ("Take"));
    ASSERT_TRUE (presets.saveAsPreset ("~x")) << "a name starting with ~ stays in the folder";
    EXPECT_EQ (presets.getPresetFile ("~x").getParentDirectory(), folder());
    EXPECT_TRUE (filesInFolder().contains ("~x.vnpreset"));

    randomiseParameters (12);
    const auto excludedBefore = std::vector<float> { value ("OS_FACTOR"), value ("OUTPUT_PROTECT_ON"), value ("OUTPUT_CEILING_DB"),
                                                     value ("MASTER_BYPASS"), value ("SAT_OUTPUT_DB") };
    presets.loadFactoryPreset (3);

    presets.loadUserPreset ("Take");
    EXPECT_EQ (values (true), saved) << "every stored value reads back exactly";
    EXPECT_EQ (snapshots(), oddSnapshots());
    EXPECT_TRUE (processor.tapeSnapshotsRestored.load());
    EXPECT_EQ ((std::vector<float> { value ("OS_FACTOR"), value ("OUTPUT_PROTECT_ON"), value ("OUTPUT_CEILING_DB"),
                                     value ("MASTER_BYPASS"), value ("SAT_OUTPUT_DB") }),
               excludedBefore)
        << "excluded parameters are neither stored nor reset";
    EXPECT_EQ (undoSteps()[0], "User Preset: Take");
    expectIdentity (Source::User, 0, "Take", true);
    EXPECT_EQ (presets.userPresetNames, (juce::StringArray { "Take", "~x" }));

    // Delete as the editor does it: the file of the name, then a refresh.
    ASSERT_TRUE (presets.getPresetFile ("Take").deleteFile());
    presets.refreshUserPresetList();
    EXPECT_EQ (presets.userPresetNames, juce::StringArray ("~x"));
}

TEST_F (PresetManagerTest, ListHoldsStoredNamesOfReadableFilesOnly)
{
    copyFixtures();
    const auto f = folder();
    ASSERT_EQ (mkfifo (f.getChildFile ("pipe.vnpreset").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE (f.getChildFile ("dir.vnpreset").createDirectory().wasOk());
    ASSERT_TRUE (f.getChildFile ("Sub").createDirectory().wasOk());
    ASSERT_TRUE (f.getChildFile ("Sub").getChildFile ("Inner.vnpreset").replaceWithText ("{\"version\": 1, \"name\": \"Inner\", \"parameters\": {}}"));
    ASSERT_TRUE (f.getChildFile ("big.vnpreset").replaceWithText ("{\"version\": 1, \"name\": \"Big\", \"parameters\": {}, \"pad\": \""
                                                                  + juce::String::repeatedString ("x", 1024 * 1024) + "\"}"));
    ASSERT_TRUE (fixtureFolder.getChildFile ("Upper.vnpreset").createSymbolicLink (f.getChildFile ("Linked.vnpreset"), false));

    const auto start = std::chrono::steady_clock::now();
    presets.ensureUserPresetsScanned();
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (5)) << "the pipe must not block the scan";

    EXPECT_EQ (presets.userPresetNames, (juce::StringArray { "alpha", "Bar", "Beta", "Beta", "Future", "Twin", "Twin" }));

    // Files are found by their sanitised name, and named by what they hold.
    presets.loadUserPreset ("Foo");
    expectIdentity (Source::User, 1, "Bar", true);
    EXPECT_EQ (value ("HP_FREQ"), 95.0f);
    EXPECT_EQ (value ("SAT_MACHINE"), 2.0f);
    EXPECT_EQ (value ("OS_FACTOR"), 1.0f) << "a stored excluded parameter is applied";
    EXPECT_EQ (processor.getTapeMachineSnapshot (2).drive, 9.5f);
    EXPECT_EQ (processor.getTapeMachineSnapshot (0), defaultTapeMachineSnapshots()[0]);
    EXPECT_EQ (undoSteps()[0], "User Preset: Bar");

    presets.loadUserPreset ("Bar");
    expectIdentity (Source::User, 1, "Bar", true);
    EXPECT_EQ (undoSteps()[0], "User Preset: Bar") << "no Bar.vnpreset: nothing applied";

    presets.loadUserPreset ("Twin 2");
    expectIdentity (Source::User, 5, "Twin", true); // the first of equal names
    EXPECT_EQ (value ("B1_GAIN"), -3.0f);
}

TEST_F (PresetManagerTest, LoadIgnoresFilesThatAreNotVersionOnePresets)
{
    copyFixtures();
    ASSERT_EQ (mkfifo (folder().getChildFile ("pipe.vnpreset").getFullPathName().toRawUTF8(), 0644), 0);
    ASSERT_TRUE (folder().getChildFile ("dir.vnpreset").createDirectory().wasOk());
    ASSERT_TRUE (folder().getChildFile ("params-array.vnpreset").replaceWithText ("{\"version\": 1, \"name\": \"A\", \"parameters\": [1]}"));

    randomiseParameters (3);
    const auto before = values();
    const auto steps = undoSteps();

    for (const auto* name : { "version2", "array", "garbage", "truncated", "deep", "latin1", "pipe", "dir",
                              "params-array", "missing", "hidden", ".hidden" })
    {
        presets.loadUserPreset (name);
        EXPECT_EQ (values(), before) << name;
        EXPECT_EQ (undoSteps(), steps) << name;
        expectIdentity (Source::Factory, 25, "Default", false);
    }
}

TEST_F (PresetManagerTest, RenameRewritesTheFileAndRemovesTheOldOne)
{
    ASSERT_TRUE (presets.saveAsPreset ("My preset"));
    const auto oldFile = presets.getPresetFile ("My preset");
    const auto original = vornel::presetjson::parse (oldFile.loadFileAsString());
    ASSERT_TRUE (original.has_value());
    presets.loadFactoryPreset (0);

    ASSERT_TRUE (presets.renamePreset ("My preset", "Other"));
    EXPECT_FALSE (oldFile.exists());
    const auto renamed = vornel::presetjson::parse (presets.getPresetFile ("Other").loadFileAsString());
    ASSERT_TRUE (renamed.has_value());
    EXPECT_EQ (memberNames (*renamed), memberNames (*original)) << "members keep their places";
    EXPECT_EQ (renamed->getProperty ("name", {}).toString(), "Other");
    EXPECT_EQ (renamed->getProperty ("created", {}).toString(), original->getProperty ("created", {}).toString());
    EXPECT_EQ (vornel::presetjson::toSingleLine (renamed->getProperty ("parameters", {})),
               vornel::presetjson::toSingleLine (original->getProperty ("parameters", {})));
    expectIdentity (Source::Factory, 0, "Other", false); // source and file flag stay as they were
    EXPECT_EQ (presets.userPresetNames, juce::StringArray ("Other"));

    // A file without "name" or "modified" gets both appended.
    ASSERT_TRUE (folder().getChildFile ("Bare.vnpreset").replaceWithText ("{\"version\": 1, \"parameters\": {}}"));
    ASSERT_TRUE (presets.renamePreset ("Bare", "Dressed"));
    EXPECT_EQ (memberNames (*vornel::presetjson::parse (presets.getPresetFile ("Dressed").loadFileAsString())),
               (juce::StringArray { "version", "parameters", "name", "modified" }));

    EXPECT_FALSE (presets.renamePreset ("Other", "   "));
    EXPECT_FALSE (presets.renamePreset ("Missing", "New"));
    ASSERT_TRUE (folder().getChildFile ("Broken.vnpreset").replaceWithText ("[1, 2]"));
    EXPECT_FALSE (presets.renamePreset ("Broken", "Fixed"));
    EXPECT_FALSE (presets.getPresetFile ("Fixed").exists());
    EXPECT_EQ (filesInFolder(), (juce::StringArray { "Broken.vnpreset", "Dressed.vnpreset", "Other.vnpreset" }));
}

TEST_F (PresetManagerTest, RenameOntoAnotherPathOfTheSameFileDeletesNothing)
{
    // On a case-insensitive volume "My preset" and "My Preset" are one file; here a link gives
    // the old name a second path to the new file, which is what the rename must recognise.
    ASSERT_TRUE (presets.saveAsPreset ("My Preset"));
    const auto newFile = presets.getPresetFile ("My Preset");
    const auto oldPath = presets.getPresetFile ("My preset");
    ASSERT_TRUE (newFile.createSymbolicLink (oldPath, false));

    ASSERT_TRUE (presets.renamePreset ("My preset", "My Preset"));
    EXPECT_TRUE (oldPath.exists()) << "nothing deleted";
    EXPECT_TRUE (newFile.existsAsFile());
    EXPECT_EQ (vornel::presetjson::parse (newFile.loadFileAsString())->getProperty ("name", {}).toString(), "My Preset");
}

TEST_F (PresetManagerTest, FailedWritesReturnFalseAndKeepFilesAndIdentity)
{
    // A file standing where the folder should be.
    ASSERT_TRUE (folder().getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (folder().replaceWithText ("not a folder"));
    EXPECT_FALSE (presets.saveAsPreset ("Lead"));
    EXPECT_EQ (folder().loadFileAsString(), "not a folder");
    expectIdentity (Source::Factory, 25, "Default", false);
    ASSERT_TRUE (folder().deleteFile());

    // A full disk while an earlier version of the preset exists.
    presets.userPresetsScanned = false;
    ASSERT_TRUE (presets.saveAsPreset ("Lead"));
    const auto file = presets.getPresetFile ("Lead");
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));
    presets.loadFactoryPreset (4);
    randomiseParameters (5);

    bool saved = true, renamed = true;
    {
        vornel::test::ScopedFileSizeLimit limit (64);
        saved = presets.saveAsPreset ("Lead");
        renamed = presets.renamePreset ("Lead", "Lead 2");
    }

    EXPECT_FALSE (saved);
    EXPECT_FALSE (renamed);
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    EXPECT_EQ (after, before) << "the previous file byte for byte";
    EXPECT_EQ (filesInFolder(), juce::StringArray ("Lead.vnpreset")) << "no temporary file, no renamed file";
    expectIdentity (Source::Factory, 4, getFactoryPresets()[4].name, false);
    EXPECT_EQ (presets.userPresetNames, juce::StringArray ("Lead"));
}

TEST_F (PresetManagerTest, BlankNamesAreRefusedButTheFolderIsCreated)
{
    EXPECT_FALSE (presets.saveAsPreset ("   "));
    EXPECT_FALSE (presets.saveAsPreset (""));
    EXPECT_TRUE (folder().isDirectory());
    EXPECT_TRUE (filesInFolder().isEmpty());

    ASSERT_TRUE (presets.saveAsPreset ("A:B"));
    ASSERT_TRUE (presets.saveAsPreset ("AB"));
    EXPECT_EQ (filesInFolder(), juce::StringArray ("AB.vnpreset")) << "names that sanitise alike share a file";
    EXPECT_EQ (presets.userPresetNames, juce::StringArray ("AB"));
}

TEST_F (PresetManagerTest, CopyThenPasteRestoresSettingsInOneUndoStep)
{
    vornel::test::FakeDesktopServices desktop;
    presets.loadFactoryPreset (7);
    randomiseParameters (21);
    processor.setTapeMachineSnapshots (oddSnapshots());
    const auto copied = values (true);

    presets.copyPresetToClipboard (desktop);
    const auto parsed = vornel::presetjson::parse (desktop.clipboard);
    ASSERT_TRUE (parsed.has_value());
    EXPECT_EQ (memberNames (*parsed), (juce::StringArray { "version", "name", "parameters", "tapeSnapshots" }));
    EXPECT_EQ (parsed->getProperty ("name", {}).toString(), getFactoryPresets()[7].name);
    EXPECT_FALSE (desktop.clipboard.containsAnyOf ("\r\n"));

    presets.loadArtistPreset (4);
    set ("HP_FREQ", 300.0f); // a change of its own, still waiting for the store to record it
    const auto beforePaste = values();

    EXPECT_EQ (presets.pastePresetFromClipboard (desktop), Problem::none);
    EXPECT_EQ (values (true), copied);
    EXPECT_EQ (snapshots(), oddSnapshots());
    expectIdentity (Source::User, -1, "Pasted", false);

    EXPECT_EQ (undoSteps()[0], "Paste Preset");
    ASSERT_TRUE (processor.undoManager.undo());
    EXPECT_EQ (values(), beforePaste) << "one undo step takes back the whole paste, and only it";
}

TEST_F (PresetManagerTest, BadPastedTextsChangeNothing)
{
    const auto tooDeep = "{\"version\": 1, \"parameters\": {}, \"x\": " + juce::String::repeatedString ("[", 40)
                       + juce::String::repeatedString ("]", 40) + "}";
    const auto tooLarge = "{\"version\": 1, \"parameters\": {\"HP_FREQ\": 50}, \"pad\": \""
                        + juce::String::repeatedString ("x", 1024 * 1024) + "\"}";

    const struct
    {
        juce::String text;
        Problem problem;
    } cases[] {
        { "", Problem::emptyText },
        { "   ", Problem::notAnObject },
        { "Drums | Punch Glue", Problem::notAnObject },
        { "[{\"version\": 1, \"parameters\": {}}]", Problem::notAnObject },
        { "\"{}\"", Problem::notAnObject },
        { "{\"version\": 1, \"parameters\": {\"HP_FREQ\": 50}", Problem::notAnObject },
        { "{\"version\": 1, \"parameters\": {\"HP_FREQ\": 50}} trailing", Problem::notAnObject },
        { tooDeep, Problem::notAnObject },
        { tooLarge, Problem::notAnObject },
        { "{}", Problem::wrongVersion },
        { "{\"parameters\": {\"HP_FREQ\": 50}}", Problem::wrongVersion },
        { "{\"version\": 2, \"parameters\": {\"HP_FREQ\": 50}}", Problem::wrongVersion },
        { "{\"version\": \"2\", \"parameters\": {\"HP_FREQ\": 50}}", Problem::wrongVersion },
        { "{\"version\": 0.5, \"parameters\": {\"HP_FREQ\": 50}}", Problem::wrongVersion },
        { "{\"version\": 1e999, \"parameters\": {\"HP_FREQ\": 50}}", Problem::wrongVersion },
        { "{\"version\": 4294967297, \"parameters\": {\"HP_FREQ\": 50}}", Problem::wrongVersion },
        { "{\"version\": 1}", Problem::noParameters },
        { "{\"version\": 1, \"parameters\": [50]}", Problem::noParameters },
        { "{\"version\": 1, \"parameters\": \"HP_FREQ=50\"}", Problem::noParameters },
        { "{\"version\": 1, \"parameters\": null}", Problem::noParameters },
    };

    presets.loadArtistPreset (2);
    randomiseParameters (8);
    const auto before = values();
    const auto beforeSnapshots = snapshots();
    const auto steps = undoSteps();

    for (const auto& c : cases)
    {
        const auto label = c.text.substring (0, 60);
        EXPECT_EQ (presets.applyPresetText (c.text), c.problem) << label;
        EXPECT_EQ (values(), before) << label;
        EXPECT_EQ (snapshots(), beforeSnapshots) << label;
        EXPECT_EQ (undoSteps(), steps) << label;
        expectIdentity (Source::Artist, 2, "Ilvo", false);
    }
}

TEST_F (PresetManagerTest, PastedTextIsReadAsLooselyAsTheFileFormatAllows)
{
    set ("OS_FACTOR", 0.0f);
    const auto text = juce::String::fromUTF8 (
        "{\"parameters\": {\"HP_FREQ\": \"120\", \"NOT_A_PARAMETER\": 1, \"OS_FACTOR\": 2, \"B1_GAIN\": \"nan\", "
        "\"B2_GAIN\": 1e300, \"HP_ON\": true, \"LP_FREQ\": {}}, \"name\": \"Ignored \xf0\x9f\x98\x80\", \"version\": \"1\", "
        "\"tapeSnapshots\": \"none\"}");

    EXPECT_EQ (presets.applyPresetText (text), Problem::none);
    EXPECT_EQ (value ("HP_FREQ"), 120.0f);
    EXPECT_EQ (value ("OS_FACTOR"), 2.0f) << "an excluded parameter named by the text is set";
    EXPECT_EQ (value ("B1_GAIN"), processor.apvts.getParameter ("B1_GAIN")->convertFrom0to1 (processor.apvts.getParameter ("B1_GAIN")->getDefaultValue()))
        << "not a number: left at its default";
    EXPECT_EQ (value ("B2_GAIN"), processor.apvts.getParameterRange ("B2_GAIN").end) << "past the range: nearest legal value";
    EXPECT_EQ (value ("HP_ON"), 1.0f);
    EXPECT_EQ (value ("LP_FREQ"), processor.apvts.getParameterRange ("LP_FREQ").start) << "an object converts to 0";
    expectIdentity (Source::User, -1, "Pasted", false);
    EXPECT_EQ (snapshots()[1], defaultTapeMachineSnapshots()[1]) << "no snapshot array: the rebuilt defaults stay";

    EXPECT_EQ (presets.applyPresetText ("{\"version\": 1.9, \"parameters\": {}}"), Problem::none) << "read as an integer";
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! PresetManager::excludedParams.contains (ranged->getParameterID()))
                EXPECT_NEAR (ranged->getValue(), ranged->getDefaultValue(), 1.0e-6f) << ranged->getParameterID();
}

TEST_F (PresetManagerTest, InfiniteAndOverflowingNumbersTakeTheNearestLegalValueOnEveryPath)
{
    enum Expected { rangeStart, rangeEnd, parameterDefault };

    // As text, the form a state's attribute holds; in JSON as a number where JSON can write one,
    // as text otherwise (and both ways where it can).
    const struct
    {
        const char* text;
        bool jsonNumber;
        Expected expected;
    } cases[] {
        { "inf", false, rangeEnd },        { "-inf", false, rangeStart },   { "1e400", true, rangeEnd },
        { "1e400", false, rangeEnd },      { "-1e400", true, rangeStart },  { "1e39", true, rangeEnd },
        { "-1e39", true, rangeStart },     { "-1e39", false, rangeStart },  { "1e300", true, rangeEnd },
        { "-99999", true, rangeStart },    { "nan", false, parameterDefault },
    };

    vornel::test::FakeDesktopServices desktop;
    const auto json = [] (const juce::String& id, const char* text, bool number)
    {
        const auto value = number ? juce::String (text) : "\"" + juce::String (text) + "\"";
        return "{\"version\": 1, \"name\": \"Odd\", \"parameters\": {\"" + id + "\": " + value + "}}";
    };

    const struct
    {
        const char* name;
        std::function<void (const juce::String&, const char*, bool)> apply;
    } paths[] {
        { "saved state",
          [this] (const juce::String& id, const char* text, bool)
          {
              const std::string xml = "<PARAMETERS VORNEL_STATE_VERSION=\"10\"><PARAM id=\"" + id.toStdString()
                                    + "\" value=\"" + text + "\"/></PARAMETERS>";
              juce::MemoryOutputStream block;
              block.writeInt (0x21324356);
              block.writeInt ((int) xml.size());
              block.write (xml.data(), xml.size());
              block.writeByte (0);
              processor.setStateInformation (block.getData(), (int) block.getDataSize());
          } },
        { "pasted text",
          [&] (const juce::String& id, const char* text, bool number)
          {
              desktop.clipboard = json (id, text, number);
              ASSERT_EQ (presets.pastePresetFromClipboard (desktop), Problem::none);
          } },
        { "preset file",
          [&] (const juce::String& id, const char* text, bool number)
          {
              ASSERT_TRUE (folder().createDirectory().wasOk());
              ASSERT_TRUE (folder().getChildFile ("Odd.vnpreset").replaceWithText (json (id, text, number)));
              presets.refreshUserPresetList();
              presets.loadUserPreset ("Odd");
              ASSERT_EQ (presets.getCurrentIdentity().name, "Odd");
          } },
    };

    for (const auto* id : { "B1_GAIN", "HP_FREQ", "SAT_MIX", "CONSOLE_MODE" })
    {
        auto& parameter = *processor.apvts.getParameter (id);
        const auto& range = parameter.getNormalisableRange();
        const float expectedValues[] { range.start, range.end, parameter.convertFrom0to1 (parameter.getDefaultValue()) };

        for (const auto& c : cases)
        {
            for (const auto& path : paths)
            {
                set (id, range.convertFrom0to1 (0.37f)); // neither end nor the default
                path.apply (id, c.text, c.jsonNumber);
                EXPECT_EQ (value (id), expectedValues[c.expected])
                    << id << " = " << c.text << (c.jsonNumber ? " (JSON number)" : " (text)") << " through the " << path.name;
            }
        }
    }
}

TEST_F (PresetManagerTest, SavesOnlyFilesThatTheListShowsAndLoads)
{
    // Everything in a file but its name stays the same from save to save.
    ASSERT_TRUE (presets.saveAsPreset ("x"));
    const auto rest = (size_t) presets.getPresetFile ("x").getSize() - 1;
    ASSERT_LT (rest, vornel::presetjson::maximumTextBytes);
    const auto longest = vornel::presetjson::maximumTextBytes - rest;
    ASSERT_TRUE (presets.getPresetFile ("x").deleteFile());

    const auto name = [] (size_t bytes) { return juce::String::repeatedString ("n", (int) bytes); };

    // Long names of one letter all share one file name (the first 200 letters): each save that
    // is refused must leave the file of the one before it.
    const struct
    {
        const char* label;
        juce::String name;
        bool saved;
    } cases[] {
        { "short", "Short", true },
        { "longest that the reader accepts", name (longest), true },
        { "one byte more", name (longest + 1), false },
        { "two MiB", name (2 * 1024 * 1024), false },
        { "longest again", name (longest), true },
    };

    for (const auto& c : cases)
    {
        const auto file = presets.getPresetFile (c.name);
        juce::MemoryBlock before;
        file.loadFileAsData (before);
        const auto namesBefore = presets.getUserPresetNames();
        const auto identityBefore = presets.getCurrentIdentity();

        EXPECT_EQ (presets.fitsInPresetFile (c.name), c.saved) << c.label;
        EXPECT_EQ (presets.saveAsPreset (c.name), c.saved) << c.label;

        if (c.saved)
        {
            EXPECT_LE ((size_t) file.getSize(), vornel::presetjson::maximumTextBytes) << c.label;
            EXPECT_TRUE (presets.getUserPresetNames().contains (c.name)) << c.label << ": listed";
            presets.loadFactoryPreset (2);
            presets.loadUserPreset (c.name);
            EXPECT_TRUE (presets.getCurrentIdentity().name == c.name) << c.label << ": loads";
            EXPECT_EQ (undoSteps()[0].length(), juce::String ("User Preset: ").length() + c.name.length()) << c.label;
        }
        else
        {
            juce::MemoryBlock after;
            file.loadFileAsData (after);
            EXPECT_EQ (after, before) << c.label << ": the file as it was";
            EXPECT_TRUE (presets.getUserPresetNames() == namesBefore) << c.label;
            EXPECT_TRUE (presets.getCurrentIdentity().name == identityBefore.name) << c.label;
            EXPECT_EQ (presets.getCurrentIdentity().source, identityBefore.source) << c.label;
        }
    }

    // A rename is refused alike, before the old file goes.
    EXPECT_FALSE (presets.renamePreset ("Short", name (longest + 1)));
    EXPECT_TRUE (presets.getPresetFile ("Short").existsAsFile());
    EXPECT_TRUE (presets.getUserPresetNames().contains ("Short"));
    ASSERT_TRUE (presets.getPresetFile (name (longest)).deleteFile());
    EXPECT_TRUE (presets.renamePreset ("Short", name (longest)));
    EXPECT_FALSE (presets.getPresetFile ("Short").existsAsFile());
    EXPECT_LE ((size_t) presets.getPresetFile (name (longest)).getSize(), vornel::presetjson::maximumTextBytes);
    EXPECT_EQ (presets.getUserPresetNames().size(), 1);
}

TEST_F (PresetManagerTest, ListsOnlyFilesWhoseExtensionLoads)
{
    // Linux tells letter case apart: only the exact extension is the file of a preset name.
    const struct
    {
        const char* fileName;
        const char* storedName;
        bool listed;
    } cases[] {
        { "lower.vnpreset", "Lower", true },
        { "UPPER.VNPRESET", "Upper", false },
        { "Mixed.VnPreset", "Mixed", false },
        { "Trailing.vnpreset.txt", "Trailing", false },
    };

    ASSERT_TRUE (folder().createDirectory().wasOk());
    for (const auto& c : cases)
        ASSERT_TRUE (folder().getChildFile (c.fileName).replaceWithText (
            juce::String ("{\"version\": 1, \"name\": \"") + c.storedName + "\", \"parameters\": {\"B1_GAIN\": 5}}"));

    presets.ensureUserPresetsScanned();

    for (const auto& c : cases)
    {
        EXPECT_EQ (presets.getUserPresetNames().contains (c.storedName), c.listed) << c.fileName;

        // What is listed loads; what is not listed does not load either.
        presets.loadFactoryPreset (0);
        presets.loadUserPreset (juce::File::createFileWithoutCheckingPath ("/" + juce::String (c.fileName)).getFileNameWithoutExtension());
        EXPECT_EQ (presets.getCurrentIdentity().name == c.storedName, c.listed) << c.fileName;
    }
}

TEST_F (PresetManagerTest, RingPositionsAndSteps)
{
    const auto lastArtist = (int) getArtistPresets().size() - 1;
    ASSERT_EQ (getFactoryPresets().size(), 26u);
    ASSERT_EQ (lastArtist, 12);

    const struct
    {
        int source, index, global;
    } positions[] {
        { 0, 3, 3 },    { 0, 99, 25 },  { 0, -1, -1 },  { 1, 0, 26 },  { 1, -5, 26 }, { 1, 99, 38 },
        { 2, 0, 39 },   { 2, -1, -1 },  { 7, 4, 0 },    { 2, std::numeric_limits<int>::max(), std::numeric_limits<int>::max() },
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

    const Step withoutUserPresets[] {
        { 0, 25, true, 1, 0 },           // "Default" -> first artist preset
        { 0, 25, false, 0, 24 },
        { 0, 0, false, 1, lastArtist },  // wraps to the last preset of the ring
        { 1, lastArtist, true, 0, 0 },
        { 1, 0, false, 0, 25 },
        { 2, -1, true, 0, 0 },           // after a paste
        { 2, -1, false, 1, lastArtist },
        { 0, -1, true, 0, 0 },
        { 7, 4, true, 0, 1 },            // a source naming no list counts as position 0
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
    EXPECT_EQ (undoSteps()[0], "User Preset: b");
}

TEST_F (PresetManagerTest, ArtistPresetsResetEverythingTheyDoNotSet)
{
    const auto& artists = getArtistPresets();
    ASSERT_EQ (artists.size(), 13u);

    for (int i = 0; i < (int) artists.size(); ++i)
    {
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

            auto expected = ranged->getDefaultValue();
            for (const auto& a : preset.assignments)
                if (a.parameterId == id)
                    expected = ranged->convertTo0to1 (a.value);

            EXPECT_NEAR (ranged->getValue(), expected, 1.0e-6f) << preset.name << " " << id;
        }

        EXPECT_EQ ((std::vector<float> { value ("OS_FACTOR"), value ("OUTPUT_PROTECT_ON"), value ("OUTPUT_CEILING_DB"),
                                         value ("MASTER_BYPASS"), value ("SAT_OUTPUT_DB") }),
                   excludedBefore)
            << preset.name;
        expectIdentity (Source::Artist, i, preset.name, false);
        EXPECT_EQ (undoSteps()[0], "Artist Preset: " + preset.name);
    }

    for (const auto index : { -1, 13, std::numeric_limits<int>::max() })
    {
        presets.loadArtistPreset (index);
        expectIdentity (Source::Artist, 12, "Sample Bus", false);
    }
}

TEST_F (PresetManagerTest, RestoreStateFindsUserPresetsByName)
{
    ASSERT_TRUE (folder().createDirectory().wasOk());
    ASSERT_TRUE (folder().getChildFile ("K.vnpreset").replaceWithText ("{\"version\": 1, \"name\": \"Keep\", \"parameters\": {}}"));
    const auto before = values();

    presets.restoreState (Source::User, 3, "Keep", true);
    EXPECT_TRUE (presets.userPresetsScanned) << "a user preset with a name scans on first use";
    expectIdentity (Source::User, 0, "Keep", true);

    presets.restoreState (Source::User, 3, "Gone", true);
    expectIdentity (Source::User, -1, "Gone", false);

    presets.restoreState (Source::User, 3, "", true);
    expectIdentity (Source::User, 3, "", true);

    presets.restoreState (Source::Factory, 2, "", false);
    expectIdentity (Source::Factory, 2, getFactoryPresets()[2].name, false);

    presets.restoreState (Source::Artist, 99, "", false);
    expectIdentity (Source::Artist, 99, "", false);

    presets.restoreState ((Source) 9, 1, "", false);
    expectIdentity ((Source) 9, 1, "", false);

    EXPECT_EQ (values(), before) << "restoring an identity applies nothing";
}

TEST_F (PresetManagerTest, OpenPresetsFolderCreatesAndRevealsIt)
{
    vornel::test::FakeDesktopServices desktop;
    presets.revealPresetFolder (desktop);
    EXPECT_TRUE (folder().isDirectory());
    EXPECT_EQ (desktop.revealed, juce::Array<juce::File> { folder() });
    EXPECT_FALSE (presets.userPresetsScanned);
}

TEST_F (PresetManagerTest, ThreadedStateRestoreWhileTheEditorRescans)
{
    ASSERT_TRUE (presets.saveAsPreset ("Shared"));
    std::atomic<bool> stop { false };

    std::thread host ([&]
    {
        while (! stop.load())
            presets.restoreState (Source::User, 0, "Shared", true);
    });

    for (int i = 0; i < 200; ++i)
    {
        presets.refreshUserPresetList();
        EXPECT_EQ (presets.getUserPresetNames(), juce::StringArray ("Shared"));
        EXPECT_GE (presets.getGlobalPresetIndex(), 0);
    }

    stop.store (true);
    host.join();
    expectIdentity (Source::User, 0, "Shared", true);
}
