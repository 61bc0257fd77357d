// A plain VST3 host on the SDK's interfaces alone, as DAWs without JUCE are, in these models:
// - "plain": a host that expects every handler call on a thread it is calling the plug-in on (a new
//   latency alone may come from any thread but an audio one), never inside process(), and the
//   values current the moment its call returns (as VST3 and JUCE's hosting do); also loaded on a
//   thread of its own that then ends;
// - "ardour", "mixbus": a host built on Ardour's code (by its name) that holds a lock of its own
//   around program changes, state loads and blocks, runs the blocks on a thread of their own, and
//   whose handler takes the same lock; a handler call from inside one of its locked calls would
//   wait forever, an edit or a re-read from a thread it did not make crashes it, and an edit off
//   its GUI thread cannot go into its automation lane; its view follows a program or a state
//   through the blocks' output parameter changes within half a second;
// - "waiting": a host whose handler, called off its GUI thread, hands the call to that thread and
//   waits for it, and which swaps its handler on that thread;
// - "swap": handlers swapped and let go over and over while the switch rule and new latencies are
//   on their way, for the sanitizers;
// - "threads": programs and handler swaps on one thread, blocks and states on another, at once;
// - "outputs", "latency", "slow", "reactivate", "hostlock", "handoff": see HostContract.cpp;
// - "realtime" (the counting build only): the locks and allocations the plug-in makes inside its
//   blocks through program changes and state loads, as Ardour runs them.
// A deadlock ends the run as a failure.
// Usage: vornel_host_component_handler <Vornel.vst3> <model> [loops]

#include "Vst3HostModel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace std::chrono_literals;

using namespace vornel::test::vst3;

namespace
{
void expectHostSeesSavedState (Module& module, Instance& instance, const std::string& scenario)
{
    if (const auto count = differing (instance.values(), savedValues (module, instance)); count != 0)
        fail (scenario + ": " + std::to_string (count) + " values the host reads differ from the saved state");
}

/** Ardour's view after a call that changed values: what it knew before, then the blocks' output
    for half a second of audio (a re-read could reach it only from a thread of its own outside its
    calls, where the plug-in has none). */
void expectArdourViewWithin (Instance& instance, const Values& before, const std::function<Values()>& expectedValues,
                             const std::string& scenario)
{
    auto view = before;
    for (const auto& [id, value] : instance.play ({}, 0, kHostView))
        view[id] = value;
    if (const auto count = differing (view, expectedValues()); count != 0)
        fail (scenario + ": half a second of blocks later the host shows " + std::to_string (count)
              + " values not the expected ones from the blocks' output parameter changes");
}

//==============================================================================
/** A program the host chooses: the plain host reads its values the moment its call returns, asked
    on the thread it called on; Ardour hears no re-read inside its locked call, and sees them
    within half a second. */
void programChange (Module& module, Handler& handler, Instance& instance, int index, const std::string& scenario)
{
    const auto before = instance.values();
    handler.clear();
    instance.chooseProgram (index);
    if (model == Model::ardour)
        return expectArdourViewWithin (
            instance, before, [&] { return savedValues (module, instance); }, scenario);

    if (! handler.takeRestart (Vst::kParamValuesChanged))
        fail (scenario + ": the host was not asked to re-read before its call returned");
    else if (handler.rereadThread != std::this_thread::get_id())
        fail (scenario + ": the host was asked to re-read on another thread than the one it chose the program on");
    const auto after = instance.values();
    if (differing (before, after) < 5)
        fail (scenario + ": the controller shows " + std::to_string (differing (before, after)) + " values changed by the program");
    expectHostSeesSavedState (module, instance, scenario);
}

/** De-Ess In off with Delta on: the plug-in switches Delta off by itself, and the host hears it
    (an edit, a re-read or a block's output), never from a thread it is not calling on. */
void deltaRule (Handler& handler, Instance& instance, const std::string& scenario)
{
    // Delta on, then the de-esser out; and Delta on with the de-esser out. Every host hears Delta
    // off from the blocks' output within half a second; a plain host's own view follows at its
    // next state call on its thread (a re-read), Ardour's from the output alone.
    const auto delta = instance.ids.at ("De-Ess Delta");
    for (const bool deltaLast : { false, true })
    {
        const auto order = scenario + (deltaLast ? " (Delta switched on last)" : " (de-esser switched out last)");
        instance.setValue ("De-Ess In", 1.0);
        instance.setValue ("De-Ess Delta", 0.0);
        handler.clear();
        instance.setValue (deltaLast ? "De-Ess In" : "De-Ess Delta", deltaLast ? 0.0 : 1.0);
        instance.setValue (deltaLast ? "De-Ess Delta" : "De-Ess In", deltaLast ? 1.0 : 0.0);
        const auto reported = instance.play ({}, 2, kHostView);
        if (reported.count (delta) == 0 || reported.at (delta) > 0.5)
            fail (order + ": the blocks' output never carried Delta switched off with the de-esser out");
        if (model == Model::ardour)
            continue;
        MemoryStream ignored;
        instance.saveState (ignored);
        const std::lock_guard<std::mutex> hold (handler.lock);
        if (! handler.hasReread || handler.rereadValues.at (delta) > 0.5)
            fail (order + ": the host's next state save brought no re-read of Delta switched off");
    }
}

void walk (Module& module, HandlerOrder order, bool loaderThread = false)
{
    const auto scenario = hostName + ", " + orderName (order) + (loaderThread ? ", loaded on a thread that ended" : "");
    Handler handler ("the host's handler");
    Instance instance;
    bool loaded = false;
    if (loaderThread)
        startHostThread (false, [&] { loaded = instance.load (module, &handler, order); }).join();
    else
        loaded = instance.load (module, &handler, order);
    if (! loaded)
        return fail (scenario + ": did not load");
    handler.reread = [&] { return instance.values(); };

    programChange (module, handler, instance, 3, scenario + ", program change");
    programChange (module, handler, instance, 7, scenario + ", second program change");

    // The host's later values win over the program it chose before them, through the controller
    // and the blocks alike.
    instance.chooseProgram (10);
    instance.setValue ("Input Gain", 0.8);
    instance.play ({ { instance.ids.at ("Input Gain"), 0.8 } }, 2);
    if (std::abs (instance.values().at (instance.ids.at ("Input Gain")) - 0.8) > 1.0e-4)
        fail (scenario + ": the host's later Input Gain lost to the program");
    expectHostSeesSavedState (module, instance, scenario + ", then a host value");

    // A state the host loads: the plain host re-reads inside its call, Ardour sees it within half
    // a second.
    MemoryStream state;
    instance.saveState (state);
    const auto saved = instance.values();
    instance.chooseProgram (5);
    if (model == Model::ardour)
        instance.play ({}, 4); // the program's values go out first, so the state's are told apart
    const auto before = instance.values();
    handler.clear();
    instance.loadState (state);
    if (model == Model::ardour)
        expectArdourViewWithin (
            instance, before, [&] { return saved; }, scenario + ", state load");
    else if (! handler.takeRestart (Vst::kParamValuesChanged))
        fail (scenario + ": no re-read inside the state load");
    if (std::abs (instance.values().at (instance.ids.at ("Input Gain")) - 0.8) > 1.0e-4)
        fail (scenario + ": the state's Input Gain did not come back");

    deltaRule (handler, instance, scenario + ", Delta rule");

    // Blocks with automation, the oversampling changed on the way: a new latency, which every host
    // hears within half a second of blocks, with no call of its own after them.
    const Automation automation { { instance.ids.at ("Final Trim"), 0.3 }, { instance.ids.at ("Oversampling"), 1.0 } };
    handler.clear();
    instance.play (automation, 8, kHostView);
    if (! handler.takeRestart (Vst::kLatencyChanged))
        fail (scenario + ": the new latency did not reach the host in time");

    instance.unload (&handler);
}

/** The host swaps its handler: the old one hears nothing once let go, the new one hears all. */
void handlerSwap (Module& module)
{
    const std::string scenario = "handler swap";
    Handler first ("the first handler"), second ("the second handler");
    Instance instance;
    if (! instance.load (module, &first, HandlerOrder::beforeConnecting))
        return fail (scenario + ": did not load");

    instance.chooseProgram (3);
    if (! first.takeRestart (Vst::kParamValuesChanged))
        fail (scenario + ": the first handler was not asked to re-read");

    instance.setHandler (&second);
    first.free();
    instance.chooseProgram (7);
    if (! second.takeRestart (Vst::kParamValuesChanged))
        fail (scenario + ": the second handler was not asked to re-read");

    MemoryStream state;
    instance.saveState (state);
    instance.loadState (state);
    if (! second.takeRestart (Vst::kParamValuesChanged))
        fail (scenario + ": the second handler heard no re-read inside a state load");

    // A new latency on its way when the host swaps its handler: asked of the handler let go, it
    // never reaches the next one.
    Handler third ("the third handler");
    instance.play ({ { instance.ids.at ("Oversampling"), 0.0 } }, 2);
    std::this_thread::sleep_for (400ms);
    instance.setHandler (&third);
    second.free();
    MemoryStream ignored;
    instance.saveState (ignored);
    if (third.takeRestart (Vst::kLatencyChanged))
        fail (scenario + ": a latency change asked of the second handler reached the third");
    instance.unload (&third);
}

/** The plug-in removed right after a program change and a latency change. */
void removal (Module& module)
{
    Handler handler ("the removed instance's handler");
    Instance instance;
    if (! instance.load (module, &handler, HandlerOrder::beforeConnecting))
        return fail ("removal: did not load");
    instance.play ({ { instance.ids.at ("Oversampling"), 1.0 } }, 2);
    instance.chooseProgram (3);
    instance.unload (&handler);
    std::this_thread::sleep_for (2500ms); // anything still on its way would arrive meanwhile
}

/** An instance whose host swaps its handler again and again, keeping the ones it let go (marked)
    in a graveyard, with blocks running and the oversampling switched every so often. */
struct SwappingHost
{
    Graveyard graveyard;
    Instance instance;
    Handler* current = &graveyard.make ("the first handler");

    bool load (Module& module, const std::string& scenario)
    {
        if (instance.load (module, current, HandlerOrder::beforeConnecting))
            return true;
        fail (scenario + ": did not load");
        return false;
    }

    /** A new handler in, the old one let go. */
    void swap()
    {
        auto* next = &graveyard.make ("a swapped-in handler");
        instance.setHandler (next);
        current->free();
        current = next;
    }

    /** Block number i: the oversampling switches every period blocks, and with it the latency. */
    void block (int i, int period, Values& reported)
    {
        instance.block ({ { instance.ids.at ("Oversampling"), (i / period) % 2 == 0 ? 1.0 : 0.0 } }, reported);
    }

    void unload()
    {
        instance.stop();
        instance.unload (current);
    }
};

/** The host lets its handler go, chooses a program, sets a new handler and frees the old one, over
    and over, with blocks running, the switch rule firing and new latencies on their way. */
void swapLoop (Module& module, int loops)
{
    SwappingHost host;
    if (! host.load (module, "swap loop"))
        return;
    host.instance.start();
    Values reported;
    for (int i = 0; i < loops; ++i)
    {
        host.instance.setHandler (nullptr);
        host.instance.chooseProgram (i);
        if (i % 25 == 0)
        {
            host.instance.setValue ("De-Ess In", 0.0);
            host.instance.setValue ("De-Ess Delta", 1.0);
        }
        host.swap();
        host.block (i, 100, reported);
        std::this_thread::sleep_for (1ms); // the plug-in's timers run meanwhile
    }
    host.unload();
}

/** A host's GUI thread chooses programs and swaps its handler while a second thread of its runs
    blocks and saves and loads the component's state, all at once. */
void twoThreads (Module& module, int loops)
{
    SwappingHost host;
    if (! host.load (module, "two threads"))
        return;
    host.instance.start();
    std::atomic<bool> done { false };
    auto second = startHostThread (false, [&] {
        Values reported;
        MemoryStream state;
        host.instance.saveState (state);
        for (int i = 0; ! done.load(); ++i)
        {
            host.block (i, 50, reported);
            if (i % 10 == 5)
                host.instance.loadState (state, false);
            else if (i % 10 == 0)
            {
                state.data.clear();
                state.position = 0;
                host.instance.saveState (state);
            }
        }
    });
    for (int i = 0; i < loops; ++i)
    {
        host.instance.chooseProgram (i);
        host.swap();
        std::this_thread::sleep_for (1ms);
    }
    done = true;
    second.join();
    host.unload();
}

/** A handler that hands calls off its GUI thread to that thread and waits; the GUI thread swaps
    the handler when such a call comes, before it serves it, while blocks run on another thread. */
void waitingHandler (Module& module, int loops)
{
    SwappingHost host;
    if (! host.load (module, "waiting handler"))
        return;
    host.instance.start();
    std::atomic<bool> done { false }, blocksEnded { false };
    auto blocks = startHostThread (true, [&] {
        Values reported;
        for (int i = 0; ! done.load(); ++i)
        {
            host.block (i, 100, reported);
            std::this_thread::sleep_for (1ms);
        }
        blocksEnded = true;
    });
    for (int i = 0; i < loops; ++i)
    {
        host.instance.setValue ("De-Ess In", 0.0);
        host.instance.setValue ("De-Ess Delta", 1.0);
        gui.waitForTask (300ms);
        host.swap();
        host.instance.chooseProgram (i);
        gui.pump();
    }
    done = true;
    while (! blocksEnded.load()) // the block thread may be waiting for this one as it ends
    {
        gui.pump();
        std::this_thread::sleep_for (1ms);
    }
    blocks.join();
    host.unload();
}

#ifdef VORNEL_COUNT_REALTIME
struct BlockCounts
{
    std::int64_t locks = 0, allocations = 0;
};

/** Ardour's blocks on their thread, quiet and then through program changes and state loads: the
    locks and allocations each block makes inside process(). JUCE 7.0.5's wrapper itself takes its
    callback lock and copies a channel mapping (ClientRemappedBuffer) in every block; the plug-in
    may add nothing to that. */
void realtime (Module& module, int changes)
{
    constexpr BlockCounts wrapperPerBlock { 1, 1 };
    // A block that hands the host every value (the next three after a program or a state) passes
    // each through JUCE's VST3 controller, which asks whether this is its message thread: one lock
    // of JUCE's per value, the plug-in's 74 parameters.
    constexpr int announcedValueChecks = 74;
    Handler handler ("the host's handler");
    Instance instance;
    if (! instance.load (module, &handler, HandlerOrder::beforeConnecting))
        return fail ("realtime: did not load");

    MemoryStream states[2]; // told apart by their programs
    instance.chooseProgram (3);
    instance.saveState (states[0]);
    instance.chooseProgram (8);
    instance.saveState (states[1]);

    std::atomic<int> blocksDone { 0 };
    std::atomic<bool> changing { false }, done { false };
    BlockCounts activation, ownLock, quiet, over;
    int changeBlocks = 0, quietOver = 0, blocksOver = 0, announcing = 0;
    auto process = startHostThread (true, [&] {
        auto counting = [] (auto&& fn) {
            const BlockCounts before { locksInProcess, allocationsInProcess };
            inProcess = true;
            fn();
            inProcess = false;
            return BlockCounts { locksInProcess - before.locks, allocationsInProcess - before.allocations };
        };
        // The counters reach the plug-in's own calls (its activation locks and allocates) and a
        // lock of the host's.
        activation = counting ([&] { instance.start(); });
        std::mutex mine;
        ownLock = counting ([&] { const std::lock_guard<std::mutex> hold (mine); });

        Values reported;
        auto block = [&] {
            const BlockCounts before { locksInProcess, allocationsInProcess };
            instance.block ({}, reported);
            ++blocksDone;
            std::this_thread::sleep_for (200us); // lets the GUI thread take the host's lock
            const BlockCounts counts { locksInProcess - before.locks, allocationsInProcess - before.allocations };
            const auto announced = counts.locks > wrapperPerBlock.locks && counts.locks <= wrapperPerBlock.locks + announcedValueChecks;
            announcing += announced ? 1 : 0;
            return (counts.locks > wrapperPerBlock.locks && ! (announced && changing.load()))
                   || counts.allocations > wrapperPerBlock.allocations;
        };
        for (int i = 0; i < 8; ++i)
            block(); // the values of the programs chosen before go out first
        for (int i = 0; i < 200; ++i)
            quietOver += block() ? 1 : 0;
        changing = true;
        const BlockCounts before { locksInProcess, allocationsInProcess };
        while (! done.load())
        {
            blocksOver += block() ? 1 : 0;
            ++changeBlocks;
        }
        over = { locksInProcess - before.locks - changeBlocks * wrapperPerBlock.locks,
                 allocationsInProcess - before.allocations - changeBlocks * wrapperPerBlock.allocations };
    });

    auto waitForBlocks = [&] (int count) {
        const auto target = blocksDone.load() + count;
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (blocksDone.load() < target && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (100us);
    };
    while (! changing.load())
        std::this_thread::sleep_for (1ms);
    for (int i = 0; i < changes; ++i)
    {
        instance.chooseProgram (i);
        waitForBlocks (3);
        instance.loadState (states[i % 2]);
        waitForBlocks (3);
    }
    done = true;
    process.join();
    instance.stop();
    instance.unload (&handler);

    std::cout << "counted inside process(): the plug-in's activation " << activation.locks << " locks, " << activation.allocations
              << " allocations; a lock of the host's " << ownLock.locks << "; " << quietOver << " of 200 quiet blocks and "
              << blocksOver << " of " << changeBlocks << " blocks through " << changes << " programs and " << changes
              << " states beyond the wrapper's own, by " << over.locks << " locks and " << over.allocations << " allocations; "
              << announcing << " blocks handing every value over (JUCE's check of its message thread, one lock a value)"
              << std::endl;
    if (activation.locks == 0 || activation.allocations == 0 || ownLock.locks != 1)
        fail ("realtime: the counters do not see the plug-in's calls");
    if (quietOver != 0 || blocksOver != 0)
        fail ("realtime: blocks locked or allocated beyond what JUCE's wrapper does in each");
    // Each program and state is handed over in its next three blocks, at most.
    if (announcing == 0 || announcing > 3 * 2 * changes)
        fail ("realtime: " + std::to_string (announcing) + " blocks handed every value over through " + std::to_string (changes)
              + " programs and states");
}
#endif
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc >= 3 ? argv[2] : "";
#ifdef VORNEL_COUNT_REALTIME
    const std::vector<std::string> modes { "realtime" };
#else
    const std::vector<std::string> modes { "plain", "ardour", "mixbus", "waiting", "swap", "threads",
                                           "outputs", "latency", "slow", "reactivate", "hostlock", "handoff", "reset" };
#endif
    if (argc < 3 || std::find (modes.begin(), modes.end(), mode) == modes.end())
    {
        std::cerr << "usage: " << argv[0] << " <Vornel.vst3> <model> [loops]" << std::endl;
        return 1;
    }
    model = mode == "ardour" || mode == "mixbus" || mode == "realtime" ? Model::ardour
            : mode == "waiting"                                        ? Model::waiting
                                                                       : Model::plain;
    if (model == Model::ardour)
        hostName = mode == "mixbus" ? "Mixbus32C" : "Ardour"; // the program's name, as they give it
    const auto loops = argc >= 4 ? std::atoi (argv[3]) : 0;

    // A deadlock between the host and the plug-in's threads ends the run as a failure.
    std::thread ([] {
        std::this_thread::sleep_for (240s);
        std::cerr << "FAIL: the walk did not finish in four minutes: deadlock" << std::endl;
        std::_Exit (1);
    }).detach();

    Module module;
    if (! module.open (argv[1]))
    {
        std::cerr << "FAIL: could not load " << argv[1] << std::endl;
        return 1;
    }

    if (mode == "swap")
        swapLoop (module, loops > 0 ? loops : 2000);
    else if (mode == "threads")
        twoThreads (module, loops > 0 ? loops : 1500);
    else if (mode == "waiting")
        waitingHandler (module, loops > 0 ? loops : 5);
#ifdef VORNEL_COUNT_REALTIME
    else if (mode == "realtime")
        realtime (module, loops > 0 ? loops : 200);
#endif
    else if (mode == "plain" || mode == "ardour" || mode == "mixbus")
    {
        walk (module, HandlerOrder::beforeConnecting);
        walk (module, HandlerOrder::afterConnecting);
        if (model == Model::plain)
        {
            walk (module, HandlerOrder::beforeConnecting, true);
            handlerSwap (module);
            removal (module);
        }
    }
    else
        runContractModel (mode, module, loops);
    module.close();

    if (! failures.empty())
        return 1;
    std::cout << mode << ": every handler call on a thread the host calls on, none inside a locked call, values current: OK" << std::endl;
    return 0;
}
