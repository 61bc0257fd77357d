#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace hvk::updates
{
/** The user's update preferences and the feed bookkeeping, shared by every instance of the user
    through the state file. Times are whole seconds since 1970 (wall clock). */
struct Preferences
{
    bool automatic = true;
    bool beta = false;
    juce::int64 lastAttempt = 0;
    juce::int64 fetchedAt = 0;
    juce::int64 shownAt = 0;
    juce::int64 snoozeUntil = 0;
    std::vector<juce::int64> skipped;

    bool operator== (const Preferences&) const = default;
};

/** Seconds a snooze lasts, a downloaded feed stays fresh, and automatic offers pause after one
    was presented. */
constexpr juce::int64 kThreeDaysSeconds = 259200;

/** Keeps times written by a clock that ran ahead from blocking checks or offers for long:
    attempts and presentations in the future become now, a feed fetched in the future counts as
    never fetched, and a snooze ends at most three days from now. Past values stay as they are. */
void clampToNow (Preferences& preferences, juce::int64 now) noexcept;

/** now - seconds, saturating instead of overflowing for hostile times. */
juce::int64 secondsBefore (juce::int64 now, juce::int64 seconds) noexcept;

/** A stored feed is fresh when it was fetched in the last three days and not in the future. */
bool isFeedFresh (const Preferences& preferences, juce::int64 now) noexcept;

/** Automatic downloads, per user and whatever the number of instances, at most once an hour. */
constexpr juce::int64 kAutomaticAttemptIntervalSeconds = 3600;

/** An automatic download is due when automatic checks are on, the stored feed is not fresh and
    the last attempt by any instance is an hour or more in the past (or there was none). */
bool automaticDownloadDue (const Preferences& preferences, juce::int64 now) noexcept;
} // namespace hvk::updates
