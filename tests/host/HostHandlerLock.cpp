// A plain VST3 host on the SDK's interfaces alone, as DAWs without JUCE are: it holds a lock of its
// own around every call into the plug-in, as Ardour does. A handler call from inside one of the
// host's calls would wait for that lock forever; here it is a failure, and so is a wait for the
// lock or for a request that lasts seconds.
// Usage: vornel_host_handler_lock <Vornel.vst3>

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

#include <dlfcn.h>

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
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace std::chrono_literals;

namespace
{
// Bounds each wait below: taking the host's lock, waiting for a restart, and waiting for a
// handler's references to drop.
constexpr auto kPatience = 10s; // far beyond any wait a working plug-in causes

//==============================================================================
std::mutex failuresLock;
// Written from any thread, the plug-in's own included, since handler calls may arrive off the
// host's thread; failuresLock guards it.
std::vector<std::string> failures;

// Records a failure and carries on, so one run reports every broken scenario; main turns a
// non-empty list into exit code 1.
void fail (const std::string& why)
{
    const std::lock_guard<std::mutex> hold (failuresLock);
    failures.push_back (why);
    std::cerr << "FAIL: " << why << std::endl;
}

/** The host's own lock, not recursive, held around each call into the plug-in. */
struct HostLock
{
    // Timed, so a lock held too long becomes a reported failure instead of an endless wait.
    std::timed_mutex mutex;
    // Atomic because Handler::serve reads it from whatever thread the plug-in calls on, while the
    // host's thread writes it here.
    std::atomic<std::thread::id> owner {};
    std::string call; // what the owner is calling; read only by the owner's thread

    /** Runs one call into the plug-in under the lock. */
    template <typename Fn>
    auto operator() (const std::string& what, Fn&& fn)
    {
        // A wait beyond kPatience means some other holder kept the lock for seconds, which the
        // test records.
        if (! mutex.try_lock_for (kPatience))
            fail ("the host's lock stayed taken for seconds before " + what);
        // Set only once the lock is held, so serve can tell a call made on this very thread from
        // inside fn.
        owner = std::this_thread::get_id();
        call = what;
        // The guard clears the owner and unlocks after fn returns or throws; because it is a
        // local, fn()'s result, void included, can be returned directly while the unlock still
        // follows.
        struct Leave
        {
            HostLock& lock;
            ~Leave()
            {
                // The owner is cleared before unlocking, so a thread that takes the lock next
                // never finds a stale owner.
                lock.owner = std::thread::id {};
                lock.mutex.unlock();
            }
        } leave { *this };
        return fn();
    }
};

// One lock for the whole host, shared by every instance, so all calls into every plug-in object
// are serialised.
HostLock hostLock;

//==============================================================================
template <typename... Interfaces>
struct Object : Interfaces...
{
    // Starts at one: the reference held by whoever created the object.
    std::atomic<uint32> refs { 1 };
    uint32 PLUGIN_API addRef() override { return ++refs; }
    uint32 PLUGIN_API release() override { return --refs; } // objects of the test, not freed by count
};

/** The host's component handler: counts what it hears, and fails on a call it could not serve. */
struct Handler final : Object<Vst::IComponentHandler, Vst::IComponentHandler2>
{
    // The name only labels failure messages.
    explicit Handler (std::string n) : name (std::move (n)) {}

    const std::string name;
    std::mutex lock;
    std::condition_variable heard;
    // OR of every restart flag heard since the last waitForRestart; guarded by lock together with
    // the counters.
    int32 restartFlags = 0;
    int restarts = 0, edits = 0;
    std::atomic<bool> dropped { false }; // the host let it go and freed it: no call may come now

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        // FUnknown is answered with the IComponentHandler base, so both interfaces share one
        // identity for the plug-in.
        if (FUnknownPrivate::iidEqual (iid, FUnknown_iid) || FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler_iid))
            *obj = static_cast<Vst::IComponentHandler*> (this);
        else if (FUnknownPrivate::iidEqual (iid, Vst::IComponentHandler2_iid))
            *obj = static_cast<Vst::IComponentHandler2*> (this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        // The returned pointer carries a reference of its own, which the plug-in must release
        // before free can finish.
        addRef();
        return kResultOk;
    }

    /** Serves a call as a host does: one from inside the host's own call would wait forever for the
        host's lock; one from another thread is queued for the host's idle. */
    bool serve (const std::string& what, const std::function<void()>& record)
    {
        // refs at zero means everyone, the host included, has released the handler; a call now
        // would reach freed memory in a host that deletes by count.
        if (dropped || refs.load() == 0)
        {
            fail (what + " reached " + name + " after the host let it go");
            return false;
        }
        // The host's lock is not recursive, so a handler call made on the thread currently inside
        // a hostLock call would block on that same lock in such a host.
        if (hostLock.owner.load() == std::this_thread::get_id())
        {
            fail (what + " on " + name + " from inside the host's call " + hostLock.call + ": the host hangs");
            return false;
        }
        {
            // record runs under the handler's lock so waitForRestart reads consistent flags; the
            // notify follows once that lock is released.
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
    // Returns without going through serve, so this call is neither counted nor checked.
    tresult PLUGIN_API requestOpenEditor (FIDString) override { return kNotImplemented; }
    tresult PLUGIN_API startGroupEdit() override
    {
        return serve ("startGroupEdit", [] {}) ? kResultOk : kResultFalse;
    }
    tresult PLUGIN_API finishGroupEdit() override
    {
        return serve ("finishGroupEdit", [] {}) ? kResultOk : kResultFalse;
    }

    /** Waits (the host idle meanwhile) until a restart with these flags arrives; clears them. */
    bool waitForRestart (int32 flags)
    {
        std::unique_lock<std::mutex> hold (lock);
        // Waits until every requested bit has arrived: asking for kParamValuesChanged while
        // restartFlags holds kParamValuesChanged|kLatencyChanged succeeds; gives false after
        // kPatience.
        const auto arrived = heard.wait_for (hold, kPatience, [&] { return (restartFlags & flags) == flags; });
        // All accumulated flags are cleared, hit or miss, so the next wait needs a fresh restart.
        restartFlags = 0;
        return arrived;
    }

    /** The host drops its own reference and frees the handler once nobody holds one. */
    void free()
    {
        // Drops the initial reference; refs reaches zero only once the plug-in has released every
        // reference it took.
        release();
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        // Polls every millisecond, up to kPatience, for the plug-in to let go.
        while (refs.load() != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (1ms);
        if (refs.load() != 0)
            fail (name + " is still referenced seconds after the host let it go");
        // Set even if references remain, so any later call reaching serve is reported.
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
        const char* text = "Locking test host";
        // Copies the terminating zero too, as i reaches strlen, widening each ASCII char to a
        // TChar.
        for (size_t i = 0; i <= std::strlen (text); ++i)
            name[i] = (Vst::TChar) text[i];
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        // No host-created objects are offered; a plug-in asking for messages or attribute lists
        // gets kNotImplemented.
        return kNotImplemented;
    }
};

struct MemoryStream final : Object<IBStream>
{
    // Grows on write; getState and setState share it, so callers rewind position between passes.
    std::vector<char> data;
    int64 position = 0;

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown_iid) || FUnknownPrivate::iidEqual (iid, IBStream_iid))
        {
            *obj = static_cast<IBStream*> (this);
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    tresult PLUGIN_API read (void* buffer, int32 bytes, int32* bytesRead) override
    {
        // Clamped to what is left: size 10, position 8 and 4 bytes asked give n = 2; at or past
        // the end n is 0 and the call still succeeds.
        const auto n = std::max<int64> (0, std::min<int64> (bytes, (int64) data.size() - position));
        std::memcpy (buffer, data.data() + position, (size_t) n);
        position += n;
        if (bytesRead != nullptr)
            *bytesRead = (int32) n;
        return kResultOk;
    }
    tresult PLUGIN_API write (void* buffer, int32 bytes, int32* written) override
    {
        // Writing past the end grows the buffer: size 10, position 8 and 4 bytes resize it to 12.
        if ((int64) data.size() < position + bytes)
            data.resize ((size_t) (position + bytes));
        std::memcpy (data.data() + position, buffer, (size_t) bytes);
        position += bytes;
        if (written != nullptr)
            *written = bytes;
        return kResultOk;
    }
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        // kIBSeekSet is absolute, kIBSeekCur relative to position, any other mode relative to the
        // end.
        position = mode == kIBSeekSet ? pos : mode == kIBSeekCur ? position + pos
                                                                 : (int64) data.size() + pos;
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = position;
        return kResultOk;
    }
};

/** One value for one parameter at the start of a block: automation as hosts send it. */
struct ValueQueue final : Object<Vst::IParamValueQueue>
{
    // Each queue holds a single point at sample offset 0, so the plug-in sees the value from the
    // block's first sample.
    Vst::ParamID id = 0;
    Vst::ParamValue value = 0.0;

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& v) override
    {
        if (index != 0)
            return kResultFalse;
        offset = 0;
        v = value;
        return kResultOk;
    }
    // Refuses points: these queues only carry what the host sends.
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }
};

struct Changes final : Object<Vst::IParameterChanges>
{
    // A deque keeps each ValueQueue at a fixed address as more are appended, so pointers from
    // getParameterData stay valid while play builds the list.
    std::deque<ValueQueue> queues;

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        // Indices out of range give nullptr.
        return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
    }
    // The plug-in cannot add changes here; nullptr tells it so.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }
};

//==============================================================================
template <typename Interface>
Interface* query (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    // Null on a null object or any result but kResultOk; on success the caller holds the reference
    // queryInterface added.
    if (object == nullptr || object->queryInterface (iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

struct Module
{
    void* library = nullptr;
    IPluginFactory* factory = nullptr;
    // Class id of the component class found by open; zeroed until then.
    TUID componentClass {};

    bool open (const std::string& bundle)
    {
        // Only the Linux x86_64 binary inside the bundle is loaded; RTLD_NOW resolves every symbol
        // at load so a missing one fails here, and RTLD_LOCAL keeps them out of the global
        // namespace.
        library = dlopen ((bundle + '/' + "Contents/x86_64-linux/Vornel.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
        {
            std::cerr << dlerror() << std::endl;
            return false;
        }
        using Entry = bool (*) (void*);
        using GetFactory = IPluginFactory* (*) ();
        auto entry = reinterpret_cast<Entry> (dlsym (library, "ModuleEntry"));
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (library, "GetPluginFactory"));
        // ModuleEntry receives the library handle and must succeed before the factory is used.
        if (entry == nullptr || getFactory == nullptr || ! entry (library))
            return false;
        factory = getFactory();
        for (int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
        {
            PClassInfo info {};
            // The first class whose category is the audio effect class is taken as the component;
            // with none, open returns false.
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                std::memcpy (componentClass, info.cid, sizeof (TUID));
                return true;
            }
        }
        return false;
    }

    void close()
    {
        if (factory != nullptr)
            factory->release();
        // ModuleExit runs only if exported, after the factory is released and before the library
        // is unmapped.
        if (auto exit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")))
            exit();
        dlclose (library);
    }
};

// A single host application passed to every component and controller; it lives for the whole run.
HostApplication hostApplication;

// Whether load calls setComponentHandler before or after the connection points are joined, so
// messages exchanged while connecting meet a handler in one run and none in the other.
enum class HandlerOrder
{
    beforeConnecting,
    afterConnecting
};

/** One loaded instance: component and controller connected, the handler set in the given order. */
struct Instance
{
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    // Parameter ids keyed by title; a repeated title keeps the last id.
    std::map<std::string, Vst::ParamID> ids;
    Vst::ParamID program = 0;
    int32 programSteps = 0;

    bool load (Module& module, Handler* handler, HandlerOrder order)
    {
        // Creation and both initialize calls form a single host call; a failing step returns early
        // and leaves the later pointers null, which the check below catches.
        hostLock ("create", [&] {
            void* object = nullptr;
            if (module.factory->createInstance (module.componentClass, Vst::IComponent_iid, &object) != kResultOk)
                return;
            component = static_cast<Vst::IComponent*> (object);
            // The component is initialized before it is asked for its controller's class id.
            component->initialize (&hostApplication);
            TUID controllerClass {};
            if (component->getControllerClassId (controllerClass) != kResultOk
                || module.factory->createInstance (controllerClass, Vst::IEditController_iid, &object) != kResultOk)
                return;
            controller = static_cast<Vst::IEditController*> (object);
            controller->initialize (&hostApplication);
            // processor holds a reference from query, released in unload.
            processor = query<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);
        });
        if (controller == nullptr || processor == nullptr)
            return false;

        if (order == HandlerOrder::beforeConnecting && handler != nullptr)
            hostLock ("setComponentHandler", [&] { return controller->setComponentHandler (handler); });
        hostLock ("connect", [&] {
            componentPoint = query<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
            controllerPoint = query<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
            // Both directions are connected so each side can send messages to the other.
            componentPoint->connect (controllerPoint);
            controllerPoint->connect (componentPoint);
        });
        if (order == HandlerOrder::afterConnecting && handler != nullptr)
            hostLock ("setComponentHandler", [&] { return controller->setComponentHandler (handler); });

        hostLock ("getParameterInfo", [&] {
            for (int32 i = 0; i < controller->getParameterCount(); ++i)
            {
                Vst::ParameterInfo info {};
                controller->getParameterInfo (i, info);
                std::string title;
                // Each TChar is cut to a char, enough for ASCII titles such as Input Gain.
                for (auto* c = info.title; *c != 0; ++c)
                    title += (char) *c;
                ids[title] = info.id;
                // The last parameter flagged as program change wins.
                if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
                {
                    program = info.id;
                    programSteps = info.stepCount;
                }
            }
        });
        // Loading succeeds only with a stepped program parameter and an Input Gain parameter, both
        // of which the scenarios use.
        return programSteps > 0 && ids.count ("Input Gain") != 0;
    }

    void unload (Handler* handler)
    {
        hostLock ("unload", [&] {
            // The handler is cleared first, so nothing the plug-in does during teardown should
            // target it.
            controller->setComponentHandler (nullptr);
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
            // These releases balance the references taken by query in load.
            componentPoint->release();
            controllerPoint->release();
            // The controller is terminated before the component, then every remaining reference is
            // released.
            controller->terminate();
            component->terminate();
            processor->release();
            controller->release();
            component->release();
        });
        // free waits outside the host's lock, for up to kPatience, for the plug-in to drop the
        // handler.
        if (handler != nullptr)
            handler->free();
    }

    void chooseProgram (int index)
    {
        hostLock ("setParamNormalized (program)", [&] {
            // Normalised as index over step count: with 15 steps, index 3 gives 0.2.
            return controller->setParamNormalized (program, (double) index / (double) programSteps);
        });
    }

    void setValue (const std::string& name, double value)
    {
        // ids.at throws for a title the plug-in does not have.
        hostLock ("setParamNormalized (" + name + ")", [&] { return controller->setParamNormalized (ids.at (name), value); });
    }

    std::map<Vst::ParamID, double> values()
    {
        // All values are read within one host call and keyed by id rather than title.
        return hostLock ("getParamNormalized", [&] {
            std::map<Vst::ParamID, double> result;
            for (const auto& [title, id] : ids)
                result[id] = controller->getParamNormalized (id);
            return result;
        });
    }

    void saveState (MemoryStream& state)
    {
        hostLock ("getState", [&] { return component->getState (&state); });
    }

    void loadState (MemoryStream& state)
    {
        // Both readers consume the same stream, so it is rewound before each: the component reads
        // first, then the controller gets the same bytes.
        state.position = 0;
        hostLock ("setState", [&] { return component->setState (&state); });
        state.position = 0;
        hostLock ("setComponentState", [&] { return controller->setComponentState (&state); });
    }

    /** setupProcessing, setActive, blocks with the given automation, as a host's transport runs. */
    void play (const std::vector<std::pair<Vst::ParamID, double>>& automation, int blocks)
    {
        // Realtime, 32-bit float samples, at most 256 samples per block, 48 kHz.
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, 256, 48000.0 };
        hostLock ("setupProcessing", [&] { return processor->setupProcessing (setup); });
        hostLock ("setActive", [&] { return component->setActive (true); });
        hostLock ("setProcessing", [&] { return processor->setProcessing (true); });

        std::vector<float> left (256), right (256);
        // Input and output share these buffers, so processing runs in place on the same two
        // channels.
        float* channels[] = { left.data(), right.data() };
        for (int block = 0; block < blocks; ++block)
        {
            Vst::AudioBusBuffers in {}, out {};
            in.numChannels = out.numChannels = 2;
            in.channelBuffers32 = out.channelBuffers32 = channels;
            // Built fresh for each block, so every block carries the same automation at offset 0.
            Changes changes;
            for (const auto& [id, value] : automation)
            {
                changes.queues.emplace_back();
                changes.queues.back().id = id;
                changes.queues.back().value = value;
            }
            Vst::ProcessData data {};
            data.numSamples = 256;
            data.numInputs = data.numOutputs = 1;
            data.inputs = &in;
            data.outputs = &out;
            data.inputParameterChanges = &changes;
            hostLock ("process", [&] { return processor->process (data); });
        }
        // Processing stops before deactivation, the reverse of the start order.
        hostLock ("setProcessing", [&] { return processor->setProcessing (false); });
        hostLock ("setActive", [&] { return component->setActive (false); });
    }
};

std::string orderName (HandlerOrder order)
{
    return order == HandlerOrder::beforeConnecting ? "handler set before connecting" : "handler set after connecting";
}

/** The values a second instance shows after taking the first one's state: what the host must see. */
std::map<Vst::ParamID, double> savedValues (Module& module, Instance& instance)
{
    // Saved by the first instance and read by a new one with its own handler, through the same
    // host lock.
    MemoryStream state;
    instance.saveState (state);
    Handler handler ("the second instance's handler");
    Instance second;
    if (! second.load (module, &handler, HandlerOrder::beforeConnecting))
    {
        fail ("a second instance did not load");
        // The failed load is already recorded; the empty map leaves the caller nothing to compare.
        return {};
    }
    second.loadState (state);
    auto values = second.values();
    second.unload (&handler);
    return values;
}

void expectHostSeesSavedState (Module& module, Instance& instance, const std::string& scenario)
{
    // Read before the save, so both sides describe the same moment.
    const auto shown = instance.values();
    const auto saved = savedValues (module, instance);
    int differing = 0;
    // Only ids present in both maps are compared, with a tolerance of 1e-4 in normalised units.
    for (const auto& [id, value] : shown)
        if (saved.count (id) != 0 && std::abs (saved.at (id) - value) > 1.0e-4)
            ++differing;
    if (differing != 0)
        fail (scenario + ": " + std::to_string (differing) + " values the host reads differ from the saved state");
}

//==============================================================================
void programChange (Module& module, HandlerOrder order)
{
    // Prefixes every failure message of this run.
    const auto scenario = "program change, " + orderName (order);
    Handler handler ("the host's handler");
    Instance instance;
    if (! instance.load (module, &handler, order))
        return fail (scenario + ": did not load");

    const auto before = instance.values();
    instance.chooseProgram (3);
    // A program change must make the plug-in ask the host to re-read parameter values.
    if (! handler.waitForRestart (Vst::kParamValuesChanged))
        fail (scenario + ": the host was never asked to re-read");

    const auto after = instance.values();
    int changed = 0;
    for (const auto& [id, value] : after)
        changed += std::abs (before.at (id) - value) > 1.0e-4 ? 1 : 0;
    // At least five parameters must differ from before for the program to count as applied.
    if (changed < 5)
        fail (scenario + ": the controller shows " + std::to_string (changed) + " values changed by the program");
    expectHostSeesSavedState (module, instance, scenario);

    // The host's later values win over the program it chose before them, through the controller
    // and the blocks alike.
    instance.chooseProgram (10);
    instance.setValue ("Input Gain", 0.8);
    instance.play ({ { instance.ids.at ("Input Gain"), 0.8 } }, 2);
    // The result is not checked; the wait only gives a re-read time to arrive before the values
    // are read.
    handler.waitForRestart (Vst::kParamValuesChanged);
    if (std::abs (instance.values().at (instance.ids.at ("Input Gain")) - 0.8) > 1.0e-4)
        fail (scenario + ": the host's later Input Gain lost to the program");
    expectHostSeesSavedState (module, instance, scenario + ", then a host value");

    // A state the host loads: JUCE's controller asks for a re-read as it takes one.
    MemoryStream state;
    instance.saveState (state);
    instance.chooseProgram (5);
    // Consumes the flags from this program change, so the check below needs a restart caused by
    // the state itself.
    handler.waitForRestart (Vst::kParamValuesChanged);
    instance.loadState (state);
    if (! handler.waitForRestart (Vst::kParamValuesChanged))
        fail (scenario + ": no re-read after the state");
    if (std::abs (instance.values().at (instance.ids.at ("Input Gain")) - 0.8) > 1.0e-4)
        fail (scenario + ": the state's Input Gain did not come back");

    // Processing with automation, the oversampling changed on the way (a new latency).
    const auto oversampling = instance.ids.find ("Oversampling");
    // Final Trim is always automated; Oversampling only if the plug-in has it, at its top value.
    std::vector<std::pair<Vst::ParamID, double>> automation { { instance.ids.at ("Final Trim"), 0.3 } };
    if (oversampling != instance.ids.end())
        automation.emplace_back (oversampling->second, 1.0);
    instance.play (automation, 8);

    // unload ends with free, which reports a handler still referenced or called afterwards.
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
    if (! first.waitForRestart (Vst::kParamValuesChanged))
        fail (scenario + ": the first handler was never asked to re-read");

    // Swapped directly, outside load and unload, in a host call of its own.
    hostLock ("setComponentHandler (second)", [&] { return instance.controller->setComponentHandler (&second); });
    // From here on any call reaching first is a failure through dropped.
    first.free();
    instance.chooseProgram (7);
    if (! second.waitForRestart (Vst::kParamValuesChanged))
        fail (scenario + ": the second handler was never asked to re-read");

    MemoryStream state;
    instance.saveState (state);
    instance.loadState (state);
    if (! second.waitForRestart (Vst::kParamValuesChanged))
        fail (scenario + ": the second handler heard no re-read after a state");
    // unload frees second, the handler now set.
    instance.unload (&second);
}

/** The plug-in removed while a re-read it asked for is still on its way. */
void removalWithRereadQueued (Module& module)
{
    Handler handler ("the removed instance's handler");
    Instance instance;
    if (! instance.load (module, &handler, HandlerOrder::beforeConnecting))
        return fail ("removal: did not load");
    // Unloading straight after the program change can leave a re-read still pending in the
    // plug-in.
    instance.chooseProgram (3);
    instance.unload (&handler);
    std::this_thread::sleep_for (200ms); // a delivery still on its way would arrive meanwhile
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: vornel_host_handler_lock <Vornel.vst3>" << std::endl;
        return 1;
    }

    // A deadlock between the host and the plug-in's threads ends the run as a failure.
    std::thread ([] {
        // Runs detached: a normal return from main ends the process before it wakes.
        std::this_thread::sleep_for (120s);
        std::cerr << "FAIL: the walk did not finish in two minutes: deadlock" << std::endl;
        // _Exit ends the process at once, without destructors or exit handlers that could
        // themselves block.
        std::_Exit (1);
    }).detach();

    Module module;
    if (! module.open (argv[1]))
    {
        std::cerr << "FAIL: could not load " << argv[1] << std::endl;
        return 1;
    }

    // Each scenario loads and unloads its own instances from the one module, which is closed only
    // after all of them.
    programChange (module, HandlerOrder::beforeConnecting);
    programChange (module, HandlerOrder::afterConnecting);
    handlerSwap (module);
    removalWithRereadQueued (module);
    module.close();

    // Failures were printed as they happened; only the exit code remains to report them.
    if (! failures.empty())
        return 1;
    std::cout << "no handler call inside a host call, every re-read delivered: OK" << std::endl;
    return 0;
}
