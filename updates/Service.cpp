#include "updates/Service.h"

#include "updates/Json.h"
#include "updates/StateFile.h"

#include <algorithm>
#include <chrono>
#include <system_error>

namespace hvk::updates
{
namespace
{
constexpr int kMaximumProductLength = 32;

bool canStartWorker (const Config& config)
{
    return config.product.length() >= 1
           && config.product.length() <= kMaximumProductLength
           && config.product.containsOnly ("abcdefghijklmnopqrstuvwxyz0123456789-")
           && ! config.product.startsWithChar ('-')
           && config.client.sequence > 0;
}

juce::int64 wallClockSeconds()
{
    using namespace std::chrono;
    return duration_cast<seconds> (system_clock::now().time_since_epoch()).count();
}
} // namespace

juce::File updatesFolder()
{
#if JUCE_LINUX || JUCE_BSD
    return linuxConfigFolder().getChildFile ("HVK").getChildFile ("Updates").getChildFile ("v1");
#else
    return legacyUpdatesFolder();
#endif
}

juce::File linuxConfigFolder()
{
    // The XDG base directory rule: a relative XDG_CONFIG_HOME is invalid and ignored.
    const auto configHome = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    if (juce::File::isAbsolutePath (configHome))
        return juce::File (configHome);
    return juce::File ("~/.config");
}

juce::File legacyUpdatesFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("HVK")
        .getChildFile ("Updates")
        .getChildFile ("v1");
}

Service::Service (Config configToUse)
    : config (std::move (configToUse)),
      ownerId (juce::Uuid().toString()),
      clock (wallClockSeconds)
{
    published.beta = config.betaByDefault;
}

Service::~Service()
{
    {
        // Set under the wait mutex: the worker is then either before its check of the flag (and
        // sees it) or already waiting (and gets the notification), so it never sleeps through it.
        const std::lock_guard lock (waitMutex);
        stopping = true;
    }

    wakeCondition.notify_all();

    {
        const std::lock_guard lock (requestMutex);

        if (request != nullptr)
            request->cancel();
    }

    if (worker.joinable())
        worker.join();
}

void Service::action (Action code, juce::int64 value)
{
    {
        const std::lock_guard lock (stateMutex);
        commands.push_back ({ static_cast<std::int32_t> (code), value });
    }

    wakeCondition.notify_all();
}

Snapshot Service::snapshot()
{
    const std::lock_guard lock (stateMutex);
    return published;
}

void Service::setVisible (bool isVisible)
{
    visible = isVisible;

    if (isVisible && ! worker.joinable() && canStartWorker (config))
    {
        try
        {
            worker = std::thread ([this] {
                // Nothing may escape into the host: a worker that fails just ends, and the
                // indicator keeps showing the build's version.
                try
                {
                    run();
                }
                catch (...)
                {
                }
            });
        }
        catch (const std::system_error&)
        {
            // No thread to be had now; the indicator's next tick tries again.
        }
    }

    wakeCondition.notify_all();
}

void Service::run()
{
    // A folder that cannot be created now is tried again at each pass; meanwhile no lock file can
    // be opened there, so the setting changes asked for are refused and the indicators say so.
    prepareWorker();

    for (;;)
    {
        const auto end = pass();

        if (end == PassEnd::stop)
            return;

        if (end == PassEnd::fetch)
            fetch();

        // A stopping service's next pass gives its lease up and ends the loop.
        waitForNextPass();
    }
}

bool Service::waitForNextPass()
{
    // Only stopping ends the wait early: commands and visibility take effect at the next
    // pass, which keeps every instance's file traffic at one pass per second.
    std::unique_lock lock (waitMutex);
    return ! wakeCondition.wait_until (lock,
                                       std::chrono::steady_clock::now() + passInterval,
                                       [this] { return stopping.load(); });
}

bool Service::isSettingChange (const Command& command) noexcept
{
    return command.code >= static_cast<std::int32_t> (Action::EnableAutomatic)
           && command.code <= static_cast<std::int32_t> (Action::DisableBeta);
}

void Service::refuseSettingChanges (std::deque<Command>& taken, const juce::String& reason)
{
    const auto refused = std::count_if (taken.begin(), taken.end(), isSettingChange);
    taken.erase (std::remove_if (taken.begin(), taken.end(), isSettingChange), taken.end());

    if (refused > 0)
    {
        const std::lock_guard lock (stateMutex);
        published.unsavedSettings += static_cast<juce::int64> (refused);
        published.unsavedReason = reason;
    }
}

void Service::answerChecksWithoutLock (std::deque<Command>& taken, const juce::String& reason)
{
    const auto isCheck = [] (const Command& command) { return command.code == static_cast<std::int32_t> (Action::CheckNow); };

    if (std::none_of (taken.begin(), taken.end(), isCheck))
        return;

    // Retried, such a check would wait unanswered for as long as the lock file cannot be opened.
    taken.erase (std::remove_if (taken.begin(), taken.end(), isCheck), taken.end());
    manualPending = false;
    manualResult = false;
    publishMessage (config.checksEnabled ? juce::String (status::cannotCheck) + " " + reason
                                         : juce::String (status::checksDisabled));
}

bool Service::prepareWorker()
{
    const auto folder = updatesFolder();
    stateFile = folder.getChildFile (config.product + ".json");
    lockFile = folder.getChildFile (config.product + ".lock");
    requestLockFile = folder.getChildFile (config.product + ".request.lock");
    lastDismissal = {};
    manualPending = false;
    manualResult = false;
    return makeFolder();
}

bool Service::makeFolder()
{
    const auto created = stateFile.getParentDirectory().createDirectory();
    folderReady = created.wasOk();
    folderError = created.getErrorMessage();
    return folderReady;
}

void Service::carryOverLegacyStateFile()
{
    // Earlier builds kept the shared state in a macOS-style folder on Linux too. While nothing
    // stands at the current path, the user's choices (automatic checks, beta, skipped versions)
    // are carried over from there; the old file stays for builds that still read it. Read like
    // the current file, so a pipe or a link to a device in the old place can never hang the
    // worker, and an odd or oversized old file is simply not carried over.
    const auto legacy = legacyUpdatesFolder().getChildFile (stateFile.getFileName());

    if (legacy == stateFile)
        return;

    const auto old = readStateFile (legacy);

    if (auto* object = old.state.getDynamicObject(); object != nullptr && ! object->getProperties().isEmpty())
        writeNewStateFile (stateFile, old.state);
}

void Service::publishMessage (const juce::String& message)
{
    const std::lock_guard lock (stateMutex);
    published.message = message;
    ++published.checkAnswers;
}

Preferences Service::prefs (const juce::var& state, bool betaDefault)
{
    Preferences preferences;
    preferences.automatic = state["automatic"].isBool() ? static_cast<bool> (state["automatic"]) : true;
    preferences.beta = state["beta"].isBool() ? static_cast<bool> (state["beta"]) : betaDefault;
    preferences.lastAttempt = json::integerOr (state["lastAttempt"], 0);
    preferences.fetchedAt = json::integerOr (state["fetchedAt"], 0);
    preferences.shownAt = json::integerOr (state["shownAt"], 0);
    preferences.snoozeUntil = json::integerOr (state["snoozeUntil"], 0);

    if (const auto* skipped = state["skipped"].getArray())
        for (const auto& element : *skipped)
            if (json::isInteger (element))
                preferences.skipped.push_back (static_cast<juce::int64> (element));

    return preferences;
}

void Service::putPrefs (juce::var& state, const Preferences& preferences)
{
    auto* object = state.getDynamicObject();
    jassert (object != nullptr);

    if (object == nullptr)
        return;

    juce::Array<juce::var> skipped;

    for (auto sequence : preferences.skipped)
        skipped.add (juce::var (sequence));

    object->setProperty ("automatic", preferences.automatic);
    object->setProperty ("beta", preferences.beta);
    object->setProperty ("lastAttempt", juce::var (preferences.lastAttempt));
    object->setProperty ("fetchedAt", juce::var (preferences.fetchedAt));
    object->setProperty ("shownAt", juce::var (preferences.shownAt));
    object->setProperty ("snoozeUntil", juce::var (preferences.snoozeUntil));
    object->setProperty ("skipped", juce::var (std::move (skipped)));
}
} // namespace hvk::updates
