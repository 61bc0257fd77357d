/*
 * Validates a downloaded release feed and picks the release to offer. parseFeed checks the whole
 * document and keeps the published entries in feed order; any broken entry rejects the entire
 * feed. osVersion turns a dotted macOS version into a comparable integer, used for each entry's
 * minimum system. select then filters those releases by freshness, the user's preferences and the
 * client's system, architecture and format, and returns a copy of the highest sequence that
 * remains.
 */
#include "updates/ReleaseFeed.h"

#include "updates/Json.h"

#include <algorithm>
#include <set>

namespace hvk::updates
{
namespace
{
// Equals the largest 32-bit signed integer; sequences above it are rejected here and skipped again
// in select.
constexpr juce::int64 kHighestSequence = 2147483647;

// macOS 11 is the oldest system a release may name.
constexpr int kOldestMinimumMacOS = 110000;

// Measured in UTF-8 bytes, since versionLabel is compared after conversion to std::string.
constexpr int kMaximumVersionLabelBytes = 80;

std::string utf8Of (const juce::String& text)
{
    return text.toStdString();
}

bool contains (const std::vector<std::string>& list, const std::string& value)
{
    return std::find (list.begin(), list.end(), value) != list.end();
}

/** Reads a list whose elements must each be one of the allowed names; nothing when one is not. */
std::optional<std::vector<std::string>> readNameList (const juce::var& value, std::initializer_list<const char*> allowed)
{
    std::vector<std::string> names;

    // Dereferences without a null check, so callers must first confirm the value is an array, as
    // parseFeed does before calling.
    for (const auto& element : *value.getArray())
    {
        // textOf turns a non-string element into its JSON text, so a number such as 5 becomes "5"
        // and fails the name check.
        auto name = utf8Of (json::textOf (element));

        if (std::none_of (allowed.begin(), allowed.end(), [&] (const char* a) { return name == a; }))
            return std::nullopt;

        names.push_back (std::move (name));
    }

    return names;
}
} // namespace

std::optional<std::vector<Release>> parseFeed (const juce::String& text, const juce::String& product)
{
    // Checked before parsing, so an oversized text is never handed to the JSON reader.
    if (text.getNumBytesAsUTF8() > static_cast<size_t> (kMaximumFeedBytes))
        return std::nullopt;

    const auto document = json::parse (text);

    if (! document.has_value() || document->getDynamicObject() == nullptr)
        return std::nullopt;

    const auto& schemaVersion = (*document)["schemaVersion"];

    // Only an integer 1 is accepted; a written 1.0 parses as a double, fails isInteger and is
    // refused.
    if (! json::isInteger (schemaVersion) || static_cast<juce::int64> (schemaVersion) != 1)
        return std::nullopt;

    if (json::textOf ((*document)["product"]) != product)
        return std::nullopt;

    const auto* entries = (*document)["releases"].getArray();

    // getArray gives null for anything that is not an array, including a missing key.
    if (entries == nullptr || entries->size() > kMaximumFeedReleases)
        return std::nullopt;

    std::vector<Release> releases;
    std::set<juce::int64> sequencesSeen;

    for (const auto& entry : *entries)
    {
        if (entry.getDynamicObject() == nullptr || ! json::isInteger (entry["sequence"]) || ! entry["published"].isBool())
            return std::nullopt;

        Release release;
        release.sequence = static_cast<juce::int64> (entry["sequence"]);
        // A missing or null versionLabel reads as empty text and is refused by the checks below.
        release.versionLabel = utf8Of (json::textOf (entry["versionLabel"]));
        release.channel = utf8Of (json::textOf (entry["channel"]));
        // An unparseable minimumMacOS gives -1, which is below kOldestMinimumMacOS and so rejects
        // the feed.
        release.minimumMacOS = osVersion (json::textOf (entry["minimumMacOS"]));

        if (release.sequence < 1 || release.sequence > kHighestSequence
            || release.versionLabel.empty() || release.versionLabel.size() > static_cast<size_t> (kMaximumVersionLabelBytes)
            || release.minimumMacOS < kOldestMinimumMacOS
            || (release.channel != "stable" && release.channel != "beta"))
            return std::nullopt;

        if (! entry["architectures"].isArray() || ! entry["formats"].isArray())
            return std::nullopt;

        // Duplicates count across all entries, including unpublished ones, and one duplicate
        // rejects the whole feed.
        if (! sequencesSeen.insert (release.sequence).second)
            return std::nullopt;

        if (std::any_of (release.versionLabel.begin(), release.versionLabel.end(),
                         [] (char c) { return static_cast<unsigned char> (c) < 0x20; }))
            return std::nullopt;

        auto architectures = readNameList (entry["architectures"], { "arm64", "x86_64" });
        auto formats = readNameList (entry["formats"], { "AU", "AAX", "VST3", "Standalone" });

        if (! architectures.has_value() || ! formats.has_value() || architectures->empty() || formats->empty())
            return std::nullopt;

        release.architectures = std::move (*architectures);
        release.formats = std::move (*formats);

        // Unpublished entries still pass every check above; only published ones are kept.
        if (static_cast<bool> (entry["published"]))
            releases.push_back (std::move (release));
    }

    return releases;
}

int osVersion (const juce::String& text)
{
    const auto utf8 = utf8Of (text);

    if (utf8.empty())
        return -1;

    int code = 0;
    int parts = 0;
    size_t start = 0;

    for (;;)
    {
        const auto dot = utf8.find ('.', start);
        // At the last part, npos as the length takes the rest of the text.
        const auto part = utf8.substr (start, dot == std::string::npos ? std::string::npos : dot - start);

        // An empty part catches texts such as "12..1", ".5" or "12.", and the size limit keeps
        // each part within one base-100 digit.
        if (++parts > 3 || part.empty() || part.size() > 2
            || ! std::all_of (part.begin(), part.end(), [] (char c) { return c >= '0' && c <= '9'; }))
            return -1;

        // Each part has at most two digits, so stoi cannot throw and code stays within 999999.
        code = code * 100 + std::stoi (part);

        if (dot == std::string::npos)
            break;

        start = dot + 1;
    }

    // Pads missing parts so that lengths compare. For example, "12.3" reads as 1203 after two
    // parts and becomes 120300.
    for (; parts < 3; ++parts)
        code *= 100;

    return code;
}

std::optional<Release> select (const std::vector<Release>& releases,
                               const Client& client,
                               const Preferences& preferences,
                               long long now,
                               bool manual)
{
    if (! isFeedFresh (preferences, now))
        return std::nullopt;

    if (! manual)
    {
        // A presentation time in the future also counts as recent, which blocks automatic offers
        // until the clock passes it.
        const bool recentlyShown = preferences.shownAt != 0
                                   && (preferences.shownAt > now || preferences.shownAt > secondsBefore (now, kThreeDaysSeconds));

        if (! preferences.automatic || preferences.snoozeUntil > now || recentlyShown)
            return std::nullopt;
    }

    const Release* best = nullptr;

    for (const auto& release : releases)
    {
        // Sequences are rechecked here because select may be given releases that did not come
        // through parseFeed.
        const bool skip = release.sequence > kHighestSequence
                          || release.sequence <= client.sequence
                          || release.minimumMacOS > client.macOSVersion
                          || ! contains (release.architectures, client.architecture)
                          || client.format.empty() || ! contains (release.formats, client.format)
                          || ! (release.channel == "stable" || (preferences.beta && release.channel == "beta"))
                          || (! manual && std::find (preferences.skipped.begin(), preferences.skipped.end(), release.sequence) != preferences.skipped.end());

        // The comparison is strictly greater, so among equal sequences the earliest in the list is
        // kept.
        if (! skip && (best == nullptr || release.sequence > best->sequence))
            best = &release;
    }

    if (best == nullptr)
        return std::nullopt;

    return *best;
}
} // namespace hvk::updates
