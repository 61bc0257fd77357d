#pragma once

#include "updates/Config.h"
#include "updates/Preferences.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace hvk::updates
{
/** One published entry of the release feed, as accepted by parseFeed. */
struct Release
{
    juce::int64 sequence = 0;
    std::string versionLabel;
    std::string channel;
    int minimumMacOS = 0;
    std::vector<std::string> architectures;
    std::vector<std::string> formats;

    bool operator== (const Release&) const = default;
};

/** Largest feed accepted, in UTF-8 bytes; the download stops reading beyond it too. */
constexpr int kMaximumFeedBytes = 65536;

/** Most entries a feed may list. */
constexpr int kMaximumFeedReleases = 64;

/** The published releases of a feed document in feed order, or nothing when the document breaks
    any rule (then none of its entries is trusted). An accepted feed with no published entries
    gives an empty list. */
std::optional<std::vector<Release>> parseFeed (const juce::String& text, const juce::String& product);

/** Version code major * 10000 + minor * 100 + patch of a dotted text of one to three parts of one
    or two digits each ("11", "12.3", "13.0.1"), else -1. */
int osVersion (const juce::String& text);

/** The release to offer this client: the highest-sequence compatible release of a fresh feed that
    the preferences allow. In manual mode (the user asked for a check) the automatic preference,
    snooze, last presentation and skip list are ignored; freshness and the beta choice still apply. */
std::optional<Release> select (const std::vector<Release>& releases,
                               const Client& client,
                               const Preferences& preferences,
                               long long now,
                               bool manual);
} // namespace hvk::updates
