// A host's program changes: applied at once on the host's thread, in order with the host's own
// parameter values, and never reported back to the host as edits. The format wrappers' listeners,
// and an LV2 host told every value after instantiation, a state restore and a program change.

#include "common/ParameterIds.h"
#include "plugin/PluginProcessor.h"
#include "plugin/StateKeys.h"
#include "plugin/Vst3HostLink.h"
#include "presets/FactoryPresets.h"

#include <cstring>
#include <typeinfo>

namespace
{
/** Set while this thread writes a host's program into the parameters: the writes are not the
    host's stream, and (VST3) the wrapper must not hear them as edits. */
thread_local int hostProgramWrites = 0;
thread_local bool wrapperSilenced = false;

struct ScopedHostProgramWrite
{
    explicit ScopedHostProgramWrite (bool silenceWrapper) : previousSilence (wrapperSilenced)
    {
        ++hostProgramWrites;
        wrapperSilenced = wrapperSilenced || silenceWrapper;
    }

    ~ScopedHostProgramWrite()
    {
        --hostProgramWrites;
        wrapperSilenced = previousSilence;
    }

    const bool previousSilence;

    JUCE_DECLARE_NON_COPYABLE (ScopedHostProgramWrite)
};

/** JUCE 7's LV2 wrapper collects the values for its notify port in a listener of its class
    juce::lv2_client::ParameterStorage (its other listener, the instance, ignores values). No
    header names the class, so it is known by the name the compiler gives it. */
bool isLv2WrapperValueListener (const juce::AudioProcessorListener& listener)
{
    return std::strcmp (typeid (listener).name(), "N4juce10lv2_client16ParameterStorageE") == 0;
}
} // namespace

void VornelAudioProcessor::HostListenerGate::audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float value)
{
    if (! wrapperSilenced && ! owner.holdCall (*this, HeldCall::Kind::value, index, value))
        target.audioProcessorParameterChanged (p, index, value);
}

void VornelAudioProcessor::HostListenerGate::audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails& details)
{
    // JUCE's VST3 controller would ask the host to restart from whatever thread this comes on, and
    // reads its handler there while the host may be replacing it: the latency timer tells the host
    // itself (the only change the processor reports this way; a program reaches it directly).
    if (owner.wrapperType == wrapperType_VST3 && &target == owner.vst3Host->getControllerListener())
        return;
    if (! owner.holdCall (*this, HeldCall::Kind::changed, -1, 0.0f, details))
        target.audioProcessorChanged (p, details);
}

void VornelAudioProcessor::HostListenerGate::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* p, int index)
{
    if (! wrapperSilenced && ! owner.holdCall (*this, HeldCall::Kind::gestureBegin, index))
        target.audioProcessorParameterChangeGestureBegin (p, index);
}

void VornelAudioProcessor::HostListenerGate::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor* p, int index)
{
    if (! wrapperSilenced && ! owner.holdCall (*this, HeldCall::Kind::gestureEnd, index))
        target.audioProcessorParameterChangeGestureEnd (p, index);
}

//==============================================================================
VornelAudioProcessor::StateHold::StateHold (VornelAudioProcessor& processor) : owner (processor)
{
    owner.beginStateChange();
}

VornelAudioProcessor::StateHold::~StateHold()
{
    owner.endStateChange();
}

void VornelAudioProcessor::beginStateChange()
{
    stateMutex.lock();
    if (stateHolds++ == 0)
        stateHolder.store (std::this_thread::get_id());
}

void VornelAudioProcessor::endStateChange()
{
    std::vector<HeldCall> calls;
    if (--stateHolds == 0)
    {
        stateHolder.store ({});
        std::swap (calls, heldCalls);
    }
    stateMutex.unlock();

    // In order, on this thread, with nothing of ours held. A value goes as it is now: another
    // thread may have written it since, straight to the wrapper.
    const auto& all = getParameters();
    for (const auto& call : calls)
    {
        if (call.gate->removed.load())
            continue;
        auto& target = call.gate->target;
        switch (call.kind)
        {
            case HeldCall::Kind::value:
                target.audioProcessorParameterChanged (this, call.index, juce::isPositiveAndBelow (call.index, all.size()) ? all[call.index]->getValue() : call.value);
                break;
            case HeldCall::Kind::gestureBegin: target.audioProcessorParameterChangeGestureBegin (this, call.index); break;
            case HeldCall::Kind::gestureEnd: target.audioProcessorParameterChangeGestureEnd (this, call.index); break;
            case HeldCall::Kind::changed: target.audioProcessorChanged (this, call.details); break;
        }
    }
}

bool VornelAudioProcessor::holdCall (HostListenerGate& gate, HeldCall::Kind kind, int index, float value,
                                     const ChangeDetails& details)
{
    if (! holdsStateHere())
        return false;

    // The gate's own shared pointer, so that it outlives a removal before the hold ends.
    const juce::ScopedLock lock (gateLock);
    for (const auto& held : hostListenerGates)
    {
        if (held.get() == &gate)
        {
            heldCalls.push_back ({ held, kind, index, value, details });
            return true;
        }
    }
    return false;
}

void VornelAudioProcessor::addListener (juce::AudioProcessorListener* listener)
{
    if (listener == nullptr)
        return;

    {
        const juce::ScopedLock lock (gateLock);
        for (const auto& gate : hostListenerGates)
            if (&gate->target == listener)
                return;

        hostListenerGates.push_back (std::make_shared<HostListenerGate> (*this, *listener));
        AudioProcessor::addListener (hostListenerGates.back().get());

        if (wrapperType == wrapperType_LV2 && isLv2WrapperValueListener (*listener))
            hostValueListener.store (listener);
    }
    if (wrapperType == wrapperType_VST3)
    {
        vst3Host->listenerAdded (listener);
        if (vst3Host->getControllerListener() == listener)
            hostValueListener.store (listener);
    }
}

void VornelAudioProcessor::removeListener (juce::AudioProcessorListener* listener)
{
    vst3Host->listenerRemoved (listener);
    const juce::ScopedLock lock (gateLock);
    if (hostValueListener.load() == listener)
        hostValueListener.store (nullptr);

    for (auto gate = hostListenerGates.begin(); gate != hostListenerGates.end(); ++gate)
    {
        if (&(*gate)->target == listener)
        {
            (*gate)->removed.store (true);
            AudioProcessor::removeListener (gate->get());
            hostListenerGates.erase (gate);
            return;
        }
    }
}

void VornelAudioProcessor::removeHostListenerGates()
{
    const juce::ScopedLock lock (gateLock);
    hostValueListener.store (nullptr);
    for (const auto& gate : hostListenerGates)
    {
        gate->removed.store (true);
        AudioProcessor::removeListener (gate.get());
    }
    hostListenerGates.clear();
}

void VornelAudioProcessor::announceValuesToHost() noexcept
{
    // Set after the values: the blocks that take the count announce them.
    valueAnnouncementsDue.store (announcedBlocks);
}

void VornelAudioProcessor::announcePendingValuesToHost() noexcept
{
    // Takes one of the blocks due; an event meanwhile sets the full count again.
    auto due = valueAnnouncementsDue.load();
    do
    {
        if (due <= 0)
            return;
    } while (! valueAnnouncementsDue.compare_exchange_weak (due, due - 1));

    // The wrapper only flags the parameter here and reads its value when it writes the notify port
    // or the output changes after the block: straight to it, past the processor's locked listener
    // list. (JUCE 7's VST3 controller asks whether this is the message thread once per value, which
    // takes an uncontended mutex of JUCE's.)
    auto* listener = hostValueListener.load();
    if (listener == nullptr)
        return;
    for (auto* parameter : getParameters())
        listener->audioProcessorParameterChanged (this, parameter->getParameterIndex(), parameter->getValue());
}

//==============================================================================
void VornelAudioProcessor::writeParameterOutsideHistory (const juce::String& id, float plainValue)
{
    // The store records a step when its timer or copyState finds a parameter differing from its
    // tree, into whatever transaction is open then. Writing the tree first, with no undo manager,
    // sets the parameter through the store and leaves that flush nothing to record; only this
    // parameter, so a user's change still pending elsewhere still reaches the history. The wrappers
    // hear it from the next blocks, as the plug-in's own output: no edit, from no thread of ours.
    using namespace vornel::state::keys;
    const ScopedHostProgramWrite silently (true);
    auto child = apvts.state.getChildWithProperty (idProperty, id);
    if (child.isValid())
        child.setProperty (valueProperty, plainValue, nullptr);
    else
        writeParameter (id, plainValue);
    announceValuesToHost();
    // A VST3 host's own view (JUCE's hosting, for one) may follow only a re-read: asked for inside
    // its next state call on its own thread.
    hostValuesStale.store (true);
}

//==============================================================================
void VornelAudioProcessor::setCurrentProgram (int index)
{
    if (presetManager == nullptr || index < 0 || index >= getNumPrograms())
        return;

    // Hosts hand a program change to the plug-in through their message thread, after the values
    // their own thread set meanwhile have already arrived with the blocks: those stay. Nothing
    // waits for another thread, and the history is touched only on the message thread (off it,
    // the step is filed there at the next rule tick).
    const auto onMessageThread = juce::MessageManager::existsAndIsCurrentThread();
    const auto vst3 = wrapperType == wrapperType_VST3;
    if (vst3 && ! onProcessingThread())
    {
        vst3Host->adoptHandler(); // the host's controller thread, from here on
        // A host that holds its lock hears the program's values from the next blocks only, and
        // until then writes its own copy of each value back into the controller as it reads it
        // (Ardour does). Its copy holds the values as they stand before the program: the
        // controller takes those, so that the write-back changes nothing. Were the controller's
        // copy different, JUCE's controller would hand the host's older values to the processor
        // while the transport stands.
        if (vst3Host->hostHoldsLock())
            copyValuesIntoController (false);
    }

    {
        const StateHold hold (*this);

        PresetManager::ApplyOptions options;
        options.recordUndo = onMessageThread;
        options.gestures = false;
        // A host that holds its lock around the change (Ardour's family) hands it over inside the
        // call it was asked in, with no block meanwhile: all the blocks brought came before it.
        const auto fromStream = takeHostStreamParameters();
        if (! (vst3 && vst3Host->hostHoldsLock()))
            options.kept = fromStream;

        // VST3 hosts re-read every value when told the program changed; other wrappers pass each
        // value on as the plug-in's own output (LV2's notify port), which is no edit either.
        {
            const ScopedHostProgramWrite writing (vst3);
            presetManager->loadFactoryPreset (index, options);
        }
        announceValuesToHost(); // also to a host that learns values only from the blocks

        if (! onMessageThread)
            unfiledHostProgram.store (index);
    }

    // JUCE's own report of a program change (updateHostDisplay) echoes the program number through
    // the next block's output queue, which would bring this program back after a state the host
    // loads meanwhile, and asks a VST3 host to re-read from JUCE's thread, not the host's.
    if (! (vst3 && tellVst3HostTheValues (true)))
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

void VornelAudioProcessor::fileHostProgramUndoStep()
{
    const auto program = unfiledHostProgram.exchange (-1);
    if (program < 0 || program >= getNumPrograms())
        return;

    // The store's own timer may have flushed the values already; then they joined the step before.
    undoManager.beginNewTransaction ("Factory Preset: " + getFactoryPresets()[(size_t) program].name);
    flushParameterUndo();
    undoManager.beginNewTransaction();
}

bool VornelAudioProcessor::copyValuesIntoController (bool withProgram)
{
    auto* controller = vst3Host->getController();
    const auto& all = getParameters();
    if (controller == nullptr || controller->getParameterCount() <= all.size())
        return false;

    // JUCE 7's VST3 wrapper tells its edit controller a value only with an edit (performEdit) on
    // its message thread, or in a later block's output queue. A host asked to re-read reads the
    // controller's copy, so the copy is handed each value here, as the host itself hands values
    // to it. The controller lists the processor's parameters first, in the processor's order,
    // then the wrapper's own (bypass, program).
    for (Steinberg::int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Steinberg::Vst::ParameterInfo info {};
        if (controller->getParameterInfo (i, info) != Steinberg::kResultOk)
            continue;

        if ((info.flags & Steinberg::Vst::ParameterInfo::kIsProgramChange) != 0 && info.stepCount > 0)
        {
            if (withProgram)
                controller->setParamNormalized (info.id, (double) getCurrentProgram() / (double) info.stepCount);
            continue;
        }

        const auto title = juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title)));
        if (i < all.size() && title == all[i]->getName (128))
            controller->setParamNormalized (info.id, (double) all[i]->getValue());
    }
    return true;
}

bool VornelAudioProcessor::tellVst3HostTheValues (bool changedInThisCall)
{
    // The controller is the host's to call on its controller thread: a state saved or loaded on
    // another thread leaves the re-read for a later call there.
    if (wrapperType != wrapperType_VST3 || ! vst3Host->onControllerThread()
        || ! (hostValuesStale.exchange (false) || changedInThisCall))
        return false;
    vst3Host->adoptHandler();

    // A host that holds its lock is asked nothing: it takes the values from the next blocks, and
    // the controller keeps its copy of them meanwhile (see setCurrentProgram).
    if (vst3Host->hostHoldsLock())
        return true;
    if (! copyValuesIntoController())
        return false;

    // The host reads the values the moment its call returns.
    vst3Host->rereadNow();
    return true;
}
void VornelAudioProcessor::setIHostApplication (Steinberg::FUnknown* host)
{
    vst3Host->setHostApplication (host);
}

//==============================================================================
void VornelAudioProcessor::noteParameterSource (const juce::String& parameterID) noexcept
{
    if (hostProgramWrites > 0 || hostStreamMarks == nullptr)
        return;

    auto* parameter = apvts.getParameter (parameterID);
    if (parameter == nullptr)
        return;

    const auto index = parameter->getParameterIndex();
    if (index < 0 || index >= getParameters().size())
        return;

    const auto fromStream = std::this_thread::get_id() == processingThread.load (std::memory_order_relaxed);
    hostStreamMarks[(size_t) index].store (fromStream ? samplesRun.load (std::memory_order_relaxed) : -1,
                                           std::memory_order_relaxed);
}

juce::StringArray VornelAudioProcessor::takeHostStreamParameters()
{
    juce::StringArray ids;
    const auto now = samplesRun.load();
    const auto window = hostStreamWindow.load();
    const auto& all = getParameters();
    for (int i = 0; i < all.size(); ++i)
    {
        const auto mark = hostStreamMarks[(size_t) i].exchange (-1);
        if (mark >= 0 && now - mark <= window)
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[i]))
                ids.add (ranged->getParameterID());
    }
    return ids;
}

void VornelAudioProcessor::clearHostStreamMarks() noexcept
{
    for (int i = 0; i < getParameters().size(); ++i)
        hostStreamMarks[(size_t) i].store (-1);
}
