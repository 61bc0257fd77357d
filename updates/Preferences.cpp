/*
 * Holds the time arithmetic behind the update preferences. secondsBefore gives a saturating "now
 * minus an interval", which isFeedFresh and automaticDownloadDue use. clampToNow pulls times from
 * a clock that ran ahead back to now.
 */
#include "updates/Preferences.h"

#include <limits>

namespace hvk::updates
{
juce::int64 secondsBefore (juce::int64 now, juce::int64 seconds) noexcept
{
    constexpr auto lowest = std::numeric_limits<juce::int64>::min();
    // lowest + seconds cannot overflow for a non-negative interval. With now = lowest + 10 and
    // seconds = 3600, now - seconds would wrap, so lowest is returned.
    return now < lowest + seconds ? lowest : now - seconds;
}

void clampToNow (Preferences& preferences, juce::int64 now) noexcept
{
    if (preferences.lastAttempt > now)
        preferences.lastAttempt = now;

    if (preferences.fetchedAt > now)
        preferences.fetchedAt = 0;

    if (preferences.shownAt > now)
        preferences.shownAt = now;

    // The first test keeps now + kThreeDaysSeconds from overflowing when now is close to the int64
    // maximum.
    if (now <= std::numeric_limits<juce::int64>::max() - kThreeDaysSeconds && preferences.snoozeUntil > now + kThreeDaysSeconds)
        preferences.snoozeUntil = now + kThreeDaysSeconds;
}

bool isFeedFresh (const Preferences& preferences, juce::int64 now) noexcept
{
    return preferences.fetchedAt > 0
           && preferences.fetchedAt <= now
           && preferences.fetchedAt > secondsBefore (now, kThreeDaysSeconds);
}

bool automaticDownloadDue (const Preferences& preferences, juce::int64 now) noexcept
{
    return preferences.automatic
           && ! isFeedFresh (preferences, now)
           && (preferences.lastAttempt == 0 || preferences.lastAttempt <= secondsBefore (now, kAutomaticAttemptIntervalSeconds));
}
} // namespace hvk::updates
