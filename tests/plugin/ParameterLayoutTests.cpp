/*
 * Checks the 74 host parameters against a hand-written table in host order. Each row fixes the
 * parameter's ID, name, class, range, step, skew, default and choice texts. Every parameter must
 * also have version hint 1, be automatable, not be a meta parameter and carry an empty label.
 * Further tests set off-grid and out-of-range values through the fixture and read back the stored
 * value. Another test checks the processor's group ID lists and the combined list for their sizes,
 * order and membership against the host parameters. The last test checks that the allocation
 * counter counts heap allocations made after it starts.
 */
#include "plugin/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/ParameterFixture.h"

#include <gtest/gtest.h>

namespace
{
struct ExpectedParameter
{
    // Parameter ID as the host and saved states see it.
    const char* id;
    const char* name;
    // Chooses which branch of the check switch applies; any other letter fails the test.
    char kind; // F float, B bool, C choice
    // For 'F' rows these must equal the NormalisableRange fields exactly. A skew of 1 is linear.
    // The 0.25 and 0.4 skews give more of the knob travel to low values. 'B' and 'C' rows carry
    // placeholders that are not checked.
    float start, end, step, skew;
    // The plain default. For 'B' rows it is 0 or 1, and for 'C' rows it is the default choice
    // index.
    float defaultValue;
    // Choice texts in index order; empty for rows that are not 'C'.
    std::vector<const char*> choices {};
};

// The host-visible contract: hosts automate and store these, presets and states name them.
const std::vector<ExpectedParameter>& expectedLayout()
{
    // Static, so the table is built once. Its order is the host index order, and it must hold
    // exactly 74 rows.
    static const std::vector<ExpectedParameter> table {
        { "INPUT_GAIN", "Input Gain", 'F', -24, 24, 0.01f, 1, 0 },
        { "OUTPUT_GAIN", "Final Trim", 'F', -24, 24, 0.01f, 1, 0 },
        { "OUTPUT_PROTECT_ON", "Output Protect", 'B', 0, 1, 1, 1, 1 },
        { "OUTPUT_CEILING_DB", "Output Ceiling", 'F', -18, 0, 0.01f, 1, -0.1f },
        { "EQ_BYPASS", "EQ ON", 'B', 0, 1, 1, 1, 1 },
        { "MASTER_BYPASS", "Master Bypass", 'B', 0, 1, 1, 1, 0 },
        { "OS_FACTOR", "Oversampling", 'C', 0, 2, 1, 1, 1, { "1x", "2x", "4x" } },
        { "EQ_POST", "EQ Post Compression", 'B', 0, 1, 1, 1, 0 },
        { "HP_SLOPE", "High Pass Slope", 'C', 0, 2, 1, 1, 0, { "12 dB/Oct", "18 dB/Oct", "24 dB/Oct" } },
        { "LP_SLOPE", "Low Pass Slope", 'C', 0, 2, 1, 1, 0, { "12 dB/Oct", "18 dB/Oct", "24 dB/Oct" } },
        { "HP_ON", "High Pass Enabled", 'B', 0, 1, 1, 1, 0 },
        { "HP_FREQ", "High Pass Frequency", 'F', 20, 20000, 1, 0.25f, 30 },
        { "HP_Q", "High Pass Q", 'F', 0.1f, 10, 0.001f, 0.4f, 0.707f },
        { "HP_GAIN", "High Pass Gain", 'F', -18, 18, 0.1f, 1, 0 },
        { "LS_ON", "Low Shelf Enabled", 'B', 0, 1, 1, 1, 1 },
        { "LS_FREQ", "Low Shelf Frequency", 'F', 20, 20000, 1, 0.25f, 120 },
        { "LS_Q", "Low Shelf Q", 'F', 0.1f, 10, 0.001f, 0.4f, 1 },
        { "LS_GAIN", "Low Shelf Gain", 'F', -18, 18, 0.1f, 1, 0 },
        { "B1_ON", "Bell 1 Enabled", 'B', 0, 1, 1, 1, 1 },
        { "B1_FREQ", "Bell 1 Frequency", 'F', 20, 20000, 1, 0.25f, 300 },
        { "B1_Q", "Bell 1 Q", 'F', 0.1f, 10, 0.001f, 0.4f, 1 },
        { "B1_GAIN", "Bell 1 Gain", 'F', -18, 18, 0.1f, 1, 0 },
        { "B2_ON", "Bell 2 Enabled", 'B', 0, 1, 1, 1, 1 },
        { "B2_FREQ", "Bell 2 Frequency", 'F', 20, 20000, 1, 0.25f, 1000 },
        { "B2_Q", "Bell 2 Q", 'F', 0.1f, 10, 0.001f, 0.4f, 1 },
        { "B2_GAIN", "Bell 2 Gain", 'F', -18, 18, 0.1f, 1, 0 },
        { "B3_ON", "Bell 3 Enabled", 'B', 0, 1, 1, 1, 1 },
        { "B3_FREQ", "Bell 3 Frequency", 'F', 20, 20000, 1, 0.25f, 3200 },
        { "B3_Q", "Bell 3 Q", 'F', 0.1f, 10, 0.001f, 0.4f, 1 },
        { "B3_GAIN", "Bell 3 Gain", 'F', -18, 18, 0.1f, 1, 0 },
        { "B4_ON", "Bell 4 Enabled", 'B', 0, 1, 1, 1, 1 },
        { "B4_FREQ", "Bell 4 Frequency", 'F', 20, 20000, 1, 0.25f, 6400 },
        { "B4_Q", "Bell 4 Q", 'F', 0.1f, 10, 0.001f, 0.4f, 1 },
        { "B4_GAIN", "Bell 4 Gain", 'F', -18, 18, 0.1f, 1, 0 },
        { "HS_ON", "Lift Enabled", 'B', 0, 1, 1, 1, 1 },
        { "HS_FREQ", "Lift Frequency", 'F', 20, 20000, 1, 0.25f, 10000 },
        { "HS_Q", "Lift Q", 'F', 0.1f, 10, 0.001f, 0.4f, 0.62f },
        { "HS_GAIN", "Lift Gain", 'F', 0, 18, 0.1f, 1, 0 },
        { "LP_ON", "Low Pass Enabled", 'B', 0, 1, 1, 1, 0 },
        { "LP_FREQ", "Low Pass Frequency", 'F', 20, 20000, 1, 0.25f, 18000 },
        { "LP_Q", "Low Pass Q", 'F', 0.1f, 10, 0.001f, 0.4f, 0.707f },
        { "LP_GAIN", "Low Pass Gain", 'F', -18, 18, 0.1f, 1, 0 },
        { "SAT_MACHINE", "Tape Machine", 'C', 0, 2, 1, 1, 0, { "Master", "Classic", "Vintage" } },
        { "SAT_INPUT_DB", "Tape HR", 'F', -12, 12, 0.1f, 1, 0 },
        { "SAT_DRIVE", "Tape Drive", 'F', 0, 30, 0.1f, 1, 10 },
        { "SAT_CHAR", "Tape Character", 'F', 0, 1, 0.001f, 1, 0.1f },
        { "SAT_MEM", "Tape Memory", 'F', 0, 1, 0.001f, 1, 0.5f },
        { "SAT_COMP", "Tape Compression", 'F', 0, 1, 0.001f, 1, 0.1f },
        { "SAT_SPEED", "Tape Speed", 'C', 0, 1, 1, 1, 1, { "15 ips", "30 ips" } },
        { "SAT_HFSOFT", "Tape HF Softening", 'F', 0, 12, 0.1f, 1, 0 },
        { "SAT_LFBUMP", "Tape LF Bump", 'F', 0, 6, 0.1f, 1, 1 },
        { "SAT_MIX", "Tape Mix", 'F', 0, 100, 0.1f, 1, 50 },
        { "SAT_LEVEL_MATCH_ON", "Tape Level Match", 'B', 0, 1, 1, 1, 1 },
        { "SAT_OUTPUT_DB", "Tape Output", 'F', -24, 24, 0.1f, 1, 0 },
        { "SAT_BYPASS", "Tape In", 'B', 0, 1, 1, 1, 1 },
        { "DIST_STYLE", "Distortion Style", 'C', 0, 3, 1, 1, 0, { "Tube", "Iron", "Excite", "Clip" } },
        { "DIST_DRIVE", "Distortion Drive", 'F', 0, 36, 0.1f, 1, 3 },
        { "DIST_TONE", "Distortion Tone", 'F', -6, 6, 0.1f, 1, 0 },
        { "DIST_MIX", "Distortion Mix", 'F', 0, 100, 0.1f, 1, 100 },
        { "DIST_BYPASS", "Distortion In", 'B', 0, 1, 1, 1, 1 },
        { "COMP_INPUT_GAIN_DB", "Compressor Input", 'F', -24, 24, 0.1f, 1, 0 },
        { "COMP_CEILING_DB", "Compressor Ceiling", 'F', -40, 0, 0.1f, 1, -20 },
        { "COMP_ATTACK_RELEASE_MS", "Compressor AttackToRelease", 'F', 1, 300, 1, 1, 10 },
        { "COMP_RELEASE_MS", "Compressor Release", 'F', 10, 2000, 1, 1, 150 },
        { "COMP_OUTPUT_GAIN_DB", "Compressor Output", 'F', -24, 24, 0.1f, 1, 0 },
        { "COMP_DRY_MIX", "Compression Dry/Wet", 'F', 0, 100, 1, 1, 50 },
        { "COMP_BYPASS", "Comp In", 'B', 0, 1, 1, 1, 1 },
        { "CONSOLE_MODE", "Console Mode", 'C', 0, 3, 1, 1, 3, { "Clean", "Thick", "Punch", "Focus" } },
        { "CONSOLE_AMOUNT", "Console Amount", 'F', 0, 100, 1, 1, 30 },
        { "MAGIC_AIR", "Magic Air", 'B', 0, 1, 1, 1, 0 },
        { "MAGIC_WIDEN", "Magic Widen", 'B', 0, 1, 1, 1, 0 },
        { "DEESS_AMOUNT", "De-Ess Amount", 'F', 0, 100, 0.1f, 1, 0 },
        { "DEESS_BYPASS", "De-Ess In", 'B', 0, 1, 1, 1, 0 },
        { "DEESS_DELTA", "De-Ess Delta", 'B', 0, 1, 1, 1, 0 },
    };
    return table;
}
} // namespace

TEST (ParameterLayout, MatchesTheHostContractInOrder)
{
    vornel::test::ParameterFixture fixture;
    const auto& params = fixture.getParameters();
    const auto& expected = expectedLayout();
    // Both counts are asserted first, so a missing or extra parameter stops the test before the
    // loop indexes past the end of either list.
    ASSERT_EQ (params.size(), 74);
    ASSERT_EQ (expected.size(), 74u);

    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& e = expected[i];
        // Each failure in this iteration is labelled with the row's ID.
        SCOPED_TRACE (e.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[(int) i]);
        // This is an assertion, so a non-ranged parameter ends the test rather than being
        // dereferenced below.
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), e.id);
        EXPECT_EQ (ranged->getName (100), e.name);
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_TRUE (ranged->isAutomatable());
        EXPECT_FALSE (ranged->isMetaParameter());
        EXPECT_EQ (ranged->getLabel(), juce::String());

        const auto& range = ranged->getNormalisableRange();
        // Snapping onto the step grid in float costs a few ulps (-0.1 dB reads -0.10000038).
        const auto tolerance = 1.0e-5f * std::max (1.0f, std::abs (e.defaultValue));
        // The default is checked twice: once mapped from the parameter's normalised default, and
        // once as the store's raw value. OUTPUT_CEILING_DB has a default of -0.1, so its tolerance
        // is 1e-5 × max(1, 0.1) = 1e-5, which covers the 3.8e-7 error of -0.10000038.
        EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getDefaultValue()), e.defaultValue, tolerance);
        EXPECT_NEAR (fixture.raw (e.id), e.defaultValue, tolerance);

        switch (e.kind)
        {
            case 'F':
                // Asserted, so a parameter of the wrong class stops the test at its row.
                ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (ranged), nullptr);
                EXPECT_FLOAT_EQ (range.start, e.start);
                EXPECT_FLOAT_EQ (range.end, e.end);
                EXPECT_FLOAT_EQ (range.interval, e.step);
                EXPECT_FLOAT_EQ (range.skew, e.skew);
                // No float parameter may use a symmetric skew.
                EXPECT_FALSE (range.symmetricSkew);
                break;
            case 'B':
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr);
                break;
            case 'C':
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged);
                ASSERT_NE (choice, nullptr);
                // The count is asserted, so the index loop below stays inside both lists.
                ASSERT_EQ ((size_t) choice->choices.size(), e.choices.size());
                for (size_t c = 0; c < e.choices.size(); ++c)
                    EXPECT_EQ (choice->choices[(int) c], e.choices[c]);
                // The index the choice holds in a new fixture must be the table's default. For
                // example, OS_FACTOR must hold 1, which is "2x".
                EXPECT_EQ (choice->getIndex(), (int) e.defaultValue);
                break;
            }
            default:
                FAIL() << "bad table kind";
        }
    }
}

TEST (ParameterLayout, ValuesSnapToTheStepGridAndClampToTheRange)
{
    struct Case
    {
        const char* id;
        float written;
        float stored;
    };
    // Traced against the table: B2_FREQ has step 1, so 123.4 snaps to 123. COMP_ATTACK_RELEASE_MS
    // has step 1, so 10.4 becomes 10. HS_GAIN starts at 0, so -6 clamps to 0. B1_GAIN bottoms at
    // -18, so -30 becomes -18. OUTPUT_CEILING_DB tops at 0, so 3 becomes 0. SAT_SPEED 0 stays
    // index 0.
    const Case cases[] {
        { "B2_FREQ", 123.4f, 123.0f },
        { "COMP_ATTACK_RELEASE_MS", 10.4f, 10.0f },
        { "HS_GAIN", -6.0f, 0.0f },
        { "B1_GAIN", -30.0f, -18.0f },
        { "OUTPUT_CEILING_DB", 3.0f, 0.0f },
        { "SAT_SPEED", 0.0f, 0.0f },
    };

    // One fixture serves every case; each case uses a different ID, so earlier writes cannot
    // disturb later reads.
    vornel::test::ParameterFixture fixture;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        fixture.set (c.id, c.written);
        EXPECT_NEAR (fixture.raw (c.id), c.stored, 1.0e-4f);
    }
}

TEST (ParameterLists, HaveTheirSizesAndContents)
{
    using P = VornelAudioProcessor;
    EXPECT_EQ (P::getEqParameterIds().size(), 37);
    EXPECT_EQ (P::getTapeParameterIds().size(), 12);
    EXPECT_EQ (P::getDistortionParameterIds().size(), 5);
    EXPECT_EQ (P::getCompressorParameterIds().size(), 7);
    EXPECT_EQ (P::getMagicParameterIds().size(), 4);
    EXPECT_EQ (P::getDeEssParameterIds().size(), 3);
    // 37 + 12 + 5 + 7 + 4 + 3 = 68 group IDs, plus four output and global IDs, gives 72. That is
    // the 74 host parameters less MASTER_BYPASS and SAT_OUTPUT_DB.
    ASSERT_EQ (P::getAllParameterIds().size(), 72);

    // Pins the order of the first fourteen EQ IDs; the list's last entry is checked separately.
    EXPECT_TRUE (P::getEqParameterIds().joinIntoString (",").startsWith (
        "INPUT_GAIN,EQ_BYPASS,EQ_POST,HP_SLOPE,LP_SLOPE,HP_ON,HP_FREQ,HP_Q,HP_GAIN,LS_ON,LS_FREQ,LS_Q,LS_GAIN,B1_ON"));
    EXPECT_EQ (P::getEqParameterIds()[36], "LP_GAIN");
    EXPECT_EQ (P::getTapeParameterIds()[0], "SAT_MACHINE");
    EXPECT_EQ (P::getTapeParameterIds()[11], "SAT_BYPASS");

    // All = EQ, tape, distortion, compressor, magic, de-esser, then the four output/global IDs.
    juce::StringArray expected;
    for (auto* list : { &P::getEqParameterIds(), &P::getTapeParameterIds(), &P::getDistortionParameterIds(),
                        &P::getCompressorParameterIds(), &P::getMagicParameterIds(), &P::getDeEssParameterIds() })
        expected.addArray (*list);
    expected.addArray (juce::StringArray { "OUTPUT_GAIN", "OUTPUT_PROTECT_ON", "OUTPUT_CEILING_DB", "OS_FACTOR" });
    // StringArray equality compares element by element, so the order of the combined list is
    // checked as well as its contents.
    EXPECT_EQ (P::getAllParameterIds(), expected);
    EXPECT_FALSE (P::getAllParameterIds().contains ("MASTER_BYPASS"));
    EXPECT_FALSE (P::getAllParameterIds().contains ("SAT_OUTPUT_DB"));

    // Every listed ID is a real parameter, and every parameter except the two above is listed once.
    vornel::test::ParameterFixture fixture;
    for (const auto& id : P::getAllParameterIds())
        EXPECT_NE (fixture.apvts.getParameter (id), nullptr) << id;
    juce::StringArray unique (P::getAllParameterIds());
    // false makes the duplicate check case-sensitive; if 72 entries remain, no ID is listed twice.
    unique.removeDuplicates (false);
    EXPECT_EQ (unique.size(), 72);
}

TEST (AllocationCounter, CountsHeapAllocationsOnThisThread)
{
    vornel::test::AllocationCounter counter;
    EXPECT_EQ (counter.count(), 0);
    auto owned = std::make_unique<int> (3);
    std::vector<float> v (16);
    // make_unique<int> and the 16-float vector each allocate once, so the count is 2. restart then
    // brings the reading back to zero while both objects are still alive.
    EXPECT_EQ (counter.count(), 2);
    counter.restart();
    EXPECT_EQ (counter.count(), 0);
}
