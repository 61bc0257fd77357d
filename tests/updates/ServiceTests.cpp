/*
 * Checks the update service from the outside: what a new service reports before any worker runs,
 * which products and sequences keep the worker from starting, how the threaded worker starts and
 * stops, how a blocked update folder holds back setting changes, and how preferences are read from
 * and written into the JSON state. ServiceTestAccess reaches the service's private members, such
 * as the worker thread, the owner id and the wait between passes. Each test runs under a
 * ScopedTemporaryHome, so the updates folder starts out absent.
 */
#include "updates/Service.h"
#include "updates/LocalHttpServer.h"
#include "updates/UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using hvk::updates::Action;
using hvk::updates::Service;
using hvk::updates::ServiceTestAccess;
using namespace std::chrono_literals;

namespace
{
// A parse failure gives a void var instead of an empty optional; every text these tests pass is
// valid JSON.
juce::var parse (const char* text)
{
    return hvk::updates::json::parse (text).value_or (juce::var());
}
} // namespace

// betaByDefault is set so the test can tell that the snapshot's beta comes from the config rather
// than from a stored file.
TEST (UpdateService, StartsWithTheInitialSnapshotAndNoThread)
{
    vornel::test::ScopedTemporaryHome home;
    auto config = vornel::test::testConfig();
    config.betaByDefault = true;
    Service service (config);

    const auto snapshot = service.snapshot();
    EXPECT_FALSE (snapshot.release.has_value());
    EXPECT_TRUE (snapshot.automatic);
    EXPECT_TRUE (snapshot.beta);
    EXPECT_TRUE (snapshot.message.isEmpty());
    EXPECT_FALSE (ServiceTestAccess::workerStarted (service));

    service.setVisible (false);
    EXPECT_FALSE (ServiceTestAccess::workerStarted (service));

    // Nothing touched the file system.
    EXPECT_FALSE (hvk::updates::updatesFolder().exists());

    // The owner id is 32 lowercase hex characters with '4' at index 12, and it is made fresh for
    // each service.
    const auto id = ServiceTestAccess::ownerId (service);
    EXPECT_EQ (id.length(), 32);
    EXPECT_TRUE (id.containsOnly ("0123456789abcdef"));
    EXPECT_EQ (id[12], '4');
    // A second service with the same config gets a different id, so the id is not derived from the
    // config.
    EXPECT_NE (id, ServiceTestAccess::ownerId (Service (config)));
}

TEST (UpdateService, WorkerNeverStartsForABadProductOrSequence)
{
    vornel::test::ScopedTemporaryHome home;

    // The rejected products are empty, 33 characters long, uppercase, led by a hyphen, or holding
    // an underscore; the rejected sequences are 0 and -1.
    const std::pair<const char*, long long> cases[] = {
        { "", 2 },
        { "vornel-pro-with-a-name-over-32cha", 2 }, // 33 characters
        { "Vornel", 2 },
        { "-vornel", 2 },
        { "vornel_x", 2 },
        { "vornel", 0 },
        { "vornel", -1 },
    };

    for (const auto& [product, sequence] : cases)
    {
        auto config = vornel::test::testConfig();
        config.product = product;
        config.client.sequence = sequence;

        Service service (config);
        // Neither a manual check nor repeated showing starts the worker for these configs, and no
        // message is set either.
        service.action (Action::CheckNow, 0);
        service.setVisible (true);
        service.setVisible (true);
        EXPECT_FALSE (ServiceTestAccess::workerStarted (service)) << product << " " << sequence;
        EXPECT_TRUE (service.snapshot().message.isEmpty());
    }
}

TEST (UpdateService, ThreadedWorkerStartsOnceAndStopsPromptly)
{
    vornel::test::ScopedTemporaryHome home;
    // Every request gets a 404, so a pass finds no feed but still writes its state file.
    vornel::test::LocalHttpServer server (vornel::test::LocalHttpServer::Response (404));

    // The second name has the longest length allowed, 32 characters.
    for (const char* product : { "vornel", "vornel-pro-with-a-name-over-32ch" })
    {
        auto config = vornel::test::testConfig (server.baseUrl());
        config.product = product;
        // The service is held in a unique_ptr so that its destruction can be timed with reset().
        auto service = std::make_unique<Service> (config);

        // The worker waits an hour between passes here: only the destructor waking it can end
        // that wait within the limit below, however busy the machine.
        ServiceTestAccess::setPassInterval (*service, 1h);
        // The later toggles test that showing again, hiding and showing once more don't start a
        // second worker over the running one.
        service->setVisible (true);
        ASSERT_TRUE (ServiceTestAccess::workerStarted (*service));
        service->setVisible (true);
        service->setVisible (false);
        service->setVisible (true);

        // Let it write its state after its first pass, then destroy it in or before its wait.
        const auto stateFile = hvk::updates::updatesFolder().getChildFile (juce::String (product) + ".json");
        const auto deadline = std::chrono::steady_clock::now() + 60s;

        while (! stateFile.existsAsFile() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (5ms);

        ASSERT_TRUE (stateFile.existsAsFile()) << product;

        const auto started = std::chrono::steady_clock::now();
        // The destructor must wake the worker out of its hour-long wait and join it; the 60-second
        // bound only allows for a slow machine.
        service.reset();
        EXPECT_LT (std::chrono::steady_clock::now() - started, 60s) << product;
    }
}

TEST (UpdateService, ThreadedWorkerWithoutItsFolderRefusesSettingChangesUntilItCanMakeIt)
{
    vornel::test::ScopedTemporaryHome home;
    // hvkFolder is two levels above the updates folder. A plain file in its place makes the
    // updates folder impossible to create.
    const auto hvkFolder = hvk::updates::updatesFolder().getParentDirectory().getParentDirectory();
    ASSERT_TRUE (hvkFolder.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (hvkFolder.replaceWithText ("a file where a folder must be"));

    auto config = vornel::test::testConfig();
    config.checksEnabled = false;
    Service service (config);
    // A 10 ms interval makes the worker retry the folder soon after the blocker goes.
    ServiceTestAccess::setPassInterval (service, 10ms);
    const auto eventually = [] (const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (! condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (5ms);
        return condition();
    };

    service.setVisible (true);
    service.action (Action::EnableBeta, 0);
    // While the folder can't be made, the change is counted as unsaved and beta keeps its old
    // value.
    ASSERT_TRUE (eventually ([&service] { return service.snapshot().unsavedSettings == 1; }));
    EXPECT_FALSE (service.snapshot().beta);

    // Once the worker has made its folder, a change is saved and shown.
    ASSERT_TRUE (hvkFolder.deleteFile());
    // The worker recreates the folder by itself on a later pass, without any new action.
    ASSERT_TRUE (eventually ([] { return hvk::updates::updatesFolder().isDirectory(); }));
    service.action (Action::EnableBeta, 0);
    ASSERT_TRUE (eventually ([&service] { return service.snapshot().beta; }));
    EXPECT_EQ (service.snapshot().unsavedSettings, 1);
}

TEST (UpdateService, DestroyingAnUnstartedServiceIsImmediate)
{
    // An unstarted service has no thread to stop; were its destructor to wait for a worker's
    // pass, the hour between passes would show.
    vornel::test::ScopedTemporaryHome home;
    const auto started = std::chrono::steady_clock::now();
    {
        Service service (vornel::test::testConfig());
        ServiceTestAccess::setPassInterval (service, 1h);
        // A RemindLater action on an unstarted service doesn't start the worker either.
        service.action (Action::RemindLater, 0);
        EXPECT_FALSE (ServiceTestAccess::workerStarted (service));
    }
    EXPECT_LT (std::chrono::steady_clock::now() - started, 60s);
}

TEST (UpdateService, ReadingPreferences)
{
    struct Case
    {
        const char* state;
        bool betaDefault;
        hvk::updates::Preferences expected;
    };

    // Preferences fields run in this order: automatic, beta, lastAttempt, fetchedAt, shownAt,
    // snoozeUntil, skipped. A value of the wrong type falls back to its default: automatic true,
    // beta from betaDefault, times 0.
    const Case cases[] = {
        { "{}", false, { true, false, 0, 0, 0, 0, {} } },
        { "{}", true, { true, true, 0, 0, 0, 0, {} } },
        // clang-format off
        { R"({"automatic":false,"beta":true,"lastAttempt":1,"fetchedAt":2,"shownAt":3,"snoozeUntil":4,"skipped":[9,8]})", false,
          { false, true, 1, 2, 3, 4, { 9, 8 } } },
        // clang-format on
        { R"({"automatic":0,"beta":"true"})", false, { true, false, 0, 0, 0, 0, {} } },
        { R"({"automatic":"false","beta":null})", true, { true, true, 0, 0, 0, 0, {} } },
        { R"({"lastAttempt":12.5,"fetchedAt":"7","shownAt":true,"snoozeUntil":1e3})", false, { true, false, 0, 0, 0, 0, {} } },
        { R"({"lastAttempt":-5,"fetchedAt":9223372036854775807})", false, { true, false, -5, 9223372036854775807LL, 0, 0, {} } },
        { R"({"lastAttempt":9223372036854775808})", false, { true, false, 0, 0, 0, 0, {} } },
        { R"({"skipped":[5,"6",7.0,8,null,[9],-2]})", false, { true, false, 0, 0, 0, 0, { 5, 8, -2 } } },
        { R"({"skipped":5})", false, { true, false, 0, 0, 0, 0, {} } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Service::prefs (parse (c.state), c.betaDefault), c.expected) << c.state;
}

TEST (UpdateService, WritingPreferencesKeepsOtherKeysInPlace)
{
    // Unknown keys and "owner" must survive the write in their original positions.
    auto state = parse (R"({"future":{"x":[1,2.5,"y"]},"beta":true,"owner":"abc","skipped":[1],"zzz":null})");
    hvk::updates::Preferences preferences;
    preferences.automatic = false;
    preferences.lastAttempt = 5000000000LL;
    preferences.skipped = { 3, 4 };
    // putPrefs overwrites keys that already exist where they stand and appends missing keys after
    // the others, in a fixed order. Zero times are written out, not left out.
    Service::putPrefs (state, preferences);

    EXPECT_EQ (hvk::updates::json::toSingleLine (state),
               R"({"future":{"x":[1,2.5,"y"]},"beta":false,"owner":"abc","skipped":[3,4],"zzz":null,)"
               R"("automatic":false,"lastAttempt":5000000000,"fetchedAt":0,"shownAt":0,"snoozeUntil":0})");
    // Reading back what putPrefs wrote gives the same Preferences, so the write round-trips.
    EXPECT_EQ (Service::prefs (state, true), preferences);
}
