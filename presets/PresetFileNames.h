#pragma once

#include <juce_core/juce_core.h>

/** How a preset name becomes the name of its file, today and in earlier versions, and where the
    file holding a preset is found. Every file name an earlier version wrote is still looked for,
    so presets saved by any version load, rename and delete. */
namespace vornel::presetfiles
{
/** The extension of user preset files. */
inline constexpr const char* presetFileExtension = ".vnpreset";

/** Most bytes a file name may hold on the file systems presets live on (ext4, btrfs, xfs, APFS). */
inline constexpr int maximumFileNameBytes = 255;

/** Most characters (code points) of a name that make its file name. */
inline constexpr int maximumFileNameCharacters = 200;

/** A preset name made safe as a file name (without the extension): the nine characters
    / \ : * ? " < > | and every control character (C0, DEL, C1) removed, runs of blanks made one
    blank, white space trimmed, full stops removed from both ends, white space trimmed again, cut
    to its first 200 characters (nothing trimmed after the cut), "Untitled" when nothing is left.
    Only when that and the extension would pass maximumFileNameBytes (long names in letters that
    take several bytes) is it cut further at a character boundary, ending in " ~" and 16 hex
    digits of a hash of the 200-character text, so that names that differ there keep files of
    their own. */
juce::String sanitizeFilename (const juce::String& name);

/** The file names (without the extension) earlier versions gave the name, where they differ from
    today's and could be written, newest first: the last version kept every character but control
    characters and cut only by bytes (hashing the whole text); the one before kept control
    characters and cut to 200 characters, whatever that made in bytes. */
juce::StringArray earlierFileNames (const juce::String& name);

/** The file a preset of that name is saved to today, directly in folder; an empty File when the
    name would leave the folder. Touches no file. */
juce::File presetFileFor (const juce::File& folder, const juce::String& name);

/** Where the preset of that name is kept on disk. A file is the preset's only when it stores
    exactly this name: today's file may hold another preset (names alike in their first 200
    characters, or apart only in characters a file name drops), and several long names once
    shared an earlier version's file. `todayHolds` is the name stored in today's file (empty when
    it is missing or stores none); `saved` the file that holds the preset now (today's file, else
    the newest earlier version's file; empty when there is none); `earlier` every earlier
    version's file that holds it. Reads only files that exist. */
struct PresetFileLocation
{
    juce::File today;
    juce::String todayHolds;
    juce::File saved;
    juce::Array<juce::File> earlier;
};

PresetFileLocation locatePresetFile (const juce::File& folder, const juce::String& name);

/** The "name" stored in a preset file; empty when the file is missing, unreadable, not a JSON
    object or stores none, as the list skips such a file. */
juce::String storedName (const juce::File& file);
} // namespace vornel::presetfiles
