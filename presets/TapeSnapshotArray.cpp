/*
 * Converts the three tape-machine snapshots to and from a juce::var array. toVar writes one
 * DynamicObject per machine, tagged with its index. fromVar starts from the machine defaults and
 * lets each array element overwrite, field by field, the machine its index names. readField is the
 * only path a float field takes: it keeps absent and non-finite values out and brings the rest
 * into float range before narrowing.
 */
#include "common/NumberText.h"
#include "presets/TapeSnapshotArray.h"

#include "presets/PresetText.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vornel::tapesnapshots
{
namespace
{
const juce::Identifier indexKey ("INDEX");
const juce::Identifier driveKey ("DRIVE");
const juce::Identifier characterKey ("CHAR");
const juce::Identifier memoryKey ("MEM");
const juce::Identifier compressionKey ("COMP");
const juce::Identifier hfSoftKey ("HFSOFT");
const juce::Identifier lfBumpKey ("LFBUMP");
const juce::Identifier speedKey ("SPEED");

// Leaves field as it was when the key is absent or its number is not finite, so a partial or
// damaged element changes only the fields it carries validly.
void readField (const juce::DynamicObject& object, const juce::Identifier& key, float& field)
{
    if (! object.hasProperty (key))
        return;

    const auto number = vornel::numberFromVar (object.getProperty (key));
    if (! std::isfinite (number))
        return;

    // Clamping to the float range first is needed because narrowing a double outside float's range
    // is undefined behaviour: 1e300 becomes the largest float instead.
    constexpr auto largest = (double) std::numeric_limits<float>::max();
    field = (float) std::clamp (number, -largest, largest);
}
} // namespace

juce::var toVar (const std::array<TapeMachineSnapshot, 3>& snapshots)
{
    juce::Array<juce::var> machines;

    for (int m = 0; m < 3; ++m)
    {
        const auto& s = snapshots[(size_t) m];
        // The juce::var made from this pointer below holds it by reference count, so no delete is
        // needed.
        auto* object = new juce::DynamicObject();
        // The index travels with each object, so fromVar places elements by this key and not by
        // their position in the array.
        object->setProperty (indexKey, m);
        object->setProperty (driveKey, (double) s.drive);
        object->setProperty (characterKey, (double) s.character);
        object->setProperty (memoryKey, (double) s.memory);
        object->setProperty (compressionKey, (double) s.compression);
        object->setProperty (hfSoftKey, (double) s.hfSoft);
        object->setProperty (lfBumpKey, (double) s.lfBump);
        object->setProperty (speedKey, s.speed);
        machines.add (juce::var (object));
    }

    return machines;
}

std::optional<std::array<TapeMachineSnapshot, 3>> fromVar (const juce::var& value)
{
    const auto* elements = value.getArray();

    if (elements == nullptr)
        return std::nullopt;

    auto snapshots = defaultTapeMachineSnapshots();
    // Non-object elements read through this empty object: with no INDEX they land on machine 0,
    // and with no fields they change nothing.
    const juce::DynamicObject empty;

    for (const auto& element : *elements)
    {
        const auto* found = element.getDynamicObject();
        const auto& object = found != nullptr ? *found : empty;

        // INDEX 5 becomes machine 2 and -1 becomes machine 0; a later element with the same index
        // overwrites fields an earlier one set.
        const auto machine = std::clamp (presettext::readInteger (object.getProperty (indexKey), 0), 0, 2);
        auto& s = snapshots[(size_t) machine];

        readField (object, driveKey, s.drive);
        readField (object, characterKey, s.character);
        readField (object, memoryKey, s.memory);
        readField (object, compressionKey, s.compression);
        readField (object, hfSoftKey, s.hfSoft);
        readField (object, lfBumpKey, s.lfBump);

        // Any value above 0 becomes 1 and anything else 0, so "SPEED": 15 gives 1; an unreadable
        // value falls back to the current speed before the test.
        if (object.hasProperty (speedKey))
            s.speed = presettext::readInteger (object.getProperty (speedKey), s.speed) > 0 ? 1 : 0;
    }

    return snapshots;
}
} // namespace vornel::tapesnapshots
