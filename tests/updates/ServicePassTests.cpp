/*
 * Tests single passes of the update service's state handling, with no network involved. Queued
 * commands are applied, the shared state file is read and rewritten under a lock, and a lease
 * decides which visible instance offers a release. Dismissals, snoozes, the skip list and the
 * decision to download are tested as well. The fixture's clock values now and start are moved by
 * hand to step across lease, snooze and three-day boundaries. Several instances made in one test
 * share a single state file, standing in for separate plugin instances.
 */
#include "updates/FileLock.h"
#include "updates/UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using hvk::updates::Action;
using hvk::updates::Service;
using hvk::updates::ServiceTestAccess;
using vornel::test::FeedEntry;
using vornel::test::feedJson;
using vornel::test::readState;

namespace
{
class UpdatePass : public vornel::test::SteppedServices
{
protected:
    // Returns the sequence of the release this instance currently offers, or nullopt when it
    // offers none.
    static std::optional<long long> offered (Service& service)
    {
        const auto release = service.snapshot().release;
        return release.has_value() ? std::optional<long long> (release->sequence) : std::nullopt;
    }

    static juce::String owner() { return readState()["owner"].toString(); }
    // Yields -1 when the key cannot be read as an integer.
    static juce::int64 leaseUntil() { return hvk::updates::json::integerOr (readState()["leaseUntil"], -1); }
    static bool presented() { return static_cast<bool> (readState()["presented"]); }

    /** Marks the stored feed as fetched ten seconds ago, keeping everything else. */
    void refreshFeed()
    {
        // The whole state is read back so that every other key, including the lease, survives the
        // rewrite.
        auto state = readState();
        state.getDynamicObject()->setProperty ("fetchedAt", now.load() - 10);
        vornel::test::writeState (state);
    }

    // Builds a feed with one default entry per given sequence, changing only each entry's
    // sequence.
    static std::string feedOf (std::initializer_list<long long> sequences)
    {
        std::vector<FeedEntry> entries;

        for (auto sequence : sequences)
        {
            entries.emplace_back();
            entries.back().sequence = sequence;
        }

        return feedJson (entries);
    }

    static ino_t inode()
    {
        // Zero-initialised, so a failed stat yields inode 0.
        struct stat info
        {};
        ::stat (vornel::test::stateFile().getFullPathName().toRawUTF8(), &info);
        return info.st_ino;
    }
};
} // namespace

// Commands apply in queue order, so the later command of each pair wins: automatic ends false and
// beta ends true.
TEST_F (UpdatePass, QueuedCommandsApplyInOrderAndSnapshotsAreCopies)
{
    auto a = make();
    const auto before = a->snapshot();

    a->action (Action::EnableAutomatic, 0);
    a->action (Action::DisableAutomatic, 0);
    a->action (Action::DisableBeta, 0);
    a->action (Action::EnableBeta, 0);
    pass (*a);

    EXPECT_FALSE (a->snapshot().automatic);
    EXPECT_TRUE (a->snapshot().beta);
    // The earlier snapshot keeps its old values, which shows that snapshot returns a copy.
    EXPECT_TRUE (before.automatic);
    EXPECT_FALSE (before.beta);
    EXPECT_FALSE (Service::prefs (readState(), false).automatic);
    EXPECT_TRUE (ServiceTestAccess::queuedCommands (*a).empty());
}

TEST_F (UpdatePass, WritesOnlyWhenSomethingChangedAndKeepsUnknownKeys)
{
    // A hidden instance, so the pass writes no lease.
    auto a = make (vornel::test::testConfig(), false);
    vornel::test::writeStateText (R"({"future":{"k":[1,"x"]},"automatic":false})");
    pass (*a);

    // The unknown "future" key is kept first in the file, and every known key is then written with
    // its default.
    EXPECT_EQ (hvk::updates::json::toSingleLine (readState()),
               R"({"future":{"k":[1,"x"]},"automatic":false,"owner":"","presented":false,)"
               R"("beta":false,"lastAttempt":0,"fetchedAt":0,"shownAt":0,"snoozeUntil":0,"skipped":[]})");

    // An unchanged inode after a later pass with nothing new to do is taken as proof that the file
    // was not rewritten.
    const auto written = inode();
    now += 5;
    pass (*a);
    EXPECT_EQ (inode(), written);

    // A missing file is always written, even with nothing else to do.
    vornel::test::stateFile().deleteFile();
    pass (*a);
    EXPECT_TRUE (vornel::test::stateFile().existsAsFile());
}

TEST_F (UpdatePass, MalformedStateIsReplacedByDefaults)
{
    auto a = make (vornel::test::testConfig(), false);

    // Truncated JSON and a top-level array are both treated as malformed, so automatic falls back
    // to its default of true.
    for (const auto* text : { "{\"automatic\":false", "[false]" })
    {
        vornel::test::writeStateText (text);
        pass (*a);
        EXPECT_TRUE (Service::prefs (readState(), false).automatic);
        EXPECT_FALSE (readState().hasProperty ("x"));
    }
}

TEST_F (UpdatePass, AMaximalStoredFeedKeepsThePreferences)
{
    // Every padding byte of this feed is escaped again in the state file, which therefore holds
    // well over 128 KiB.
    const auto feed = vornel::test::paddedFeed ({ FeedEntry() }, 65536);
    auto extra = vornel::test::object();
    extra.getDynamicObject()->setProperty ("beta", true);
    extra.getDynamicObject()->setProperty ("skipped", juce::Array<juce::var> { 9 });
    extra.getDynamicObject()->setProperty ("note", juce::String::repeatedString ("n", 400));
    storeFreshFeed (feed, extra);
    // 131072 bytes, or 128 KiB, is the size the comment above refers to; a file this large must
    // still be read in full.
    ASSERT_GT (vornel::test::stateFile().getSize(), 131072);

    auto a = make();
    pass (*a);

    const auto preferences = Service::prefs (readState(), false);
    EXPECT_TRUE (preferences.beta);
    // Skipping 9 does not hide release 3, which is still offered.
    EXPECT_EQ (preferences.skipped, std::vector<juce::int64> { 9 });
    EXPECT_EQ (readState()["feed"].toString().toStdString(), feed);
    EXPECT_EQ (offered (*a), 3);
}

TEST_F (UpdatePass, OneInstanceHoldsTheLeaseAndRenewsIt)
{
    storeFreshFeed (feedOf ({ 3 }));
    auto a = make();
    auto b = make();

    pass (*a);
    pass (*b);
    EXPECT_EQ (offered (*a), 3);
    EXPECT_EQ (offered (*b), std::nullopt);
    EXPECT_EQ (owner(), ownerOf (*a));
    // The first visible instance to pass takes the lease for 45 seconds; b, which passes second,
    // offers nothing.
    EXPECT_EQ (leaseUntil(), start + 45);

    // Renewed only once 19 seconds or less are left.
    now = start + 25;
    pass (*b);
    pass (*a);
    EXPECT_EQ (leaseUntil(), start + 45);
    EXPECT_EQ (offered (*b), std::nullopt);

    now = start + 26;
    pass (*a);
    // At start + 26, 19 seconds remain, so the lease is renewed to start + 71.
    EXPECT_EQ (leaseUntil(), start + 26 + 45);
    EXPECT_EQ (offered (*a), 3);
}

TEST_F (UpdatePass, ALeaseLapses45SecondsAfterItsLastRenewal)
{
    storeFreshFeed (feedOf ({ 3 }));
    auto a = make();
    auto b = make();

    pass (*a);
    // MarkShown sets presented and records shownAt as the current time, start.
    a->action (Action::MarkShown, 3);
    pass (*a);
    EXPECT_TRUE (presented());
    EXPECT_EQ (Service::prefs (readState(), false).shownAt, start);

    // The presenting instance keeps offering despite its own recent presentation.
    now = start + 1;
    pass (*a);
    EXPECT_EQ (offered (*a), 3);

    // a is gone (no more passes). Until the lease ends nobody else takes over...
    now = start + 44;
    pass (*b);
    // At start + 44 the lease, which ends at start + 45, still belongs to a.
    EXPECT_EQ (owner(), ownerOf (*a));

    // ...then the next pass of another instance clears it, but offers nothing within three days
    // of the presentation.
    now = start + 45;
    pass (*b);
    EXPECT_EQ (owner(), "");
    EXPECT_FALSE (presented());
    EXPECT_EQ (offered (*b), std::nullopt);

    // 259200 seconds is three days after shownAt; refreshFeed makes the stored feed recent again
    // at this later time.
    now = start + 259200;
    refreshFeed();
    pass (*b);
    EXPECT_EQ (offered (*b), 3);
    // b now offers the release and takes the lease.
    EXPECT_EQ (owner(), ownerOf (*b));
}

TEST_F (UpdatePass, ALeaseFromAClockSetBackIsClearedAtOnce)
{
    storeFreshFeed (feedOf ({ 3 }));
    auto a = make();
    auto b = make (vornel::test::testConfig(), false);
    pass (*a);
    ASSERT_EQ (owner(), ownerOf (*a));

    // The clock moves 100 seconds behind the time the lease was taken; even the hidden b clears it
    // on its next pass.
    now = start - 100;
    pass (*b);
    EXPECT_EQ (owner(), "");
    EXPECT_FALSE (presented());

    // The feed now looks fetched in the future, so it no longer counts.
    EXPECT_EQ (Service::prefs (readState(), false).fetchedAt, 0);
    pass (*a);
    EXPECT_EQ (offered (*a), std::nullopt);
}

TEST_F (UpdatePass, AHiddenOwnerGivesTheLeaseUp)
{
    storeFreshFeed (feedOf ({ 3 }));
    auto a = make();
    auto b = make();
    pass (*a);
    ASSERT_EQ (owner(), ownerOf (*a));

    // Once hidden, the owner releases the lease on its next pass and stops offering.
    ServiceTestAccess::setShowing (*a, false);
    pass (*a);
    EXPECT_EQ (owner(), "");
    EXPECT_EQ (offered (*a), std::nullopt);

    // Never presented, so another instance may offer it right away.
    pass (*b);
    EXPECT_EQ (offered (*b), 3);

    // Once presented and closed, nobody offers it automatically for three days.
    b->action (Action::MarkShown, 3);
    pass (*b);
    ServiceTestAccess::setShowing (*b, false);
    pass (*b);
    pass (*a);
    ServiceTestAccess::setShowing (*a, true);
    now += 1;
    pass (*a);
    EXPECT_EQ (offered (*a), std::nullopt);
}

TEST_F (UpdatePass, RemindLaterInOneInstanceWithdrawsTheOfferEverywhere)
{
    storeFreshFeed (feedOf ({ 3 }));
    auto a = make();
    auto b = make();
    pass (*a);
    a->action (Action::MarkShown, 3);
    a->action (Action::CheckNow, 0);
    EXPECT_TRUE (ServiceTestAccess::pass (*a)); // the check waits for its download
    ASSERT_EQ (offered (*a), 3);

    now += 2;
    b->action (Action::RemindLater, 0);
    pass (*b);
    // Remind Later snoozes for 259200 seconds from the moment it is applied and clears the lease.
    EXPECT_EQ (Service::prefs (readState(), false).snoozeUntil, now.load() + 259200);
    EXPECT_EQ (owner(), "");
    // Each dismissal stores a 32-character identifier, which other instances notice.
    EXPECT_EQ (readState()["dismissal"].toString().length(), 32);

    EXPECT_FALSE (ServiceTestAccess::pass (*a)); // the dismissal cancelled the pending check
    EXPECT_FALSE (ServiceTestAccess::manualPending (*a));
    EXPECT_EQ (offered (*a), std::nullopt);
    EXPECT_EQ (offered (*b), std::nullopt);
}

TEST_F (UpdatePass, SkippingPassesToTheNextLowerReleaseEverywhere)
{
    // With releases 3 and 4 in the feed, the higher one is offered first.
    storeFreshFeed (feedOf ({ 3, 4 }));
    auto a = make();
    auto b = make();
    pass (*a);
    ASSERT_EQ (offered (*a), 4);

    a->action (Action::SkipVersion, 4);
    pass (*a);
    EXPECT_EQ (Service::prefs (readState(), false).skipped, std::vector<juce::int64> { 4 });
    // Skipping 4 records it and the offer falls back to 3 at once.
    EXPECT_EQ (offered (*a), 3);

    ServiceTestAccess::setShowing (*a, false);
    pass (*a);
    // After a hides and gives up the lease, b offers 3, not the skipped 4.
    pass (*b);
    EXPECT_EQ (offered (*b), 3);
}

TEST_F (UpdatePass, SkipListKeepsThe128NewestAndEverySkipDismisses)
{
    juce::Array<juce::var> skipped;

    // Fills the skip list to 128 entries, 1 to 128.
    for (int sequence = 1; sequence <= 128; ++sequence)
        skipped.add (sequence);

    auto extra = vornel::test::object();
    extra.getDynamicObject()->setProperty ("skipped", skipped);
    vornel::test::writeState (extra);

    auto a = make();
    a->action (Action::SkipVersion, 1000);
    pass (*a);
    const auto list = Service::prefs (readState(), false).skipped;
    ASSERT_EQ (list.size(), 128u);
    // Adding 1000 drops the oldest entry, 1, leaving 2 to 128 plus 1000, which is still 128
    // entries.
    EXPECT_EQ (list.front(), 2);
    EXPECT_EQ (list.back(), 1000);

    const auto dismissal = readState()["dismissal"].toString();
    // Skipping 0 leaves the list unchanged but still writes a new dismissal identifier.
    a->action (Action::SkipVersion, 0);
    pass (*a);
    EXPECT_EQ (Service::prefs (readState(), false).skipped, list);
    EXPECT_NE (readState()["dismissal"].toString(), dismissal);
}

TEST_F (UpdatePass, OnlyTheLeaseHolderMarksAnOfferShown)
{
    storeFreshFeed (feedOf ({ 3 }));
    auto a = make();
    auto b = make();
    pass (*a);

    b->action (Action::MarkShown, 3);
    // b does not hold the lease, so its MarkShown changes nothing.
    pass (*b);
    EXPECT_FALSE (presented());
    EXPECT_EQ (Service::prefs (readState(), false).shownAt, 0);

    // A dismissal earlier in the same batch leaves nothing to mark.
    a->action (Action::DisableBeta, 0);
    a->action (Action::MarkShown, 3);
    pass (*a);
    EXPECT_EQ (Service::prefs (readState(), false).shownAt, 0);
}

TEST_F (UpdatePass, ABusyStateLockKeepsCommandsQueuedInOrder)
{
    auto a = make();
    std::optional<hvk::updates::FileLock> held;
    hvk::updates::updatesFolder().createDirectory();
    // Another holder of the state lock makes the next pass unable to read or write the state.
    held.emplace (vornel::test::lockFile());
    ASSERT_TRUE (held->isHeld());

    a->action (Action::SkipVersion, 7);
    a->action (Action::CheckNow, 0);
    // The pass reports no download, writes no file and shows no message.
    EXPECT_FALSE (ServiceTestAccess::pass (*a));
    a->action (Action::EnableBeta, 0);

    EXPECT_FALSE (vornel::test::stateFile().exists());
    EXPECT_TRUE (a->snapshot().message.isEmpty());
    const std::vector<std::pair<Action, juce::int64>> expected { { Action::SkipVersion, 7 }, { Action::CheckNow, 0 }, { Action::EnableBeta, 0 } };
    // All three commands stay queued in order, including one queued after the failed pass.
    EXPECT_EQ (ServiceTestAccess::queuedCommands (*a), expected);

    held.reset();
    EXPECT_TRUE (ServiceTestAccess::pass (*a));
    // Once the lock is free, one pass applies the whole queue: the check starts, beta is on and 7
    // is skipped.
    EXPECT_EQ (a->snapshot().message, hvk::updates::status::checking);
    EXPECT_TRUE (a->snapshot().beta);
    EXPECT_EQ (Service::prefs (readState(), false).skipped, std::vector<juce::int64> { 7 });
}

TEST_F (UpdatePass, SettingChangesThatCannotBeSavedAreNotShownButCounted)
{
    using vornel::test::lockFile;
    using vornel::test::stateFile;
    auto a = make();

    // The lock is held but the state file cannot be replaced: other commands still act.
    ASSERT_TRUE (stateFile().getChildFile ("inside").create().wasOk());
    a->action (Action::EnableBeta, 0);
    a->action (Action::DisableAutomatic, 0);
    a->action (Action::CheckNow, 0);
    ServiceTestAccess::pass (*a);
    EXPECT_FALSE (a->snapshot().beta);
    EXPECT_TRUE (a->snapshot().automatic);
    // The two setting changes are neither applied nor shown but are counted, while CheckNow still
    // starts a check.
    EXPECT_EQ (a->snapshot().unsavedSettings, 2);
    EXPECT_EQ (a->snapshot().message, hvk::updates::status::checking);

    // A lock file that cannot be opened: the setting is refused, the rest waits for the lock.
    ASSERT_TRUE (stateFile().deleteRecursively());
    ASSERT_TRUE (lockFile().deleteFile());
    // A symbolic link now sits where the lock file should be, so the lock cannot be opened.
    ASSERT_TRUE (home.get().getChildFile ("elsewhere").createSymbolicLink (lockFile(), true));
    a->action (Action::EnableBeta, 0);
    a->action (Action::SkipVersion, 7);
    ServiceTestAccess::pass (*a);
    EXPECT_FALSE (a->snapshot().beta);
    // EnableBeta is refused and counted, bringing the total to 3; SkipVersion stays queued until
    // the lock can be taken.
    EXPECT_EQ (a->snapshot().unsavedSettings, 3);
    EXPECT_EQ (ServiceTestAccess::queuedCommands (*a), (std::vector<std::pair<Action, juce::int64>> { { Action::SkipVersion, 7 } }));

    // Writable again: the next change is saved and shown.
    ASSERT_TRUE (lockFile().deleteFile());
    a->action (Action::EnableBeta, 0);
    ServiceTestAccess::pass (*a);
    EXPECT_TRUE (a->snapshot().beta);
    EXPECT_TRUE (static_cast<bool> (readState()["beta"]));
    // The count of unsaved settings does not go back down after a later save succeeds.
    EXPECT_EQ (a->snapshot().unsavedSettings, 3);
}

TEST_F (UpdatePass, DownloadDecision)
{
    auto a = make();
    // A visible instance with no feed yet wants a download as soon as automatic checks are on.
    EXPECT_TRUE (ServiceTestAccess::pass (*a)); // nothing fetched yet, automatic checks on

    ServiceTestAccess::setShowing (*a, false);
    // A hidden instance does not download automatically.
    EXPECT_FALSE (ServiceTestAccess::pass (*a));

    auto disabledConfig = vornel::test::testConfig();
    disabledConfig.checksEnabled = false;
    auto disabled = make (disabledConfig);
    disabled->action (Action::CheckNow, 0);
    // With checks disabled in the config, even a user's check downloads nothing and reports
    // checksDisabled.
    EXPECT_FALSE (ServiceTestAccess::pass (*disabled));
    EXPECT_EQ (disabled->snapshot().message, hvk::updates::status::checksDisabled);
}
