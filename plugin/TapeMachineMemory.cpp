/*
 * Keeps three machines' snapshots as plain fields, each read and written through std::atomic_ref
 * with relaxed order. Every single field access is atomic, but a whole snapshot read while record
 * or setAll runs may mix old and new fields. record files a value into the machine selected at
 * that moment. get and record clamp any index into 0..2.
 */
#include "plugin/TapeMachineMemory.h"
#include "common/JuceCompat.h"
#include "common/ParameterIds.h"
#include "plugin/ProcessorHelpers.h"

#include <algorithm>

using vornel::processor::storeRelaxed;

namespace
{
template <typename T>
T loadRelaxed (const T& field) noexcept
{
    // atomic_ref needs a non-const object, hence the cast; the call only loads.
    return std::atomic_ref<T> (const_cast<T&> (field)).load (std::memory_order_relaxed);
}
} // namespace

TapeMachineSnapshot TapeMachineMemory::get (int index) const noexcept
{
    // An out-of-range index reads the nearest machine: -1 reads 0 and 5 reads 2.
    const auto& snapshot = live[(size_t) std::clamp (index, 0, 2)];
    TapeMachineSnapshot copy;
    copy.drive = loadRelaxed (snapshot.drive);
    copy.character = loadRelaxed (snapshot.character);
    copy.memory = loadRelaxed (snapshot.memory);
    copy.compression = loadRelaxed (snapshot.compression);
    copy.hfSoft = loadRelaxed (snapshot.hfSoft);
    copy.lfBump = loadRelaxed (snapshot.lfBump);
    copy.speed = loadRelaxed (snapshot.speed);
    return copy;
}

void TapeMachineMemory::setAll (const Snapshots& snapshots) noexcept
{
    // Stored field by field and machine by machine, so a concurrent get can see part of the new
    // set.
    for (size_t m = 0; m < 3; ++m)
    {
        auto& snapshot = live[m];
        storeRelaxed (snapshot.drive, snapshots[m].drive);
        storeRelaxed (snapshot.character, snapshots[m].character);
        storeRelaxed (snapshot.memory, snapshots[m].memory);
        storeRelaxed (snapshot.compression, snapshots[m].compression);
        storeRelaxed (snapshot.hfSoft, snapshots[m].hfSoft);
        storeRelaxed (snapshot.lfBump, snapshots[m].lfBump);
        storeRelaxed (snapshot.speed, snapshots[m].speed);
    }
}

void TapeMachineMemory::record (const juce::String& parameterID, float newValue) noexcept
{
    // The machine is read once here. A setCurrentMachine that lands before the store files the
    // value into the previously selected machine.
    auto& snapshot = live[(size_t) std::clamp (machine.load(), 0, 2)];
    // IDs that are not one of the seven tape IDs store nothing.
    if (parameterID == vornel::ids::satDrive)
        storeRelaxed (snapshot.drive, newValue);
    else if (parameterID == vornel::ids::satChar)
        storeRelaxed (snapshot.character, newValue);
    else if (parameterID == vornel::ids::satMem)
        storeRelaxed (snapshot.memory, newValue);
    else if (parameterID == vornel::ids::satComp)
        storeRelaxed (snapshot.compression, newValue);
    else if (parameterID == vornel::ids::satHfSoft)
        storeRelaxed (snapshot.hfSoft, newValue);
    else if (parameterID == vornel::ids::satLfBump)
        storeRelaxed (snapshot.lfBump, newValue);
    else if (parameterID == vornel::ids::satSpeed)
        storeRelaxed (snapshot.speed, vornel::compat::roundHalfAway (newValue) > 0 ? 1 : 0);
}
