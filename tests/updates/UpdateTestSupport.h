#pragma once

#include "support/TestHome.h"
#include "updates/FeedFixtures.h"
#include "updates/Json.h"
#include "updates/Service.h"
#include "updates/ServiceTestAccess.h"
#include "updates/StateFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <memory>

namespace vornel::test
{
inline juce::File stateFile() { return hvk::updates::updatesFolder().getChildFile ("vornel.json"); }
inline juce::File lockFile() { return hvk::updates::updatesFolder().getChildFile ("vornel.lock"); }
inline juce::File requestLockFile() { return hvk::updates::updatesFolder().getChildFile ("vornel.request.lock"); }

inline juce::var readState() { return hvk::updates::readStateFile (stateFile()).state; }

inline void writeStateText (const juce::String& text)
{
    hvk::updates::updatesFolder().createDirectory();
    ASSERT_TRUE (stateFile().replaceWithText (text));
}

inline void writeState (const juce::var& state)
{
    hvk::updates::updatesFolder().createDirectory();
    ASSERT_TRUE (hvk::updates::writeStateFile (stateFile(), state));
}

inline juce::var object() { return juce::var (new juce::DynamicObject()); }

/** Acts out a file system without hard links, where link() fails with EPERM as on vfat, and, when
    asked, without RENAME_NOREPLACE either (EINVAL, as NFS answers), for as long as it lives. */
class NoHardLinks
{
public:
    explicit NoHardLinks (bool noReplacingRenameEither) : saved (hvk::updates::newFileCalls())
    {
        auto& calls = hvk::updates::newFileCalls();
        calls.link = [] (const char*, const char*) {
            errno = EPERM;
            return -1;
        };

        if (noReplacingRenameEither)
            calls.renameNoReplace = [] (const char*, const char*) {
                errno = EINVAL;
                return -1;
            };
    }

    ~NoHardLinks() { hvk::updates::newFileCalls() = saved; }

    NoHardLinks (const NoHardLinks&) = delete;
    NoHardLinks& operator= (const NoHardLinks&) = delete;

private:
    hvk::updates::NewFileCalls saved;
};

/** A temporary HOME and a wall clock the test moves by hand, shared by every service it makes;
    passes are run by the test, no worker thread starts. */
class SteppedServices : public ::testing::Test
{
protected:
    static constexpr juce::int64 start = 1700000000;

    std::unique_ptr<hvk::updates::Service> make (hvk::updates::Config config = testConfig(), bool showing = true)
    {
        auto service = std::make_unique<hvk::updates::Service> (std::move (config));
        hvk::updates::ServiceTestAccess::setClock (*service, [this] { return now.load(); });
        hvk::updates::ServiceTestAccess::setShowing (*service, showing);
        EXPECT_TRUE (hvk::updates::ServiceTestAccess::prepare (*service));
        return service;
    }

    /** A stored feed fetched ten seconds ago, plus any other keys of `extra`. */
    void storeFreshFeed (const std::string& feed, const juce::var& extra = object())
    {
        auto state = extra;
        state.getDynamicObject()->setProperty ("fetchedAt", now.load() - 10);
        state.getDynamicObject()->setProperty ("feed", juce::String::fromUTF8 (feed.c_str()));
        writeState (state);
    }

    static void pass (hvk::updates::Service& service) { hvk::updates::ServiceTestAccess::pass (service); }
    static juce::String ownerOf (const hvk::updates::Service& service) { return hvk::updates::ServiceTestAccess::ownerId (service); }

    ScopedTemporaryHome home;
    std::atomic<juce::int64> now { start };
};
} // namespace vornel::test
