#pragma once

#include "updates/Service.h"

#include <utility>
#include <vector>

namespace hvk::updates
{
/** Lets a test run the worker's steps itself, on its own thread and with its own clock, so
    several services on one folder can be stepped pass by pass without waiting a second each. */
class ServiceTestAccess
{
public:
    /** The worker's set-up: creates the update folder and names the files. */
    static bool prepare (Service& service) { return service.prepareWorker(); }

    /** Runs one pass; true when it decided to download. */
    static bool pass (Service& service) { return service.pass() == Service::PassEnd::fetch; }

    static void fetch (Service& service) { service.fetch(); }

    /** One worker cycle without the wait: a pass, then the download it decided on. */
    static void cycle (Service& service)
    {
        if (pass (service))
            fetch (service);
    }

    static void setClock (Service& service, std::function<juce::int64()> clock) { service.clock = std::move (clock); }

    /** The worker's wait between passes (a second); set it before the worker starts. */
    static void setPassInterval (Service& service, std::chrono::steady_clock::duration interval) { service.passInterval = interval; }

    /** Marks an indicator as showing without starting the worker thread. */
    static void setShowing (Service& service, bool showing) { service.visible = showing; }

    static bool workerStarted (const Service& service) { return service.worker.joinable(); }
    static bool showing (const Service& service) { return service.visible; }
    static juce::String ownerId (const Service& service) { return service.ownerId; }
    static bool manualPending (const Service& service) { return service.manualPending; }
    static bool manualResult (const Service& service) { return service.manualResult; }

    static std::vector<std::pair<Action, juce::int64>> queuedCommands (Service& service)
    {
        const std::lock_guard lock (service.stateMutex);
        std::vector<std::pair<Action, juce::int64>> result;

        for (const auto& command : service.commands)
            result.emplace_back (static_cast<Action> (command.code), command.value);

        return result;
    }
};
} // namespace hvk::updates
