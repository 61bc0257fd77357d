// Preset files whose file name does not follow the name they store, as the preset menu lists them.

#include "ui/PresetBrowserTest.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
using namespace vornel::test::presetbrowser;

TEST_F (PresetBrowserTest, EveryListedEntryLoadsRenamesAndDeletesTheFileItWasListedFrom)
{
    // A preset file: its name in the folder, the name it stores (none when empty) and an output
    // gain no other file of its case has, so that a load shows which file was read.
    struct Stored
    {
        juce::String fileName;
        juce::String name;
        float gain;
    };
    struct Case
    {
        const char* label;
        std::vector<Stored> files;
        juce::String entry;    // the name the menu lists
        juce::String fileName; // the file that entry must act on
        float gain;
    };
    // "Shortcut.vnpreset" is a link to Ext.vnpreset in a folder beside the presets folder.
    const juce::String link ("Shortcut.vnpreset");
    const std::vector<Case> cases {
        { "renamed by hand", { { "Moved.vnpreset", "Original", 1.0f } }, "Original", "Moved.vnpreset", 1.0f },
        { "a copy saved as X (1)", { { "X.vnpreset", "X", 2.0f }, { "X (1).vnpreset", "X", 3.0f } }, "X", "X (1).vnpreset", 3.0f },
        { "a link to a file outside the folder", {}, "Ext", link, 4.0f },
        { "beside a file storing no name", { { "Pad.vnpreset", "", 5.0f }, { "Pad copy.vnpreset", "Pad", 6.0f } }, "Pad", "Pad copy.vnpreset", 6.0f },
        { "two files storing one name, the first", { { "Twin 1.vnpreset", "Twin", 7.0f }, { "Twin 2.vnpreset", "Twin", 8.0f } }, "Twin", "Twin 1.vnpreset", 7.0f },
        { "two files storing one name, the second", { { "Twin 1.vnpreset", "Twin", 7.0f }, { "Twin 2.vnpreset", "Twin", 8.0f } }, "Twin", "Twin 2.vnpreset", 8.0f },
    };

    const auto elsewhere = home.get().getChildFile ("Elsewhere");
    const auto target = elsewhere.getChildFile ("Ext.vnpreset");
    const auto presetText = [] (const juce::String& name, float gain) {
        return "{\"version\": 1, " + (name.isEmpty() ? juce::String() : "\"name\": \"" + name + "\", ")
               + "\"parameters\": {\"OUTPUT_GAIN\": " + juce::String (gain) + "}}";
    };
    // Every entry of the folder (a link as where it leads) and the file outside.
    const auto contents = [this, &target] {
        std::map<juce::String, juce::String> found;
        for (const auto& f : folder().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            found[f.getFileName()] = f.isSymbolicLink() ? "link to " + f.getLinkedTarget().getFullPathName() : f.loadFileAsString();
        found["outside: " + target.getFullPathName()] = target.loadFileAsString();
        return found;
    };

    for (const auto* action : { "load", "rename", "delete" })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.label) + ", " + action);
            ASSERT_TRUE (folder().deleteRecursively() && folder().createDirectory().wasOk());
            ASSERT_TRUE (elsewhere.createDirectory().wasOk());
            ASSERT_TRUE (target.replaceWithText (presetText ("Ext", 4.0f)));
            if (c.fileName == link)
            {
                ASSERT_TRUE (target.createSymbolicLink (folder().getChildFile (link), false));
            }
            for (const auto& f : c.files)
            {
                ASSERT_TRUE (folder().getChildFile (f.fileName).replaceWithText (presetText (f.name, f.gain)));
            }
            presets().loadFactoryPreset (0);
            auto expected = contents();

            // Nothing is listed under a file name: a file storing no name is not listed at all.
            int listed = 0;
            for (const auto& line : menuLines())
                if (line.path.startsWith ("My Presets/"))
                {
                    ++listed;
                    EXPECT_TRUE (line.path.endsWith ("/" + c.entry)) << line.path;
                }
            const auto named = std::count_if (c.files.begin(), c.files.end(), [] (const Stored& f) { return f.name.isNotEmpty(); });
            EXPECT_EQ (listed, (int) named + (c.fileName == link ? 1 : 0));

            // The entry of that file: among entries of one name, the one whose load reads it.
            bool loaded = false;
            for (const auto& line : menuLines())
                if (! loaded && line.path == "My Presets/" + c.entry)
                {
                    line.action();
                    loaded = std::abs (raw ("OUTPUT_GAIN") - c.gain) < 1.0e-4f;
                }
            EXPECT_TRUE (loaded) << "no entry of " << c.entry << " loads " << c.fileName;
            if (! loaded)
                continue;
            EXPECT_EQ (identity().name, c.entry);
            EXPECT_TRUE (identity().fileBacked);
            EXPECT_EQ (shownName(), c.entry);
            EXPECT_EQ (openAlert(), nullptr);

            if (juce::String (action) == "rename")
            {
                const juce::String renamed ("Renamed");
                choose ("Rename...");
                auto* dialog = openAlert();
                ASSERT_NE (dialog, nullptr);
                answer (*dialog, "Rename", &renamed);
                EXPECT_EQ (openAlert(), nullptr) << "nothing to ask or report";
                const auto written = juce::JSON::parse (fileOf ("Renamed").loadFileAsString());
                EXPECT_EQ (written.getProperty ("name", {}).toString(), "Renamed");
                EXPECT_NEAR ((float) written.getProperty ("parameters", {}).getProperty ("OUTPUT_GAIN", {}), c.gain, 1.0e-4f);
                EXPECT_FALSE (fileOf ("Renamed").isSymbolicLink());
                EXPECT_EQ (identity().name, "Renamed");
                EXPECT_TRUE (identity().fileBacked);
                expected.erase (c.fileName);
                expected["Renamed.vnpreset"] = fileOf ("Renamed").loadFileAsString();
            }
            else if (juce::String (action) == "delete")
            {
                choose ("Delete");
                auto* box = openAlert();
                ASSERT_NE (box, nullptr);
                answer (*box, "OK");
                EXPECT_EQ (openAlert(), nullptr) << "nothing to report";
                expected.erase (c.fileName);
            }

            EXPECT_EQ (contents(), expected) << "the entry's own file alone changed; a link's target never";
        }
}

} // namespace
