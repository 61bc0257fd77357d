#include "updates/UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

TEST_F (UpdatesFolderCarryOver, TheOldFoldersStateIsCopiedOnceAndKept)
{
    writeLegacyState (stateWith ("automatic", false));
    const auto oldBytes = legacyStateFile (home).loadFileAsString();

    auto service = make();
    EXPECT_TRUE (configFolder (home).getChildFile ("HVK/Updates/v1").isDirectory());
    EXPECT_EQ (vornel::test::stateFile().loadFileAsString(), oldBytes);
    EXPECT_EQ (legacyStateFile (home).loadFileAsString(), oldBytes);

    // The user's choice survives the move: the service reads it from the new folder.
    pass (*service);
    EXPECT_FALSE (service->snapshot().automatic);

    // Leftovers of the copy never stay beside the state.
    EXPECT_EQ (configFolder (home).getChildFile ("HVK/Updates/v1").findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0);
}

TEST_F (UpdatesFolderCarryOver, AStateInTheNewFolderIsNeverReplaced)
{
    writeLegacyState (stateWith ("automatic", false));
    vornel::test::writeState (stateWith ("beta", true));
    const auto newBytes = vornel::test::stateFile().loadFileAsString();

    auto service = make();
    EXPECT_EQ (vornel::test::stateFile().loadFileAsString(), newBytes);
}
