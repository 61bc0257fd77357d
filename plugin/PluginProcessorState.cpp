// The processor's saved state, tape-machine snapshot and A/B slot operations.

#include "common/NumberText.h"
#include "common/ParameterIds.h"
#include "plugin/ParameterTree.h"
#include "dsp/ParameterTable.h"
#include "plugin/PluginProcessor.h"
#include "plugin/Vst3HostLink.h"
#include "plugin/StateKeys.h"
#include "presets/TapeSnapshotArray.h"

#include <algorithm>

namespace
{
bool isSessionSetting (const juce::String& id)
{
    for (const auto& parameter : vornel::parametersInHostOrder)
        if (id == parameter.declaration->id)
            return parameter.declaration->recall == vornel::ParameterRecall::sessionSetting;
    return false;
}

/** A recall's own entry in the history, beside the parameter changes the store records: it puts
    the tape-machine snapshots back with the parameters, and keeps a recall that changes no
    parameter one step of its own, so that an Undo right after it never reaches an older step. */
class RecallSnapshotsAction final : public juce::UndoableAction
{
public:
    using Snapshots = TapeMachineMemory::Snapshots;

    RecallSnapshotsAction (TapeMachineMemory& memory, const Snapshots& beforeRecall, const Snapshots& recalled)
        : tapeMemory (memory), before (beforeRecall), after (recalled)
    {
    }

    bool perform() override
    {
        tapeMemory.setAll (after);
        return true;
    }

    bool undo() override
    {
        tapeMemory.setAll (before);
        return true;
    }

    int getSizeInUnits() override { return (int) sizeof (*this); }

private:
    TapeMachineMemory& tapeMemory;
    const Snapshots before, after;
};
} // namespace

//==============================================================================
// Saved state

void VornelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    {
        const StateHold hold (*this);
        savedState.write (destData);
    }
    tellVst3HostTheValues (false);
}

void VornelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    {
        const StateHold hold (*this);
        loadState (data, sizeInBytes);
    }

    // A host that holds its lock around the load hears no re-read inside it (and Ardour 7.3 asks
    // its controller for nothing after it): the controller takes the loaded values here, and the
    // host the next blocks' output.
    if (wrapperType == wrapperType_VST3 && vst3Host->hostHoldsLock())
        copyValuesIntoController();
    tellVst3HostTheValues (false);
}

void VornelAudioProcessor::loadState (const void* data, int sizeInBytes)
{
    using namespace vornel::state::keys;

    listenActive.exchange (false);

    // A refused block changes nothing else; a prepared processor still snaps its smoothers and
    // re-reports its latency, as after every load.
    const auto requestResnap = [this] {
        if (prepared)
        {
            resetSmoothersRequested.store (true);
            latencyDirty.store (true);
        }
    };

    auto loaded = savedState.read (data, sizeInBytes);
    if (! loaded.has_value())
    {
        requestResnap();
        return;
    }

    apvts.replaceState (loaded->parameters);

    // Tell the host of every loaded value, the parameters the store appended included. The walk
    // goes over a copy taken under the store's lock: the store's own tree is also written by
    // its timer on the message thread.
    const auto values = apvts.copyState();

    for (const auto& child : values)
    {
        if (! child.hasType (paramType))
            continue;

        if (auto* parameter = apvts.getParameter (child[idProperty].toString()))
        {
            const auto value = vornel::parameterValueFromVar (child[valueProperty]);
            const auto plain = value.has_value() ? *value : parameter->convertFrom0to1 (parameter->getValue());
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        }
    }

    const auto machine = parameters.tape.machine.index();
    tapeMemory.setCurrentMachine (machine);

    // The listener recorded every loaded "SAT_" value into the current machine's snapshot while
    // the values went in: put back what the state carried, or rebuild from the loaded values.
    if (loaded->snapshots.has_value())
    {
        tapeMemory.setAll (*loaded->snapshots);
    }
    else
    {
        auto rebuilt = defaultTapeMachineSnapshots();
        rebuilt[(size_t) machine] = readLiveTapeSnapshot();
        tapeMemory.setAll (rebuilt);
    }

    if (! slots.read (false).filled)
        storeABSlot (false);

    // The loaded values are the host's latest: a program change arriving later replaces them all.
    clearHostStreamMarks();
    chain.markAllDirty();
    requestResnap();
    announceValuesToHost();
}

//==============================================================================
// Tape-machine snapshots

VornelAudioProcessor::TapeMachineSnapshot VornelAudioProcessor::readLiveTapeSnapshot() const
{
    return chain.readLiveTapeSnapshot();
}

VornelAudioProcessor::TapeMachineSnapshot VornelAudioProcessor::getTapeMachineSnapshot (int machine) const noexcept
{
    return tapeMemory.get (machine);
}

void VornelAudioProcessor::setTapeMachineSnapshots (const std::array<TapeMachineSnapshot, 3>& snapshots) noexcept
{
    tapeMemory.setAll (snapshots);
}

juce::var VornelAudioProcessor::captureTapeMachineSnapshotsAsVar() const
{
    return vornel::tapesnapshots::toVar (tapeMemory.getAll());
}

void VornelAudioProcessor::restoreTapeMachineSnapshotsFromVar (const juce::var& value)
{
    // The shared reader treats non-finite or out-of-range numbers as missing, so a hostile
    // preset or pasted text can never put a NaN or an overflowed integer into a snapshot.
    if (const auto snapshots = vornel::tapesnapshots::fromVar (value))
    {
        tapeMemory.setAll (*snapshots);
        tapeMemory.setRestored (true);
    }
}

void VornelAudioProcessor::selectTapeMachine (TapeMachine machine)
{
    const StateHold hold (*this);
    const auto m = std::clamp ((int) machine, 0, 2);
    if (m == std::clamp (tapeMemory.currentMachine(), 0, 2))
        return;

    flushParameterUndo();
    undoManager.beginNewTransaction ("Tape Machine");

    writeParameter (vornel::ids::satMachine, (float) m);

    // Copy before writing: every write below lands back in this same snapshot.
    const auto stored = tapeMemory.get (m);
    writeParameter (vornel::ids::satSpeed, (float) stored.speed);
    writeParameter (vornel::ids::satDrive, stored.drive);
    writeParameter (vornel::ids::satChar, stored.character);
    writeParameter (vornel::ids::satMem, stored.memory);
    writeParameter (vornel::ids::satComp, stored.compression);
    writeParameter (vornel::ids::satHfSoft, stored.hfSoft);
    writeParameter (vornel::ids::satLfBump, stored.lfBump);

    flushParameterUndo();
}

void VornelAudioProcessor::presetApplied()
{
    listenActive.store (false);
    tapeMemory.setAll (defaultTapeMachineSnapshots());

    const auto machine = parameters.tape.machine.index();
    tapeMemory.setCurrentMachine (machine);

    auto rebuilt = tapeMemory.getAll();
    rebuilt[(size_t) machine] = readLiveTapeSnapshot();
    tapeMemory.setAll (rebuilt);

    requestTapeRestart();
}

//==============================================================================
// A/B slots

void VornelAudioProcessor::storeABSlot (bool slotB)
{
    const StateHold hold (*this);
    const auto identity = presetManager != nullptr ? presetManager->getCurrentIdentity() : PresetManager::Identity {};

    auto tree = apvts.copyState();
    vornel::state::stripUtilityState (tree);
    slots.fill (slotB, tree, tapeMemory.getAll(), identity);
}

bool VornelAudioProcessor::recallABSlot (bool slotB)
{
    const StateHold hold (*this);
    const auto slot = slots.read (slotB);
    if (! slot.filled)
        return false;

    auto stored = slot.tree.createCopy();

    listenActive.exchange (false);

    if (! vornel::state::isParameterTree (stored))
        return false;

    vornel::state::stripUtilityState (stored);
    const auto values = vornel::state::prepareParameterTree (stored, apvts);

    // One undo step, like a preset load: the values go in through the parameters, since replacing
    // the store's tree would clear the history. The store records steps only when it flushes, so
    // what is still pending goes into a step of its own first, and the recall's own writes are
    // flushed before anything later can join them.
    undoManager.beginNewTransaction();
    flushParameterUndo();
    undoManager.beginNewTransaction (slotB ? "Recall B" : "Recall A");
    const auto snapshotsBefore = tapeMemory.getAll();

    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        // Global settings, not sound: the comparison must not switch them.
        const auto id = ranged->getParameterID();
        if (isSessionSetting (id))
            continue;

        const auto found = values.find (id);
        if (found == values.end() || ranged->convertTo0to1 (found->second) == ranged->getValue())
            continue;

        writeParameter (id, found->second);
    }

    tapeMemory.setCurrentMachine (parameters.tape.machine.index());

    // The slot's snapshots go in after the writes, which the listener filed into the live ones.
    undoManager.perform (new RecallSnapshotsAction (tapeMemory, snapshotsBefore, slot.snapshots));
    flushParameterUndo();
    if (presetManager != nullptr)
        presetManager->restoreStateInHistory (slot.identity.source, slot.identity.index, slot.identity.name,
                                              slot.identity.fileBacked, slot.identity.file);
    undoManager.beginNewTransaction();

    chain.markAllDirty();
    latencyDirty.store (true);
    requestTapeRestart();

    return true;
}
