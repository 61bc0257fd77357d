// What a VST3 host may count on from the plug-in, in the plain host's models (its handler checks
// every call's thread, see Vst3HostModel.h), with blocks on audio threads of the host's own:
// - "outputs": a host that reads values only from the blocks' output parameter changes, plain and
//   Ardour's: a program's, a state's and the Delta switch's values within half a second of blocks;
// - "latency": a new latency (the oversampling set on the controller, or automated in the blocks)
//   reaches plain hosts and Ardour within 0.2 s with no other call of theirs;
// - "slow": a handler whose every call takes 2 s: no block waits for it;
// - "reactivate": a handler that answers a new latency as the SDK says (waits until process()
//   returns, then deactivates and reactivates the plug-in) never hangs;
// - "hostlock": a handler that takes a lock its host holds around every block (not Ardour's):
//   no call waits for it;
// - "handoff": blocks handed between two threads while the GUI thread swaps handlers and sets
//   values: no handler used once let go, every gesture begun and ended on one handler;
// - "reset": Ardour's Reset Plugin, then a program soon or seconds after, its GUI writing its own
//   copy of the values back into the controller as it reads them: the program in full.

#include "Vst3HostModel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Steinberg;
using namespace std::chrono_literals;
using namespace vornel::test::vst3;

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int kViewBlocks = 94;       // half a second of 256-sample blocks at 48 kHz
constexpr auto kLatencyReach = 200ms; // how soon a new latency reaches any host
constexpr auto kSlowHandler = 2s;
constexpr auto kLockBudget = 200ms; // the longest a handler may wait for its host's block lock

std::string ms (Clock::duration d)
{
    return std::to_string (std::chrono::duration_cast<std::chrono::milliseconds> (d).count()) + " ms";
}

/** Ends the run as a failure when a step of the host's does not return in time: a hang. */
struct Deadline
{
    Deadline (std::string what, Clock::duration patience) : done (std::make_shared<std::atomic<bool>> (false))
    {
        std::thread ([finished = done, step = std::move (what), patience] {
            const auto end = Clock::now() + patience;
            while (! finished->load() && Clock::now() < end)
                std::this_thread::sleep_for (10ms);
            if (finished->load())
                return;
            std::cerr << "FAIL: " << step << " did not return in " << ms (patience) << ": the host hangs" << std::endl;
            std::_Exit (1);
        }).detach();
    }
    ~Deadline() { done->store (true); }
    Deadline (const Deadline&) = delete;
    Deadline& operator= (const Deadline&) = delete;

    std::shared_ptr<std::atomic<bool>> done;
};

/** The host's audio: blocks of 256 samples on audio threads of its own, one or two taking turns
    block by block, paced as the audio plays or as fast as they go; the host's automation of each
    block, and what the blocks reported: the host's view of the values. */
struct Audio
{
    explicit Audio (Instance& target) : instance (target) {}
    ~Audio() { stop(); }
    Audio (const Audio&) = delete;
    Audio& operator= (const Audio&) = delete;

    Instance& instance;
    std::function<Automation (int)> automate = [] (int) { return Automation {}; };

    void start (int threadCount = 1, bool paced = true)
    {
        instance.start();
        begin = Clock::now();
        for (int t = 0; t < threadCount; ++t)
            workers.push_back (startHostThread (true, [this, t, threadCount, paced] { run (t, threadCount, paced); }));
    }

    void stop()
    {
        if (workers.empty())
            return;
        stopping = true;
        for (auto& worker : workers)
            worker.join();
        workers.clear();
        instance.stop();
    }

    /** Automation for the next block, as the host's lane hands it over. */
    void send (const Automation& automation)
    {
        const std::lock_guard<std::mutex> hold (lock);
        queued.insert (queued.end(), automation.begin(), automation.end());
        for (const auto& [id, value] : automation)
        {
            view[id] = value;
            unwritten.insert (id);
        }
    }

    /** As Ardour's GUI thread reads a value: its copy of every value it set or heard since it last
        read goes into the controller. */
    void writeBack()
    {
        Values values;
        {
            const std::lock_guard<std::mutex> hold (lock);
            for (const auto id : unwritten)
                values[id] = view[id];
            unwritten.clear();
        }
        call ("setParamNormalized", [&] {
            for (const auto& [id, value] : values)
                instance.controller->setParamNormalized (id, value);
        });
    }

    /** What the host knows of a value it set itself. */
    void know (Vst::ParamID id, double value)
    {
        const std::lock_guard<std::mutex> hold (lock);
        view[id] = value;
    }

    void know (const Values& values)
    {
        for (const auto& [id, value] : values)
            know (id, value);
    }

    /** Waits until this many more blocks have run. */
    void waitBlocks (int count)
    {
        const auto target = blocks.load() + count;
        const auto deadline = Clock::now() + kPatience;
        while (blocks.load() < target && Clock::now() < deadline)
            std::this_thread::sleep_for (1ms);
        if (blocks.load() < target)
            fail ("the blocks stopped running");
    }

    Values viewNow()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return view;
    }

    /** The values the blocks reported since the last call. */
    Values takeReported()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return std::exchange (reported, {});
    }

    /** The host waits until no process() call runs, and keeps it so until resume(); false when
        none returned in time. */
    bool pause (Clock::duration patience)
    {
        pauseAsked = true;
        const auto deadline = Clock::now() + patience;
        while (! paused.load() && Clock::now() < deadline)
            std::this_thread::sleep_for (100us);
        if (paused.load())
            return true;
        pauseAsked = false;
        return false;
    }

    void resume() { pauseAsked = false; }

    int blocksRun() const { return blocks.load(); }

private:
    void run (int self, int threadCount, bool paced)
    {
        for (;;)
        {
            int i = 0;
            while ((i = next.load()) % threadCount != self && ! stopping.load())
                std::this_thread::sleep_for (20us);
            if (stopping.load())
                return;
            if (pauseAsked.load())
            {
                paused = true;
                while (pauseAsked.load() && ! stopping.load())
                    std::this_thread::sleep_for (100us);
                paused = false;
            }
            if (paced)
                std::this_thread::sleep_until (begin + i * 16000us / 3);
            auto automation = automate (i);
            {
                const std::lock_guard<std::mutex> hold (lock);
                // Ardour marks a value it hands to a block as one to write back, once more.
                for (const auto& [id, value] : queued)
                    unwritten.insert (id);
                automation.insert (automation.end(), queued.begin(), queued.end());
                queued.clear();
            }
            Values out;
            instance.block (automation, out);
            {
                const std::lock_guard<std::mutex> hold (lock);
                for (const auto& [id, value] : out)
                {
                    if (view.count (id) == 0 || view[id] != value)
                        unwritten.insert (id);
                    view[id] = reported[id] = value;
                }
            }
            ++blocks;
            next = i + 1;
        }
    }

    std::vector<std::thread> workers;
    Clock::time_point begin;
    std::atomic<int> next { 0 }, blocks { 0 };
    std::atomic<bool> stopping { false }, pauseAsked { false }, paused { false };
    std::mutex lock;
    Automation queued;
    Values view, reported;
    std::set<Vst::ParamID> unwritten;
};

struct HostKind
{
    Model model;
    const char* name;
};

/** A plain host and one built on Ardour's code: hosts whose view comes from the blocks. */
const HostKind everyHost[] { { Model::plain, "Plain test host" }, { Model::ardour, "Ardour" } };

void become (const HostKind& host)
{
    model = host.model;
    hostName = host.name;
}

/** Every value of a program and of a state, and Delta switched off by the plug-in, reach a host
    that reads values only from the blocks' output parameter changes, within half a second. */
void outputsOnly (Module& module)
{
    for (const auto& host : everyHost)
    {
        become (host);
        const std::string scenario = std::string (host.name) + ", values from the blocks' output alone";
        Handler handler ("the host's handler");
        Instance instance;
        if (! instance.load (module, &handler, HandlerOrder::beforeConnecting))
        {
            fail (scenario + ": did not load");
            continue;
        }
        Audio audio (instance);
        audio.know (instance.values()); // the host reads every value once, as it loads the plug-in
        audio.start();
        auto expectView = [&] (const std::string& what, const Values& expected) {
            audio.waitBlocks (kViewBlocks);
            if (const auto count = differing (audio.viewNow(), expected); count != 0)
                fail (scenario + ", " + what + ": after half a second of blocks " + std::to_string (count)
                      + " values the host knows differ from the plug-in's saved state");
        };

        for (const int program : { 3, 7 })
        {
            instance.chooseProgram (program);
            audio.waitBlocks (1);
            expectView ("program " + std::to_string (program), savedValues (module, instance));
        }

        MemoryStream state;
        instance.saveState (state);
        const auto saved = savedValues (module, instance);
        instance.chooseProgram (5);
        audio.waitBlocks (kViewBlocks); // the program's values went out (or not) before the state's
        instance.loadState (state);
        expectView ("state load", saved);

        // De-Ess In switched off while Delta is on: the host set them on the controller, or its
        // lanes in the blocks.
        const auto in = instance.ids.at ("De-Ess In"), delta = instance.ids.at ("De-Ess Delta");
        for (const bool inBlocks : { false, true })
        {
            const auto way = scenario + (inBlocks ? ", De-Ess In off in the blocks" : ", De-Ess In off on the controller");
            auto set = [&] (Vst::ParamID id, const char* title, double value) {
                if (inBlocks)
                    audio.send ({ { id, value } });
                else
                {
                    instance.setValue (title, value);
                    audio.know (id, value);
                }
            };
            set (in, "De-Ess In", 1.0);
            set (delta, "De-Ess Delta", 1.0);
            audio.waitBlocks (10);
            audio.takeReported();
            set (in, "De-Ess In", 0.0);
            audio.waitBlocks (kViewBlocks);
            const auto reported = audio.takeReported();
            if (reported.count (delta) == 0 || reported.at (delta) >= 0.5)
                fail (way + ": half a second of blocks carried " + (reported.count (delta) == 0 ? "no Delta" : "Delta still on")
                      + " in their output parameter changes");
            if (const auto kept = savedValues (module, instance); kept.count (delta) == 0 || kept.at (delta) >= 0.5)
                fail (way + ": the state the plug-in saves then has Delta on");
        }
        audio.stop();
        instance.unload (&handler);
    }
}

/** A new latency reaches every host within 0.2 s with no other call of the host's after it:
    a restart on a thread that is not an audio one, and getLatencySamples() giving it. */
void latencyReach (Module& module)
{
    for (const auto& host : everyHost)
    {
        become (host);
        Handler handler ("the host's handler");
        Instance instance;
        if (! instance.load (module, &handler, HandlerOrder::beforeConnecting))
        {
            fail (std::string (host.name) + ", latency: did not load");
            continue;
        }
        Audio audio (instance);
        instance.setValue ("Oversampling", 0.0); // 1x, then 4x and 1x in turn
        audio.start();
        audio.waitBlocks (200); // anything on its way from the start arrives meanwhile
        const auto oversampling = instance.ids.at ("Oversampling");
        // Each value differs from the one before on both sides: this host, like the model's others,
        // does not copy what it sends in the blocks into the controller, whose copy would then
        // take a value it already holds as no change.
        struct Step
        {
            bool inBlocks;
            double factor;
            const char* name;
        };
        for (const auto& [inBlocks, factor, name] : { Step { false, 1.0, "1x to 4x" }, Step { true, 0.0, "4x to 1x" },
                                                      Step { false, 0.5, "1x to 2x" }, Step { true, 1.0, "2x to 4x" } })
        {
            const auto scenario = std::string (host.name) + ", oversampling " + name + (inBlocks ? " in the blocks" : " on the controller");
            const auto before = call ("getLatencySamples", [&] { return instance.processor->getLatencySamples(); });
            handler.clear();
            const auto sent = Clock::now();
            if (inBlocks)
                audio.send ({ { oversampling, factor } });
            else
                instance.setValue ("Oversampling", factor);
            const auto arrived = handler.waitForRestart (Vst::kLatencyChanged, 2s) ? Clock::now() - sent : Clock::duration::max();
            const auto now = call ("getLatencySamples", [&] { return instance.processor->getLatencySamples(); });
            const auto when = arrived == Clock::duration::max() ? std::string ("none in 2 s") : "after " + ms (arrived);
            std::cout << scenario << ": latency " << before << " -> " << now << " samples, restart " << when << std::endl;
            if (arrived > kLatencyReach)
                fail (scenario + ": no restartComponent (kLatencyChanged) within " + ms (kLatencyReach) + " (" + when + ")");
            else if (now == before)
                fail (scenario + ": the restart came but getLatencySamples() still gives " + std::to_string (before));
        }
        audio.stop();
        instance.unload (&handler);
    }
}

/** The host's GUI thread for the given time: Delta on and the de-esser out and in, the
    oversampling switched, on the controller; programs and states too where asked. */
void busyGui (Instance& instance, Clock::duration length, bool programsAndStates)
{
    const auto end = Clock::now() + length;
    MemoryStream state;
    if (programsAndStates)
        instance.saveState (state);
    for (int i = 0; Clock::now() < end; ++i)
    {
        instance.setValue ("De-Ess Delta", 1.0);
        instance.setValue ("De-Ess In", 0.0);
        instance.setValue ("De-Ess In", 1.0);
        instance.setValue ("Oversampling", i % 2 == 0 ? 1.0 : 0.0);
        if (programsAndStates)
        {
            instance.chooseProgram (i);
            instance.loadState (state);
        }
        std::this_thread::sleep_for (20ms);
    }
}

/** The same parameters automated in every block: the de-esser in and out, the oversampling. */
Automation fighting (Instance& instance, int block)
{
    return { { instance.ids.at ("De-Ess In"), (block / 8) % 2 == 0 ? 1.0 : 0.0 },
             { instance.ids.at ("Oversampling"), (block / 24) % 2 == 0 ? 0.5 : 1.0 },
             { instance.ids.at ("De-Ess Delta"), 1.0 } };
}

/** Blocks run while the GUI thread is busy: none may take longer than kBlockBudget. */
void expectNoBlockWaited (Instance& instance, const std::string& scenario)
{
    const auto slowest = instance.slowestBlock.load();
    std::cout << scenario << ": slowest process() " << ms (slowest) << ", " << instance.blocksOver.load() << " over "
              << ms (kBlockBudget) << std::endl;
    if (slowest > kBlockBudget)
        fail (scenario + ": the slowest block took " + ms (slowest) + " (" + std::to_string (instance.blocksOver.load())
              + " blocks over " + ms (kBlockBudget) + "): the audio thread waited for the host");
}

/** Every handler call takes 2 s; the blocks automate what the GUI thread sets. */
void slowHandler (Module& module)
{
    become (everyHost[0]);
    const std::string scenario = "slow handler";
    Handler handler ("the slow handler");
    handler.onCall = [] (const std::string&, int32) { std::this_thread::sleep_for (kSlowHandler); };
    Instance instance;
    if (! instance.load (module, &handler, HandlerOrder::beforeConnecting))
        return fail (scenario + ": did not load");
    Audio audio (instance);
    audio.automate = [&] (int block) { return fighting (instance, block); };
    audio.start();
    busyGui (instance, 6s, false);
    audio.stop();
    expectNoBlockWaited (instance, scenario);
    instance.unload (&handler);
}

/** On a new latency the handler waits until process() returns, then deactivates and reactivates
    the plug-in from the thread it was called on, as the SDK describes. */
void reactivating (Module& module)
{
    become (everyHost[0]);
    const std::string scenario = "handler reactivating on a new latency";
    Handler handler ("the reactivating handler");
    Instance instance;
    Audio audio (instance);
    std::atomic<int> reactivations { 0 };
    std::mutex oneAtATime; // the host's: one reactivation at a time, none inside another
    handler.onCall = [&] (const std::string& what, int32 flags) {
        if ((flags & Vst::kLatencyChanged) == 0)
            return;
        const std::unique_lock<std::mutex> hold (oneAtATime, std::try_to_lock);
        if (! hold.owns_lock())
            return; // the reactivation under way takes the new latency too
        if (! audio.pause (kGuiPatience))
            return fail (scenario + ": " + what + " on " + Handler::where() + " waited " + ms (kGuiPatience)
                         + " for process() to return: deadlock");
        {
            const Deadline hang ("the reactivation on " + Handler::where(), kPatience);
            instance.stop();
            instance.start();
        }
        ++reactivations;
        audio.resume();
    };
    if (! instance.load (module, &handler, HandlerOrder::beforeConnecting))
        return fail (scenario + ": did not load");
    audio.automate = [&] (int block) { return fighting (instance, block); };
    audio.start();
    busyGui (instance, 4s, false);
    audio.waitBlocks (40); // the last latency reaches the host
    audio.stop();
    std::cout << scenario << ": " << reactivations.load() << " reactivations" << std::endl;
    if (reactivations.load() == 0)
        fail (scenario + ": no new latency reached the host in 4 s of oversampling switched");
    instance.unload (&handler);
}

/** A host (not Ardour's) holds its lock around every block, and its handler takes the same lock. */
void lockedBlocks (Module& module)
{
    become (everyHost[0]);
    lockAroundBlocks = true;
    const std::string scenario = "handler taking the host's block lock";
    std::mutex waitsLock;
    Clock::duration longest {};
    int calls = 0, waitedLong = 0;
    Handler handler ("the locking handler");
    handler.onCall = [&] (const std::string& what, int32) {
        std::this_thread::sleep_for (10ms); // the host's own work first, as its GUI follows the call
        const auto asked = Clock::now();
        bool taken = false;
        while (! (taken = hostLock.mutex.try_lock()) && Clock::now() - asked < 1s) // then it gives up
            std::this_thread::sleep_for (100us);
        if (taken)
            hostLock.mutex.unlock();
        const auto waited = Clock::now() - asked;
        const std::lock_guard<std::mutex> hold (waitsLock);
        ++calls;
        longest = std::max (longest, waited);
        if (waited > kLockBudget && waitedLong++ == 0)
            std::cerr << "  " << what << " on " << Handler::where() << " waited " << ms (waited) << " for the host's lock" << std::endl;
    };
    Instance instance;
    if (! instance.load (module, &handler, HandlerOrder::beforeConnecting))
        return fail (scenario + ": did not load");
    Audio audio (instance);
    audio.automate = [&] (int block) { return fighting (instance, block); };
    audio.start();
    busyGui (instance, 4s, true);
    audio.stop();
    std::cout << scenario << ": " << calls << " handler calls, the longest wait " << ms (longest) << std::endl;
    if (waitedLong != 0)
        fail (scenario + ": " + std::to_string (waitedLong) + " of " + std::to_string (calls) + " handler calls waited over "
              + ms (kLockBudget) + " for the host's lock (the longest " + ms (longest) + ")");
    instance.unload (&handler);
    lockAroundBlocks = false;
}

/** Blocks handed between two audio threads of the host's, block by block, while its GUI thread
    swaps handlers (letting the old one go) and sets values. */
void handoff (Module& module, int loops)
{
    become (everyHost[0]);
    Graveyard graveyard;
    auto* current = &graveyard.make ("the first handler");
    Instance instance;
    if (! instance.load (module, current, HandlerOrder::beforeConnecting))
        return fail ("handoff: did not load");
    Audio audio (instance);
    audio.automate = [&] (int block) {
        return Automation { { instance.ids.at ("Oversampling"), (block / 50) % 2 == 0 ? 1.0 : 0.0 },
                            { instance.ids.at ("De-Ess In"), (block / 7) % 2 == 0 ? 1.0 : 0.0 } };
    };
    audio.start (2, false);
    for (int i = 0; i < loops; ++i)
    {
        auto* next = &graveyard.make ("a swapped-in handler");
        instance.setHandler (next);
        current->free();
        current = next;
        instance.setValue ("De-Ess Delta", 1.0);
        instance.setValue ("De-Ess In", i % 2 == 0 ? 0.0 : 1.0);
        if (i % 10 == 0)
            instance.chooseProgram (i);
        std::this_thread::sleep_for (1ms);
    }
    audio.stop();
    std::cout << "handoff: " << audio.blocksRun() << " blocks on two threads, " << loops << " handlers swapped" << std::endl;
    instance.unload (current);
}
/** Ardour's Reset Plugin, then a factory program 0.1 s or 1.5 s of audio later, the transport
    standing: the host sets each value that differs from its default and hands it to its blocks,
    then chooses the program. With its generic controls open it reads every value the moment the
    program is in, writing its own copy of each value it set or heard back into the controller.
    The plug-in and the host's copy hold the program in full. */
void resetThenProgram (Module& module)
{
    become (everyHost[1]);
    constexpr int kPrior = 2, kProgram = 1;

    Values expected;
    {
        Handler handler ("the reference instance's handler");
        Instance fresh;
        if (! fresh.load (module, &handler, HandlerOrder::beforeConnecting))
            return fail ("reset: the reference instance did not load");
        fresh.chooseProgram (kProgram);
        expected = savedValues (module, fresh);
        fresh.unload (&handler);
    }

    struct Case
    {
        bool controlsOpen;
        int blocksBetween; // 256-sample blocks at 48 kHz: 19 are 0.1 s, 282 are 1.5 s
    };
    for (const auto& c : { Case { false, 19 }, Case { true, 19 }, Case { true, 282 } })
    {
        const auto scenario = std::string ("reset, then a program ") + std::to_string (c.blocksBetween) + " blocks later"
                              + (c.controlsOpen ? ", generic controls open" : "");
        Handler handler ("the host's handler");
        Instance instance;
        if (! instance.load (module, &handler, HandlerOrder::beforeConnecting))
        {
            fail (scenario + ": did not load");
            continue;
        }
        Values defaults;
        call ("getParameterInfo", [&] {
            for (int32 i = 0; i < instance.controller->getParameterCount(); ++i)
            {
                Vst::ParameterInfo info {};
                instance.controller->getParameterInfo (i, info);
                if ((info.flags & (Vst::ParameterInfo::kIsProgramChange | Vst::ParameterInfo::kIsBypass)) == 0)
                    defaults[info.id] = info.defaultNormalizedValue;
            }
        });
        Audio audio (instance);
        audio.know (instance.values());
        audio.start();
        instance.chooseProgram (kPrior);
        audio.waitBlocks (kViewBlocks);
        audio.writeBack();

        Automation reset;
        for (const auto& [id, value] : audio.viewNow())
            if (defaults.count (id) != 0 && std::abs (value - defaults.at (id)) > 1.0e-6)
                reset.emplace_back (id, defaults.at (id));
        if (reset.size() < 5)
            fail (scenario + ": the program before the reset differs from the defaults in only " + std::to_string (reset.size())
                  + " values");
        audio.send (reset);
        audio.waitBlocks (c.blocksBetween);

        instance.chooseProgram (kProgram);
        if (c.controlsOpen)
            audio.writeBack();
        audio.waitBlocks (kViewBlocks);
        audio.writeBack();
        audio.stop();

        if (const auto count = differing (savedValues (module, instance), expected); count != 0)
            fail (scenario + ": the plug-in's saved state differs from the program in " + std::to_string (count) + " values");
        if (const auto count = differing (audio.viewNow(), expected); count != 0)
            fail (scenario + ": the host's copy differs from the program in " + std::to_string (count) + " values");
        instance.unload (&handler);
    }
}
} // namespace

void vornel::test::vst3::runContractModel (const std::string& mode, Module& module, int loops)
{
    if (mode == "outputs")
        outputsOnly (module);
    else if (mode == "latency")
        latencyReach (module);
    else if (mode == "slow")
        slowHandler (module);
    else if (mode == "reactivate")
        reactivating (module);
    else if (mode == "hostlock")
        lockedBlocks (module);
    else if (mode == "handoff")
        handoff (module, loops > 0 ? loops : 1500);
    else if (mode == "reset")
        resetThenProgram (module);
}
