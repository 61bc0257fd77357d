#include "support/OddEntries.h"
#include "updates/UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using hvk::updates::Service;

// Where the update files shared by every instance live on Linux: the XDG configuration folder.

namespace
{
juce::File configFolder (const vornel::test::ScopedTemporaryHome& home)
{
    return home.get().getChildFile (".config");
}

juce::File legacyStateFile (const vornel::test::ScopedTemporaryHome& home)
{
    return configFolder (home).getChildFile ("Application Support/HVK/Updates/v1/vornel.json");
}
} // namespace

TEST (UpdatesFolder, FollowsXdgConfigHomeWhenItIsAbsolute)
{
    vornel::test::ScopedTemporaryHome home;
    const auto elsewhere = home.get().getChildFile ("elsewhere");

    struct Case
    {
        const char* configHome; // nullptr: unset
        juce::File expectedBase;
    };
    const Case cases[] {
        { nullptr, configFolder (home) },
        { "", configFolder (home) },
        { "relative/config", configFolder (home) },
        { elsewhere.getFullPathName().toRawUTF8(), elsewhere },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.configHome == nullptr ? "unset" : c.configHome);
        if (c.configHome == nullptr)
            unsetenv ("XDG_CONFIG_HOME");
        else
            setenv ("XDG_CONFIG_HOME", c.configHome, 1);

        EXPECT_EQ (hvk::updates::updatesFolder().getFullPathName(),
                   c.expectedBase.getChildFile ("HVK/Updates/v1").getFullPathName());
        EXPECT_FALSE (hvk::updates::updatesFolder().getFullPathName().contains ("Application Support"));
    }
}

class UpdatesFolderCarryOver : public vornel::test::SteppedServices
{
protected:
    void writeLegacyState (const juce::var& state)
    {
        ASSERT_TRUE (legacyStateFile (home).getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (hvk::updates::writeStateFile (legacyStateFile (home), state));
    }

    static juce::var stateWith (const char* key, const juce::var& value)
    {
        auto state = vornel::test::object();
        state.getDynamicObject()->setProperty (key, value);
        return state;
    }
};

TEST_F (UpdatesFolderCarryOver, TheOldFoldersStateIsCarriedOverOnceAndKept)
{
    writeLegacyState (stateWith ("automatic", false));
    const auto oldBytes = legacyStateFile (home).loadFileAsString();

    auto service = make();
    EXPECT_TRUE (configFolder (home).getChildFile ("HVK/Updates/v1").isDirectory());

    // The user's choice survives the move: the first pass reads it from the new folder.
    pass (*service);
    EXPECT_FALSE (service->snapshot().automatic);
    EXPECT_FALSE (Service::prefs (vornel::test::readState(), true).automatic);
    EXPECT_EQ (legacyStateFile (home).loadFileAsString(), oldBytes);

    // Carried over once: a later choice is not undone by the old file.
    service->action (hvk::updates::Action::EnableAutomatic, 0);
    pass (*service);
    pass (*service);
    EXPECT_TRUE (service->snapshot().automatic);

    // Leftovers of the copy never stay beside the state.
    EXPECT_EQ (configFolder (home).getChildFile ("HVK/Updates/v1").findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0);
}

TEST_F (UpdatesFolderCarryOver, WithoutHardLinksTheOldStateIsStillCarriedOver)
{
    writeLegacyState (stateWith ("automatic", false));
    const auto oldBytes = legacyStateFile (home).loadFileAsString();

    for (const bool noReplacingRename : { false, true })
    {
        SCOPED_TRACE (noReplacingRename ? "no RENAME_NOREPLACE" : "RENAME_NOREPLACE");
        vornel::test::stateFile().deleteFile();
        const vornel::test::NoHardLinks noLinks (noReplacingRename);

        // "Automatic checks off" survives the first pass instead of the defaults being written.
        auto service = make();
        pass (*service);
        EXPECT_FALSE (service->snapshot().automatic);
        EXPECT_FALSE (Service::prefs (vornel::test::readState(), true).automatic);
        EXPECT_EQ (legacyStateFile (home).loadFileAsString(), oldBytes);
        EXPECT_EQ (hvk::updates::updatesFolder().findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0);
    }
}

TEST_F (UpdatesFolderCarryOver, AStateInTheNewFolderIsNeverReplaced)
{
    writeLegacyState (stateWith ("automatic", false));
    vornel::test::writeState (stateWith ("beta", true));
    const auto newBytes = vornel::test::stateFile().loadFileAsString();

    auto service = make();
    pass (*service);
    EXPECT_TRUE (Service::prefs (vornel::test::readState(), false).beta);
    EXPECT_TRUE (Service::prefs (vornel::test::readState(), false).automatic);
}

TEST (UpdatesFolder, APassCreatesTheFolderOnceItCan)
{
    vornel::test::ScopedTemporaryHome home;

    // A file where the folder's parent belongs: the folder cannot be created for now.
    const auto blocker = configFolder (home).getChildFile ("HVK");
    ASSERT_TRUE (configFolder (home).createDirectory().wasOk());
    ASSERT_TRUE (blocker.replaceWithText ("not a folder"));

    Service service (vornel::test::testConfig());
    EXPECT_FALSE (hvk::updates::ServiceTestAccess::prepare (service));
    hvk::updates::ServiceTestAccess::pass (service);
    EXPECT_EQ (blocker.loadFileAsString(), "not a folder");

    // Once the way is clear, the next pass creates the folder and writes the state file.
    ASSERT_TRUE (blocker.deleteFile());
    hvk::updates::ServiceTestAccess::pass (service);
    EXPECT_TRUE (vornel::test::stateFile().existsAsFile());
}

TEST (UpdatesFolder, ASettingChangedAfterTheFolderWentIsRefusedForWhatStandsInItsPlace)
{
    for (const auto entry : vornel::test::allOddEntries)
    {
        SCOPED_TRACE (vornel::test::nameOf (entry));
        vornel::test::ScopedTemporaryHome home;
        const auto hvkFolder = configFolder (home).getChildFile ("HVK");
        using Access = hvk::updates::ServiceTestAccess;

        Service running (vornel::test::testConfig());
        ASSERT_TRUE (Access::prepare (running));
        Access::pass (running);

        // The whole HVK folder replaced while the service runs.
        ASSERT_TRUE (hvkFolder.deleteRecursively());
        vornel::test::makeOddEntry (entry, hvkFolder, juce::String::repeatedString ("x", 64));
        const auto before = vornel::test::describeEntry (hvkFolder);
        running.action (hvk::updates::Action::EnableBeta, 0);
        Access::pass (running);

        if (entry == vornel::test::OddEntry::folder)
        {
            // A folder in its place: the update folder is made in it again and the change saved.
            EXPECT_TRUE (running.snapshot().beta);
            EXPECT_EQ (running.snapshot().unsavedSettings, 0);
            EXPECT_EQ (hvkFolder.getChildFile ("keep").loadFileAsString(), "kept");
            continue;
        }

        // The user hears what a service started now says, not a word about the lock file.
        Service started (vornel::test::testConfig());
        EXPECT_FALSE (Access::prepare (started));
        started.action (hvk::updates::Action::EnableBeta, 0);
        Access::pass (started);
        ASSERT_EQ (started.snapshot().unsavedSettings, 1);
        EXPECT_TRUE (started.snapshot().unsavedReason.contains ("not a folder")) << started.snapshot().unsavedReason;

        EXPECT_FALSE (running.snapshot().beta);
        EXPECT_EQ (running.snapshot().unsavedSettings, 1);
        EXPECT_EQ (running.snapshot().unsavedReason, started.snapshot().unsavedReason);
        EXPECT_EQ (vornel::test::describeEntry (hvkFolder), before);
    }
}
