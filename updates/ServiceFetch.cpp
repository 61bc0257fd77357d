#include "updates/Service.h"

#include "updates/FileLock.h"
#include "updates/Json.h"
#include "updates/StateFile.h"

#include <chrono>
#include <system_error>

namespace hvk::updates
{
namespace
{
constexpr int kConnectionTimeoutMs = 4000;
constexpr int kReadChunkBytes = 4096;

// Bounds a whole download, whatever the server does after connecting.
constexpr auto kWatchdogLimit = std::chrono::seconds (5);
} // namespace

void Service::fetch()
{
    // Only one instance of the user downloads at a time; a busy lock leaves a user's check
    // pending for the next pass.
    const FileLock requestLock (requestLockFile);

    if (! requestLock.isHeld())
        return;

    {
        const FileLock lock (lockFile);

        if (! lock.isHeld())
            return;

        const auto read = readStateFile (stateFile);

        // The attempt could not be recorded, so there is none: say so to a user who asked.
        if (read.leaveAlone)
        {
            if (manualPending)
                publishMessage (status::unableToCheck);

            manualPending = false;
            return;
        }

        auto state = read.state;
        auto preferences = prefs (state, config.betaByDefault);
        const auto now = clock();

        // Another instance may have downloaded while this one waited for the request lock.
        if (! manualPending && ! automaticDownloadDue (preferences, now))
            return;

        // The attempt is recorded before any network traffic, so a failing server is asked at
        // most once an hour by all instances together.
        preferences.lastAttempt = now;
        putPrefs (state, preferences);

        if (! writeStateFile (stateFile, state))
            return;
    }

    const auto body = download();

    // A download cut short because the service is going away says nothing about the feed:
    // storing it as failed would withdraw a good feed from every instance.
    if (! body.has_value() && stopping)
    {
        manualPending = false;
        return;
    }

    const auto feed = parseFeed (body.value_or (juce::String()), config.product);
    const bool accepted = feed.has_value();

    {
        const FileLock lock (lockFile);

        if (! lock.isHeld())
        {
            // The result cannot be stored; say so rather than leave "Checking..." standing.
            if (manualPending)
                publishMessage (status::unableToCheck);
        }
        else
        {
            const auto read = readStateFile (stateFile);
            auto state = read.state;
            auto preferences = prefs (state, config.betaByDefault);
            const auto now = clock();

            preferences.fetchedAt = accepted ? now : 0;
            setKey (state, "feed", accepted ? *body : juce::String());
            putPrefs (state, preferences);
            const bool written = ! read.leaveAlone && writeStateFile (stateFile, state);

            if (manualPending)
            {
                // The offer itself is published by the next pass, from the stored feed.
                if (written && accepted)
                    publishMessage (select (*feed, config.client, preferences, now, true).has_value() ? status::updateAvailable
                                                                                                      : status::noUpdate);
                else
                    publishMessage (status::unableToCheck);
            }
        }
    }

    manualResult = manualPending && accepted;
    manualPending = false;
}

std::optional<juce::String> Service::download()
{
    const juce::URL url (config.updateServer + "/plugin-updates/v1/" + config.product + ".json");

    {
        const std::lock_guard lock (requestMutex);
        request = std::make_unique<juce::WebInputStream> (url, false);
        request->withConnectionTimeout (kConnectionTimeoutMs);

        // Checked under the request mutex: either the destructor sees this request and cancels
        // it, or this thread sees the flag and drops the request.
        if (stopping)
        {
            request.reset();
            return std::nullopt;
        }
    }

    // Only this thread replaces the request; the watchdog and the destructor only cancel it
    // under the request mutex, so using it here without the mutex is safe.
    auto& stream = *request;

    std::mutex watchMutex;
    std::condition_variable watchCondition;
    bool done = false;
    std::thread watchdog;

    try
    {
        watchdog = std::thread ([&] {
            std::unique_lock watchLock (watchMutex);

            if (! watchCondition.wait_for (watchLock, kWatchdogLimit, [&] { return done; }))
            {
                const std::lock_guard lock (requestMutex);

                if (request != nullptr)
                    request->cancel();
            }
        });
    }
    catch (const std::system_error&)
    {
        // No download without its time limit.
        const std::lock_guard lock (requestMutex);
        request.reset();
        return std::nullopt;
    }

    juce::MemoryBlock body;
    bool complete = false;

    if (! stopping && stream.connect (nullptr) && stream.getStatusCode() == 200)
    {
        complete = true;
        char buffer[kReadChunkBytes];

        for (;;)
        {
            if (stopping)
            {
                complete = false;
                break;
            }

            const auto bytesRead = stream.read (buffer, kReadChunkBytes);

            if (bytesRead <= 0)
                break;

            if (body.getSize() + static_cast<size_t> (bytesRead) > static_cast<size_t> (kMaximumFeedBytes))
            {
                complete = false;
                break;
            }

            body.append (buffer, static_cast<size_t> (bytesRead));
        }
    }

    {
        const std::lock_guard watchLock (watchMutex);
        done = true;
    }

    watchCondition.notify_all();
    watchdog.join();

    // A body is complete only if the stream ended cleanly: a cancelled or broken transfer
    // reports an error or is not exhausted.
    complete = complete && ! stream.isError() && stream.isExhausted();

    {
        const std::lock_guard lock (requestMutex);
        request.reset();
    }

    const auto* bytes = static_cast<const char*> (body.getData());

    if (! complete || ! json::isValidUtf8 (bytes, body.getSize()))
        return std::nullopt;

    if (body.isEmpty())
        return juce::String();

    return juce::String::fromUTF8 (bytes, static_cast<int> (body.getSize()));
}
} // namespace hvk::updates
