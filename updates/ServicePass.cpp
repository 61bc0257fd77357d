#include "updates/Service.h"

#include "updates/FileLock.h"
#include "updates/Json.h"
#include "updates/SaveFailure.h"
#include "updates/StateFile.h"

#include "common/UserFiles.h"

#include <algorithm>

namespace hvk::updates
{
namespace
{
// One instance presents an offer at a time: it holds a lease of this length and renews it once
// this little is left, so a lease lapses within 45 s of its holder going away.
constexpr juce::int64 kLeaseSeconds = 45;
constexpr juce::int64 kLeaseRenewalSeconds = 19;

// The skip list keeps the most recent skips; older sequences are long superseded.
constexpr size_t kMaximumSkipped = 128;
} // namespace

void Service::dismiss (juce::var& state)
{
    lastDismissal = juce::Uuid().toString();
    setKey (state, "owner", juce::String());
    setKey (state, "presented", false);
    setKey (state, "dismissal", lastDismissal);
    manualPending = false;
    manualResult = false;
}

void Service::applyCommand (const Command& command, juce::var& state, Preferences& preferences, juce::int64 now)
{
    switch (command.code)
    {
        case static_cast<std::int32_t> (Action::CheckNow):
            manualPending = config.checksEnabled;
            manualResult = false;
            publishMessage (config.checksEnabled ? status::checking : status::checksDisabled);
            break;

        case static_cast<std::int32_t> (Action::RemindLater):
            preferences.snoozeUntil = now + kThreeDaysSeconds;
            dismiss (state);
            break;

        case static_cast<std::int32_t> (Action::SkipVersion):
            if (command.value > 0)
            {
                preferences.skipped.push_back (command.value);

                if (preferences.skipped.size() > kMaximumSkipped)
                    preferences.skipped.erase (preferences.skipped.begin());
            }

            dismiss (state);
            break;

        case static_cast<std::int32_t> (Action::EnableAutomatic):
            preferences.automatic = true;
            break;

        case static_cast<std::int32_t> (Action::DisableAutomatic):
            preferences.automatic = false;
            dismiss (state);
            break;

        case static_cast<std::int32_t> (Action::EnableBeta):
            preferences.beta = true;
            break;

        case static_cast<std::int32_t> (Action::DisableBeta):
            preferences.beta = false;
            dismiss (state);
            break;

        case static_cast<std::int32_t> (Action::MarkShown):
            if (json::textOf (state["owner"]) == ownerId)
            {
                preferences.shownAt = now;
                setKey (state, "presented", true);
            }

            break;

        default:
            break;
    }
}

Service::PassEnd Service::pass()
{
    std::deque<Command> taken;

    {
        const std::lock_guard lock (stateMutex);
        taken.swap (commands);
    }

    // A folder that could not be created before may be creatable now; one made before may have
    // gone, or something else taken its place, while this ran: a setting change is refused for
    // what is really in the way, and saved when the folder can be made again.
    if (! folderReady || std::any_of (taken.begin(), taken.end(), isSettingChange))
        makeFolder();

    {
        const FileLock lock (lockFile);

        if (! lock.isHeld())
        {
            // A lock file that cannot be opened lets no later pass save a setting or check either.
            if (lock.isUnusable())
            {
                const auto reason = folderReady ? saveFailure::lockNotOpened (lockFile, lock.openError())
                                                : saveFailure::folderNotCreated (stateFile.getParentDirectory(), folderError);
                refuseSettingChanges (taken, reason);
                answerChecksWithoutLock (taken, reason);
            }

            // Another instance is busy with the file: retry the same commands, in their order and
            // ahead of newer ones, on the next pass.
            const std::lock_guard stateLock (stateMutex);
            commands.insert (commands.begin(), taken.begin(), taken.end());
            return stopping ? PassEnd::stop : PassEnd::wait;
        }

        if (vornel::files::nothingAt (stateFile))
            carryOverLegacyStateFile();

        const auto read = readStateFile (stateFile);
        auto state = read.state;
        const auto textAsRead = json::toSingleLine (state);
        const auto now = clock();
        auto preferences = prefs (state, config.betaByDefault);
        clampToNow (preferences, now);
        const auto saved = preferences;

        // A changed dismissal identifier means another instance dismissed the offer.
        const auto dismissal = json::textOf (state["dismissal"]);

        if (dismissal != lastDismissal)
        {
            lastDismissal = dismissal;
            manualPending = false;
            manualResult = false;
        }

        bool dirty = ! stateFile.existsAsFile();

        for (const auto& command : taken)
            applyCommand (command, state, preferences, now);

        if (! taken.empty())
            dirty = true;

        const auto feed = parseFeed (json::textOf (state["feed"]), config.product);

        bool isOwner = json::textOf (state["owner"]) == ownerId;
        const auto leaseUntil = json::integerOr (state["leaseUntil"], 0);

        // A lease ending more than 45 s ahead was written by a clock that has since been set back.
        if (leaseUntil <= now || leaseUntil > now + kLeaseSeconds)
        {
            setKey (state, "owner", juce::String());
            setKey (state, "presented", false);
            isOwner = false;
        }

        // Only meaningful (and only computed without overflow) for a valid lease of our own.
        const auto leaseLeft = isOwner ? leaseUntil - now : juce::int64 { 0 };

        if ((! visible || stopping) && isOwner)
        {
            setKey (state, "owner", juce::String());
            setKey (state, "presented", false);
            dirty = true;
            isOwner = false;
        }

        if (! visible)
            manualResult = false;

        // The instance presenting an offer keeps offering it despite its own recent "shownAt".
        auto selectionPreferences = preferences;

        if (isOwner && state["presented"].isBool() && static_cast<bool> (state["presented"]))
            selectionPreferences.shownAt = 0;

        auto chosen = feed.has_value() ? select (*feed, config.client, selectionPreferences, now, manualResult)
                                       : std::nullopt;

        // A stopping service never takes the lease it has just given up: nobody would renew it,
        // and every other instance would wait 45 s for it to lapse.
        if (visible && ! stopping && chosen.has_value() && (isOwner || json::textOf (state["owner"]).isEmpty()))
        {
            if (! isOwner || leaseLeft <= kLeaseRenewalSeconds)
            {
                setKey (state, "owner", ownerId);
                setKey (state, "leaseUntil", juce::var (now + kLeaseSeconds));
                dirty = true;
            }
        }
        else
        {
            chosen.reset();
        }

        const bool download = visible && ! stopping && config.checksEnabled
                              && (manualPending || automaticDownloadDue (preferences, now));

        putPrefs (state, preferences);
        // Whatever stands in the state file's place and was not read is the user's to keep.
        const bool changed = dirty || json::toSingleLine (state) != textAsRead;
        StateWrite write;

        if (changed && ! read.leaveAlone)
            write = writeStateFile (stateFile, state);

        const bool written = ! changed || (! read.leaveAlone && write);

        {
            // The indicators show the settings the file holds: a change that could not be written
            // is not the user's setting, and they are told it was refused.
            const std::lock_guard stateLock (stateMutex);
            const auto& shown = written ? preferences : saved;
            published.release = written ? chosen : std::nullopt;
            published.automatic = shown.automatic;
            published.beta = shown.beta;
        }

        if (! written)
            refuseSettingChanges (taken,
                                  read.leaveAlone ? saveFailure::stateFileInTheWay (stateFile)
                                                  : saveFailure::stateFileNotWritten (stateFile, write));

        if (stopping)
            return PassEnd::stop;

        return download ? PassEnd::fetch : PassEnd::wait;
    }
}
} // namespace hvk::updates
