/*
 * Tests the update service's download path against a local HTTP server. Each test gives the server
 * a response with a status, a body and sometimes a timing behaviour, and may seed the state file.
 * It then builds a service through the stepped fixture, runs a pass and a fetch, and checks the
 * snapshot message and the stored fetchedAt, lastAttempt and feed. Failures of every kind are
 * expected to erase the stored feed, and slow or stalled bodies are timed against fixed limits.
 * The last two tests build a Service directly and only poll or destroy it, with no stepped passes.
 */
#include "updates/FileLock.h"
#include "updates/LocalHttpServer.h"
#include "updates/UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

using hvk::updates::Action;
using hvk::updates::Service;
using hvk::updates::ServiceTestAccess;
using vornel::test::FeedEntry;
using vornel::test::LocalHttpServer;
using vornel::test::NoProxy;
using vornel::test::readState;
using namespace std::chrono_literals;

namespace
{
// Every test here downloads, so a watchdog thread runs beside the test's own.
class UpdateFetchThreaded : public vornel::test::SteppedServices
{
protected:
    // The service points at this server's base URL; showing defaults to true, so the instance
    // counts as visible.
    std::unique_ptr<Service> serviceFor (const LocalHttpServer& server, bool showing = true)
    {
        return make (vornel::test::testConfig (server.baseUrl()), showing);
    }

    /** A user's check: the pass that takes it, then the download it decides on. */
    static void checkNow (Service& service)
    {
        // The pass must report that a download is wanted before fetch runs it here on the test
        // thread, so the download finishes before checkNow returns.
        service.action (Action::CheckNow, 0);
        ASSERT_TRUE (ServiceTestAccess::pass (service));
        ServiceTestAccess::fetch (service);
    }

    // Yields -1 for a key that integerOr cannot read, which no stored time in these tests equals.
    static juce::int64 stored (const char* key) { return hvk::updates::json::integerOr (readState()[key], -1); }

    // Kept for the whole test, so every request in this fixture runs with it in scope.
    NoProxy noProxy;
    // The default FeedEntry is the release with sequence 3 that the tests below expect to be
    // offered.
    const std::string feed = vornel::test::feedJson ({ FeedEntry() });
};

template <typename Body>
double secondsTaken (Body&& body)
{
    // steady_clock is used so that the measured time is wall time, independent of the fixture's
    // simulated clock.
    const auto started = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
}
} // namespace

TEST_F (UpdateFetchThreaded, AUsersCheckStoresAMaximalFeedForEveryInstance)
{
    // A body of 65536 bytes is still accepted, while 65537 bytes in the next test counts as
    // oversized.
    const auto maximal = vornel::test::paddedFeed ({ FeedEntry() }, 65536);
    LocalHttpServer server ({ 200, maximal });
    // Automatic checks are off and release 3 is skipped, yet a user's check still reports the
    // update.
    vornel::test::writeStateText (R"({"automatic":false,"skipped":[3]})");
    auto a = serviceFor (server);

    checkNow (*a);
    EXPECT_EQ (server.lastPath(), "/plugin-updates/v1/vornel.json");
    EXPECT_EQ (a->snapshot().message, hvk::updates::status::updateAvailable);
    // A successful download stamps both fetchedAt and lastAttempt with the fixture's current time.
    EXPECT_EQ (stored ("fetchedAt"), now.load());
    EXPECT_EQ (stored ("lastAttempt"), now.load());
    EXPECT_EQ (readState()["feed"].toString().toStdString(), maximal);
    EXPECT_TRUE (ServiceTestAccess::manualResult (*a));

    // The next pass offers it, in manual mode despite automatic checks being off and the skip.
    now += 1;
    pass (*a);
    ASSERT_TRUE (a->snapshot().release.has_value());
    EXPECT_EQ (a->snapshot().release->sequence, 3);
    EXPECT_EQ (Service::prefs (readState(), false).skipped, std::vector<juce::int64> { 3 });

    // Another instance reads the same feed but, in automatic mode, offers nothing.
    auto b = serviceFor (server);
    // Without a user's check, b applies the skip and the disabled automatic mode.
    pass (*b);
    EXPECT_FALSE (b->snapshot().release.has_value());
}

TEST_F (UpdateFetchThreaded, NotFoundDuringAnAutomaticCheck)
{
    LocalHttpServer server ({ 404, feed });
    // fetchedAt lies 300000 seconds back, so the stored feed is stale and an automatic pass wants
    // a download.
    auto stale = vornel::test::object();
    stale.getDynamicObject()->setProperty ("fetchedAt", now.load() - 300000);
    stale.getDynamicObject()->setProperty ("feed", juce::String (feed));
    vornel::test::writeState (stale);

    auto a = serviceFor (server);
    ASSERT_TRUE (ServiceTestAccess::pass (*a));
    ServiceTestAccess::fetch (*a);

    // The 404 is not retried within the same fetch.
    EXPECT_EQ (server.requestCount(), 1);
    EXPECT_EQ (stored ("fetchedAt"), 0);
    EXPECT_EQ (stored ("lastAttempt"), start);
    EXPECT_EQ (readState()["feed"].toString(), "");
    // An automatic check that fails stays silent, unlike a user's check, which reports
    // unableToCheck.
    EXPECT_TRUE (a->snapshot().message.isEmpty());

    // The retry waits 3600 seconds from lastAttempt: at start + 3599 no download is wanted, and at
    // start + 3600 one is.
    now = start + 3599;
    EXPECT_FALSE (ServiceTestAccess::pass (*a));
    now = start + 3600;
    EXPECT_TRUE (ServiceTestAccess::pass (*a));
}

TEST_F (UpdateFetchThreaded, FailedDownloadsAreStoredAsNoFeed)
{
    // 30000 levels of array nesting inside an otherwise valid feed.
    const std::string deep = "{\"schemaVersion\":1,\"product\":\"vornel\",\"releases\":[],\"x\":"
                             + std::string (30000, '[') + std::string (30000, ']') + "}";
    const std::pair<const char*, LocalHttpServer::Response> cases[] = {
        { "oversized body", LocalHttpServer::Response (200, vornel::test::paddedFeed ({ FeedEntry() }, 65537)) },
        { "nested JSON", LocalHttpServer::Response (200, deep) },
        { "not UTF-8", LocalHttpServer::Response (200, feed.substr (0, feed.size() - 2) + ",\"x\":\"\xff\"}") },
        { "rejected feed", LocalHttpServer::Response (200, vornel::test::feedJson ({ FeedEntry() }, "other")) },
        { "server error", LocalHttpServer::Response (500, feed) },
        { "empty body", LocalHttpServer::Response (200, "") },
    };

    for (const auto& [name, response] : cases)
    {
        LocalHttpServer server (response);
        // A valid fresh feed is stored first, so each case shows that a failure erases it rather
        // than merely leaving it alone.
        storeFreshFeed (feed);
        auto a = serviceFor (server);
        checkNow (*a);

        EXPECT_EQ (a->snapshot().message, hvk::updates::status::unableToCheck) << name;
        EXPECT_EQ (stored ("fetchedAt"), 0) << name;
        EXPECT_EQ (readState()["feed"].toString(), "") << name;
        EXPECT_FALSE (ServiceTestAccess::manualResult (*a)) << name;
    }
}

TEST_F (UpdateFetchThreaded, ATrickledBodyIsAssembled)
{
    // The body arrives in small pieces with pauses between them, and must still be stored byte for
    // byte.
    LocalHttpServer::Response response (200, feed, LocalHttpServer::Behaviour::trickle, 37, 15ms);
    LocalHttpServer server (response);
    auto a = serviceFor (server);
    checkNow (*a);

    EXPECT_EQ (a->snapshot().message, hvk::updates::status::updateAvailable);
    EXPECT_EQ (readState()["feed"].toString().toStdString(), feed);
}

TEST_F (UpdateFetchThreaded, AStallAfterTheHeadersFailsWithinTheTimeLimit)
{
    // curl's own low-speed guard (from the 4 s connection time-out) or the 5 s watchdog ends it,
    // whichever comes first.
    LocalHttpServer server ({ 200, feed, LocalHttpServer::Behaviour::stallAfterHeaders });
    auto a = serviceFor (server);
    // Bounds of 3.0 to 6.5 seconds cover both guards in the comment above plus scheduling slack.
    const auto seconds = secondsTaken ([&] { checkNow (*a); });

    EXPECT_GT (seconds, 3.0);
    EXPECT_LT (seconds, 6.5);
    EXPECT_EQ (a->snapshot().message, hvk::updates::status::unableToCheck);
    EXPECT_EQ (stored ("fetchedAt"), 0);
}

TEST_F (UpdateFetchThreaded, TheWatchdogCancelsAnEndlessTrickleAtFiveSeconds)
{
    // Fast enough for curl's low-speed guard, never complete: only the watchdog can end it.
    LocalHttpServer server ({ 200, "", LocalHttpServer::Behaviour::endlessTrickle, 64, 100ms });
    auto a = serviceFor (server);
    const auto seconds = secondsTaken ([&] { checkNow (*a); });

    // The lower bound of 4.9 seconds shows that the download ran until the watchdog fired.
    EXPECT_GT (seconds, 4.9);
    EXPECT_LT (seconds, 7.0);
    EXPECT_EQ (a->snapshot().message, hvk::updates::status::unableToCheck);
}

TEST_F (UpdateFetchThreaded, ABusyRequestLockKeepsTheCheckPending)
{
    LocalHttpServer server ({ 200, feed });
    auto a = serviceFor (server);
    hvk::updates::updatesFolder().createDirectory();
    // Held in an optional so the test can release it partway through with reset, acting as another
    // instance's download.
    std::optional<hvk::updates::FileLock> otherDownload (std::in_place, vornel::test::requestLockFile());
    ASSERT_TRUE (otherDownload->isHeld());

    checkNow (*a);
    // No request is made while the lock is busy; the check stays pending with the checking
    // message.
    EXPECT_EQ (server.requestCount(), 0);
    EXPECT_EQ (a->snapshot().message, hvk::updates::status::checking);
    EXPECT_TRUE (ServiceTestAccess::manualPending (*a));

    // The other instance stores a fresh feed and lets go; the user's check still downloads.
    storeFreshFeed (feed);
    otherDownload.reset();
    now += 1;
    // Although the stored feed is fresh, the pending user's check still downloads once the lock is
    // free.
    ASSERT_TRUE (ServiceTestAccess::pass (*a));
    ServiceTestAccess::fetch (*a);
    EXPECT_EQ (server.requestCount(), 1);
    EXPECT_EQ (a->snapshot().message, hvk::updates::status::updateAvailable);
    EXPECT_EQ (stored ("fetchedAt"), now.load());
}

TEST_F (UpdateFetchThreaded, AResultThatCannotBeStoredIsReportedAsAFailedCheck)
{
    std::optional<hvk::updates::FileLock> stateLock;
    {
        LocalHttpServer::Response response (200, feed);
        // Another instance takes the state lock while the download runs.
        response.onRequest = [&] { stateLock.emplace (vornel::test::lockFile()); };
        LocalHttpServer server (response);
        storeFreshFeed ("{}");
        auto a = serviceFor (server);
        checkNow (*a);

        EXPECT_EQ (a->snapshot().message, hvk::updates::status::unableToCheck);
        // The seeded "{}" feed and its fetchedAt of start - 10 remain, because nothing could be
        // written.
        EXPECT_EQ (readState()["feed"].toString(), "{}");
        EXPECT_EQ (stored ("fetchedAt"), start - 10);
        EXPECT_FALSE (ServiceTestAccess::manualPending (*a));
    }
    // Confirms the lock was really taken during the download, so the failure above came from it.
    ASSERT_TRUE (stateLock.has_value() && stateLock->isHeld());
}

TEST_F (UpdateFetchThreaded, AUsersCheckWhileAnotherInstanceHoldsTheLease)
{
    LocalHttpServer server ({ 200, feed });
    storeFreshFeed (feed);
    auto owner = serviceFor (server);
    // The owner takes the lease and offers release 3.
    pass (*owner);
    ASSERT_TRUE (owner->snapshot().release.has_value());

    auto a = serviceFor (server);
    checkNow (*a);
    // A user's check reports the update even though another instance holds the lease.
    EXPECT_EQ (a->snapshot().message, hvk::updates::status::updateAvailable);

    now += 1;
    pass (*a);
    // On the next automatic pass, a leaves the offer to the lease holder and does not take the
    // lease.
    EXPECT_FALSE (a->snapshot().release.has_value());
    EXPECT_EQ (readState()["owner"].toString(), ownerOf (*owner));
}

TEST (UpdateServiceThreaded, ACheckThroughTheWorkerEndsInAnOffer)
{
    NoProxy noProxy;
    vornel::test::ScopedTemporaryHome home;
    LocalHttpServer server ({ 200, vornel::test::feedJson ({ FeedEntry() }) });
    // A real Service with its own worker thread, in a temporary home, with nothing stepped by
    // hand.
    Service service (vornel::test::testConfig (server.baseUrl()));

    service.action (Action::CheckNow, 0);
    service.setVisible (true);

    const auto deadline = std::chrono::steady_clock::now() + 10s;

    // Polls every 10 ms for up to 10 s until the worker has offered a release.
    while (! service.snapshot().release.has_value() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (10ms);

    const auto snapshot = service.snapshot();
    ASSERT_TRUE (snapshot.release.has_value());
    EXPECT_EQ (snapshot.release->sequence, 3);
    EXPECT_EQ (snapshot.message, hvk::updates::status::updateAvailable);
}

TEST (UpdateServiceThreaded, DestroyingTheServiceMidDownloadReturnsPromptlyAndStoresNothing)
{
    NoProxy noProxy;
    vornel::test::ScopedTemporaryHome home;
    // Headers are sent and then the body stalls, so the download is in progress when the service
    // is destroyed.
    LocalHttpServer server ({ 200, "{}", LocalHttpServer::Behaviour::stallAfterHeaders });

    const auto feed = vornel::test::feedJson ({ FeedEntry() });
    // Real seconds, because this Service runs on the real clock; the feed counts as fetched ten
    // seconds ago.
    const auto fetchedAt = juce::Time::currentTimeMillis() / 1000 - 10;
    auto state = vornel::test::object();
    state.getDynamicObject()->setProperty ("fetchedAt", fetchedAt);
    state.getDynamicObject()->setProperty ("feed", juce::String (feed));
    vornel::test::writeState (state);

    auto service = std::make_unique<Service> (vornel::test::testConfig (server.baseUrl()));
    service->action (Action::CheckNow, 0);
    service->setVisible (true);
    // Waits until the download has actually reached the server before destroying the service.
    ASSERT_TRUE (server.waitForRequest (5s));

    const auto seconds = secondsTaken ([&] { service.reset(); });
    // Destruction must cancel the stalled download well inside its own time limits.
    EXPECT_LT (seconds, 2.5);

    // The seeded fetchedAt and feed are unchanged and no lease owner was written; on failure the
    // first 300 characters of the state are printed.
    EXPECT_EQ (hvk::updates::json::integerOr (readState()["fetchedAt"], -1), fetchedAt);
    EXPECT_EQ (readState()["feed"].toString().toStdString(), feed);
    EXPECT_TRUE (readState()["owner"].toString().isEmpty()) << hvk::updates::json::toSingleLine (readState()).substring (0, 300);
}
