/*
 * Turns the parameter store, together with a utility child holding the theme, the A/B slots, the
 * preset identity and three tape-machine snapshots, into a state block, and turns a block back
 * into those parts. write copies the store's tree, stamps the version, builds a fresh utility
 * child, strips the copy and appends the child before encoding. read decodes and checks the block,
 * refuses trees too deep to survive another save, and migrates what is left. It then lets
 * syncUtilityState push the theme, preset, snapshots and slots into the shared objects, and strips
 * and prepares the tree for the store. The anonymous helpers write and read the identity and
 * snapshot properties both at the utility level and inside each slot.
 */
#include "plugin/SavedState.h"
#include "plugin/ParameterTree.h"
#include "plugin/StateBlock.h"
#include "plugin/StateKeys.h"
#include "plugin/StateMigration.h"
#include "plugin/StateValues.h"

using namespace vornel::state::keys;
using Snapshots = TapeMachineMemory::Snapshots;

namespace
{
PresetManager::Identity readPresetIdentity (const juce::ValueTree& element)
{
    using vornel::state::readInteger;

    PresetManager::Identity identity;
    // An absent or unreadable source or index becomes 0. A missing name comes back empty through
    // toString, and fileBacked defaults to false.
    identity.source = static_cast<PresetManager::Source> (readInteger (element[presetSourceProperty]).value_or (0));
    identity.index = readInteger (element[presetIndexProperty]).value_or (0);
    identity.name = element[presetNameProperty].toString();
    identity.fileBacked = vornel::state::readBoolean (element[presetFileBackedProperty], false);
    return identity;
}

void writePresetIdentity (juce::ValueTree& element, const PresetManager::Identity& identity)
{
    // Writes the same four properties that readPresetIdentity reads, storing the source as its
    // integer value.
    element.setProperty (presetSourceProperty, static_cast<int> (identity.source), nullptr);
    element.setProperty (presetIndexProperty, identity.index, nullptr);
    element.setProperty (presetNameProperty, identity.name, nullptr);
    element.setProperty (presetFileBackedProperty, identity.fileBacked, nullptr);
}

void writeSnapshots (juce::ValueTree& parent, const Snapshots& snapshots)
{
    // Removing any earlier container first keeps a single snapshots child, however often the same
    // parent is written.
    if (const auto existing = parent.getChildWithName (snapshotsType); existing.isValid())
        parent.removeChild (existing, nullptr);

    juce::ValueTree container (snapshotsType);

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
        // Speed is written as stored, and readSnapshots later folds any positive value to 1.
        machine.setProperty (speedProperty, snapshot.speed, nullptr);
        container.appendChild (machine, nullptr);
    }

    parent.appendChild (container, nullptr);
}

bool readSnapshots (const juce::ValueTree& parent, Snapshots& snapshots)
{
    using vornel::state::readFloat;

    const auto container = parent.getChildWithName (snapshotsType);
    // Without a container, the caller's snapshots stay untouched and false comes back.
    if (! container.isValid())
        return false;

    // With a container, every machine starts from its defaults, so a machine the container lacks
    // loads default values rather than the caller's.
    snapshots = defaultTapeMachineSnapshots();
    bool anyRead = false;

    for (const auto& child : container)
    {
        if (! child.hasType (machineType))
            continue;

        anyRead = true;
        // An index that readInteger does not give within 0 and 2 falls back to machine 0. A later
        // child with the same index overwrites the fields an earlier one set.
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

        // Any positive speed becomes 1 and zero or a negative value becomes 0, so 2 reads as 1 and
        // -1 as 0. A missing speed keeps the default.
        if (const auto speed = vornel::state::readInteger (child[speedProperty]))
            snapshot.speed = *speed > 0 ? 1 : 0;
    }

    // An empty container, or one holding only other element types, counts as nothing restored.
    return anyRead;
}
} // namespace

// presets is held as a reference to the owner's pointer, so a manager created after construction
// is seen, and each use checks it against null.
SavedState::SavedState (juce::AudioProcessorValueTreeState& parameterStore, TapeMachineMemory& memory,
                        ComparisonSlots& comparisonSlots, const std::unique_ptr<PresetManager>& presetManager,
                        std::atomic<bool>& theme)
    : store (parameterStore), tapeMemory (memory), slots (comparisonSlots), presets (presetManager), darkTheme (theme)
{
}

void SavedState::write (juce::MemoryBlock& destData) const
{
    auto state = store.copyState();
    state.setProperty (versionProperty, vornel::state::currentStateVersion, nullptr);

    // The top-level preset identity is written only when a preset manager exists.
    const auto identity = presets != nullptr ? std::optional (presets->getCurrentIdentity()) : std::nullopt;

    juce::ValueTree utility (utilityType);
    utility.setProperty (themeProperty, darkTheme.load(), nullptr);

    const auto [slotA, slotB] = slots.readBoth();
    utility.setProperty (hasAProperty, slotA.filled, nullptr);
    utility.setProperty (hasBProperty, slotB.filled, nullptr);

    if (identity.has_value())
        writePresetIdentity (utility, *identity);

    const auto appendSlot = [&utility] (const juce::Identifier& type, const ComparisonSlots::Slot& slot) {
        juce::ValueTree element (type);
        // A filled slot without a valid tree still writes its snapshots and identity, and loads
        // back as a slot that recalls nothing.
        if (slot.tree.isValid())
            element.appendChild (slot.tree.createCopy(), nullptr);
        writeSnapshots (element, slot.snapshots);
        writePresetIdentity (element, slot.identity);
        utility.appendChild (element, nullptr);
    };

    // An empty slot leaves only its false flag, since readSlot turns an element without children
    // into no slot.
    if (slotA.filled)
        appendSlot (slotAType, slotA);
    if (slotB.filled)
        appendSlot (slotBType, slotB);

    writeSnapshots (utility, tapeMemory.getAll());

    // stripUtilityState runs on the copy before the fresh utility child is appended, so the new
    // child cannot be removed with it.
    vornel::state::stripUtilityState (state);
    state.appendChild (utility, nullptr);

    // When createXml gives nothing, destData is left as it was.
    if (const auto xml = state.createXml())
        vornel::state::writeStateBlock (*xml, destData);
}

std::optional<SavedState::Loaded> SavedState::read (const void* data, int sizeInBytes)
{
    auto contents = vornel::state::readStateBlock (data, sizeInBytes, parametersType.toString());

    // Any error from readStateBlock returns here, before the theme, slots or memory are touched.
    if (contents.xml == nullptr)
        return std::nullopt;

    // A slot keeps a copy of the parameter tree three levels down (root, utility child, slot
    // element): refuse a parameter tree so deep that the next save would not load again.
    const auto* utilityElement = contents.xml->getChildByName (utilityType);

    // A slot places the parameter tree's children three levels deeper than the root does. A child
    // whose subtree has depth d sits at depth 1 + d here and at 4 + d inside a slot, so it passes
    // only while 1 + d stays within maxElementDepth − 3. The utility element is skipped, since it
    // already holds the slot copies.
    for (const auto* child : contents.xml->getChildIterator())
        if (child != utilityElement && 1 + vornel::state::nestingDepth (*child) > vornel::state::maxElementDepth - 3)
            return std::nullopt;

    auto state = juce::ValueTree::fromXml (*contents.xml);
    // The XML is freed once the ValueTree holds the data.
    contents.xml.reset();

    // Migration runs first, so the utility reads below see the current layout.
    vornel::state::migrateState (state);
    Loaded loaded;
    loaded.snapshots = syncUtilityState (state);
    vornel::state::stripUtilityState (state);
    vornel::state::prepareParameterTree (state, store);
    loaded.parameters = state;
    return loaded;
}

std::optional<Snapshots> SavedState::syncUtilityState (const juce::ValueTree& state)
{
    using vornel::state::readBoolean;

    // These resets run before the utility child is sought, so a block without one still leaves the
    // theme false, the snapshots at defaults and the slot trees cleared.
    darkTheme.store (false);
    tapeMemory.setRestored (false);
    tapeMemory.setAll (defaultTapeMachineSnapshots());
    slots.clearTrees();

    const auto utility = state.getChildWithName (utilityType);

    // Without a utility child the preset identity, the slot identities and the slot snapshots
    // keep their values.
    if (! utility.isValid())
        return std::nullopt;

    darkTheme.store (readBoolean (utility[themeProperty], false));

    if (presets != nullptr)
    {
        const auto identity = readPresetIdentity (utility);
        presets->restoreState (identity.source, identity.index, identity.name, identity.fileBacked);
    }

    // live passes on to the slots below, so the machines stay at their defaults when no snapshots
    // were read.
    auto live = defaultTapeMachineSnapshots();
    const bool restored = readSnapshots (utility, live);
    if (restored)
        tapeMemory.setAll (live);
    // The restored flag is set from the read itself, so a utility child without a usable container
    // leaves it false.
    tapeMemory.setRestored (restored);

    const auto readSlot = [&live] (const juce::ValueTree& element) -> std::optional<ComparisonSlots::Slot> {
        // A slot element with no children at all yields no slot, whatever its flag says.
        if (! element.isValid() || element.getNumChildren() == 0)
            return std::nullopt;

        ComparisonSlots::Slot slot;
        // The slot's parameter tree is its "PARAMETERS" child, wherever it stands; a slot
        // element holding no such child loads as a slot without a tree, which recalls nothing.
        for (const auto& child : element)
        {
            if (vornel::state::isParameterTree (child))
            {
                slot.tree = child.createCopy();
                break;
            }
        }

        // A slot without its own container takes the live snapshots. With one, readSnapshots
        // starts from defaults and overlays what the container holds.
        slot.snapshots = live;
        readSnapshots (element, slot.snapshots);
        slot.identity = readPresetIdentity (element);
        return slot;
    };

    // The flags and the read slots go to load separately, so a flag can be true while its element
    // is missing and the slot is empty.
    slots.load (readBoolean (utility[hasAProperty], false), readBoolean (utility[hasBProperty], false),
                readSlot (utility.getChildWithName (slotAType)), readSlot (utility.getChildWithName (slotBType)));

    // The snapshots come back only when the utility child carried a usable container.
    return restored ? std::optional (live) : std::nullopt;
}
