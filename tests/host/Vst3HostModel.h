#pragma once

// The host's side of the plain VST3 host in its models: the lock Ardour holds, the handler and
// what it accepts, and one loaded instance driven as the model's host drives it.

#include "Vst3TestHost.h"

#include <pthread.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace vornel::test::vst3
{
using namespace std::chrono_literals;

constexpr auto kPatience = 10s;      // far beyond any wait a working plug-in causes
constexpr auto kHostView = 500ms;    // how soon Ardour's view must follow a program, a state, a latency
constexpr auto kGuiPatience = 3s;    // a handler waiting for its GUI thread longer than this is deadlocked
constexpr auto kBlockBudget = 200ms; // no block may take longer, whatever the host's handler does

//==============================================================================
inline std::mutex failuresLock;
inline std::vector<std::string> failures;

inline void fail (const std::string& why)
{
    const std::lock_guard<std::mutex> hold (failuresLock);
    failures.push_back (why);
    std::cerr << "FAIL: " << why << std::endl;
}

inline std::string threadName()
{
    char name[32] {};
    pthread_getname_np (pthread_self(), name, sizeof (name));
    return name;
}

/** The host modelled: one that expects handler calls on the threads it calls on, one built on
    Ardour's code, one whose handler waits for its GUI thread. */
enum class Model
{
    plain,
    ardour,
    waiting
};

inline Model model = Model::plain;
inline std::string hostName = "Plain test host";
inline const std::thread::id hostThread = std::this_thread::get_id(); // the host's GUI thread

/** Whether the calling thread is one the host made (besides its GUI thread), and whether it is one
    of its audio threads, which no handler call may reach. */
inline thread_local bool hostMade = false;
inline thread_local bool audioThread = false;

inline bool madeByHost() { return hostMade || std::this_thread::get_id() == hostThread; }

/** A thread of the host's own, an audio thread or not. */
template <typename Fn>
std::thread startHostThread (bool audio, Fn&& fn)
{
    return std::thread ([audio, run = std::forward<Fn> (fn)]() mutable {
        pthread_setname_np (pthread_self(), audio ? "host audio" : "host worker");
        hostMade = true;
        audioThread = audio;
        run();
    });
}

/** Hosts that hold their lock around their blocks alone, under a name of their own. */
inline bool lockAroundBlocks = false;

/** How many of the host's calls into the plug-in the calling thread is inside. */
inline thread_local int callsIn = 0;

/** Ardour's lock, not recursive, held around program changes, state loads and blocks. */
struct HostLock
{
    std::mutex mutex; // polled, not timed: the thread sanitizer cannot follow a timed lock here

    /** Takes the lock, or gives up after kPatience. */
    bool take()
    {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (! mutex.try_lock())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (100us);
        }
        return true;
    }
    std::atomic<std::thread::id> owner {};
    std::string call; // what the owner is calling; read only by the owner's thread

    /** Runs one call into the plug-in, under the lock where the model holds it. */
    template <typename Fn>
    auto operator() (const std::string& what, bool locked, Fn&& fn)
    {
        locked = locked && (model == Model::ardour || (lockAroundBlocks && what == "process"));
        if (locked && ! take())
            fail ("the host's lock stayed taken for seconds before " + what);
        if (locked)
        {
            owner = std::this_thread::get_id();
            call = what;
        }
        ++callsIn;
        struct Leave
        {
            HostLock& lock;
            bool locked;
            ~Leave()
            {
                --callsIn;
                if (! locked)
                    return;
                lock.owner = std::thread::id {};
                lock.mutex.unlock();
            }
        } leave { *this, locked };
        return fn();
    }
};

inline HostLock hostLock;

/** A call into the plug-in that no model locks. */
template <typename Fn>
auto call (const std::string& what, Fn&& fn)
{
    return hostLock (what, false, std::forward<Fn> (fn));
}

/** The waiting model's GUI thread: calls handed to it wait until it serves them. */
struct GuiQueue
{
    struct Task
    {
        std::function<void()> run;
        std::mutex lock;
        std::condition_variable finished;
        bool done = false;
    };
    std::mutex lock;
    std::condition_variable posted;
    std::deque<std::shared_ptr<Task>> tasks;

    /** Hands fn to the GUI thread and waits for it; false once kGuiPatience has passed. */
    bool run (std::function<void()> fn)
    {
        const auto task = std::make_shared<Task>();
        task->run = std::move (fn);
        {
            const std::lock_guard<std::mutex> hold (lock);
            tasks.push_back (task);
        }
        posted.notify_all();
        std::unique_lock<std::mutex> hold (task->lock);
        return task->finished.wait_for (hold, kGuiPatience, [&] { return task->done; });
    }

    /** The GUI thread serves what was handed to it. */
    void pump()
    {
        for (;;)
        {
            std::shared_ptr<Task> task;
            {
                const std::lock_guard<std::mutex> hold (lock);
                if (tasks.empty())
                    return;
                task = tasks.front();
                tasks.pop_front();
            }
            task->run();
            {
                const std::lock_guard<std::mutex> hold (task->lock);
                task->done = true;
            }
            task->finished.notify_all();
        }
    }

    /** Waits until something is handed over, or for the given time; leaves it unserved. */
    bool waitForTask (std::chrono::milliseconds patience)
    {
        std::unique_lock<std::mutex> hold (lock);
        return posted.wait_for (hold, patience, [&] { return ! tasks.empty(); });
    }
};

inline GuiQueue gui;

using Values = std::map<Vst::ParamID, double>;

//==============================================================================
/** The host's component handler: counts what it hears, and fails on a call it could not serve.
    Handlers the host let go stay in memory, marked, so a late call is caught. */
struct Handler final : Object<Vst::IComponentHandler, Vst::IComponentHandler2>
{
    explicit Handler (std::string n) : name (std::move (n)) {}

    const std::string name;
    std::mutex lock;
    std::condition_variable heard;
    int32 restartFlags = 0;
    int restarts = 0, edits = 0;
    std::thread::id rereadThread {}; // where the last kParamValuesChanged came from
    Values edited;                   // the last value of each performEdit
    std::function<Values()> reread;  // what the host reads when asked to re-read
    bool hasReread = false;
    Values rereadValues;
    std::atomic<bool> dropped { false }; // the host let it go and freed it: no call may come now

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (dropped)
            fail ("queryInterface reached " + name + " after the host let it go");
        if (FUnknownPrivate::iidEqual (iid, FUnknown_iid) || FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler_iid))
            *obj = static_cast<Vst::IComponentHandler*> (this);
        else if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler2_iid))
            *obj = static_cast<Vst::IComponentHandler2*> (this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        addRef();
        return kResultOk;
    }

    uint32 PLUGIN_API addRef() override
    {
        if (dropped)
            fail ("addRef reached " + name + " after the host let it go");
        return ++refs;
    }

    /** What the model's host does besides, on every call that passed its checks (a slow handler,
        one taking a lock of the host's, one restarting the plug-in): the call and its flags. */
    std::function<void (const std::string&, int32)> onCall;
    std::map<Vst::ParamID, int> gestures; // gestures begun and not yet ended, by parameter

    /** Where the calling thread is, for a failure's message. */
    static std::string where()
    {
        if (std::this_thread::get_id() == hostThread)
            return "the host's GUI thread";
        return (madeByHost() ? "the host's thread \"" : "the plug-in's thread \"") + threadName() + "\"";
    }

    /** Serves a call as the model's host does; flags of a restart. */
    template <typename Record>
    bool serve (const std::string& what, Record&& record, int32 flags = 0) // nothing allocated before the host's own code counts
    {
        const HostCode host;
        const auto thread = std::this_thread::get_id();
        const auto latencyOnly = flags == Vst::kLatencyChanged; // may come from any thread but an audio one
        if (dropped || refs.load() == 0)
        {
            fail (what + " reached " + name + " after the host let it go");
            return false;
        }
        if (inProcess || audioThread)
        {
            fail (what + " on " + name + (inProcess ? " inside process() on " + where() : " on the host's audio thread " + where())
                  + ": the audio thread waits for the host");
            return false;
        }
        if (model != Model::ardour && callsIn == 0 && ! latencyOnly)
        {
            fail (what + " on " + name + " from " + where() + ", which the host is not calling on");
            if (model != Model::waiting) // which still hands it to its GUI thread
                return false;
        }
        if (model == Model::ardour)
        {
            // Ardour's per-thread state exists only on threads it made; an edit writes its
            // automation lane, which only its GUI thread may.
            if (! latencyOnly && ! madeByHost())
            {
                fail (what + " on " + name + " from " + where() + ", a thread the host did not make: the host crashes");
                return false;
            }
            if (what == "performEdit" && thread != hostThread)
            {
                fail (what + " on " + name + " from " + where() + ": the host writes its automation lane only on its GUI thread");
                return false;
            }
            // Ardour's handler takes its lock, which a call from inside its own call never gets.
            if (hostLock.owner.load() == thread)
            {
                fail (what + " on " + name + " from inside the host's call " + hostLock.call + ": the host hangs");
                return false;
            }
            if (! hostLock.take())
            {
                fail (what + " on " + name + " waited seconds for the host's lock");
                return false;
            }
            hostLock.mutex.unlock();
        }
        if (onCall)
            onCall (what, flags);
        auto recorded = [this, record] {
            const std::lock_guard<std::mutex> hold (lock);
            record();
        };
        if (model == Model::waiting && thread != hostThread)
        {
            if (! gui.run (recorded))
            {
                fail (what + " on " + name + " from " + where() + " waited seconds for the GUI thread: deadlock");
                return false;
            }
        }
        else
            recorded();
        heard.notify_all();
        return true;
    }

    /** A gesture's part: begin, perform and end of one parameter reach one handler, in order
        (counted whether or not the call was one the host could serve). */
    void gesture (Vst::ParamID id, int step)
    {
        const std::lock_guard<std::mutex> hold (lock);
        auto& open = gestures[id];
        if (step <= 0 && open == 0)
            fail (std::string (step == 0 ? "performEdit" : "endEdit") + " of parameter " + std::to_string (id) + " on " + name
                  + " with no beginEdit of it there");
        open = step > 0 ? open + 1 : step < 0 && open > 0 ? open - 1
                                                          : open;
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID id) override
    {
        gesture (id, 1);
        return serve ("beginEdit", [this] { ++edits; }) ? kResultOk : kResultFalse;
    }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        gesture (id, 0);
        return serve ("performEdit", [this, id, value] { ++edits; edited[id] = value; }) ? kResultOk : kResultFalse;
    }
    tresult PLUGIN_API endEdit (Vst::ParamID id) override
    {
        gesture (id, -1);
        return serve ("endEdit", [this] { ++edits; }) ? kResultOk : kResultFalse;
    }
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        const HostCode host;
        const auto thread = std::this_thread::get_id();
        std::string named;
        for (const auto& [flag, flagName] : { std::pair { Vst::kParamValuesChanged, "kParamValuesChanged" },
                                              std::pair { Vst::kLatencyChanged, "kLatencyChanged" } })
            if ((flags & flag) != 0)
                named += (named.empty() ? "" : " | ") + std::string (flagName);
        if ((flags & ~(Vst::kParamValuesChanged | Vst::kLatencyChanged)) != 0)
            named += (named.empty() ? "" : " | ") + std::to_string (flags & ~(Vst::kParamValuesChanged | Vst::kLatencyChanged));
        const auto what = "restartComponent (" + named + ")";
        if (! serve (
                what, [this, flags, thread] {
                    restartFlags |= flags;
                    ++restarts;
                    if ((flags & Vst::kParamValuesChanged) != 0)
                        rereadThread = thread;
                },
                flags))
            return kResultFalse;
        // The host re-reads what it was asked to.
        if ((flags & Vst::kParamValuesChanged) != 0 && reread != nullptr)
        {
            auto values = reread();
            const std::lock_guard<std::mutex> hold (lock);
            rereadValues = std::move (values);
            hasReread = true;
        }
        return kResultOk;
    }
    tresult PLUGIN_API setDirty (TBool) override
    {
        return serve ("setDirty", [] {}) ? kResultOk : kResultFalse;
    }
    tresult PLUGIN_API requestOpenEditor (FIDString) override { return kNotImplemented; }
    tresult PLUGIN_API startGroupEdit() override
    {
        return serve ("startGroupEdit", [] {}) ? kResultOk : kResultFalse;
    }
    tresult PLUGIN_API finishGroupEdit() override
    {
        return serve ("finishGroupEdit", [] {}) ? kResultOk : kResultFalse;
    }

    /** Waits until a restart with these flags has arrived, or for the given time; clears nothing. */
    bool waitForRestart (int32 flags, std::chrono::milliseconds patience)
    {
        std::unique_lock<std::mutex> hold (lock);
        return heard.wait_for (hold, patience, [&] { return (restartFlags & flags) == flags; });
    }

    /** Whether a restart with these flags has arrived by now; clears them. */
    bool takeRestart (int32 flags)
    {
        const std::lock_guard<std::mutex> hold (lock);
        const auto arrived = (restartFlags & flags) == flags;
        restartFlags = 0;
        return arrived;
    }

    /** Forgets what it heard so far. */
    void clear()
    {
        const std::lock_guard<std::mutex> hold (lock);
        restartFlags = 0;
        edited.clear();
        hasReread = false;
        rereadValues.clear();
    }

    /** The host drops its own reference and frees the handler once nobody holds one. */
    void free()
    {
        release();
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (refs.load() != 0 && std::chrono::steady_clock::now() < deadline)
        {
            gui.pump();
            std::this_thread::sleep_for (1ms);
        }
        if (refs.load() != 0)
            fail (name + " is still referenced seconds after the host let it go");
        dropped = true;
        const std::lock_guard<std::mutex> hold (lock);
        for (const auto& [id, open] : gestures)
            if (open != 0)
                fail (name + " was let go with " + std::to_string (open) + " gesture(s) of parameter " + std::to_string (id)
                      + " begun there and never ended");
    }
};

/** Handlers the host let go: kept in memory, marked as freed, so a late call is caught. */
struct Graveyard
{
    std::deque<std::unique_ptr<Handler>> handlers;

    Handler& make (const std::string& name) { return *handlers.emplace_back (std::make_unique<Handler> (name)); }
};

struct HostApplication final : Object<Vst::IHostApplication>
{
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown_iid) || FUnknownPrivate::iidEqual (iid, Vst::IHostApplication_iid))
        {
            *obj = static_cast<Vst::IHostApplication*> (this);
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        for (size_t i = 0; i <= hostName.size(); ++i)
            name[i] = (Vst::TChar) hostName.c_str()[i];
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID cid, TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (cid, Vst::IMessage_iid) && FUnknownPrivate::iidEqual (iid, Vst::IMessage_iid))
        {
            *obj = static_cast<Vst::IMessage*> (new HostMessage());
            return kResultOk;
        }
        *obj = nullptr;
        return kNotImplemented;
    }
};

inline HostApplication hostApplication;

enum class HandlerOrder
{
    beforeConnecting,
    afterConnecting
};

using Automation = std::vector<std::pair<Vst::ParamID, double>>;

/** One loaded instance: component and controller connected, the handler set in the given order. */
struct Instance
{
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    std::unique_ptr<ConnectionProxy> componentProxy, controllerProxy;
    std::map<std::string, Vst::ParamID> ids;
    Vst::ParamID program = 0;
    int32 programSteps = 0;
    std::vector<float> left = std::vector<float> (256), right = std::vector<float> (256);
    std::atomic<std::chrono::microseconds> slowestBlock { std::chrono::microseconds {} }; // the longest process() call
    std::atomic<int> blocksOver { 0 };                                                    // process() calls over kBlockBudget

    bool load (Module& module, Handler* handler, HandlerOrder order)
    {
        call ("create", [&] {
            void* object = nullptr;
            if (module.factory->createInstance (module.componentClass, Vst::IComponent_iid, &object) != kResultOk)
                return;
            component = static_cast<Vst::IComponent*> (object);
            component->initialize (&hostApplication);
            TUID controllerClass {};
            if (component->getControllerClassId (controllerClass) != kResultOk
                || module.factory->createInstance (controllerClass, Vst::IEditController_iid, &object) != kResultOk)
                return;
            controller = static_cast<Vst::IEditController*> (object);
            controller->initialize (&hostApplication);
            processor = query<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);
        });
        if (controller == nullptr || processor == nullptr)
            return false;

        if (order == HandlerOrder::beforeConnecting && handler != nullptr)
            setHandler (handler);
        call ("connect", [&] {
            componentPoint = query<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
            controllerPoint = query<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
            if (model == Model::ardour)
            {
                // Ardour connects the two through proxies of its own: JUCE's wrapper then finds
                // its parts by a message, as it does there.
                componentProxy = std::make_unique<ConnectionProxy> (*componentPoint);
                controllerProxy = std::make_unique<ConnectionProxy> (*controllerPoint);
                componentProxy->connect (controllerProxy.get());
                controllerProxy->connect (componentProxy.get());
                return;
            }
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        });
        if (order == HandlerOrder::afterConnecting && handler != nullptr)
            setHandler (handler);

        call ("getParameterInfo", [&] {
            for (int32 i = 0; i < controller->getParameterCount(); ++i)
            {
                Vst::ParameterInfo info {};
                controller->getParameterInfo (i, info);
                std::string title;
                for (auto* c = info.title; *c != 0; ++c)
                    title += (char) *c;
                ids[title] = info.id;
                if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
                {
                    program = info.id;
                    programSteps = info.stepCount;
                }
            }
        });
        return programSteps > 0 && ids.count ("Input Gain") != 0;
    }

    void setHandler (Handler* handler)
    {
        call ("setComponentHandler", [&] { return controller->setComponentHandler (handler); });
    }

    void unload (Handler* handler)
    {
        call ("unload", [&] {
            controller->setComponentHandler (nullptr);
            if (componentProxy != nullptr)
            {
                componentProxy->disconnect (controllerProxy.get());
                controllerProxy->disconnect (componentProxy.get());
            }
            else
            {
                componentPoint->disconnect (controllerPoint);
                controllerPoint->disconnect (componentPoint);
            }
            componentPoint->release();
            controllerPoint->release();
            controller->terminate();
            component->terminate();
            processor->release();
            controller->release();
            component->release();
        });
        if (handler != nullptr)
            handler->free();
    }

    void chooseProgram (int index)
    {
        hostLock ("setParamNormalized (program)", true, [&] {
            return controller->setParamNormalized (program, (double) (index % (programSteps + 1)) / (double) programSteps);
        });
    }

    void setValue (const std::string& name, double value)
    {
        call ("setParamNormalized", [&] { return controller->setParamNormalized (ids.at (name), value); });
    }

    Values values()
    {
        Values result;
        call ("getParamNormalized", [&] {
            for (const auto& [title, id] : ids)
                if (id != program)
                    result[id] = controller->getParamNormalized (id);
        });
        return result;
    }

    void saveState (MemoryStream& state)
    {
        hostLock ("getState", true, [&] { return component->getState (&state); });
    }

    /** The state into the component and (as the host's GUI thread does) the controller. */
    void loadState (MemoryStream& state, bool controllerToo = true)
    {
        state.position = 0;
        hostLock ("setState", true, [&] { return component->setState (&state); });
        state.position = 0;
        if (controllerToo)
            hostLock ("setComponentState", true, [&] { return controller->setComponentState (&state); });
    }

    void start()
    {
        call ("activate", [&] {
            Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 256, 48000.0 };
            processor->setupProcessing (setup);
            component->setActive (true);
            processor->setProcessing (true);
        });
    }

    void stop()
    {
        call ("deactivate", [&] {
            processor->setProcessing (false);
            component->setActive (false);
        });
    }

    /** One block with the given automation; the values the plug-in reported go into reported. */
    void block (const Automation& automation, Values& reported)
    {
        float* channels[] = { left.data(), right.data() };
        Vst::AudioBusBuffers in {}, out {};
        in.numChannels = out.numChannels = 2;
        in.channelBuffers32 = out.channelBuffers32 = channels;
        Changes changes;
        for (const auto& [id, value] : automation)
        {
            changes.queues.emplace_back();
            changes.queues.back().id = id;
            changes.queues.back().value = value;
        }
        OutputChanges output;
        Vst::ProcessData data {};
        data.numSamples = 256;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &in;
        data.outputs = &out;
        data.inputParameterChanges = &changes;
        data.outputParameterChanges = &output;
        hostLock ("process", true, [&] {
            inProcess = true;
            const auto begin = std::chrono::steady_clock::now();
            const auto result = processor->process (data);
            const auto took = std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now() - begin);
            inProcess = false;
            slowestBlock = std::max (slowestBlock.load(), took);
            blocksOver += took > kBlockBudget ? 1 : 0;
            return result;
        });
        for (const auto& queue : output.queues)
            reported[queue.id] = queue.value;
    }

    /** Blocks with the given automation as a host's transport runs them (Ardour's on a thread of
        their own, its copy of the reported values then written back into the controller): a
        number of them, or as many as play in the given time, paced as the audio plays; the last
        value the plug-in reported of each parameter. */
    Values play (const Automation& automation, int blocks, std::chrono::milliseconds paced = 0ms)
    {
        start();
        Values reported;
        auto run = [&] {
            const auto begin = std::chrono::steady_clock::now();
            for (int i = 0; i < blocks || std::chrono::steady_clock::now() - begin < paced; ++i)
            {
                block (automation, reported);
                if (paced > 0ms)
                    std::this_thread::sleep_until (begin + (i + 1) * 16000us / 3); // 256 samples at 48 kHz
            }
        };
        if (model == Model::ardour)
            startHostThread (true, run).join();
        else
            run();
        stop();
        // Ardour keeps its own copy of what the blocks reported, and its GUI thread writes it back
        // into the controller as it reads the values.
        if (model == Model::ardour)
            call ("setParamNormalized", [&] {
                for (const auto& [id, value] : reported)
                    controller->setParamNormalized (id, value);
            });
        return reported;
    }
};

inline std::string orderName (HandlerOrder order)
{
    return order == HandlerOrder::beforeConnecting ? "handler set before connecting" : "handler set after connecting";
}

/** The values a second instance shows after taking the first one's state: what the host must see. */
inline Values savedValues (Module& module, Instance& instance)
{
    MemoryStream state;
    instance.saveState (state);
    Handler handler ("the second instance's handler");
    Instance second;
    if (! second.load (module, &handler, HandlerOrder::beforeConnecting))
    {
        fail ("a second instance did not load");
        return {};
    }
    second.loadState (state);
    auto values = second.values();
    second.unload (&handler);
    return values;
}

/** Runs one of the models of HostContract.cpp, by its name. */
void runContractModel (const std::string& mode, Module& module, int loops);

inline int differing (const Values& shown, const Values& saved)
{
    int count = 0;
    for (const auto& [id, value] : shown)
        if (saved.count (id) != 0 && std::abs (saved.at (id) - value) > 1.0e-4)
            ++count;
    return count;
}
} // namespace vornel::test::vst3
