#include "presets/PresetJson.h"
#include "presets/PresetManagerTest.h"
#include "support/OddEntries.h"

#include <gtest/gtest.h>

#include <chrono>

using vornel::test::PresetManagerTest;
using namespace std::chrono_literals;

// Whatever stands in the preset folder under a preset's file name, the scan, a load and a rename
// return at once, take nothing from it and leave it exactly as it is.
TEST_F (PresetManagerTest, OddEntriesAreNeitherListedNorLoadedAndStayAsTheyAre)
{
    ASSERT_TRUE (presets.saveAsPreset ("Good"));
    std::vector<std::pair<juce::String, std::string>> odd;

    for (const auto entry : vornel::test::allOddEntries)
    {
        const juce::String name ("Odd " + juce::String (static_cast<int> (odd.size())));
        const juce::String head = "{\"version\": 1, \"name\": \"" + name + "\", \"parameters\": {}, \"pad\": \"";
        const auto total = static_cast<int> (vornel::presetjson::maximumTextBytes) + 1;
        const auto file = presets.getPresetFile (name);
        vornel::test::makeOddEntry (entry, file, head + juce::String::repeatedString ("x", total - head.length() - 2) + "\"}");
        odd.emplace_back (name, vornel::test::describeEntry (file));
    }

    randomiseParameters (5);
    const auto before = values();
    const auto steps = undoSteps();

    vornel::test::returnsWithin (30s, "Scanning the preset folder", [&] { presets.refreshUserPresetList(); });
    EXPECT_EQ (presets.getUserPresetNames(), juce::StringArray ("Good"));

    for (const auto& [oddName, description] : odd)
    {
        const auto name = oddName; // a lambda cannot capture a structured binding in clang before 16
        SCOPED_TRACE (vornel::test::nameOf (vornel::test::allOddEntries[name.getTrailingIntValue()]));
        vornel::test::returnsWithin (30s, "Loading it", [&] { presets.loadUserPreset (name); });
        EXPECT_EQ (values(), before);
        EXPECT_EQ (undoSteps(), steps);

        bool renamed = true;
        vornel::test::returnsWithin (30s, "Renaming it", [&] { renamed = presets.renamePreset (name, name + " renamed"); });
        EXPECT_FALSE (renamed);
        EXPECT_EQ (vornel::test::describeEntry (presets.getPresetFile (name)), description);
        EXPECT_FALSE (presets.getPresetFile (name + " renamed").exists());
    }
}
