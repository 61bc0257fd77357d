/*
 * Tests reading the release feed and choosing a release from it. parseFeed takes the feed text and
 * the expected product name, and gives either the published releases in document order or nothing.
 * Any bad document field, or any bad entry published or not, rejects the whole feed, and size,
 * count and nesting limits apply. osVersion packs a version string into a number. select picks,
 * for a client, stored preferences and a given now, the compatible release with the highest
 * sequence. Automatic mode applies beta, skip, snooze, shown and feed-age rules, and manual mode
 * ignores several of them.
 */
#include "updates/ReleaseFeed.h"
#include "updates/FeedFixtures.h"

#include <gtest/gtest.h>

#include <functional>

using hvk::updates::parseFeed;
using hvk::updates::Release;
using vornel::test::FeedEntry;
using vornel::test::feedJson;

namespace
{
juce::String text (const std::string& s)
{
    return juce::String::fromUTF8 (s.data(), static_cast<int> (s.size()));
}

bool accepted (const std::string& feed)
{
    // Only success is reported here, not what was parsed.
    return parseFeed (text (feed), "vornel").has_value();
}

/** A feed of one valid entry followed by the mutated one: a bad entry must reject the whole
    document, valid neighbours included. */
std::string withBadEntry (const std::function<void (FeedEntry&)>& mutate)
{
    // The good entry has sequence 9 and the bad one keeps 3, so the two differ unless a mutation
    // sets 9 on purpose.
    FeedEntry good;
    good.sequence = 9;
    FeedEntry bad;
    mutate (bad);
    return feedJson ({ good, bad });
}
} // namespace

TEST (ReleaseFeed, AcceptsAValidFeedInOrderAndDropsUnpublishedEntries)
{
    FeedEntry first;
    first.sequence = 5;
    // Repeated architectures are kept as given, not merged.
    first.architectures = R"(["x86_64","x86_64"])";
    FeedEntry hidden;
    hidden.sequence = 6;
    // The unpublished entry is dropped from the result, so three entries yield two releases.
    hidden.published = "false";
    FeedEntry beta;
    beta.sequence = 4;
    beta.channel = R"("beta")";
    beta.minimumMacOS = R"("12.3")";
    beta.formats = R"(["Standalone","AAX"])";
    // The label's extra bytes must come back unchanged in the release.
    beta.versionLabel = "\"2.0 beta \xc3\xa9\x7f\"";

    const auto feed = parseFeed (text (feedJson ({ first, hidden, beta })), "vornel");
    ASSERT_TRUE (feed.has_value());
    ASSERT_EQ (feed->size(), 2u);

    // Release fields here are sequence, label, channel, packed minimum macOS, architectures and
    // formats. "11" packs to 110000 and "12.3" to 120300.
    const Release expectedFirst { 5, "1.3.0", "stable", 110000, { "x86_64", "x86_64" }, { "AU", "VST3" } };
    const Release expectedBeta { 4, "2.0 beta \xc3\xa9\x7f", "beta", 120300, { "arm64", "x86_64" }, { "Standalone", "AAX" } };
    EXPECT_EQ ((*feed)[0], expectedFirst);
    EXPECT_EQ ((*feed)[1], expectedBeta);
}

TEST (ReleaseFeed, EmptyOrAllUnpublishedGivesAnEmptyList)
{
    FeedEntry hidden;
    hidden.published = "false";

    // An empty releases array and an all-unpublished one are both accepted and give an empty list,
    // which differs from a refused feed.
    for (const auto& feed : { feedJson ({}), feedJson ({ hidden }) })
    {
        const auto parsed = parseFeed (text (feed), "vornel");
        ASSERT_TRUE (parsed.has_value());
        EXPECT_TRUE (parsed->empty());
    }
}

TEST (ReleaseFeed, DocumentRulesRejectTheWholeFeed)
{
    const std::string releases = "\"releases\":[" + FeedEntry().json() + "]";
    // The top level must be an object. schemaVersion must be the integer 1, so "1" and 1.0 fail.
    // product must equal the expected name exactly, case included, and releases must be an array.
    const std::pair<const char*, std::string> cases[] = {
        { "not JSON", "{\"schemaVersion\":1," },
        { "an array", "[" + FeedEntry().json() + "]" },
        { "schema 2", "{\"schemaVersion\":2,\"product\":\"vornel\"," + releases + "}" },
        { "schema as text", "{\"schemaVersion\":\"1\",\"product\":\"vornel\"," + releases + "}" },
        { "schema 1.0", "{\"schemaVersion\":1.0,\"product\":\"vornel\"," + releases + "}" },
        { "schema missing", "{\"product\":\"vornel\"," + releases + "}" },
        { "other product", "{\"schemaVersion\":1,\"product\":\"vornel-pro\"," + releases + "}" },
        { "product case", "{\"schemaVersion\":1,\"product\":\"Vornel\"," + releases + "}" },
        { "product missing", "{\"schemaVersion\":1," + releases + "}" },
        { "releases missing", "{\"schemaVersion\":1,\"product\":\"vornel\"}" },
        { "releases object", "{\"schemaVersion\":1,\"product\":\"vornel\",\"releases\":{}}" },
    };

    for (const auto& [name, feed] : cases)
        EXPECT_FALSE (accepted (feed)) << name;

    // Unknown keys, even with nested values, are ignored, and key order does not matter.
    EXPECT_TRUE (accepted ("{\"extra\":{\"x\":[1,2]},\"schemaVersion\":1,\"product\":\"vornel\"," + releases + "}"));
}

TEST (ReleaseFeed, EveryEntryRuleRejectsTheWholeFeed)
{
    // The rules shown here: sequence is an integer from 1 to 2147483647 and unique across entries.
    // published is a JSON boolean. channel is case-sensitive. The label is 1 to 80 bytes (41
    // two-byte characters make 82), with no tab or line break. The minimum macOS must parse and
    // not be older than 11. architectures and formats are non-empty arrays of known,
    // case-sensitive names. The last case shows that unpublished entries are checked too.
    const std::pair<const char*, std::function<void (FeedEntry&)>> cases[] = {
        { "sequence 0", [] (FeedEntry& e) { e.sequence = 0; } },
        { "sequence negative", [] (FeedEntry& e) { e.sequence = -3; } },
        { "sequence above 2^31-1", [] (FeedEntry& e) { e.sequence = 2147483648LL; } },
        { "sequence with fraction", [] (FeedEntry& e) { e.sequenceText = "3.0"; } },
        { "sequence as text", [] (FeedEntry& e) { e.sequenceText = "\"3\""; } },
        { "repeated sequence", [] (FeedEntry& e) { e.sequence = 9; } },
        { "published as text", [] (FeedEntry& e) { e.published = "\"true\""; } },
        { "published as 1", [] (FeedEntry& e) { e.published = "1"; } },
        { "channel capitalised", [] (FeedEntry& e) { e.channel = "\"Stable\""; } },
        { "channel other", [] (FeedEntry& e) { e.channel = "\"nightly\""; } },
        { "label empty", [] (FeedEntry& e) { e.versionLabel = "\"\""; } },
        { "label 81 bytes", [] (FeedEntry& e) { e.versionLabel = "\"" + std::string (81, 'x') + "\""; } },
        { "label 41 two-byte characters", [] (FeedEntry& e) { std::string s; for (int i = 0; i < 41; ++i) s += "\xc3\xa9"; e.versionLabel = "\"" + s + "\""; } },
        { "label with tab", [] (FeedEntry& e) { e.versionLabel = "\"1.3\\t0\""; } },
        { "label with line break", [] (FeedEntry& e) { e.versionLabel = "\"1.3\\n\""; } },
        { "label missing", [] (FeedEntry& e) { e.versionLabel = "null"; } },
        { "macOS 10.15.7", [] (FeedEntry& e) { e.minimumMacOS = "\"10.15.7\""; } },
        { "macOS malformed", [] (FeedEntry& e) { e.minimumMacOS = "\"11.\""; } },
        { "macOS three digits", [] (FeedEntry& e) { e.minimumMacOS = "\"11.0.100\""; } },
        { "architecture unknown", [] (FeedEntry& e) { e.architectures = R"(["arm64","ppc"])"; } },
        { "architecture case", [] (FeedEntry& e) { e.architectures = R"(["ARM64"])"; } },
        { "architectures empty", [] (FeedEntry& e) { e.architectures = "[]"; } },
        { "architectures text", [] (FeedEntry& e) { e.architectures = "\"arm64\""; } },
        { "format unknown", [] (FeedEntry& e) { e.formats = R"(["AU","CLAP"])"; } },
        { "format case", [] (FeedEntry& e) { e.formats = R"(["vst3"])"; } },
        { "formats empty", [] (FeedEntry& e) { e.formats = "[]"; } },
        { "formats missing", [] (FeedEntry& e) { e.formats = "null"; } },
        { "invalid and unpublished", [] (FeedEntry& e) { e.published = "false"; e.channel = "\"Beta\""; } },
    };

    // Without a mutation the pair is accepted, so each refusal below comes from its mutation
    // alone.
    ASSERT_TRUE (accepted (withBadEntry ([] (FeedEntry&) {})));

    for (const auto& [name, mutate] : cases)
        EXPECT_FALSE (accepted (withBadEntry (mutate))) << name;

    // A release that is not an object.
    EXPECT_FALSE (accepted ("{\"schemaVersion\":1,\"product\":\"vornel\",\"releases\":[" + FeedEntry().json() + ",[1]]}"));
}

TEST (ReleaseFeed, TextValuedKeysAreReadAsText)
{
    FeedEntry entry;
    // These bare numbers are accepted and read as their text: 1300 becomes the label "1300" and 12
    // packs to 120000.
    entry.versionLabel = "1300";
    entry.minimumMacOS = "12";
    const auto feed = parseFeed (text (feedJson ({ entry })), "vornel");
    ASSERT_TRUE (feed.has_value());
    ASSERT_EQ (feed->size(), 1u);
    EXPECT_EQ ((*feed)[0].versionLabel, "1300");
    EXPECT_EQ ((*feed)[0].minimumMacOS, 120000);
}

TEST (ReleaseFeed, SizeAndCountLimits)
{
    // Exactly 65536 bytes are accepted. One more byte, a space that keeps the JSON valid, is
    // refused, so the limit is on text size alone.
    const auto exact = vornel::test::paddedFeed ({ FeedEntry() }, 65536);
    ASSERT_EQ (exact.size(), 65536u);
    EXPECT_TRUE (accepted (exact));
    EXPECT_FALSE (accepted (exact + " "));

    // 64 entries are accepted. A 65th entry is refused even when unpublished, so every entry
    // counts toward the limit.
    std::vector<FeedEntry> entries (64);

    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].sequence = static_cast<long long> (i + 1);

    EXPECT_TRUE (accepted (feedJson (entries)));

    entries.push_back (FeedEntry());
    entries.back().sequence = 65;
    entries.back().published = "false";
    EXPECT_FALSE (accepted (feedJson (entries)));
}

TEST (ReleaseFeed, DeeplyNestedDocumentsAreRejected)
{
    // 30000 levels take about 60000 bytes, under the size limit, so the refusal must come from the
    // depth limit.
    const auto depth = 30000;
    const auto deep = "{\"schemaVersion\":1,\"product\":\"vornel\",\"releases\":[],\"x\":"
                      + std::string (depth, '[') + std::string (depth, ']') + "}";
    ASSERT_LE (deep.size(), 65536u);
    EXPECT_FALSE (accepted (deep));
}

TEST (ReleaseFeed, OsVersion)
{
    // A version has one to three dot-separated parts of one or two ASCII digits each, packed as
    // major*10000 + minor*100 + patch. So "12.6.10" gives 120000 + 600 + 10 = 120610, and "09"
    // gives 90000. Three-digit parts, empty or extra parts, spaces, signs and any other character
    // give -1.
    const std::pair<const char*, int> cases[] = {
        { "11", 110000 },
        { "09", 90000 },
        { "10.15", 101500 },
        { "12.3", 120300 },
        { "13.0.1", 130001 },
        { "12.6.10", 120610 },
        { "99.99.99", 999999 },
        { "0", 0 },
        { "", -1 },
        { "12.6.100", -1 },
        { "100", -1 },
        { "11.", -1 },
        { ".11", -1 },
        { "11..1", -1 },
        { "11.0.0.1", -1 },
        { "11 ", -1 },
        { " 11", -1 },
        { "11a", -1 },
        { "-11", -1 },
        { "Linux", -1 },
        { "\xd9\xa1\xd9\xa1", -1 }, // Arabic-Indic digits
    };

    for (const auto& [versionText, code] : cases)
        EXPECT_EQ (hvk::updates::osVersion (juce::String::fromUTF8 (versionText)), code) << versionText;
}

namespace
{
Release release (long long sequence, const char* channel = "stable", int minimumMacOS = 110000)
{
    // The defaults list both architectures and both AU and VST3, so a release from here suits
    // macClient unless a test narrows it.
    return { sequence, "v" + std::to_string (sequence), channel, minimumMacOS, { "arm64", "x86_64" }, { "AU", "VST3" } };
}

constexpr long long kNow = 1700000000;

hvk::updates::Preferences freshPreferences()
{
    hvk::updates::Preferences preferences;
    // A feed fetched 60 s ago counts as fresh. The later cases show that a feed never fetched
    // gives no release at all.
    preferences.fetchedAt = kNow - 60;
    return preferences;
}

std::optional<long long> chosenSequence (const std::vector<Release>& releases,
                                         const hvk::updates::Client& client,
                                         const hvk::updates::Preferences& preferences,
                                         bool manual,
                                         long long now = kNow)
{
    const auto chosen = hvk::updates::select (releases, client, preferences, now, manual);
    return chosen.has_value() ? std::optional<long long> (chosen->sequence) : std::nullopt;
}
} // namespace

TEST (ReleaseSelection, PicksTheHighestCompatibleSequence)
{
    // This client runs sequence 2 on macOS 140201, x86_64 and AU, so only sequences above 2 are
    // newer.
    const auto client = vornel::test::macClient (2);
    const auto preferences = freshPreferences();

    struct Case
    {
        const char* name;
        std::vector<Release> releases;
        std::optional<long long> expected;
    };

    auto arm64Only = release (9);
    arm64Only.architectures = { "arm64" };
    auto vst3Only = release (8);
    vst3Only.formats = { "VST3" };
    auto newerMacOS = release (7, "stable", 140202);
    auto sameMacOS = release (6, "stable", 140201);
    auto firstOfTwo = release (5);
    firstOfTwo.versionLabel = "first";

    // A release must have a higher sequence than the client, list its architecture and format,
    // need a macOS no newer than the client's (140201 passes, 140202 fails), and be stable unless
    // beta is on. Sequences above 2147483647 are passed over. The highest sequence wins whatever
    // its position in the list.
    const Case cases[] = {
        { "none", {}, std::nullopt },
        { "own sequence", { release (2) }, std::nullopt },
        { "older", { release (1) }, std::nullopt },
        { "newer", { release (3) }, 3 },
        { "highest, not first", { release (3), release (5), release (4) }, 5 },
        { "architecture", { arm64Only, release (3) }, 3 },
        { "format", { vst3Only, release (3) }, 3 },
        { "macOS too old", { newerMacOS, sameMacOS }, 6 },
        { "beta without preference", { release (4, "beta"), release (3) }, 3 },
        { "above 2^31-1", { release (2147483648LL), release (3) }, 3 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (chosenSequence (c.releases, client, preferences, false), c.expected) << c.name;
        // Compatibility and ordering must give the same answer in manual mode.
        EXPECT_EQ (chosenSequence (c.releases, client, preferences, true), c.expected) << c.name << " (manual)";
    }

    // With two releases of equal sequence, the first one in the list is chosen.
    const auto chosen = hvk::updates::select ({ firstOfTwo, release (5) }, client, preferences, kNow, false);
    ASSERT_TRUE (chosen.has_value());
    EXPECT_EQ (chosen->versionLabel, "first");
}

TEST (ReleaseSelection, ClientsThatCanNeverBeOffered)
{
    const std::vector<Release> releases { release (3) };

    auto linuxClient = vornel::test::macClient();
    linuxClient.macOSVersion = -1;
    auto noFormat = vornel::test::macClient();
    noFormat.format = "";
    auto noArchitecture = vornel::test::macClient();
    noArchitecture.architecture = "";

    // With macOS -1, no format or no architecture nothing is offered, even in manual mode.
    for (const auto& client : { linuxClient, noFormat, noArchitecture })
        EXPECT_FALSE (chosenSequence (releases, client, freshPreferences(), true).has_value());
}

TEST (ReleaseSelection, PreferencesAndManualMode)
{
    const auto client = vornel::test::macClient (2);
    const std::vector<Release> releases { release (3), release (5), release (4, "beta"), release (6, "beta") };

    struct Case
    {
        const char* name;
        std::function<void (hvk::updates::Preferences&)> change;
        std::optional<long long> automatic;
        std::optional<long long> manual;
    };

    // Manual mode ignores skipping, automatic off, snoozing and a recent showing, and still offers
    // 5. Beta on lifts both modes to 6. A snooze ending exactly now no longer blocks. A showing
    // blocks automatic offers for 3 days: exactly 259200 s ago offers again. Both modes need a
    // feed fetched within 3 days and not in the future: 259199 s old is fine, 259200 s is not.
    const Case cases[] = {
        { "defaults", [] (auto&) {}, 5, 5 },
        { "beta on", [] (auto& p) { p.beta = true; }, 6, 6 },
        { "skipped", [] (auto& p) { p.skipped = { 5 }; }, 3, 5 },
        { "all skipped", [] (auto& p) { p.skipped = { 5, 3 }; }, std::nullopt, 5 },
        { "automatic off", [] (auto& p) { p.automatic = false; }, std::nullopt, 5 },
        { "snoozed", [] (auto& p) { p.snoozeUntil = kNow + 1; }, std::nullopt, 5 },
        { "snooze ends now", [] (auto& p) { p.snoozeUntil = kNow; }, 5, 5 },
        { "shown a day ago", [] (auto& p) { p.shownAt = kNow - 86400; }, std::nullopt, 5 },
        { "shown 3 days ago", [] (auto& p) { p.shownAt = kNow - 259200; }, 5, 5 },
        { "shown in the future", [] (auto& p) { p.shownAt = kNow + 10; }, std::nullopt, 5 },
        { "never fetched", [] (auto& p) { p.fetchedAt = 0; }, std::nullopt, std::nullopt },
        { "fetched in the future", [] (auto& p) { p.fetchedAt = kNow + 1; }, std::nullopt, std::nullopt },
        { "fetched 3 days ago", [] (auto& p) { p.fetchedAt = kNow - 259200; }, std::nullopt, std::nullopt },
        { "fetched just inside 3 days", [] (auto& p) { p.fetchedAt = kNow - 259199; }, 5, 5 },
        { "fetched now", [] (auto& p) { p.fetchedAt = kNow; }, 5, 5 },
    };

    for (const auto& c : cases)
    {
        auto preferences = freshPreferences();
        c.change (preferences);
        EXPECT_EQ (chosenSequence (releases, client, preferences, false), c.automatic) << c.name;
        EXPECT_EQ (chosenSequence (releases, client, preferences, true), c.manual) << c.name << " (manual)";
    }
}

TEST (ReleaseSelection, HostileTimesDoNotOverflow)
{
    auto preferences = freshPreferences();
    // The smallest int64 times must act as long past, so release 3 is still offered automatically.
    preferences.shownAt = std::numeric_limits<juce::int64>::min();
    preferences.snoozeUntil = std::numeric_limits<juce::int64>::min();
    preferences.lastAttempt = std::numeric_limits<juce::int64>::min();
    EXPECT_EQ (chosenSequence ({ release (3) }, vornel::test::macClient(), preferences, false), 3);

    // With now at the smallest int64, a feed fetched at 1 lies in the future, so nothing is
    // chosen.
    preferences.fetchedAt = 1;
    EXPECT_FALSE (chosenSequence ({ release (3) }, vornel::test::macClient(), preferences, false,
                                  std::numeric_limits<juce::int64>::min())
                      .has_value());
}
