#include "support/OddEntries.h"
#include "support/ScopedFileSizeLimit.h"
#include "updates/LocalHttpServer.h"
#include "updates/UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

// Update state files that are not regular files of a fitting size, at the place earlier builds
// kept them and at the current one: the worker never waits on them, never replaces them, and the
// service goes on with its defaults.

using hvk::updates::Action;
using hvk::updates::Service;
using hvk::updates::ServiceTestAccess;
using vornel::test::OddEntry;
using namespace std::chrono_literals;

namespace
{
/** A state object choosing what the defaults do not, one byte over the state file's limit. */
juce::String oversizedState()
{
    const juce::String head = "{\"automatic\":false,\"beta\":true,\"pad\":\"";
    const auto total = static_cast<int> (hvk::updates::kMaximumStateFileBytes) + 1;
    return head + juce::String::repeatedString ("x", total - head.length() - 2) + "\"}";
}

juce::File legacyStateFile() { return hvk::updates::legacyUpdatesFolder().getChildFile ("vornel.json"); }

template <typename Condition>
bool becomesTrue (Condition&& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + 60s;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (5ms);
    }

    return true;
}
} // namespace

TEST (UpdateFilesOfTheWrongKind, ThreadedWorkerNeitherWaitsOnNorReplacesThem)
{
    const std::pair<const char*, juce::File (*)()> places[] = {
        { "old place", legacyStateFile },
        { "current place", vornel::test::stateFile },
    };

    for (const auto& [placeName, placeOf] : places)
    {
        for (const auto entry : vornel::test::allOddEntries)
        {
            SCOPED_TRACE (std::string (vornel::test::nameOf (entry)) + " at the " + placeName);
            vornel::test::ScopedTemporaryHome home;
            const auto place = placeOf();
            vornel::test::makeOddEntry (entry, place, oversizedState());
            const auto before = vornel::test::describeEntry (place);

            // Were the link to /dev/zero copied, its copy would fill the disk: stop it at 16 MiB.
            const vornel::test::ScopedFileSizeLimit noFullDisk (16 << 20);
            auto config = vornel::test::testConfig();
            config.checksEnabled = false;
            auto service = std::make_unique<Service> (config);
            ServiceTestAccess::setPassInterval (*service, 1h);

            // The answer to a check shows that a pass has run.
            service->action (Action::CheckNow, 0);
            service->setVisible (true);
            EXPECT_TRUE (becomesTrue ([&] { return service->snapshot().message == hvk::updates::status::checksDisabled; }))
                << "the worker never finished a pass";
            const auto snapshot = service->snapshot();

            vornel::test::returnsWithin (30s, "Destroying the update service", [&] { service.reset(); });

            EXPECT_EQ (vornel::test::describeEntry (place), before);
            EXPECT_TRUE (snapshot.automatic);
            EXPECT_FALSE (snapshot.beta);

            // Nothing was carried over from the old place: the current state holds the defaults.
            if (place == legacyStateFile())
            {
                const auto state = vornel::test::readState();
                EXPECT_TRUE (vornel::test::stateFile().existsAsFile());
                EXPECT_TRUE (Service::prefs (state, false).automatic);
                EXPECT_FALSE (Service::prefs (state, false).beta);
            }

            EXPECT_EQ (hvk::updates::updatesFolder().findChildFiles (juce::File::findFiles, false, "*.tmp").size(), 0);
        }
    }
}

class UpdateFilesOfTheWrongKindStepped : public vornel::test::SteppedServices
{
};

TEST_F (UpdateFilesOfTheWrongKindStepped, AUsersCheckNeitherDownloadsNorWritesOverThem)
{
    // The download could not be recorded in the state file, so it does not happen.
    vornel::test::LocalHttpServer server (vornel::test::LocalHttpServer::Response (200, vornel::test::feedJson ({ vornel::test::FeedEntry() })));
    const auto place = vornel::test::stateFile();

    for (const auto entry : vornel::test::allOddEntries)
    {
        SCOPED_TRACE (vornel::test::nameOf (entry));
        vornel::test::makeOddEntry (entry, place, oversizedState());
        const auto before = vornel::test::describeEntry (place);

        auto service = make (vornel::test::testConfig (server.baseUrl()));
        service->action (Action::CheckNow, 0);
        ASSERT_TRUE (ServiceTestAccess::pass (*service));
        ServiceTestAccess::fetch (*service);

        EXPECT_EQ (service->snapshot().message, hvk::updates::status::unableToCheck);
        EXPECT_FALSE (ServiceTestAccess::manualPending (*service));
        EXPECT_EQ (server.requestCount(), 0);
        EXPECT_EQ (vornel::test::describeEntry (place), before);

        ASSERT_TRUE (place.isDirectory() ? place.deleteRecursively() : ::unlink (place.getFullPathName().toRawUTF8()) == 0);
    }
}
