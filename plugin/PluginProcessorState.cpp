// The processor's state, A/B slot and tape-machine snapshot operations.

#include "common/JuceCompat.h"
#include "common/NumberText.h"
#include "common/ParameterIds.h"
#include "dsp/ParameterTable.h"
#include "plugin/PluginProcessor.h"
#include "plugin/StateBlock.h"
#include "plugin/StateKeys.h"
#include "plugin/StateMigration.h"
#include "plugin/StateValues.h"
#include "presets/TapeSnapshotArray.h"

#include <algorithm>
#include <map>
#include <vector>

namespace
{
bool isSessionSetting (const juce::String& id)
{
    for (const auto& parameter : vornel::parametersInHostOrder)
        if (id == parameter.declaration->id)
            return parameter.declaration->recall == vornel::ParameterRecall::sessionSetting;
    return false;
}

template <typename T>
T loadRelaxed (const T& field) noexcept
{
    return std::atomic_ref<T> (const_cast<T&> (field)).load (std::memory_order_relaxed);
}

template <typename T>
void storeRelaxed (T& field, T value) noexcept
{
    std::atomic_ref<T> (field).store (value, std::memory_order_relaxed);
}

using namespace vornel::state::keys;

/** Removes the utility child a stored parameter tree may carry. */
void stripUtilityState (juce::ValueTree& tree)
{
    const auto utility = tree.getChildWithName (utilityType);
    if (utility.isValid())
        tree.removeChild (utility, nullptr);
}

/** Only a parameter tree may reach the store: any other tree would replace it wholesale and
    make every later save unloadable. The tag is compared as loading compares it. */
bool isParameterTree (const juce::ValueTree& tree)
{
    return tree.isValid() && tree.getType().toString().equalsIgnoreCase (parametersType.toString());
}

/** Readies a parameter tree (a loaded state, a recalled slot) for the store. JUCE 7's store takes
    a value from the last child of any type whose "id" names a parameter, and gives a parameter
    that no child names its default (through a child it appends without a value, which every
    later save then writes without one). So, before the store sees the tree:
    - every "PARAM" child naming a parameter holds a number (the store never parses hostile text
      itself) within the parameter's range: its default when the value is missing or NaN, the
      nearest end of the range when it lies beyond ("inf", 1e400);
    - children of other types naming a parameter move to the front, so the "PARAM" children
      after them decide;
    - a parameter that no "PARAM" child names gets one holding its current value, appended in
      the store's own order (ascending ID), so it keeps that value.
    Returns the plain value each parameter takes, by ID (of two children naming one parameter,
    the later wins, as in the store). */
std::map<juce::String, float> prepareParameterTree (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& store)
{
    std::map<juce::String, float> values;
    std::vector<juce::ValueTree> foreign, others;

    for (auto child : tree)
    {
        auto* parameter = store.getParameter (child[idProperty].toString());

        if (parameter == nullptr)
        {
            others.push_back (child);
            continue;
        }

        const auto& range = parameter->getNormalisableRange();
        const auto read = vornel::parameterValueFromVar (child[valueProperty]);

        if (! child.hasType (paramType))
        {
            // The store still reads it on the way: as a number, never as hostile text.
            if (read.has_value())
                child.setProperty (valueProperty, (double) juce::jlimit (range.start, range.end, *read), nullptr);
            else
                child.removeProperty (valueProperty, nullptr);

            foreign.push_back (child);
            continue;
        }

        const auto value = read.has_value() ? juce::jlimit (range.start, range.end, *read)
                                            : parameter->convertFrom0to1 (parameter->getDefaultValue());

        child.setProperty (valueProperty, (double) value, nullptr);
        values[parameter->getParameterID()] = value;
        others.push_back (child);
    }

    if (! foreign.empty())
    {
        bool inOrder = true;
        for (size_t i = 0; i < foreign.size() && inOrder; ++i)
            inOrder = tree.getChild ((int) i) == foreign[i];

        if (! inOrder)
        {
            tree.removeAllChildren (nullptr);
            for (const auto* group : { &foreign, &others })
                for (const auto& child : *group)
                    tree.appendChild (child, nullptr);
        }
    }

    std::vector<juce::String> missing;
    for (auto* parameter : store.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (values.count (ranged->getParameterID()) == 0)
                missing.push_back (ranged->getParameterID());

    std::sort (missing.begin(), missing.end());

    for (const auto& id : missing)
    {
        const auto current = store.getRawParameterValue (id)->load();
        juce::ValueTree child (paramType);
        child.setProperty (idProperty, id, nullptr);
        child.setProperty (valueProperty, (double) current, nullptr);
        tree.appendChild (child, nullptr);
        values[id] = current;
    }

    return values;
}

/** A recall's own entry in the history, beside the parameter changes the store records: it puts
    the tape-machine snapshots back with the parameters, and keeps a recall that changes no
    parameter one step of its own, so that an Undo right after it never reaches an older step. */
class RecallSnapshotsAction final : public juce::UndoableAction
{
public:
    using Snapshots = std::array<VornelAudioProcessor::TapeMachineSnapshot, 3>;

    RecallSnapshotsAction (VornelAudioProcessor& owner, const Snapshots& beforeRecall, const Snapshots& recalled)
        : processor (owner), before (beforeRecall), after (recalled)
    {
    }

    bool perform() override
    {
        processor.setTapeMachineSnapshots (after);
        return true;
    }

    bool undo() override
    {
        processor.setTapeMachineSnapshots (before);
        return true;
    }

    int getSizeInUnits() override { return (int) sizeof (*this); }

private:
    VornelAudioProcessor& processor;
    const Snapshots before, after;
};

PresetManager::Identity readPresetIdentity (const juce::ValueTree& element)
{
    using vornel::state::readInteger;

    PresetManager::Identity identity;
    identity.source = static_cast<PresetManager::Source> (readInteger (element[presetSourceProperty]).value_or (0));
    identity.index = readInteger (element[presetIndexProperty]).value_or (0);
    identity.name = element[presetNameProperty].toString();
    identity.fileBacked = vornel::state::readBoolean (element[presetFileBackedProperty], false);
    return identity;
}

void writePresetIdentity (juce::ValueTree& element, const PresetManager::Identity& identity)
{
    element.setProperty (presetSourceProperty, static_cast<int> (identity.source), nullptr);
    element.setProperty (presetIndexProperty, identity.index, nullptr);
    element.setProperty (presetNameProperty, identity.name, nullptr);
    element.setProperty (presetFileBackedProperty, identity.fileBacked, nullptr);
}
} // namespace

//==============================================================================
// Saved state

void VornelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    state.setProperty (versionProperty, vornel::state::currentStateVersion, nullptr);

    const auto identity = presetManager != nullptr ? std::optional (presetManager->getCurrentIdentity()) : std::nullopt;

    juce::ValueTree utility (utilityType);
    utility.setProperty (themeProperty, uiThemeDark.load(), nullptr);

    {
        const juce::ScopedLock lock (slotLock);
        utility.setProperty (hasAProperty, hasSlotA, nullptr);
        utility.setProperty (hasBProperty, hasSlotB, nullptr);

        if (identity.has_value())
            writePresetIdentity (utility, *identity);

        const auto appendSlot = [this, &utility] (const juce::Identifier& type, const juce::ValueTree& tree,
                                                  const std::array<TapeMachineSnapshot, 3>& snapshots,
                                                  const PresetManager::Identity& slotIdentity) {
            juce::ValueTree slot (type);
            if (tree.isValid())
                slot.appendChild (tree.createCopy(), nullptr);
            writeTapeMachineSnapshotsToTree (slot, snapshotsType, snapshots);
            writePresetIdentity (slot, slotIdentity);
            utility.appendChild (slot, nullptr);
        };

        if (hasSlotA)
            appendSlot (slotAType, slotAState, slotATapeSnapshots,
                        { slotAPresetSource, slotAPresetIndex, slotAPresetName, slotAPresetFileBacked });
        if (hasSlotB)
            appendSlot (slotBType, slotBState, slotBTapeSnapshots,
                        { slotBPresetSource, slotBPresetIndex, slotBPresetName, slotBPresetFileBacked });
    }

    writeTapeMachineSnapshotsToTree (utility, snapshotsType, getTapeMachineSnapshots());

    stripUtilityState (state);
    state.appendChild (utility, nullptr);

    if (const auto xml = state.createXml())
        vornel::state::writeStateBlock (*xml, destData);
}

void VornelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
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

    auto contents = vornel::state::readStateBlock (data, sizeInBytes, parametersType.toString());

    if (contents.xml == nullptr)
    {
        requestResnap();
        return;
    }

    // A slot keeps a copy of the parameter tree three levels down (root, utility child, slot
    // element): refuse a parameter tree so deep that the next save would not load again.
    const auto* utilityElement = contents.xml->getChildByName (utilityType);

    for (const auto* child : contents.xml->getChildIterator())
    {
        if (child != utilityElement && 1 + vornel::state::nestingDepth (*child) > vornel::state::maxElementDepth - 3)
        {
            requestResnap();
            return;
        }
    }

    auto state = juce::ValueTree::fromXml (*contents.xml);
    contents.xml.reset();

    migrateState (state);
    const auto loadedSnapshots = syncUtilityStateFromTree (state);
    stripUtilityState (state);
    prepareParameterTree (state, apvts);

    apvts.replaceState (state);

    // Tell the host of every loaded value, the parameters the store appended included. The walk
    // goes over a copy taken under the store's lock: the store's own tree is also written by
    // its timer on the message thread.
    const auto loaded = apvts.copyState();

    for (const auto& child : loaded)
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
    currentTapeMachine.store (machine);

    // The listener recorded every loaded "SAT_" value into the current machine's snapshot while
    // the values went in: put back what the state carried, or rebuild from the loaded values.
    if (loadedSnapshots.has_value())
    {
        setTapeMachineSnapshots (*loadedSnapshots);
    }
    else
    {
        auto rebuilt = defaultTapeMachineSnapshots();
        rebuilt[(size_t) machine] = readLiveTapeSnapshot();
        setTapeMachineSnapshots (rebuilt);
    }

    bool storeSlotA = false;
    {
        const juce::ScopedLock lock (slotLock);
        storeSlotA = ! hasSlotA;
    }

    if (storeSlotA)
        storeABSlot (false);

    // The loaded values are the host's latest: a program change arriving later replaces them all.
    clearHostStreamMarks();
    markAllDirty();
    requestResnap();
    announceValuesToLv2Host();
}

std::optional<std::array<VornelAudioProcessor::TapeMachineSnapshot, 3>>
VornelAudioProcessor::syncUtilityStateFromTree (const juce::ValueTree& state)
{
    using vornel::state::readBoolean;

    uiThemeDark.store (false);
    tapeSnapshotsRestored.store (false);
    setTapeMachineSnapshots (defaultTapeMachineSnapshots());

    {
        const juce::ScopedLock lock (slotLock);
        hasSlotA = false;
        hasSlotB = false;
        slotAState = {};
        slotBState = {};
    }

    const auto utility = state.getChildWithName (utilityType);

    // Without a utility child the preset identity, the slot identities and the slot snapshots
    // keep their values.
    if (! utility.isValid())
        return std::nullopt;

    uiThemeDark.store (readBoolean (utility[themeProperty], false));

    if (presetManager != nullptr)
    {
        const auto identity = readPresetIdentity (utility);
        presetManager->restoreState (identity.source, identity.index, identity.name, identity.fileBacked);
    }

    auto live = defaultTapeMachineSnapshots();
    const bool restored = readTapeMachineSnapshotsFromTree (utility, snapshotsType, live);
    if (restored)
        setTapeMachineSnapshots (live);
    tapeSnapshotsRestored.store (restored);

    struct LoadedSlot
    {
        bool present = false;
        juce::ValueTree tree;
        std::array<TapeMachineSnapshot, 3> snapshots {};
        PresetManager::Identity identity;
    };

    const auto readSlot = [this, &live] (const juce::ValueTree& element) {
        LoadedSlot slot;
        if (! element.isValid() || element.getNumChildren() == 0)
            return slot;

        // The slot's parameter tree is its "PARAMETERS" child, wherever it stands; a slot
        // element holding no such child loads as a slot without a tree, which recalls nothing.
        for (const auto& child : element)
        {
            if (isParameterTree (child))
            {
                slot.tree = child.createCopy();
                break;
            }
        }

        slot.present = true;
        slot.snapshots = live;
        readTapeMachineSnapshotsFromTree (element, snapshotsType, slot.snapshots);
        slot.identity = readPresetIdentity (element);
        return slot;
    };

    const auto slotA = readSlot (utility.getChildWithName (slotAType));
    const auto slotB = readSlot (utility.getChildWithName (slotBType));

    const juce::ScopedLock lock (slotLock);
    hasSlotA = readBoolean (utility[hasAProperty], false);
    hasSlotB = readBoolean (utility[hasBProperty], false);

    if (slotA.present)
        fillSlotLocked (false, slotA.tree, slotA.snapshots, slotA.identity);

    if (slotB.present)
        fillSlotLocked (true, slotB.tree, slotB.snapshots, slotB.identity);

    return restored ? std::optional (live) : std::nullopt;
}

void VornelAudioProcessor::writeTapeMachineSnapshotsToTree (juce::ValueTree& parent, const juce::Identifier& containerType,
                                                            const std::array<TapeMachineSnapshot, 3>& snapshots) const
{
    if (const auto existing = parent.getChildWithName (containerType); existing.isValid())
        parent.removeChild (existing, nullptr);

    juce::ValueTree container (containerType);

    for (int m = 0; m < 3; ++m)
    {
        const auto& snapshot = snapshots[(size_t) m];
        juce::ValueTree machine (machineType);
        machine.setProperty (machineIndexProperty, m, nullptr);
        machine.setProperty (driveProperty, (double) snapshot.drive, nullptr);
        machine.setProperty (characterProperty, (double) snapshot.character, nullptr);
        machine.setProperty (memoryProperty, (double) snapshot.memory, nullptr);
        machine.setProperty (compressionProperty, (double) snapshot.compression, nullptr);
        machine.setProperty (hfSoftProperty, (double) snapshot.hfSoft, nullptr);
        machine.setProperty (lfBumpProperty, (double) snapshot.lfBump, nullptr);
        machine.setProperty (speedProperty, snapshot.speed, nullptr);
        container.appendChild (machine, nullptr);
    }

    parent.appendChild (container, nullptr);
}

bool VornelAudioProcessor::readTapeMachineSnapshotsFromTree (const juce::ValueTree& parent, const juce::Identifier& containerType,
                                                             std::array<TapeMachineSnapshot, 3>& snapshots) const
{
    using vornel::state::readFloat;

    const auto container = parent.getChildWithName (containerType);
    if (! container.isValid())
        return false;

    snapshots = defaultTapeMachineSnapshots();
    bool anyRead = false;

    for (const auto& child : container)
    {
        if (! child.hasType (machineType))
            continue;

        anyRead = true;
        auto& snapshot = snapshots[(size_t) vornel::state::readInteger (child[machineIndexProperty], 0, 2).value_or (0)];

        // A missing or non-finite value leaves the field as it is.
        const auto readField = [&child] (const juce::Identifier& name, float& field) {
            if (const auto value = readFloat (child[name]))
                field = *value;
        };

        readField (driveProperty, snapshot.drive);
        readField (characterProperty, snapshot.character);
        readField (memoryProperty, snapshot.memory);
        readField (compressionProperty, snapshot.compression);
        readField (hfSoftProperty, snapshot.hfSoft);
        readField (lfBumpProperty, snapshot.lfBump);

        if (const auto speed = vornel::state::readInteger (child[speedProperty]))
            snapshot.speed = *speed > 0 ? 1 : 0;
    }

    return anyRead;
}

void VornelAudioProcessor::migrateState (juce::ValueTree& state) const
{
    vornel::state::migrateState (state);
}

//==============================================================================
// Tape-machine snapshots

VornelAudioProcessor::TapeMachineSnapshot VornelAudioProcessor::readLiveTapeSnapshot() const
{
    return tapeStage.readLiveSnapshot();
}

VornelAudioProcessor::TapeMachineSnapshot VornelAudioProcessor::getTapeMachineSnapshot (int machine) const noexcept
{
    const auto& live = tapeMachineSnapshots[(size_t) std::clamp (machine, 0, 2)];
    TapeMachineSnapshot copy;
    copy.drive = loadRelaxed (live.drive);
    copy.character = loadRelaxed (live.character);
    copy.memory = loadRelaxed (live.memory);
    copy.compression = loadRelaxed (live.compression);
    copy.hfSoft = loadRelaxed (live.hfSoft);
    copy.lfBump = loadRelaxed (live.lfBump);
    copy.speed = loadRelaxed (live.speed);
    return copy;
}

void VornelAudioProcessor::setTapeMachineSnapshots (const std::array<TapeMachineSnapshot, 3>& snapshots) noexcept
{
    for (size_t m = 0; m < 3; ++m)
    {
        auto& live = tapeMachineSnapshots[m];
        storeRelaxed (live.drive, snapshots[m].drive);
        storeRelaxed (live.character, snapshots[m].character);
        storeRelaxed (live.memory, snapshots[m].memory);
        storeRelaxed (live.compression, snapshots[m].compression);
        storeRelaxed (live.hfSoft, snapshots[m].hfSoft);
        storeRelaxed (live.lfBump, snapshots[m].lfBump);
        storeRelaxed (live.speed, snapshots[m].speed);
    }
}

std::array<VornelAudioProcessor::TapeMachineSnapshot, 3> VornelAudioProcessor::getTapeMachineSnapshots() const noexcept
{
    return { getTapeMachineSnapshot (0), getTapeMachineSnapshot (1), getTapeMachineSnapshot (2) };
}

juce::var VornelAudioProcessor::captureTapeMachineSnapshotsAsVar() const
{
    std::array<TapeMachineSnapshot, 3> snapshots;
    for (int m = 0; m < 3; ++m)
        snapshots[(size_t) m] = getTapeMachineSnapshot (m);
    return vornel::tapesnapshots::toVar (snapshots);
}

void VornelAudioProcessor::restoreTapeMachineSnapshotsFromVar (const juce::var& value)
{
    // The shared reader treats non-finite or out-of-range numbers as missing, so a hostile
    // preset or pasted text can never put a NaN or an overflowed integer into a snapshot.
    if (const auto snapshots = vornel::tapesnapshots::fromVar (value))
    {
        setTapeMachineSnapshots (*snapshots);
        tapeSnapshotsRestored.store (true);
    }
}

void VornelAudioProcessor::selectTapeMachine (TapeMachine machine)
{
    const auto m = std::clamp ((int) machine, 0, 2);
    if (m == std::clamp (currentTapeMachine.load(), 0, 2))
        return;

    flushParameterUndo();
    undoManager.beginNewTransaction ("Tape Machine");

    writeParameter (vornel::ids::satMachine, (float) m);

    // Copy before writing: every write below lands back in this same snapshot.
    const auto stored = getTapeMachineSnapshot (m);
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
    setTapeMachineSnapshots (defaultTapeMachineSnapshots());

    const auto machine = parameters.tape.machine.index();
    currentTapeMachine.store (machine);

    std::array<TapeMachineSnapshot, 3> rebuilt;
    for (int m = 0; m < 3; ++m)
        rebuilt[(size_t) m] = getTapeMachineSnapshot (m);
    rebuilt[(size_t) machine] = readLiveTapeSnapshot();
    setTapeMachineSnapshots (rebuilt);

    requestTapeRestart();
}

//==============================================================================
// A/B slots

void VornelAudioProcessor::storeABSlot (bool slotB)
{
    const auto identity = presetManager != nullptr ? presetManager->getCurrentIdentity() : PresetManager::Identity {};

    auto tree = apvts.copyState();
    stripUtilityState (tree);
    const auto snapshots = getTapeMachineSnapshots();

    const juce::ScopedLock lock (slotLock);
    fillSlotLocked (slotB, tree, snapshots, identity);
}

void VornelAudioProcessor::fillSlotLocked (bool slotB, const juce::ValueTree& tree,
                                           const std::array<TapeMachineSnapshot, 3>& snapshots,
                                           const PresetManager::Identity& identity)
{
    (slotB ? slotBState : slotAState) = tree;
    (slotB ? slotBTapeSnapshots : slotATapeSnapshots) = snapshots;
    (slotB ? slotBPresetSource : slotAPresetSource) = identity.source;
    (slotB ? slotBPresetIndex : slotAPresetIndex) = identity.index;
    (slotB ? slotBPresetName : slotAPresetName) = identity.name;
    (slotB ? slotBPresetFileBacked : slotAPresetFileBacked) = identity.fileBacked;
    (slotB ? hasSlotB : hasSlotA) = true;
}

bool VornelAudioProcessor::recallABSlot (bool slotB)
{
    juce::ValueTree stored;
    std::array<TapeMachineSnapshot, 3> snapshots;
    PresetManager::Identity identity;

    {
        const juce::ScopedLock lock (slotLock);

        if (! (slotB ? hasSlotB : hasSlotA))
            return false;

        stored = (slotB ? slotBState : slotAState).createCopy();
        snapshots = slotB ? slotBTapeSnapshots : slotATapeSnapshots;
        identity = slotB ? PresetManager::Identity { slotBPresetSource, slotBPresetIndex, slotBPresetName, slotBPresetFileBacked }
                         : PresetManager::Identity { slotAPresetSource, slotAPresetIndex, slotAPresetName, slotAPresetFileBacked };
    }

    listenActive.exchange (false);

    if (! isParameterTree (stored))
        return false;

    stripUtilityState (stored);
    const auto values = prepareParameterTree (stored, apvts);

    // One undo step, like a preset load: the values go in through the parameters, since replacing
    // the store's tree would clear the history. The store records steps only when it flushes, so
    // what is still pending goes into a step of its own first, and the recall's own writes are
    // flushed before anything later can join them.
    undoManager.beginNewTransaction();
    flushParameterUndo();
    undoManager.beginNewTransaction (slotB ? "Recall B" : "Recall A");
    const auto snapshotsBefore = getTapeMachineSnapshots();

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

    currentTapeMachine.store (parameters.tape.machine.index());

    // The slot's snapshots go in after the writes, which the listener filed into the live ones.
    undoManager.perform (new RecallSnapshotsAction (*this, snapshotsBefore, snapshots));
    flushParameterUndo();
    if (presetManager != nullptr)
        presetManager->restoreStateInHistory (identity.source, identity.index, identity.name, identity.fileBacked);
    undoManager.beginNewTransaction();

    markAllDirty();
    latencyDirty.store (true);
    requestTapeRestart();

    return true;
}
