// "Open Presets Folder" with the system's file manager, on a machine that has none.

#include "EditorUserSupport.h"

#include <cstdlib>
#include <unistd.h>

namespace
{
using namespace vornel::test::ui;

/** Children of this process that have ended but were never waited for. */
int defunctChildren()
{
    int count = 0;
    const auto self = juce::String ((int) getpid());
    for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false, "*"))
    {
        // /proc/<pid>/stat: "pid (name) state ppid ...", the name may hold spaces or parentheses.
        const auto stat = entry.getChildFile ("stat").loadFileAsString();
        const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
        if (fields.size() > 1 && fields[1] == self && fields[0] == "Z")
            ++count;
    }
    return count;
}

class PresetsFolderTest : public OnScreenEditorTest
{
protected:
    void SetUp() override
    {
        OnScreenEditorTest::SetUp();
        // No file manager, no browser: nothing on the search path.
        const char* path = std::getenv ("PATH");
        savedPath = path != nullptr ? path : "";
        setenv ("PATH", emptyFolder.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        setenv ("PATH", savedPath.toRawUTF8(), 1);
        OnScreenEditorTest::TearDown();
    }

    juce::TemporaryFile emptyFolderFile;
    juce::File emptyFolder = emptyFolderFile.getFile();
    juce::String savedPath;
};

TEST_F (PresetsFolderTest, OpeningTheFolderWithoutAFileManagerLeavesNoDefunctChild)
{
    ASSERT_TRUE (emptyFolder.createDirectory());
    openEditor (false, false); // the system's own desktop services
    ASSERT_EQ (defunctChildren(), 0);

    for (int i = 0; i < 5; ++i)
        choosePresetMenuItem (*editor, "Open Presets Folder");

    // The shells find nothing to run and end at once; give them ample time to be gone.
    pump (500);
    EXPECT_EQ (defunctChildren(), 0);
    EXPECT_TRUE (processor->getPresetManager().presetDirectory.isDirectory()) << "the folder is made to be shown";
    emptyFolder.deleteRecursively();
}
} // namespace
