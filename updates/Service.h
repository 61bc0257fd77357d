#pragma once

#include "updates/Config.h"
#include "updates/Preferences.h"
#include "updates/ReleaseFeed.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace hvk::updates
{
/** The indicator's commands to its service. The values are fixed: the indicator sends
    EnableAutomatic + 1 and EnableBeta + 1 for the matching Disable commands. */
enum class Action : std::int32_t
{
    CheckNow = 0,
    RemindLater = 1,
    SkipVersion = 2, ///< value: the skipped release's sequence
    EnableAutomatic = 3,
    DisableAutomatic = 4,
    EnableBeta = 5,
    DisableBeta = 6,
    MarkShown = 7 ///< value: the sequence of the release now on screen
};

/** What the service last published for its indicators. */
struct Snapshot
{
    std::optional<Release> release;  ///< the release to offer, if any
    bool automatic = true;           ///< the automatic-check preference as last read
    bool beta = false;               ///< the beta preference as last read
    juce::String message;            ///< outcome of the last "Check now", empty before the first
    juce::int64 checkAnswers = 0;    ///< answers to users' checks so far; a new one may repeat the text
    juce::int64 unsavedSettings = 0; ///< setting changes that could not be saved so far
    juce::String unsavedReason;      ///< what stopped the last of them, as a sentence for the user
};

/** Status texts of a user's check, shown by the indicator. */
namespace status
{
constexpr auto checking = "Checking...";
constexpr auto checksDisabled = "Update checks are disabled in this build.";
constexpr auto updateAvailable = "Update available";
constexpr auto noUpdate = "No compatible update available.";
constexpr auto unableToCheck = "Unable to check. Try again later.";
/** Begins the answer when the update folder's lock file cannot be opened, before the reason. */
constexpr auto cannotCheck = "Unable to check.";
} // namespace status

/** The folder holding the state shared by every instance of the user: "HVK/Updates/v1" in
    $XDG_CONFIG_HOME on Linux (~/.config when it is unset or not absolute), and in
    ~/Library/Application Support on macOS. */
juce::File updatesFolder();

/** $XDG_CONFIG_HOME when it is an absolute path, else ~/.config. */
juce::File linuxConfigFolder();

/** Where earlier builds kept that state on every platform: "Application Support/HVK/Updates/v1"
    in JUCE's application-data folder (~/Library on macOS, ~/.config on Linux). */
juce::File legacyUpdatesFolder();

/** The update notifier of one plug-in instance.

    The processor owns one (its updateService member); the first editor opened for it builds it
    from makeVornelConfig(). Indicators talk to it on the message thread through action(),
    snapshot() and setVisible(), none of which waits for file or network work. From the first
    setVisible (true) on, a worker thread runs a pass about once a second for the rest of the
    service's life: it applies queued commands to the state file shared by every instance of the
    user, settles which instance may present an offer (a 45 s lease), publishes a Snapshot, and
    downloads the release feed when the user asked for a check or an automatic one is due. The
    snapshot holds the settings as saved; a setting change that cannot be saved (no folder, a lock
    file that cannot be opened, a state file that cannot be written) is dropped and counted.

    Destroying the service stops the worker, cancels a download in flight and joins the thread;
    it returns within about a second even mid-download, and a service whose worker never
    started is destroyed at once. */
class Service
{
public:
    explicit Service (Config config);
    ~Service();

    /** Queues a user command for the worker's next pass. Never blocks on file or network work. */
    void action (Action code, juce::int64 value);

    /** A copy of what the worker last published. */
    Snapshot snapshot();

    /** Reported by each indicator tick with whether it is on screen, and with false when it goes.
        The first true starts the worker, provided the product identifier is 1 to 32 characters of
        a-z, 0-9 and "-" not starting with "-", and the client's sequence is positive. */
    void setVisible (bool isVisible);

    /** The preferences held by a state object; wrongly typed or missing keys read as defaults. */
    static Preferences prefs (const juce::var& state, bool betaDefault);

    /** Writes the preferences into a state object, leaving every other key as it is. */
    static void putPrefs (juce::var& state, const Preferences& preferences);

    /** The configuration the service was built with; indicators read its version and product. */
    const Config config;

private:
    struct Command
    {
        std::int32_t code = 0;
        juce::int64 value = 0;
    };

    enum class PassEnd
    {
        wait,
        fetch,
        stop
    };

    void run();
    bool waitForNextPass(); // false once the service is stopping
    bool prepareWorker();
    bool makeFolder(); // false, with folderError set, while the update folder cannot be made
    static bool isSettingChange (const Command& command) noexcept;
    void carryOverLegacyStateFile();
    void refuseSettingChanges (std::deque<Command>& taken, const juce::String& reason);
    void answerChecksWithoutLock (std::deque<Command>& taken, const juce::String& reason);
    PassEnd pass();
    void applyCommand (const Command& command, juce::var& state, Preferences& preferences, juce::int64 now);
    void dismiss (juce::var& state);
    void fetch();
    std::optional<juce::String> download();
    void publishMessage (const juce::String& message);

    std::mutex stateMutex;   // guards commands and published
    std::mutex requestMutex; // guards request
    std::mutex waitMutex;    // only for the worker's wait on wakeCondition
    std::condition_variable wakeCondition;
    std::deque<Command> commands;
    Snapshot published;
    std::thread worker;
    std::unique_ptr<juce::WebInputStream> request;
    std::atomic<bool> stopping { false };
    std::atomic<bool> visible { false };
    const juce::String ownerId;

    // Worker-local state, touched only by the worker thread (or by a test driving passes itself).
    std::function<juce::int64()> clock;
    std::chrono::steady_clock::duration passInterval = std::chrono::seconds (1);
    juce::File stateFile, lockFile, requestLockFile;
    juce::String lastDismissal;
    bool manualPending = false;
    bool manualResult = false;
    bool folderReady = false;
    juce::String folderError; // why the folder could not be created, while it could not

    friend class ServiceTestAccess;

    JUCE_DECLARE_NON_COPYABLE (Service)
};
} // namespace hvk::updates
