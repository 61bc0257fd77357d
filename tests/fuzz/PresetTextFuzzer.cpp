// Feeds arbitrary bytes to the preset-text reader, as a hostile clipboard or a damaged preset file
// would. Every input must be read or refused without a crash, a hang or a sanitizer report; what
// is read must write back to text that reads to the same text again, and its tape snapshots and
// assignments must be finite.

#include "presets/PresetJson.h"
#include "presets/PresetText.h"
#include "presets/TapeSnapshotArray.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    namespace json = vornel::presetjson;

    const auto* text = reinterpret_cast<const char*> (data);
    const auto parsed = json::parse (text, size);

    if (! parsed.has_value())
        return 0;

    // The writer is lossless for everything the reader produces.
    const auto written = json::toSingleLine (*parsed);
    if (written.getNumBytesAsUTF8() <= json::maximumTextBytes)
    {
        const auto reparsed = json::parse (written);
        if (! reparsed.has_value() || json::toSingleLine (*reparsed) != written)
            std::abort();
    }

    const auto reading = vornel::presettext::readPreset (*parsed);
    if (! reading.isPreset())
        return 0;

    for (const auto& assignment : reading.document.assignments)
        if (! std::isfinite (assignment.value))
            std::abort();

    if (const auto snapshots = vornel::tapesnapshots::fromVar (reading.document.tapeSnapshots))
        for (const auto& s : *snapshots)
            if (! (std::isfinite (s.drive) && std::isfinite (s.character) && std::isfinite (s.memory)
                   && std::isfinite (s.compression) && std::isfinite (s.hfSoft) && std::isfinite (s.lfBump)
                   && (s.speed == 0 || s.speed == 1)))
                std::abort();

    return 0;
}
