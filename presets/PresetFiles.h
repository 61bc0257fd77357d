#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** File-system side of user presets: paths that stay inside the preset folder, reading without
    blocking or swallowing huge files, and writes that never damage a preset. How a name becomes a
    file name is PresetFileNames.h's. */
namespace vornel::presetfiles
{
/** The file called fileName directly inside folder, by joining the two paths (getChildFile would
    read a name starting with "~" as a home folder). Returns an empty File when the result would
    not sit directly in folder, or when folder is not an absolute path. */
juce::File childFileInFolder (const juce::File& folder, const juce::String& fileName);

/** Replaces target with the UTF-8 bytes of text, or leaves it exactly as it was.

    The text goes into a new hidden file in target's folder; every write is checked, the file is
    flushed to disk and closed, and only then renamed over target. On any error the temporary
    file is removed and false returned. JUCE 7's File::replaceWithText ignores write errors and
    could replace a good preset with a truncated one while reporting success. */
bool writeFileAtomically (const juce::File& target, const juce::String& text);

/** The UTF-8 text of a regular file of at most maxBytes bytes (a byte-order mark is dropped).
    Nothing for a missing file, a folder, a device or pipe (which could block the message thread
    forever), a larger file, a read error or bytes that are not UTF-8. */
std::optional<juce::String> readTextFile (const juce::File& file, size_t maxBytes);

/** True when both paths name one existing file (same device and inode). On a case-insensitive
    volume "My preset" and "My Preset" are one file, although JUCE compares their paths as
    different on Linux. */
bool isSameFile (const juce::File& a, const juce::File& b);

/** The non-hidden entries of folder (not of its subfolders) whose names end in the preset
    extension, in letter case as the file system compares names (exactly on Linux); symbolic
    links are followed. What they are is for readTextFile to check. */
juce::Array<juce::File> findPresetFiles (const juce::File& folder);
} // namespace vornel::presetfiles
