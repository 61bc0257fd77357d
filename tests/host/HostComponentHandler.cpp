// A plain VST3 host on the SDK's interfaces alone, as DAWs without JUCE are, in three models:
// - "plain": a host that expects every handler call on its own thread, and the values current the
//   moment its call returns (as VST3 and JUCE's hosting do);
// - "ardour": a host that holds a lock of its own around program changes, state loads and blocks,
//   and whose handler takes the same lock unless it is called from a block; a handler call from
//   inside one of its locked calls would wait forever; it learns values from the blocks' output
//   parameter changes;
// - "swap": the plain host letting its handler go, choosing a program and setting a new one, over
//   and over, for the sanitizers.
// A deadlock ends the run as a failure.
// Usage: vornel_host_component_handler <Vornel.vst3> plain|ardour|swap [loops]

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#pragma GCC diagnostic pop

#include "Vst3TestHost.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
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
constexpr auto kPatience = 10s; // far beyond any wait a working plug-in causes

//==============================================================================
std::mutex failuresLock;
std::vector<std::string> failures;

void fail (const std::string& why)
{
    const std::lock_guard<std::mutex> hold (failuresLock);
    failures.push_back (why);
    std::cerr << "FAIL: " << why << std::endl;
}

enum class Model
{
    plain,
    ardour
};

Model model = Model::plain;
const std::thread::id hostThread = std::this_thread::get_id();

/** The thread a block runs on: the host's own in the plain model, one of its own in Ardour's. */
std::atomic<std::thread::id> processThread { hostThread };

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
        locked = locked && model == Model::ardour;
        if (locked && ! take())
            fail ("the host's lock stayed taken for seconds before " + what);
        if (locked)
        {
            owner = std::this_thread::get_id();
            call = what;
        }
        struct Leave
        {
            HostLock& lock;
            bool locked;
            ~Leave()
            {
                if (! locked)
                    return;
                lock.owner = std::thread::id {};
                lock.mutex.unlock();
            }
        } leave { *this, locked };
        return fn();
    }
};

HostLock hostLock;

//==============================================================================
/** The host's component handler: counts what it hears, and fails on a call it could not serve. */
struct Handler final : Object<Vst::IComponentHandler, Vst::IComponentHandler2>
{
    explicit Handler (std::string n) : name (std::move (n)) {}

    const std::string name;
    std::mutex lock;
    std::condition_variable heard;
    int32 restartFlags = 0;
    int restarts = 0, edits = 0;
    std::atomic<bool> dropped { false }; // the host let it go and freed it: no call may come now

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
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

    /** Serves a call as the model's host does. */
    bool serve (const std::string& what, const std::function<void()>& record)
    {
        const auto thread = std::this_thread::get_id();
        if (dropped || refs.load() == 0)
        {
            fail (what + " reached " + name + " after the host let it go");
            return false;
        }
        if (model == Model::plain && thread != hostThread)
        {
            fail (what + " on " + name + " from a thread that is not the host's");
            return false;
        }
        if (model == Model::ardour && thread != processThread.load())
        {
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
        {
            const std::lock_guard<std::mutex> hold (lock);
            record();
        }
        heard.notify_all();
        return true;
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override
    {
        return serve ("beginEdit", [this] { ++edits; }) ? kResultOk : kResultFalse;
    }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override
    {
        return serve ("performEdit", [this] { ++edits; }) ? kResultOk : kResultFalse;
    }
    tresult PLUGIN_API endEdit (Vst::ParamID) override
    {
        return serve ("endEdit", [this] { ++edits; }) ? kResultOk : kResultFalse;
    }
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        return serve ("restartComponent", [this, flags] { restartFlags |= flags; ++restarts; }) ? kResultOk : kResultFalse;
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

    /** Whether a restart with these flags has arrived by now; clears them. */
    bool takeRestart (int32 flags)
    {
        const std::lock_guard<std::mutex> hold (lock);
        const auto arrived = (restartFlags & flags) == flags;
        restartFlags = 0;
        return arrived;
    }

    /** Waits (the host idle meanwhile) until a restart with these flags arrives; clears them. */
    bool waitForRestart (int32 flags)
    {
        std::unique_lock<std::mutex> hold (lock);
        const auto arrived = heard.wait_for (hold, kPatience, [&] { return (restartFlags & flags) == flags; });
        restartFlags = 0;
        return arrived;
    }

    /** The host drops its own reference and frees the handler once nobody holds one. */
    void free()
    {
        release();
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (refs.load() != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (1ms);
        if (refs.load() != 0)
            fail (name + " is still referenced seconds after the host let it go");
        dropped = true;
    }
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
        // Ardour gives its program's name.
        const char* text = model == Model::ardour ? "Ardour" : "Plain test host";
        for (size_t i = 0; i <= std::strlen (text); ++i)
            name[i] = (Vst::TChar) text[i];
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

HostApplication hostApplication;

enum class HandlerOrder
{
    beforeConnecting,
    afterConnecting
};

using Values = std::map<Vst::ParamID, double>;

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

    bool load (Module& module, Handler* handler, HandlerOrder order)
    {
        hostLock ("create", false, [&] {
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
        hostLock ("connect", false, [&] {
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
        return programSteps > 0 && ids.count ("Input Gain") != 0;
    }

    void setHandler (Handler* handler)
    {
        hostLock ("setComponentHandler", false, [&] { return controller->setComponentHandler (handler); });
    }

    void unload (Handler* handler)
    {
        hostLock ("unload", false, [&] {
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
            return controller->setParamNormalized (program, (double) index / (double) programSteps);
        });
    }

    void setValue (const std::string& name, double value)
    {
        controller->setParamNormalized (ids.at (name), value);
    }

    Values values()
    {
        Values result;
        for (const auto& [title, id] : ids)
            if (id != program)
                result[id] = controller->getParamNormalized (id);
        return result;
    }

    void saveState (MemoryStream& state)
    {
        hostLock ("getState", true, [&] { return component->getState (&state); });
    }

    void loadState (MemoryStream& state)
    {
        state.position = 0;
        hostLock ("setState", true, [&] { return component->setState (&state); });
        state.position = 0;
        hostLock ("setComponentState", true, [&] { return controller->setComponentState (&state); });
    }

    /** setupProcessing, setActive, blocks with the given automation, as a host's transport runs
        (Ardour's blocks on a thread of their own); the values the plug-in reported, last first. */
    Values play (const std::vector<std::pair<Vst::ParamID, double>>& automation, int blocks)
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 256, 48000.0 };
        processor->setupProcessing (setup);
        component->setActive (true);
        processor->setProcessing (true);

        Values reported;
        auto run = [&] {
            processThread = std::this_thread::get_id();
            std::vector<float> left (256), right (256);
            float* channels[] = { left.data(), right.data() };
            for (int block = 0; block < blocks; ++block)
            {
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
                hostLock ("process", true, [&] { return processor->process (data); });
                for (const auto& queue : output.queues)
                    reported[queue.id] = queue.value;
            }
        };
        if (model == Model::ardour)
            std::thread (run).join();
        else
            run();
        processThread = hostThread;

        processor->setProcessing (false);
        component->setActive (false);
        return reported;
    }
};

std::string orderName (HandlerOrder order)
{
    return order == HandlerOrder::beforeConnecting ? "handler set before connecting" : "handler set after connecting";
}

/** The values a second instance shows after taking the first one's state: what the host must see. */
Values savedValues (Module& module, Instance& instance)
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

int differing (const Values& shown, const Values& saved)
{
    int count = 0;
    for (const auto& [id, value] : shown)
        if (saved.count (id) != 0 && std::abs (saved.at (id) - value) > 1.0e-4)
            ++count;
    return count;
}

void expectHostSeesSavedState (Module& module, Instance& instance, const std::string& scenario)
{
    if (const auto count = differing (instance.values(), savedValues (module, instance)); count != 0)
        fail (scenario + ": " + std::to_string (count) + " values the host reads differ from the saved state");
}

//==============================================================================
/** A program the host chooses: the plain host reads its values the moment its call returns;
    Ardour hears no re-read inside its locked call, and takes the values from the next blocks. */
void programChange (Module& module, Handler& handler, Instance& instance, int index, const std::string& scenario)
{
    const auto before = instance.values();
    instance.chooseProgram (index);
    if (model == Model::plain && ! handler.takeRestart (Vst::kParamValuesChanged))
        fail (scenario + ": the host was not asked to re-read before its call returned");

    const auto after = instance.values();
    if (differing (before, after) < 5)
        fail (scenario + ": the controller shows " + std::to_string (differing (before, after)) + " values changed by the program");
    expectHostSeesSavedState (module, instance, scenario);

    if (model == Model::ardour)
    {
        const auto reported = instance.play ({}, 3);
        if (reported.size() < 70 || differing (reported, after) != 0)
            fail (scenario + ": the blocks after the program reported " + std::to_string (reported.size()) + " values, "
                  + std::to_string (differing (reported, after)) + " of them not the program's");
    }
}

void walk (Module& module, HandlerOrder order)
{
    const auto scenario = std::string (model == Model::ardour ? "Ardour" : "plain host") + ", " + orderName (order);
    Handler handler ("the host's handler");
    Instance instance;
    if (! instance.load (module, &handler, order))
        return fail (scenario + ": did not load");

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

    // A state the host loads: the plain host re-reads inside its call, Ardour by itself after it.
    MemoryStream state;
    instance.saveState (state);
    instance.chooseProgram (5);
    if (model == Model::ardour)
        instance.play ({}, 4); // the program's values go out first, so the state's are told apart
    handler.takeRestart (Vst::kParamValuesChanged);
    instance.loadState (state);
    if (model == Model::plain && ! handler.takeRestart (Vst::kParamValuesChanged))
        fail (scenario + ": no re-read inside the state load");
    if (std::abs (instance.values().at (instance.ids.at ("Input Gain")) - 0.8) > 1.0e-4)
        fail (scenario + ": the state's Input Gain did not come back");
    if (model == Model::ardour)
    {
        // Ardour 7.3 re-reads nothing after a state load: the values come with the next blocks.
        const auto loaded = instance.values();
        const auto reported = instance.play ({}, 3);
        if (reported.size() < 70 || differing (reported, loaded) != 0)
            fail (scenario + ": the blocks after the state reported " + std::to_string (reported.size()) + " values, "
                  + std::to_string (differing (reported, loaded)) + " of them not the state's");
    }

    // Blocks with automation, the oversampling changed on the way: a new latency, which the host
    // hears on its own thread the next time it reaches the plug-in there (Ardour: at once).
    std::vector<std::pair<Vst::ParamID, double>> automation { { instance.ids.at ("Final Trim"), 0.3 },
                                                              { instance.ids.at ("Oversampling"), 1.0 } };
    instance.play (automation, 8);
    if (model == Model::plain)
    {
        std::this_thread::sleep_for (400ms); // the plug-in's latency report comes after the blocks
        MemoryStream ignored;
        instance.saveState (ignored);
        if (! handler.takeRestart (Vst::kLatencyChanged))
            fail (scenario + ": the new latency did not reach the host on its thread");
    }
    else if (! handler.waitForRestart (Vst::kLatencyChanged))
        fail (scenario + ": the new latency never reached the host");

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

    // A new latency still waiting for the host's thread when the host swaps its handler: asked of
    // the handler let go, it reaches neither.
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

/** The host lets its handler go, chooses a program, sets a new handler and frees the old one, over
    and over, while the plug-in's own thread reports latency changes: for the sanitizers. */
void swapLoop (Module& module, int loops)
{
    Handler first ("the first handler");
    Instance instance;
    if (! instance.load (module, &first, HandlerOrder::beforeConnecting))
        return fail ("swap loop: did not load");
    instance.play ({ { instance.ids.at ("Oversampling"), 1.0 } }, 2);

    auto current = std::make_unique<Handler> ("a swapped-in handler");
    instance.setHandler (current.get());
    first.free();
    for (int i = 0; i < loops; ++i)
    {
        instance.setHandler (nullptr);
        instance.chooseProgram (i % 20);
        auto next = std::make_unique<Handler> ("a swapped-in handler");
        instance.setHandler (next.get());
        current->free();
        current = std::move (next);
        if (i % 500 == 0)
            instance.play ({ { instance.ids.at ("Oversampling"), (i / 500) % 2 == 0 ? 0.0 : 1.0 } }, 1);
    }
    instance.unload (current.get());
}
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc >= 3 ? argv[2] : "";
    if (argc < 3 || (mode != "plain" && mode != "ardour" && mode != "swap"))
    {
        std::cerr << "usage: vornel_host_component_handler <Vornel.vst3> plain|ardour|swap [loops]" << std::endl;
        return 1;
    }
    model = mode == "ardour" ? Model::ardour : Model::plain;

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
        swapLoop (module, argc >= 4 ? std::atoi (argv[3]) : 2000);
    else
    {
        walk (module, HandlerOrder::beforeConnecting);
        walk (module, HandlerOrder::afterConnecting);
        if (model == Model::plain)
        {
            handlerSwap (module);
            removal (module);
        }
    }
    module.close();

    if (! failures.empty())
        return 1;
    std::cout << mode << ": every handler call on the host's thread, none inside a locked call, values current: OK" << std::endl;
    return 0;
}
