#pragma once

#include <juce_core/juce_core.h>

namespace hvk::updates
{
/** Largest state file a pass reads; a larger one is ignored and replaced by the pass's write.
    The stored feed (at most 65536 bytes) can double when escaped as a JSON string (quotes,
    backslashes and line breaks), so the limit leaves as much again for every other key; a smaller
    limit would make the next pass drop every preference after a maximal feed was stored. */
constexpr juce::int64 kMaximumStateFileBytes = 262144;

/** Reads the shared state object. Anything but a regular, readable file of well-formed UTF-8
    holding a JSON object (or, when limited, one above kMaximumStateFileBytes) gives an empty
    object. */
juce::var readStateFile (const juce::File& stateFile, bool applySizeLimit);

/** Writes the state object as single-line JSON into a new temporary file beside the state file
    and renames it over the state file, so readers in other instances see the old or the new file,
    never a partial one. Returns false, leaving the old file, when any step fails. */
bool writeStateFile (const juce::File& stateFile, const juce::var& state);

/** Sets one key of the state object: an existing key keeps its place, a new one goes last. */
void setKey (juce::var& state, const char* key, const juce::var& value);
} // namespace hvk::updates
