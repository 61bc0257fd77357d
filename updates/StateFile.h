#pragma once

#include <juce_core/juce_core.h>

namespace hvk::updates
{
/** Largest state file read; a larger one is left as it is and the service goes on with its
    defaults. The stored feed (at most 65536 bytes) can double when escaped as a JSON string
    (quotes, backslashes and line breaks), so the limit leaves as much again for every other key; a
    smaller limit would make the next pass drop every preference after a maximal feed was stored. */
constexpr juce::int64 kMaximumStateFileBytes = 262144;

/** What reading the state file found. */
struct StateRead
{
    /** The object the file holds; an empty object when the file is missing, is refused, or is not
        well-formed UTF-8 JSON holding an object. */
    juce::var state;

    /** Something other than a regular, readable file of at most kMaximumStateFileBytes stands at
        the path (a pipe, a link to a device, a folder, a dangling link, a larger file): it is the
        user's, and nothing may be written over it. */
    bool leaveAlone = false;
};

/** Reads the shared state object, without ever blocking or reading past the limit. */
StateRead readStateFile (const juce::File& stateFile);

/** How a write of the state file ended; true when it succeeded. */
struct StateWrite
{
    enum class Failure
    {
        none,
        temporaryFile, ///< the new file beside the state file could not be written
        placing        ///< the new file could not be moved into the state file's place
    };

    Failure failure = Failure::none;
    int error = 0; ///< errno of the failed step

    explicit operator bool() const noexcept { return failure == Failure::none; }
};

/** Writes the state object as single-line JSON into a new temporary file beside the state file
    and renames it over the state file, so readers in other instances see the old or the new file,
    never a partial one. On failure the old file stays and the result says which step failed. */
StateWrite writeStateFile (const juce::File& stateFile, const juce::var& state);

/** Like writeStateFile, but only while nothing at all stands at the state file's path: the new
    file is linked into place, which fails rather than replace whatever appeared there. Where the
    file system has no hard links, it is renamed into place without replacing anything: with
    RENAME_NOREPLACE, or, where that is not known either, only after finding the place free, so
    the caller must hold the lock file's lock. */
StateWrite writeNewStateFile (const juce::File& stateFile, const juce::var& state);

/** The two calls that put a new state file in place without replacing anything, each returning 0
    or -1 with errno set. Only a test changes them, to act out a file system that lacks them. */
struct NewFileCalls
{
    int (*link) (const char* from, const char* to);
    int (*renameNoReplace) (const char* from, const char* to);
};

NewFileCalls& newFileCalls();

/** Sets one key of the state object: an existing key keeps its place, a new one goes last. */
void setKey (juce::var& state, const char* key, const juce::var& value);
} // namespace hvk::updates
