// The processor's state, A/B slot and tape-machine snapshot operations.

#include "plugin/JuceCompat.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>

namespace
{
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

/** Removes the utility child a stored parameter tree may carry. */
void stripUtilityState (juce::ValueTree& tree)
{
    const auto utility = tree.getChildWithName ("VORNEL_UTILITY_STATE");
    if (utility.isValid())
        tree.removeChild (utility, nullptr);
}
} // namespace

//==============================================================================
// Saved state

void VornelAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VornelAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    listenActive.store (false);

    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()))
        return;

    apvts.replaceState (juce::ValueTree::fromXml (*xml));
    currentTapeMachine.store (std::clamp (vornel::compat::roundHalfAway (apvts.getRawParameterValue ("SAT_MACHINE")->load()), 0, 2));

    markAllDirty();
    if (prepared)
    {
        resetSmoothersRequested.store (true);
        latencyDirty.store (true);
    }
}

//==============================================================================
// Tape-machine snapshots

VornelAudioProcessor::TapeMachineSnapshot VornelAudioProcessor::readLiveTapeSnapshot() const
{
    TapeMachineSnapshot snapshot;
    snapshot.drive = params.tapeDrive->load();
    snapshot.character = params.tapeCharacter->load();
    snapshot.memory = params.tapeMemory->load();
    snapshot.compression = params.tapeCompression->load();
    snapshot.hfSoft = params.tapeHfSoft->load();
    snapshot.lfBump = params.tapeLfBump->load();
    snapshot.speed = vornel::compat::roundHalfAway (params.tapeSpeed->load()) > 0 ? 1 : 0;
    return snapshot;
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

void VornelAudioProcessor::selectTapeMachine (TapeMachine machine)
{
    const auto m = std::clamp ((int) machine, 0, 2);
    if (m == std::clamp (currentTapeMachine.load(), 0, 2))
        return;

    flushParameterUndo();
    undoManager.beginNewTransaction ("Tape Machine");

    writeParameter ("SAT_MACHINE", (float) m);

    // Copy before writing: every write below lands back in this same snapshot.
    const auto stored = getTapeMachineSnapshot (m);
    writeParameter ("SAT_SPEED", (float) stored.speed);
    writeParameter ("SAT_DRIVE", stored.drive);
    writeParameter ("SAT_CHAR", stored.character);
    writeParameter ("SAT_MEM", stored.memory);
    writeParameter ("SAT_COMP", stored.compression);
    writeParameter ("SAT_HFSOFT", stored.hfSoft);
    writeParameter ("SAT_LFBUMP", stored.lfBump);

    flushParameterUndo();
}

void VornelAudioProcessor::handlePresetApplied()
{
    listenActive.store (false);
    setTapeMachineSnapshots (defaultTapeMachineSnapshots());

    const auto machine = std::clamp (vornel::compat::roundHalfAway (params.tapeMachine->load()), 0, 2);
    currentTapeMachine.store (machine);

    std::array<TapeMachineSnapshot, 3> rebuilt;
    for (int m = 0; m < 3; ++m)
        rebuilt[(size_t) m] = getTapeMachineSnapshot (m);
    rebuilt[(size_t) machine] = readLiveTapeSnapshot();
    setTapeMachineSnapshots (rebuilt);

    tapeStateResetRequested.store (true);
}

//==============================================================================
// A/B slots

void VornelAudioProcessor::storeABSlot (bool slotB)
{
    const auto source = presetManager != nullptr ? presetManager->currentSource : PresetManager::Source::Factory;
    const auto index = presetManager != nullptr ? presetManager->currentIndex : 0;
    const auto name = presetManager != nullptr ? presetManager->currentName : juce::String();
    const auto fileBacked = presetManager != nullptr && presetManager->currentFileBacked;

    auto tree = apvts.copyState();
    stripUtilityState (tree);

    std::array<TapeMachineSnapshot, 3> snapshots;
    for (int m = 0; m < 3; ++m)
        snapshots[(size_t) m] = getTapeMachineSnapshot (m);

    if (slotB)
    {
        slotBState = tree;
        slotBTapeSnapshots = snapshots;
        slotBPresetSource = source;
        slotBPresetIndex = index;
        slotBPresetName = name;
        slotBPresetFileBacked = fileBacked;
        hasSlotB = true;
    }
    else
    {
        slotAState = tree;
        slotATapeSnapshots = snapshots;
        slotAPresetSource = source;
        slotAPresetIndex = index;
        slotAPresetName = name;
        slotAPresetFileBacked = fileBacked;
        hasSlotA = true;
    }
}
