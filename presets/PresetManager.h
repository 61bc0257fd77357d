#pragma once

#include "presets/FactoryPresets.h"
#include "presets/PresetFileNames.h"
#include "presets/PresetHost.h"
#include "presets/PresetText.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <optional>
#include <vector>

class DesktopServices;
struct ClipboardText;

/** How a preset reaches the parameters: as the user's own step, or as a host's program change. */
struct PresetApplyOptions
{
    /** One named undo transaction; message thread only (the history and the store's tree live
        there). */
    bool recordUndo = true;
    /** Each write inside a change gesture, as a user's edit. */
    bool gestures = true;
    /** Parameters left as they are: the host set them after it chose the program. */
    juce::StringArray kept;
};

/** Applies presets to the processor's parameters and keeps the identity of the current preset.
    Every preset reaches the parameters through resetAndApply: one named undo transaction, every
    parameter back to its default except the excluded ones, then the preset's values, then the
    host's presetApplied. Shows no message and writes no log. */
class PresetManager
{
public:
    /** Where the current preset came from; stored as an integer in the saved state. */
    enum class Source : int
    {
        Factory = 0,
        Artist = 1,
        User = 2
    };

    /** Never reset by a preset and never written into one: global settings, not sound, as the
        parameters declare them. */
    static const juce::StringArray excludedParams;

    PresetManager (juce::AudioProcessorValueTreeState& store,
                   juce::UndoManager* undo,
                   const std::vector<FactoryPreset>& factoryTable,
                   const std::vector<FactoryPreset>& artistTable,
                   PresetHost& presetHost);

    using ApplyOptions = PresetApplyOptions;

    /** The one way every preset reaches the parameters. */
    void resetAndApply (const std::vector<ParameterAssignment>& assignments, const juce::String& undoName,
                        const ApplyOptions& options = {});

    /** Applies a factory or artist preset and makes it current; an index out of range does nothing. */
    void loadFactoryPreset (int index, const ApplyOptions& options = {});
    void loadArtistPreset (int index);

    static bool isExcluded (const juce::String& parameterId);

    /** The current preset identity as one value. */
    struct Identity
    {
        Source source = Source::Factory;
        int index = 0;
        juce::String name;
        bool fileBacked = false;
        /** The file a user preset was read from or saved to, as the list names it (a link stays
            the link). Kept when the file goes, so the preset is saved again when it comes back;
            empty when no file stood behind it (pasted) or only its name is known (a saved state). */
        juce::File file = {};
    };

    /** A copy of the current identity taken under identityLock: a host may restore the identity
        from a saved state on its own thread while the editor reads it. */
    Identity getCurrentIdentity() const;

    /** Sets the current identity from stored values (saved state, A/B recall) without applying
        anything. Any source integer is kept as it is; a user preset that is not listed or whose
        file is gone is restored as not saved to a file. A user preset known by its name only takes
        the first listed file that stores it. */
    void restoreState (Source source, int index, const juce::String& name, bool fileBacked);

    /** restoreState as a step of the undo transaction now open (an A/B recall): Undo brings back
        the identity shown before it, Redo the restored one. `file` is the one the slot was taken
        with, if any. */
    void restoreStateInHistory (Source source, int index, const juce::String& name, bool fileBacked,
                                const juce::File& file = {});

    //==============================================================================
    // User preset files: one JSON file per preset in presetDirectory (~/.config/Vornel/Presets on
    // Linux, ~/Library/Vornel/Presets on macOS). Message thread, except restoreState.

    /** On first use creates the folder (a failure is not retried) and reads the list. */
    void ensureUserPresetsScanned();

    /** Rebuilds userPresetNames, and userPresetFiles beside it, from the "name" of every readable
        preset file, sorted ignoring case (equal names by file name); creates no folder. Files
        that are not regular, are hidden, larger than 1 MiB or not a JSON object with a non-empty
        "name" are skipped. A current user preset whose file is gone stops claiming it, and claims
        it again once the file is back. */
    void refreshUserPresetList();

    /** A copy of userPresetNames taken under identityLock. */
    juce::StringArray getUserPresetNames() const;

    /** The listed presets: each name with the file it was read from, in list order. */
    struct UserPresetList
    {
        juce::StringArray names;
        juce::Array<juce::File> files;
    };

    /** A copy of userPresetNames and userPresetFiles taken together under identityLock. */
    UserPresetList getUserPresets() const;

    /** Applies the preset in the file of that name (see findPresetFile; "User Preset: " + its
        stored name) with its tape snapshots and makes it current; does nothing when the file is
        missing or is not a version 1 preset. */
    void loadUserPreset (const juce::String& name);

    /** Applies the preset stored in that file of the folder (a listed entry's file: whatever name
        its file has) and makes it current; does nothing when it is not a version 1 preset. */
    void loadUserPresetFile (const juce::File& file);

    /** True when the file is a preset file directly in presetDirectory (a link there counts)
        that stores exactly this name: the only file a rename or delete of that preset touches. */
    bool holdsPreset (const juce::File& file, const juce::String& name) const;

    /** Writes the current settings as the preset of that name (replacing a file of the same
        sanitised name, and removing earlier versions' files of exactly that name) and makes it
        current. False, with nothing changed and any existing file kept byte for byte, when the
        name is blank, the file would be larger than the reader accepts (a name of about a
        million bytes; see fitsInPresetFile) or cannot be written. */
    bool saveAsPreset (const juce::String& name);

    /** Rewrites a preset's file (see findPresetFile) under a new name and removes the old file
        unless it is the same file (a change of letter case on a case-insensitive volume). False
        when the new name is blank, the old file is missing or not a JSON object, the new file
        would be larger than the reader accepts, or the write fails. */
    bool renamePreset (const juce::String& oldName, const juce::String& newName);

    /** renamePreset for the preset stored in that file (see holdsPreset; false when it no longer
        holds oldName). A link is replaced by a file of its own; its target is never written. */
    bool renamePresetFile (const juce::File& file, const juce::String& oldName, const juce::String& newName);

    enum class DeleteResult
    {
        deleted,
        /** No file holds the preset any more (removed in a file manager, say): nothing deleted. */
        missing,
        /** The file is still there. */
        failed
    };

    /** Deletes the file of a preset (see findPresetFile) and reads the list again; the identity
        is left to the caller, except that a current preset whose file is gone stops claiming it. */
    DeleteResult deletePreset (const juce::String& name);

    /** deletePreset for the preset stored in that file (`missing` when it no longer holds the
        name). A link is removed, never its target. */
    DeleteResult deletePresetFile (const juce::File& file, const juce::String& name);

    /** True when the current settings saved under this name make a file that the list shows and
        loads: at most vornel::presetjson::maximumTextBytes (1 MiB) of text. */
    bool fitsInPresetFile (const juce::String& name) const;

    /** The file a preset name is saved to: sanitizeFilename(name) + ".vnpreset" directly in
        presetDirectory (an empty File in the unreachable case that the name would leave the
        folder). Touches no file. */
    juce::File getPresetFile (const juce::String& name) const;

    /** The file that holds the preset of that name now: getPresetFile(name), else a file an
        earlier version gave the name (see vornel::presetfiles::locatePresetFile), whichever first
        stores exactly this name; an empty File when there is none. Another preset's file is never
        taken for this one's, even under this name's file name of today. */
    juce::File findPresetFile (const juce::String& name) const;

    /** The preset that saving, or renaming a preset, to this name would replace, as the editor's
        Overwrite question names it: the name stored in getPresetFile(name) when that is a file
        (the file's name without the extension when it stores none), else this name when an
        earlier version's file holds it; nothing when no preset would be replaced. */
    std::optional<juce::String> presetReplacedBy (const juce::String& name) const;

    /** A preset name made safe as a file name (see vornel::presetfiles::sanitizeFilename). */
    static juce::String sanitizeFilename (const juce::String& name);

    //==============================================================================
    // The preset ring: every factory preset, then every artist preset, then every user preset in
    // the order of userPresetNames.

    /** The current preset's ring position: -1 for a factory or user preset without a position,
        0 for a source value that names no list. */
    int getGlobalPresetIndex() const;

    /** The next or previous preset of the ring, wrapping at both ends (scans the folder on first
        use). Without a current position, next starts at factory preset 0 and previous at the
        last preset. A user preset whose file has gone since the last scan is passed over. */
    void loadNextPreset();
    void loadPreviousPreset();

    //==============================================================================
    // Preset text: the clipboard form of a preset.

    using TextProblem = vornel::presettext::Problem;

    /** The current settings, tape snapshots and currentName as one line of preset text. */
    juce::String getPresetText() const;

    /** Applies preset text as one undo step "Paste Preset" and makes it the current preset
        "Pasted" (User, no position, no file). Text that is not a version 1 preset changes
        nothing; the result says why. */
    TextProblem applyPresetText (const juce::String& text);

    /** The editor's "Copy", "Paste" and "Open Presets Folder". Paste applies what a read of the
        clipboard found as applyPresetText does, or changes nothing when there was more than a
        preset may hold (tooLarge) or the clipboard could not be read (unreadable). */
    void copyPresetToClipboard (DesktopServices& desktop) const;
    TextProblem pasteClipboardText (const ClipboardText& clipboard);
    void revealPresetFolder (DesktopServices& desktop);

    //==============================================================================
    juce::AudioProcessorValueTreeState& apvts;
    juce::UndoManager* undoManager = nullptr;
    const std::vector<FactoryPreset>* factoryPresets = nullptr;
    const std::vector<FactoryPreset>* artistPresets = nullptr;
    PresetHost& host;
    juce::File presetDirectory;

    // The current preset identity and the user preset list. Write them only while holding
    // identityLock; read them from a thread other than the writer's only through
    // getCurrentIdentity and getUserPresetNames.
    mutable juce::CriticalSection identityLock;
    Source currentSource = Source::Factory;
    int currentIndex = 0;
    juce::String currentName;
    bool currentFileBacked = false;

    juce::File currentFile;

    juce::StringArray userPresetNames;
    /** The file each entry of userPresetNames was read from, at the same position. */
    juce::Array<juce::File> userPresetFiles;
    std::atomic<bool> userPresetsScanned { false };

private:
    /** The identity restoreState takes from stored values: a user preset found again by its file,
        or by its name when no file is known. */
    Identity resolveStoredIdentity (Identity stored);
    /** The identity as it may be shown: a user preset is saved to a file while a listed file holds
        it (its own, else the first of its name), and has a position only then. Scans the folder
        only when the list does not show its file. */
    Identity withFileChecked (Identity identity);
    /** The identity with the list's entry at that position (its own file's), else the first
        entry of its name; not saved to a file when there is none. A file it loses stays named,
        so that it is saved again when the file comes back. */
    Identity withListedFile (Identity identity, int position) const;
    /** After a scan: the current user preset claims a file exactly while the list shows one. */
    void matchCurrentToList();
    /** The list position of the entry read from that file under that name; -1 when none. */
    int listedPosition (const juce::File& file, const juce::String& name) const;
    /** Removes the earlier versions' files of a name just written to its file of today. */
    static void retireEarlierFiles (const vornel::presetfiles::PresetFileLocation& location);
    void setIdentity (const Identity& identity);
    /** Makes an identity current as part of the undo transaction now open, so that Undo of a
        preset load or paste brings back the name shown before it along with the values. */
    void becomeCurrent (const Identity& identity);
    class IdentityStep;

    void loadFromTable (const std::vector<FactoryPreset>* table, int index, Source source, const juce::String& undoPrefix,
                        const ApplyOptions& options);
    void loadRingPosition (int position, const UserPresetList& list);
    /** True for a ring position of a user preset whose file no longer holds it. */
    bool isGoneUserPreset (juce::int64 position, const UserPresetList& list) const;
    juce::String makePresetFileText (const juce::String& name) const;
    static bool isReadableSize (const juce::String& text);

    // Serialises folder scans: a host thread restoring a state may scan while the editor does.
    juce::CriticalSection scanLock;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
