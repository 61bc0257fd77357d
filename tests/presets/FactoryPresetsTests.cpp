/*
 * Pins the factory and artist preset tables as data. It checks names and their order, total
 * assignment counts, that each accessor returns the same table every call, and that no preset sets
 * a parameter twice. It also checks that every value lies inside its parameter's range and on its
 * step grid, which presets may set the excluded IDs, and spot values with their place in the
 * order.
 */
#include "presets/FactoryPresets.h"
#include "support/ParameterFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>

namespace
{
// Returns the first assignment for the ID, or nullopt when the preset does not set it; another
// test rules out a second one.
std::optional<float> valueOf (const FactoryPreset& preset, const juce::String& parameterId)
{
    for (const auto& assignment : preset.assignments)
        if (assignment.parameterId == parameterId)
            return assignment.value;

    return std::nullopt;
}

// Only "MixBus | Mix Ready" may set these; no artist preset may set any of them.
const juce::StringArray excludedIds { "OS_FACTOR", "OUTPUT_PROTECT_ON", "OUTPUT_CEILING_DB",
                                      "MASTER_BYPASS", "SAT_OUTPUT_DB" };

// Sums assignment counts over a table, a check that no assignment was added or dropped: 452 for
// the factory table, 152 for the artist table.
size_t totalAssignments (const std::vector<FactoryPreset>& table)
{
    size_t total = 0;
    for (const auto& preset : table)
        total += preset.assignments.size();
    return total;
}
} // namespace

TEST (FactoryPresets, NamesAndOrderAreTheHostProgramList)
{
    const juce::StringArray expected {
        "Drums | Punch Glue",
        "Drums | Parallel Smash",
        "Drums | Room Tightener",
        "Vocals | Clean Presence",
        "Vocals | Dense Modern",
        "Vocals | Warm Narration",
        "Bass | Tight Sub",
        "Bass | Round Vintage",
        "Bass | Edge Growl",
        "Guitar | Rhythm Bite",
        "Guitar | Lead Forward",
        "Guitar | Acoustic Shine",
        "Keys | EP Polish",
        "Keys | Synth Lift",
        "Keys | Warm Pad",
        "MixBus | Mix Ready",
        "MixBus | Subtle Glue",
        "MixBus | Loud Punch",
        "MixBus | Air Lift",
        "Master | Gentle Finish",
        "Master | Vintage Soft",
        "Master | Bright Open",
        "FX | LoFi Crunch",
        "FX | Pump Wide",
        "FX | Tape Drive",
        "Default",
    };

    const auto& presets = getFactoryPresets();
    // Asserted first so the indexed loop below never reads past the 26 expected names.
    ASSERT_EQ (presets.size(), 26u);
    for (size_t i = 0; i < presets.size(); ++i)
        EXPECT_EQ (presets[i].name, expected[(int) i]) << "at " << i;

    EXPECT_EQ (presets[25].name, "Default");
    EXPECT_EQ (totalAssignments (presets), 452u);
    // Address equality: the function returns a reference to one table, not a fresh copy each call.
    EXPECT_EQ (&presets, &getFactoryPresets()) << "always the same table";
}

TEST (FactoryPresets, ArtistNamesKeepTheirStoredOrder)
{
    const juce::StringArray expected { "808", "After Reverb", "Ilvo", "Bass 2", "Bass",
                                       "BGV 1", "BGV 2", "Drum Bus 2", "Drum Bus", "Drums 2",
                                       "Female Vox", "Male Vox", "Sample Bus" };

    const auto& presets = getArtistPresets();
    ASSERT_EQ (presets.size(), 13u);
    for (size_t i = 0; i < presets.size(); ++i)
    {
        EXPECT_EQ (presets[i].name, expected[(int) i]) << "at " << i;
        // Artist names never use the "Category | Name" form the factory names share.
        EXPECT_FALSE (presets[i].name.contains (" | ")) << presets[i].name;
    }

    EXPECT_EQ (totalAssignments (presets), 152u);
    EXPECT_EQ (&presets, &getArtistPresets());
}

TEST (FactoryPresets, NoPresetAssignsAParameterTwice)
{
    for (const auto* table : { &getFactoryPresets(), &getArtistPresets() })
    {
        for (const auto& preset : *table)
        {
            // A fresh set for each preset, so two presets may set the same ID.
            std::set<juce::String> seen;
            for (const auto& assignment : preset.assignments)
                EXPECT_TRUE (seen.insert (assignment.parameterId).second)
                    << preset.name << " assigns " << assignment.parameterId << " twice";
        }
    }
}

TEST (FactoryPresets, EveryValueIsALegalPlainValueOfItsParameter)
{
    vornel::test::ParameterFixture params;

    for (const auto* table : { &getFactoryPresets(), &getArtistPresets() })
    {
        for (const auto& preset : *table)
        {
            for (const auto& assignment : preset.assignments)
            {
                auto* parameter = params.apvts.getParameter (assignment.parameterId);
                // ASSERT ends the test at the first unknown ID, before parameter is dereferenced.
                ASSERT_NE (parameter, nullptr) << preset.name << ": unknown ID " << assignment.parameterId;

                const auto& range = parameter->getNormalisableRange();
                const auto value = assignment.value;
                EXPECT_GE (value, range.start) << preset.name << " " << assignment.parameterId;
                EXPECT_LE (value, range.end) << preset.name << " " << assignment.parameterId;

                // A value off the step grid would be silently moved when the preset is applied.
                const auto tolerance = 1.0e-3f * range.interval + 1.0e-6f * std::abs (value);
                // Normalising and back snaps a value to its step grid. The tolerance is a
                // thousandth of the interval plus a millionth of the value: for interval 1 and
                // value 19500 it is about 0.0205. For a continuous range (interval 0) only the
                // relative part is left.
                EXPECT_NEAR (parameter->convertFrom0to1 (parameter->convertTo0to1 (value)), value, tolerance)
                    << preset.name << " " << assignment.parameterId;
            }
        }
    }
}

TEST (FactoryPresets, OnlyMixReadyTouchesTheExcludedParameters)
{
    for (const auto& preset : getFactoryPresets())
    {
        const bool mixReady = preset.name == "MixBus | Mix Ready";
        for (const auto& assignment : preset.assignments)
            EXPECT_TRUE (mixReady || ! excludedIds.contains (assignment.parameterId))
                << preset.name << " sets " << assignment.parameterId;
    }

    for (const auto& preset : getArtistPresets())
        for (const auto& assignment : preset.assignments)
            EXPECT_FALSE (excludedIds.contains (assignment.parameterId))
                << preset.name << " sets " << assignment.parameterId;

    // Index 15 is "MixBus | Mix Ready" in the order pinned by the first test.
    const auto& mixReady = getFactoryPresets()[15];
    EXPECT_EQ (valueOf (mixReady, "OS_FACTOR"), 1.0f);
    EXPECT_EQ (valueOf (mixReady, "OUTPUT_PROTECT_ON"), 1.0f);
    EXPECT_EQ (valueOf (mixReady, "OUTPUT_CEILING_DB"), -0.1f);
}

TEST (FactoryPresets, SpotValuesAndAssignmentOrder)
{
    struct Case
    {
        bool artist;
        size_t index;
        const char* parameterId;
        float value;
    };

    // Each case picks a table with artist and a preset by index, then checks one value with exact
    // float equality, so the table must hold that very float.
    const Case cases[] {
        { false, 0, "SAT_CHAR", 0.35f },
        { false, 4, "COMP_INPUT_GAIN_DB", 3.0f },
        { false, 7, "SAT_SPEED", 0.0f },
        { false, 19, "LP_FREQ", 19500.0f },
        { false, 22, "COMP_ATTACK_RELEASE_MS", 5.0f },
        { false, 24, "SAT_LFBUMP", 3.8f },
        { false, 25, "CONSOLE_AMOUNT", 30.0f },
        { false, 25, "DEESS_BYPASS", 0.0f },
        { true, 0, "OUTPUT_GAIN", -0.97f },
        { true, 1, "LS_FREQ", 685.0f },
        { true, 6, "HS_FREQ", 6881.0f },
        { true, 4, "COMP_CEILING_DB", -27.8f },
        { true, 10, "DIST_MIX", 49.8f },
        { true, 11, "COMP_OUTPUT_GAIN_DB", 6.5f },
    };

    for (const auto& c : cases)
    {
        const auto& preset = (c.artist ? getArtistPresets() : getFactoryPresets())[c.index];
        EXPECT_EQ (valueOf (preset, c.parameterId), c.value) << preset.name << " " << c.parameterId;
    }

    // Assignments apply in order, so the order is part of the data.
    const auto& defaults = getFactoryPresets()[25].assignments;
    // Default, index 25, holds 21 assignments in an order that starts with SAT_MACHINE and ends
    // with DEESS_AMOUNT.
    ASSERT_EQ (defaults.size(), 21u);
    EXPECT_EQ (defaults.front().parameterId, "SAT_MACHINE");
    EXPECT_EQ (defaults.back().parameterId, "DEESS_AMOUNT");

    // Index 0 of the artist table is "808"; its 12 assignments end with COMP_ATTACK_RELEASE_MS at
    // 30.
    const auto& eightOhEight = getArtistPresets()[0].assignments;
    ASSERT_EQ (eightOhEight.size(), 12u);
    EXPECT_EQ (eightOhEight.back().parameterId, "COMP_ATTACK_RELEASE_MS");
    EXPECT_EQ (eightOhEight.back().value, 30.0f);
}
