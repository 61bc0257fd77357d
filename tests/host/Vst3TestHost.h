/*
 * Supplies the host side of a VST3 test: Module loads the plug-in library, runs its entry point
 * and takes the first audio-effect class from its factory. MemoryStream carries state bytes.
 * ValueQueue and Changes feed one value per parameter into a block, and OutputChanges keeps what
 * the plug-in writes back. HostMessage and ConnectionProxy carry messages between component and
 * controller. Object gives reference counts that never free, so the test's own storage decides
 * lifetimes, while HostCode marks host work done inside plug-in calls in the thread-local
 * counters.
 */
#pragma once

// The SDK's side of a plain VST3 host for the host tests: COM objects of the test's own, a memory
// stream, parameter changes in and out of a block, and the plug-in module.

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
#include <cstdint>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace vornel::test::vst3
{
using namespace Steinberg;

/** Non-zero while the calling thread runs the host's own code inside a call into the plug-in
    (its parameter queues, its handler): what happens there is not the plug-in's doing. */
inline thread_local int hostCode = 0;
/** Whether the calling thread is inside process(), and the locks and allocations the plug-in made
    there (counted by the counting host only). */
inline thread_local bool inProcess = false;
inline thread_local std::int64_t locksInProcess = 0;
inline thread_local std::int64_t allocationsInProcess = 0;

// A scope guard: it raises hostCode on construction and lowers it on destruction, so nested guards
// stack. It cannot be copied, so each increment has exactly one decrement.
struct HostCode
{
    HostCode() noexcept { ++hostCode; }
    ~HostCode() { --hostCode; }
    HostCode (const HostCode&) = delete;
    HostCode& operator= (const HostCode&) = delete;
};

template <typename... Interfaces>
struct Object : Interfaces...
{
    // Starts at 1 for the creator's reference; it is atomic so that calls from several threads
    // keep the count consistent.
    std::atomic<uint32> refs { 1 };
    uint32 PLUGIN_API addRef() override { return ++refs; }
    uint32 PLUGIN_API release() override { return --refs; } // objects of the test, not freed by count
};

struct MemoryStream final : Object<IBStream>
{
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
        // Clamps to the bytes left and floors at 0, so reading at or past the end copies nothing
        // but still reports kResultOk. For example, with size 10, position 8 and 4 bytes asked, n
        // is 2.
        const auto n = std::max<int64> (0, std::min<int64> (bytes, (int64) data.size() - position));
        std::memcpy (buffer, data.data() + position, (size_t) n);
        position += n;
        if (bytesRead != nullptr)
            *bytesRead = (int32) n;
        return kResultOk;
    }
    tresult PLUGIN_API write (void* buffer, int32 bytes, int32* written) override
    {
        // Grows the buffer when a write runs past the end, and zero-fills any gap left by seeking
        // beyond it. For example, with size 4, position 6 and 2 bytes, the buffer is resized to 8
        // and bytes 4 and 5 become zero.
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
        // Set is absolute and current is relative; any other mode counts from the end of the data.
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
    Vst::ParamID id = 0;
    Vst::ParamValue value = 0.0;

    // Refuses every interface; the plug-in reaches a queue only through the pointers Changes hands
    // out.
    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    // There is always exactly one point, and getPoint serves only index 0, at offset 0.
    int32 PLUGIN_API getPointCount() override { return 1; }
    tresult PLUGIN_API getPoint (int32 index, int32& offset, Vst::ParamValue& v) override
    {
        if (index != 0)
            return kResultFalse;
        offset = 0;
        v = value;
        return kResultOk;
    }
    // Input queues are read-only for the plug-in.
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }
};

struct Changes final : Object<Vst::IParameterChanges>
{
    // A deque, because emplacing at the end keeps references to existing elements valid, so
    // pointers already handed out survive later additions.
    std::deque<ValueQueue> queues;

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        // An out-of-range index yields nullptr instead of failing.
        return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }
};

//==============================================================================
template <typename Interface>
Interface* query (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    // A null object or any result other than kResultOk gives nullptr. On success, the pointer
    // carries the reference queryInterface added.
    if (object == nullptr || object->queryInterface (iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

struct Module
{
    void* library = nullptr;
    IPluginFactory* factory = nullptr;
    TUID componentClass {};

    bool open (const std::string& bundle)
    {
        // RTLD_NOW resolves every symbol at load time, so unresolved ones fail here rather than
        // later. RTLD_LOCAL keeps the plug-in's symbols out of the global namespace.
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
        // ModuleEntry receives the library handle; a missing symbol or a false return makes open
        // fail.
        if (entry == nullptr || getFactory == nullptr || ! entry (library))
            return false;
        factory = getFactory();
        // Stops at the first class whose category equals kVstAudioEffectClass and copies its cid.
        // With no factory or no match, open returns false.
        for (int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
        {
            PClassInfo info {};
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                std::memcpy (componentClass, info.cid, sizeof (TUID));
                return true;
            }
        }
        return false;
    }

    // Releases the factory before calling ModuleExit, then unloads the library.
    void close()
    {
        if (factory != nullptr)
            factory->release();
        if (auto exit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit")))
            exit();
        dlclose (library);
    }
};

/** The plug-in's output parameter changes of a block: the last value of each parameter. */
struct OutputChanges final : Object<Vst::IParameterChanges>
{
    // Records only the point count and the last value; getPoint refuses, so the test reads the
    // result, not the plug-in.
    struct Queue final : Object<Vst::IParamValueQueue>
    {
        Vst::ParamID id = 0;
        Vst::ParamValue value = 0.0;
        int32 points = 0;

        tresult PLUGIN_API queryInterface (const TUID, void** obj) override
        {
            *obj = nullptr;
            return kNoInterface;
        }
        Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        int32 PLUGIN_API getPointCount() override { return points; }
        tresult PLUGIN_API getPoint (int32, int32&, Vst::ParamValue&) override { return kResultFalse; }
        // Each point overwrites value, so after the block it holds the last point. The index is
        // the count before the increment: 0 for the first call, 1 for the second.
        tresult PLUGIN_API addPoint (int32, Vst::ParamValue v, int32& index) override
        {
            value = v;
            index = points++;
            return kResultOk;
        }
    };

    std::deque<Queue> queues;

    tresult PLUGIN_API queryInterface (const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        // Marks the lookup and the possible allocation in emplace_back as host work, so neither is
        // charged to the plug-in during process().
        const HostCode host;
        // A linear search makes a repeated ID return the same queue and index, and appends a new
        // ID at the end. For example, with queues for 5 and 9, adding 9 gives index 1 and adding 3
        // gives index 2.
        for (size_t i = 0; i < queues.size(); ++i)
            if (queues[i].id == id)
            {
                index = (int32) i;
                return &queues[i];
            }
        index = (int32) queues.size();
        queues.emplace_back();
        queues.back().id = id;
        return &queues.back();
    }
};

/** A message between the plug-in's component and controller, as a host makes one on request; it
    carries integer attributes, all JUCE's wrapper sends. Freed by count. */
struct HostMessage final : Vst::IMessage, Vst::IAttributeList
{
    // Starts at 1 for the creator. release deletes the object at zero, so it must be created with
    // new.
    std::atomic<uint32> refs { 1 };
    std::string id;
    std::map<std::string, int64> ints;

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        // IAttributeList is not offered here; it is reached only through getAttributes, which
        // returns this without adding a reference.
        if (FUnknownPrivate::iidEqual (iid, FUnknown_iid) || FUnknownPrivate::iidEqual (iid, Vst::IMessage_iid))
            *obj = static_cast<Vst::IMessage*> (this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        addRef();
        return kResultOk;
    }
    uint32 PLUGIN_API addRef() override { return ++refs; }
    uint32 PLUGIN_API release() override
    {
        const auto left = --refs;
        if (left == 0)
            delete this;
        return left;
    }

    FIDString PLUGIN_API getMessageID() override { return id.c_str(); }
    // A null ID is stored as an empty string.
    void PLUGIN_API setMessageID (FIDString newId) override { id = newId != nullptr ? newId : ""; }
    Vst::IAttributeList* PLUGIN_API getAttributes() override { return this; }

    tresult PLUGIN_API setInt (AttrID key, int64 value) override
    {
        ints[key] = value;
        return kResultOk;
    }
    // A missing key gives kResultFalse and leaves value untouched.
    tresult PLUGIN_API getInt (AttrID key, int64& value) override
    {
        const auto found = ints.find (key);
        if (found == ints.end())
            return kResultFalse;
        value = found->second;
        return kResultTrue;
    }
    // Only integers are stored: setters of other types report kNotImplemented, and getters report
    // kResultFalse.
    tresult PLUGIN_API setFloat (AttrID, double) override { return kNotImplemented; }
    tresult PLUGIN_API getFloat (AttrID, double&) override { return kResultFalse; }
    tresult PLUGIN_API setString (AttrID, const Vst::TChar*) override { return kNotImplemented; }
    tresult PLUGIN_API getString (AttrID, Vst::TChar*, uint32) override { return kResultFalse; }
    tresult PLUGIN_API setBinary (AttrID, const void*, uint32) override { return kNotImplemented; }
    tresult PLUGIN_API getBinary (AttrID, const void*&, uint32&) override { return kResultFalse; }
};

/** Stands between the component and the controller as some hosts connect them (Ardour does): each
    side sees the proxy, never the other side itself, and messages pass through. */
struct ConnectionProxy final : Object<Vst::IConnectionPoint>
{
    // own is the side this proxy speaks for; it is held by reference, so that side must outlive
    // the proxy.
    explicit ConnectionProxy (Vst::IConnectionPoint& side) : own (side) {}

    Vst::IConnectionPoint& own;
    // The other side's proxy, set by connect and cleared by disconnect.
    Vst::IConnectionPoint* peer = nullptr;

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (iid, FUnknown_iid) || FUnknownPrivate::iidEqual (iid, Vst::IConnectionPoint_iid))
        {
            *obj = static_cast<Vst::IConnectionPoint*> (this);
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    /** Connects this proxy's side to the other side's proxy. */
    tresult PLUGIN_API connect (Vst::IConnectionPoint* other) override
    {
        peer = other;
        // Hands this proxy to its own side, so that side's outgoing notify lands here and is
        // forwarded to the peer's side. The host connects each proxy to the other.
        return own.connect (this);
    }
    tresult PLUGIN_API disconnect (Vst::IConnectionPoint*) override
    {
        peer = nullptr;
        return own.disconnect (this);
    }
    /** A message from this proxy's side goes to the other side. */
    tresult PLUGIN_API notify (Vst::IMessage* message) override
    {
        // Assumes peer is a ConnectionProxy, so connect must only be given proxies.
        auto* target = static_cast<ConnectionProxy*> (peer);
        // Before connect or after disconnect, the message is dropped with kResultFalse.
        return target != nullptr ? target->own.notify (message) : kResultFalse;
    }
};
} // namespace vornel::test::vst3
