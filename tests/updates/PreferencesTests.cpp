/*
 * Tests two preference rules against a fixed now. clampToNow pulls stored times that lie in the
 * future back into range. automaticDownloadDue decides whether an automatic download may run.
 */
#include "updates/Preferences.h"

#include <gtest/gtest.h>

#include <functional>

using hvk::updates::Preferences;

TEST (UpdatePreferences, ClampingToNow)
{
    constexpr juce::int64 now = 1700000000;

    struct Case
    {
        const char* name;
        std::function<void (Preferences&)> stored;
        std::function<void (Preferences&)> expected;
    };

    // Per field, a future lastAttempt or shownAt becomes now, a future fetchedAt is reset to 0,
    // and snoozeUntil is capped at now + 259200. Past, negative and equal-to-now values are kept.
    // The largest int64 values show that the capping still gives these results.
    const Case cases[] = {
        { "past values stay", [] (auto& p) { p.lastAttempt = now - 5; p.fetchedAt = now - 5; p.shownAt = now - 5; p.snoozeUntil = now - 5; },
          [] (auto& p) { p.lastAttempt = now - 5; p.fetchedAt = now - 5; p.shownAt = now - 5; p.snoozeUntil = now - 5; } },
        { "negative values stay", [] (auto& p) { p.lastAttempt = -9; p.fetchedAt = -9; p.shownAt = -9; p.snoozeUntil = -9; },
          [] (auto& p) { p.lastAttempt = -9; p.fetchedAt = -9; p.shownAt = -9; p.snoozeUntil = -9; } },
        { "now stays", [] (auto& p) { p.lastAttempt = now; p.fetchedAt = now; p.shownAt = now; },
          [] (auto& p) { p.lastAttempt = now; p.fetchedAt = now; p.shownAt = now; } },
        { "future attempt", [] (auto& p) { p.lastAttempt = now + 1; }, [] (auto& p) { p.lastAttempt = now; } },
        { "future fetch", [] (auto& p) { p.fetchedAt = now + 1; }, [] (auto& p) { p.fetchedAt = 0; } },
        { "future presentation", [] (auto& p) { p.shownAt = now + 99999; }, [] (auto& p) { p.shownAt = now; } },
        { "snooze of 3 days", [] (auto& p) { p.snoozeUntil = now + 259200; }, [] (auto& p) { p.snoozeUntil = now + 259200; } },
        { "snooze beyond 3 days", [] (auto& p) { p.snoozeUntil = now + 259201; }, [] (auto& p) { p.snoozeUntil = now + 259200; } },
        { "largest times", [] (auto& p) { p.lastAttempt = p.shownAt = p.snoozeUntil = p.fetchedAt = std::numeric_limits<juce::int64>::max(); },
          [] (auto& p) { p.lastAttempt = p.shownAt = now; p.fetchedAt = 0; p.snoozeUntil = now + 259200; } },
    };

    for (const auto& c : cases)
    {
        Preferences preferences, expected;
        // Both sides get the same skipped list, so the comparison also shows that clampToNow
        // leaves skipped alone.
        preferences.skipped = expected.skipped = { 4, 5 };
        c.stored (preferences);
        c.expected (expected);
        hvk::updates::clampToNow (preferences, now);
        EXPECT_EQ (preferences, expected) << c.name;
    }
}

TEST (UpdatePreferences, AutomaticDownloadIsDue)
{
    constexpr juce::int64 now = 1700000000;

    struct Case
    {
        const char* name;
        std::function<void (Preferences&)> change;
        bool due;
    };

    // Default preferences are due. A download is due only with automatic on, a feed that is not
    // fresh (100 s old is fresh, 259200 s is stale) and a last attempt at least 3600 s ago. So
    // 3599 s is not due and 3600 s is. An attempt in the future is not due, and the smallest int64
    // attempt counts as long past.
    const Case cases[] = {
        { "never attempted", [] (auto&) {}, true },
        { "automatic off", [] (auto& p) { p.automatic = false; }, false },
        { "fresh feed", [] (auto& p) { p.fetchedAt = now - 100; }, false },
        { "stale feed", [] (auto& p) { p.fetchedAt = now - 259200; }, true },
        { "attempt 3599 s ago", [] (auto& p) { p.lastAttempt = now - 3599; }, false },
        { "attempt 3600 s ago", [] (auto& p) { p.lastAttempt = now - 3600; }, true },
        { "attempt in the future", [] (auto& p) { p.lastAttempt = now + 10; }, false },
        { "attempt long ago", [] (auto& p) { p.lastAttempt = std::numeric_limits<juce::int64>::min(); }, true },
    };

    for (const auto& c : cases)
    {
        Preferences preferences;
        c.change (preferences);
        EXPECT_EQ (hvk::updates::automaticDownloadDue (preferences, now), c.due) << c.name;
    }
}
