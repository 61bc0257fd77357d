/*
 * Checks that the list of parameter ID constants and the per-band table each name every parameter
 * of the fixture's layout exactly once. It also checks that the required-parameter lookups and the
 * typed Parameters binding throw MissingParameter, quoting the ID, when a name is absent.
 * LayoutWithout rebuilds the fixture's layout with one ID dropped, so the binding can be tried
 * against a store lacking exactly that parameter. layoutIds gathers the fixture's IDs into a set,
 * which the first test compares against the constants in both directions.
 */
#include "common/ParameterIds.h"
#include "common/Parameters.h"
#include "common/RequiredParameter.h"
#include "dsp/ParameterTable.h"
#include "support/ParameterFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{
/** A store holding the real layout minus one parameter, as if its ID had been misspelled. */
class LayoutWithout : public vornel::test::StubProcessor
{
public:
    explicit LayoutWithout (const juce::String& missingId)
        : apvts (*this, nullptr, "PARAMETERS", layoutWithout (missingId))
    {
    }

    juce::AudioProcessorValueTreeState apvts;

private:
    // Every kept parameter comes back as an AudioParameterFloat with version hint 1, whatever its
    // kind was. It keeps its ID, its name cut to 64 characters, its range, and its default
    // converted from normalised to plain units.
    static juce::AudioProcessorValueTreeState::ParameterLayout layoutWithout (const juce::String& missingId)
    {
        // Rebuilt from the real layout's own parameters, each renamed only if it is the one left out.
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        ParameterSource source;
        for (auto* parameter : source.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            // Parameters that aren't ranged have no ID here and are skipped, so the one matching
            // missingId is the only deliberate gap.
            if (ranged == nullptr || ranged->getParameterID() == missingId)
                continue;
            layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { ranged->getParameterID(), 1 },
                                                                     ranged->getName (64),
                                                                     ranged->getNormalisableRange(),
                                                                     ranged->convertFrom0to1 (ranged->getDefaultValue())));
        }
        return layout;
    }

    using ParameterSource = vornel::test::ParameterFixture;
};

// Only ranged parameters contribute, and the set makes later checks exact string lookups,
// independent of layout order.
std::set<std::string> layoutIds()
{
    vornel::test::ParameterFixture fixture;
    std::set<std::string> ids;
    for (auto* parameter : fixture.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ids.insert (ranged->getParameterID().toStdString());
    return ids;
}
} // namespace

TEST (ParameterIds, NameEveryParameterOfTheLayoutExactlyOnce)
{
    const auto layout = layoutIds();
    std::set<std::string> constants;
    for (const auto* id : vornel::parameterIdsInHostOrder)
    {
        // insert reports false in second when the ID is already present, which is how a constant
        // listed twice is caught.
        EXPECT_TRUE (constants.insert (id).second) << id << " is listed twice";
        EXPECT_EQ (layout.count (id), 1u) << id << " names no parameter of the layout";
    }
    // The reverse direction: a parameter added to the layout without a constant fails here.
    for (const auto& id : layout)
        EXPECT_EQ (constants.count (id), 1u) << id << " has no constant";
    EXPECT_EQ (layout.size(), vornel::parameterIdsInHostOrder.size());

    // The band table holds the same constants, each band's four under its own prefix.
    const char* prefixes[] { "HP", "LS", "B1", "B2", "B3", "B4", "HS", "LP" };
    // Band b must use prefixes[b], so the table's order is checked along with its spelling; for
    // example, band 0 must hold HP_ON, HP_FREQ, HP_Q and HP_GAIN.
    for (size_t b = 0; b < vornel::ids::bands.size(); ++b)
    {
        const std::string prefix (prefixes[b]);
        const auto& band = vornel::ids::bands[b];
        EXPECT_EQ (std::string (band.on), prefix + "_ON");
        EXPECT_EQ (std::string (band.freq), prefix + "_FREQ");
        EXPECT_EQ (std::string (band.q), prefix + "_Q");
        EXPECT_EQ (std::string (band.gain), prefix + "_GAIN");
    }
}

TEST (RequiredParameter, AMisspelledIdFailsNamingIt)
{
    vornel::test::ParameterFixture fixture;
    // Compared by address: the lookup must hand back the very parameter object the store holds,
    // not an equivalent one.
    EXPECT_EQ (&vornel::params::requireParameter (fixture.apvts, vornel::ids::satDrive),
               fixture.apvts.getParameter ("SAT_DRIVE"));
    EXPECT_EQ (vornel::params::requireRawValue (fixture.apvts, vornel::ids::satDrive),
               fixture.apvts.getRawParameterValue ("SAT_DRIVE"));

    // A typo, a change of case and an empty string. Matching is case-sensitive, so "sat_drive"
    // must fail too.
    for (const auto* misspelled : { "SAT_DRVE", "sat_drive", "" })
    {
        try
        {
            vornel::params::requireParameter (fixture.apvts, misspelled);
            ADD_FAILURE() << "no failure for \"" << misspelled << "\"";
        }
        catch (const vornel::params::MissingParameter& e)
        {
            // The message must contain the ID in double quotes, for example "SAT_DRVE" with its
            // quotes, so even the empty ID shows as a pair of quotes.
            EXPECT_NE (std::string (e.what()).find ("\"" + std::string (misspelled) + "\""), std::string::npos) << e.what();
        }
        EXPECT_THROW (vornel::params::requireRawValue (fixture.apvts, misspelled), vornel::params::MissingParameter);
    }
}

// Every parameter is bound once, in one structure: a store lacking any one of them fails the
// binding, naming the ID, instead of leaving a stage on a fallback value.
TEST (TypedParameters, BindEveryIdAndFailNamingAnyMissingOne)
{
    vornel::test::ParameterFixture full;
    EXPECT_NO_THROW (vornel::Parameters { full.apvts });

    // One store per constant, each missing only that ID, so every constant is proven to be
    // required by the binding.
    for (const auto* missing : vornel::parameterIdsInHostOrder)
    {
        LayoutWithout store (missing);
        try
        {
            const vornel::Parameters broken (store.apvts);
            ADD_FAILURE() << "bound without " << missing;
        }
        catch (const vornel::params::MissingParameter& e)
        {
            EXPECT_NE (std::string (e.what()).find (std::string ("\"") + missing + "\""), std::string::npos) << e.what();
        }
    }
}
