#pragma once

#include "updates/Config.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace vornel::test
{
/** One feed entry as JSON text; the defaults describe a valid stable release for macOS 11+. */
struct FeedEntry
{
    long long sequence = 3;
    std::string versionLabel = "\"1.3.0\""; // JSON text, so tests can use other types
    std::string channel = "\"stable\"";
    std::string minimumMacOS = "\"11\"";
    std::string architectures = "[\"arm64\",\"x86_64\"]";
    std::string formats = "[\"AU\",\"VST3\"]";
    std::string published = "true";
    std::string sequenceText; // replaces sequence when not empty

    std::string json() const
    {
        return "{\"sequence\":" + (sequenceText.empty() ? std::to_string (sequence) : sequenceText)
               + ",\"published\":" + published
               + ",\"versionLabel\":" + versionLabel
               + ",\"channel\":" + channel
               + ",\"minimumMacOS\":" + minimumMacOS
               + ",\"architectures\":" + architectures
               + ",\"formats\":" + formats + "}";
    }
};

inline std::string feedJson (const std::vector<FeedEntry>& entries, const std::string& product = "vornel")
{
    std::string text = "{\"schemaVersion\":1,\"product\":\"" + product + "\",\"releases\":[";

    for (size_t i = 0; i < entries.size(); ++i)
        text += (i > 0 ? "," : "") + entries[i].json();

    return text + "]}";
}

/** A valid feed of exactly the given size, padded with an unknown key of backslash escapes: the
    worst case for storing it, since every padding byte is escaped again in the state file. */
inline std::string paddedFeed (const std::vector<FeedEntry>& entries, size_t totalBytes)
{
    const auto head = feedJson (entries);
    auto text = head.substr (0, head.size() - 1) + ",\"pad\":\"";
    const auto closing = std::string ("\"}");

    while (text.size() + closing.size() + 2 <= totalBytes)
        text += "\\\\";

    while (text.size() + closing.size() < totalBytes)
        text += ' '; // (odd remainder) a space inside the string

    return text + closing;
}

inline hvk::updates::Client macClient (long long sequence = 2)
{
    hvk::updates::Client client;
    client.sequence = sequence;
    client.macOSVersion = 140201;
    client.architecture = "x86_64";
    client.format = "AU";
    return client;
}

/** A configuration like this build's, but on macOS and with the feed on a local address. */
inline hvk::updates::Config testConfig (const juce::String& updateServer = "http://127.0.0.1:9")
{
    hvk::updates::Config config;
    config.product = "vornel";
    config.version = "1.2.4";
    config.client = macClient();
    config.updateServer = updateServer;
    config.downloadServer = "http://127.0.0.1:9";
    return config;
}
} // namespace vornel::test
