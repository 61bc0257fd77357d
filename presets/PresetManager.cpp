#include "presets/PresetManager.h"

#include "dsp/ParameterTable.h"
#include "presets/DesktopServices.h"
#include "presets/PresetFileNames.h"
#include "presets/PresetFiles.h"
#include "presets/PresetJson.h"

#include <algorithm>
#include <limits>

// The session's settings first, then the rest presets leave alone, each in owner order.
const juce::StringArray PresetManager::excludedParams = [] {
    juce::StringArray ids;
    using Recall = vornel::ParameterRecall;
    for (const auto recall : { Recall::sessionSetting, Recall::notByPresets })
        for (const auto& group : vornel::parameterGroups)
            for (const auto& declared : group.declarations)
                if (declared.recall == recall)
                    ids.add (declared.id);
    return ids;
}();

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& store,
                              juce::UndoManager* undo,
                              const std::vector<FactoryPreset>& factoryTable,
                              const std::vector<FactoryPreset>& artistTable,
                              PresetHost& presetHost)
    : apvts (store),
      undoManager (undo),
      factoryPresets (&factoryTable),
      artistPresets (&artistTable),
      host (presetHost),
      presetDirectory (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                           .getChildFile ("Vornel")
                           .getChildFile ("Presets"))
{
    // The processor applies "Default" right after construction; until then it only names it.
    for (size_t i = 0; i < factoryPresets->size(); ++i)
    {
        if ((*factoryPresets)[i].name == "Default")
        {
            currentIndex = (int) i;
            currentName = (*factoryPresets)[i].name;
            return;
        }
    }

    if (! factoryPresets->empty())
        currentName = factoryPresets->front().name;
}

bool PresetManager::isExcluded (const juce::String& parameterId)
{
    for (const auto& id : excludedParams)
        if (id == parameterId)
            return true;
    return false;
}

void PresetManager::resetAndApply (const std::vector<ParameterAssignment>& assignments, const juce::String& undoName,
                                   const ApplyOptions& options)
{
    const StateChange change (host);
    // The store records undo steps only when it copies its values into its tree: copy now, so
    // earlier changes stay out of this transaction, and again after the writes below, so they
    // land in it rather than in whatever is current when the store's own timer flushes.
    const auto recordUndo = undoManager != nullptr && options.recordUndo;
    if (recordUndo)
    {
        apvts.copyState();
        undoManager->beginNewTransaction (undoName);
    }

    const auto write = [&options] (juce::RangedAudioParameter& parameter, float normalised) {
        if (options.kept.contains (parameter.getParameterID()))
            return;
        if (options.gestures)
            parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (normalised);
        if (options.gestures)
            parameter.endChangeGesture();
    };

    for (auto* p : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! isExcluded (ranged->getParameterID()))
                write (*ranged, ranged->getDefaultValue());

    for (const auto& assignment : assignments)
        if (auto* parameter = apvts.getParameter (assignment.parameterId))
            write (*parameter, parameter->convertTo0to1 (assignment.value));

    if (recordUndo)
        apvts.copyState();

    host.presetApplied();
}

void PresetManager::loadFromTable (const std::vector<FactoryPreset>* table, int index, Source source,
                                   const juce::String& undoPrefix, const ApplyOptions& options)
{
    if (table == nullptr || index < 0 || index >= (int) table->size())
        return;

    const auto& preset = (*table)[(size_t) index];
    const StateChange change (host);
    resetAndApply (preset.assignments, undoPrefix + preset.name, options);

    // Off the message thread (a host's program) the history is not touched: the name simply changes.
    const Identity identity { source, index, preset.name, false };
    if (options.recordUndo)
        becomeCurrent (identity);
    else
        setIdentity (identity);
}

void PresetManager::loadFactoryPreset (int index, const ApplyOptions& options)
{
    loadFromTable (factoryPresets, index, Source::Factory, "Factory Preset: ", options);
}

void PresetManager::loadArtistPreset (int index)
{
    loadFromTable (artistPresets, index, Source::Artist, "Artist Preset: ", {});
}

PresetManager::Identity PresetManager::getCurrentIdentity() const
{
    const juce::ScopedLock lock (identityLock);
    return { currentSource, currentIndex, currentName, currentFileBacked, currentFile };
}

PresetManager::Identity PresetManager::resolveStoredIdentity (Identity restored)
{
    if (restored.source == Source::User && restored.name.isNotEmpty())
    {
        ensureUserPresetsScanned();
        restored = withFileChecked (restored);
        if (restored.file == juce::File())
        {
            // Known by its name only and not saved: a position when the name is listed.
            restored.index = getUserPresetNames().indexOf (restored.name);
            if (restored.index < 0)
                restored.fileBacked = false;
        }
    }
    else if (restored.name.isEmpty() && restored.index >= 0)
    {
        const auto* table = restored.source == Source::Factory  ? factoryPresets
                            : restored.source == Source::Artist ? artistPresets
                                                                : nullptr;
        if (table != nullptr && restored.index < (int) table->size())
            restored.name = (*table)[(size_t) restored.index].name;
    }

    return restored;
}

void PresetManager::restoreState (Source source, int index, const juce::String& name, bool fileBacked)
{
    setIdentity (resolveStoredIdentity ({ source, index, name, fileBacked, {} }));
}

void PresetManager::restoreStateInHistory (Source source, int index, const juce::String& name, bool fileBacked,
                                           const juce::File& file)
{
    becomeCurrent (resolveStoredIdentity ({ source, index, name, fileBacked, file }));
}

void PresetManager::setIdentity (const Identity& identity)
{
    const juce::ScopedLock lock (identityLock);
    currentSource = identity.source;
    currentIndex = identity.index;
    currentName = identity.name;
    currentFileBacked = identity.fileBacked;
    currentFile = identity.file;
}

/** The preset identity shown before and after a preset action, as one step of its transaction. */
class PresetManager::IdentityStep final : public juce::UndoableAction
{
public:
    IdentityStep (PresetManager& owner, const Identity& before, const Identity& after)
        : manager (owner), was (before), becomes (after)
    {
    }

    // The file of either identity may have been deleted since: Undo after Delete brings back the
    // name and the values, not a claim on the deleted file.
    bool perform() override
    {
        manager.setIdentity (manager.withFileChecked (becomes));
        return true;
    }

    bool undo() override
    {
        manager.setIdentity (manager.withFileChecked (was));
        return true;
    }

    int getSizeInUnits() override { return (int) sizeof (*this) + was.name.length() + becomes.name.length(); }

private:
    PresetManager& manager;
    const Identity was, becomes;
};

PresetManager::Identity PresetManager::withFileChecked (Identity identity)
{
    if (identity.source != Source::User)
        return identity;

    if (identity.file == juce::File() && ! identity.fileBacked)
        return identity; // pasted: no file was ever its own

    // The list may be older than the folder: read it again unless its file holds it and is listed.
    const auto holds = holdsPreset (identity.file, identity.name);
    auto position = holds ? listedPosition (identity.file, identity.name) : -1;
    if (position < 0)
    {
        refreshUserPresetList();
        position = holds ? listedPosition (identity.file, identity.name) : -1;
    }
    return withListedFile (identity, position);
}

PresetManager::Identity PresetManager::withListedFile (Identity identity, int position) const
{
    const auto list = getUserPresets();
    // Its own file gone, a file that still stores the name (a copy made by hand) is the one the
    // list shows under it, and so the one Rename and Delete then act on.
    if (position < 0)
        position = list.names.indexOf (identity.name);

    identity.fileBacked = position >= 0;
    identity.index = position;
    if (position >= 0)
        identity.file = list.files[position];
    return identity;
}

int PresetManager::listedPosition (const juce::File& file, const juce::String& name) const
{
    const juce::ScopedLock lock (identityLock);
    for (int i = 0; i < userPresetFiles.size(); ++i)
        if (userPresetFiles.getReference (i) == file && userPresetNames[i] == name)
            return i;
    return -1;
}

void PresetManager::matchCurrentToList()
{
    const auto current = getCurrentIdentity();
    if (current.source != Source::User)
        return;

    if (current.file == juce::File() && ! current.fileBacked)
        return; // pasted

    // Listed means a file holds it: removed, it is not saved; put back, it is again.
    const auto matched = withListedFile (current, listedPosition (current.file, current.name));
    if (matched.fileBacked == current.fileBacked && matched.index == current.index && matched.file == current.file)
        return;

    const juce::ScopedLock lock (identityLock);
    if (currentSource == current.source && currentName == current.name && currentFile == current.file
        && currentFileBacked == current.fileBacked)
    {
        currentFileBacked = matched.fileBacked;
        currentIndex = matched.index;
        currentFile = matched.file;
    }
}

void PresetManager::becomeCurrent (const Identity& identity)
{
    const StateChange change (host);
    if (undoManager == nullptr)
        setIdentity (identity);
    else
        undoManager->perform (new IdentityStep (*this, getCurrentIdentity(), identity));
}

//==============================================================================
// User preset files

namespace
{
const juce::Identifier nameKey ("name");
const juce::Identifier modifiedKey ("modified");

juce::String trimBlanks (const juce::String& text)
{
    return text.trimCharactersAtStart (" ").trimCharactersAtEnd (" ");
}
} // namespace

juce::String PresetManager::sanitizeFilename (const juce::String& name)
{
    return vornel::presetfiles::sanitizeFilename (name);
}

juce::File PresetManager::getPresetFile (const juce::String& name) const
{
    return vornel::presetfiles::presetFileFor (presetDirectory, name);
}

juce::File PresetManager::findPresetFile (const juce::String& name) const
{
    return vornel::presetfiles::locatePresetFile (presetDirectory, name).saved;
}

std::optional<juce::String> PresetManager::presetReplacedBy (const juce::String& name) const
{
    const auto location = vornel::presetfiles::locatePresetFile (presetDirectory, name);
    if (location.today.existsAsFile())
        return location.todayHolds.isNotEmpty() ? location.todayHolds : location.today.getFileNameWithoutExtension();
    if (! location.earlier.isEmpty())
        return name;
    return std::nullopt;
}

void PresetManager::retireEarlierFiles (const vornel::presetfiles::PresetFileLocation& location)
{
    // The preset was just written under its file name of today: one file per name, as before.
    for (const auto& earlier : location.earlier)
        if (! vornel::presetfiles::isSameFile (earlier, location.today))
            earlier.deleteFile();
}

void PresetManager::ensureUserPresetsScanned()
{
    const juce::ScopedLock scan (scanLock);

    if (userPresetsScanned)
        return;

    userPresetsScanned = true;
    presetDirectory.createDirectory();
    refreshUserPresetList();
}

void PresetManager::refreshUserPresetList()
{
    const juce::ScopedLock scan (scanLock);
    std::vector<std::pair<juce::String, juce::File>> entries;

    for (const auto& file : vornel::presetfiles::findPresetFiles (presetDirectory))
    {
        const auto text = vornel::presetfiles::readTextFile (file, vornel::presetjson::maximumTextBytes);
        if (! text.has_value())
            continue;

        const auto parsed = vornel::presetjson::parse (*text);
        if (! parsed.has_value() || parsed->getDynamicObject() == nullptr)
            continue;

        const auto name = vornel::presettext::readText (parsed->getProperty (nameKey, {}));
        if (name.isNotEmpty())
            entries.emplace_back (name, file);
    }

    // Equal names by file name, so that each keeps its place from one scan to the next.
    std::sort (entries.begin(), entries.end(), [] (const auto& a, const auto& b) {
        const auto order = a.first.compareIgnoreCase (b.first);
        return order != 0 ? order < 0 : a.second.getFileName() < b.second.getFileName();
    });

    juce::StringArray names;
    juce::Array<juce::File> files;
    names.ensureStorageAllocated ((int) entries.size());
    files.ensureStorageAllocated ((int) entries.size());
    for (const auto& [name, file] : entries)
    {
        names.add (name);
        files.add (file);
    }

    {
        // Swapped in, so the old list's storage goes with `names`.
        const juce::ScopedLock lock (identityLock);
        userPresetNames.swapWith (names);
        userPresetFiles.swapWith (files);
    }

    matchCurrentToList();
}

juce::StringArray PresetManager::getUserPresetNames() const
{
    const juce::ScopedLock lock (identityLock);
    return userPresetNames;
}

PresetManager::UserPresetList PresetManager::getUserPresets() const
{
    const juce::ScopedLock lock (identityLock);
    return { userPresetNames, userPresetFiles };
}

bool PresetManager::holdsPreset (const juce::File& file, const juce::String& name) const
{
    // The path as listed, not where a link leads: the folder's entry is what Rename and Delete change.
    return file != juce::File() && file.getParentDirectory() == presetDirectory && name.isNotEmpty()
           && vornel::presetfiles::storedName (file) == name;
}

void PresetManager::loadUserPreset (const juce::String& name)
{
    ensureUserPresetsScanned();
    loadUserPresetFile (findPresetFile (name));
}

void PresetManager::loadUserPresetFile (const juce::File& file)
{
    ensureUserPresetsScanned();

    if (file == juce::File() || file.getParentDirectory() != presetDirectory || ! file.existsAsFile())
        return;

    const auto text = vornel::presetfiles::readTextFile (file, vornel::presetjson::maximumTextBytes);
    if (! text.has_value())
        return;

    const auto reading = vornel::presettext::readPresetText (*text);
    if (! reading.isPreset())
        return;

    const auto& preset = reading.document;
    const StateChange change (host);
    resetAndApply (preset.assignments, "User Preset: " + preset.name);
    host.restoreTapeMachineSnapshotsFromVar (preset.tapeSnapshots);
    // A file written since the list was read has no entry yet: the first of its name stands in.
    auto position = listedPosition (file, preset.name);
    if (position < 0)
        position = getUserPresetNames().indexOf (preset.name);
    becomeCurrent ({ Source::User, position, preset.name, true, file });
}

bool PresetManager::saveAsPreset (const juce::String& name)
{
    ensureUserPresetsScanned();

    if (trimBlanks (name).isEmpty())
        return false;

    const auto location = vornel::presetfiles::locatePresetFile (presetDirectory, name);
    const auto text = makePresetFileText (name);

    // A file the reader would refuse is never listed and never loads: not a saved preset.
    if (! isReadableSize (text) || ! vornel::presetfiles::writeFileAtomically (location.today, text))
        return false;

    retireEarlierFiles (location);
    refreshUserPresetList();

    auto position = listedPosition (location.today, name);
    if (position < 0)
        position = getUserPresetNames().indexOf (name);

    const juce::ScopedLock lock (identityLock);
    currentSource = Source::User;
    currentIndex = position;
    currentName = name;
    currentFileBacked = true;
    currentFile = location.today;
    return true;
}

bool PresetManager::renamePreset (const juce::String& oldName, const juce::String& newName)
{
    return renamePresetFile (findPresetFile (oldName), oldName, newName);
}

bool PresetManager::renamePresetFile (const juce::File& oldFile, const juce::String& oldName, const juce::String& newName)
{
    if (trimBlanks (newName).isEmpty())
        return false;

    if (! holdsPreset (oldFile, oldName))
        return false;

    const auto target = vornel::presetfiles::locatePresetFile (presetDirectory, newName);
    const auto& newFile = target.today;
    const auto text = vornel::presetfiles::readTextFile (oldFile, vornel::presetjson::maximumTextBytes);
    if (! text.has_value())
        return false;

    const auto parsed = vornel::presetjson::parse (*text);
    auto* object = parsed.has_value() ? parsed->getDynamicObject() : nullptr;
    if (object == nullptr)
        return false;

    // Existing members keep their place; missing ones are appended.
    object->setProperty (nameKey, newName);
    object->setProperty (modifiedKey, vornel::presettext::formatTimestamp (juce::Time::getCurrentTime()));

    // Refused before the old file goes: a renamed file the reader refuses would lose the preset.
    const auto renamed = vornel::presetjson::toSingleLine (*parsed);
    if (! isReadableSize (renamed) || ! vornel::presetfiles::writeFileAtomically (newFile, renamed))
        return false;

    // Compared after the write, by device and inode: on a case-insensitive volume a new name that
    // differs only in letter case reaches the file just written, which must stay. A link is
    // removed itself (deleteFile does not follow it); where it led is never touched.
    // The scan below sees the old file gone; the renamed preset keeps its file flag.
    const auto before = getCurrentIdentity();
    if (! vornel::presetfiles::isSameFile (oldFile, newFile))
        oldFile.deleteFile();
    retireEarlierFiles (target);

    refreshUserPresetList();

    auto position = listedPosition (newFile, newName);
    if (position < 0)
        position = getUserPresetNames().indexOf (newName);

    const juce::ScopedLock lock (identityLock);
    currentName = newName;
    currentIndex = position;
    currentFileBacked = before.fileBacked;
    if (before.file == oldFile)
        currentFile = newFile;
    return true;
}

PresetManager::DeleteResult PresetManager::deletePreset (const juce::String& name)
{
    return deletePresetFile (findPresetFile (name), name);
}

PresetManager::DeleteResult PresetManager::deletePresetFile (const juce::File& file, const juce::String& name)
{
    // deleteFile removes a link, not where it leads.
    const auto result = ! holdsPreset (file, name) ? DeleteResult::missing
                        : file.deleteFile()        ? DeleteResult::deleted
                                                   : DeleteResult::failed;

    if (result != DeleteResult::failed)
        refreshUserPresetList();

    return result;
}

bool PresetManager::fitsInPresetFile (const juce::String& name) const
{
    return isReadableSize (makePresetFileText (name));
}

bool PresetManager::isReadableSize (const juce::String& text)
{
    return text.getNumBytesAsUTF8() <= vornel::presetjson::maximumTextBytes;
}

juce::String PresetManager::makePresetFileText (const juce::String& name) const
{
    const auto created = vornel::presettext::formatTimestamp (juce::Time::getCurrentTime());
    const auto modified = vornel::presettext::formatTimestamp (juce::Time::getCurrentTime());
    return vornel::presettext::makeFileText (name, created, modified,
                                             vornel::presettext::captureParameters (apvts.processor, excludedParams),
                                             host.captureTapeMachineSnapshotsAsVar());
}

//==============================================================================
// The preset ring

int PresetManager::getGlobalPresetIndex() const
{
    const auto identity = getCurrentIdentity();
    const auto factoryCount = (juce::int64) factoryPresets->size();
    const auto artistCount = (juce::int64) artistPresets->size();
    const auto index = (juce::int64) identity.index;

    juce::int64 position = 0;

    switch (identity.source)
    {
        case Source::Factory:
            position = index < 0 ? -1 : std::min (index, factoryCount - 1);
            break;
        case Source::Artist:
            position = factoryCount + std::min (std::max (index, (juce::int64) 0), std::max (artistCount - 1, (juce::int64) 0));
            break;
        case Source::User:
            position = index < 0 ? -1 : factoryCount + artistCount + index;
            break;
        default:
            position = 0;
            break;
    }

    // A restored state can carry any index; the position stays an int.
    return (int) std::clamp (position, (juce::int64) -1, (juce::int64) std::numeric_limits<int>::max());
}

void PresetManager::loadRingPosition (int position, const UserPresetList& list)
{
    const auto factoryCount = (int) factoryPresets->size();
    const auto artistCount = (int) artistPresets->size();

    if (position < factoryCount)
        loadFactoryPreset (position);
    else if (position - factoryCount < artistCount)
        loadArtistPreset (position - factoryCount);
    else
        loadUserPresetFile (list.files[position - factoryCount - artistCount]); // past the list: no file
}

bool PresetManager::isGoneUserPreset (juce::int64 position, const UserPresetList& list) const
{
    const auto userIndex = position - (juce::int64) factoryPresets->size() - (juce::int64) artistPresets->size();
    return userIndex >= 0 && ! holdsPreset (list.files[(int) userIndex], list.names[(int) userIndex]);
}

void PresetManager::loadNextPreset()
{
    ensureUserPresetsScanned();

    const auto list = getUserPresets();
    const auto count = (juce::int64) factoryPresets->size() + (juce::int64) artistPresets->size() + list.names.size();
    if (count == 0)
        return;

    const auto hasPosition = getCurrentIdentity().index >= 0;
    auto target = hasPosition ? ((juce::int64) getGlobalPresetIndex() + 1) % count : 0;
    // A preset whose file was removed since the list was read is passed over, as the menu, which
    // reads the folder when it opens, no longer lists it.
    for (juce::int64 passed = 1; passed < count && isGoneUserPreset (target, list); ++passed)
        target = (target + 1) % count;
    loadRingPosition ((int) target, list);
}

void PresetManager::loadPreviousPreset()
{
    ensureUserPresetsScanned();

    const auto list = getUserPresets();
    const auto count = (juce::int64) factoryPresets->size() + (juce::int64) artistPresets->size() + list.names.size();
    if (count == 0)
        return;

    const auto identity = getCurrentIdentity();
    const auto knownSource = identity.source == Source::Factory || identity.source == Source::Artist
                             || identity.source == Source::User;
    const auto position = (juce::int64) getGlobalPresetIndex();

    // The first preset, and no position at all, both lead to the last one.
    const auto from = (identity.index < 0 || ! knownSource || position <= 0) ? count : position;
    auto target = from - 1;
    for (juce::int64 passed = 1; passed < count && isGoneUserPreset (target, list); ++passed)
        target = (target + count - 1) % count;
    loadRingPosition ((int) target, list);
}

//==============================================================================
// Preset text

juce::String PresetManager::getPresetText() const
{
    return vornel::presettext::makeClipboardText (getCurrentIdentity().name,
                                                  vornel::presettext::captureParameters (apvts.processor, excludedParams),
                                                  host.captureTapeMachineSnapshotsAsVar());
}

PresetManager::TextProblem PresetManager::applyPresetText (const juce::String& text)
{
    const auto reading = vornel::presettext::readPresetText (text);
    if (! reading.isPreset())
        return reading.problem;

    const StateChange change (host);
    resetAndApply (reading.document.assignments, "Paste Preset");
    host.restoreTapeMachineSnapshotsFromVar (reading.document.tapeSnapshots);
    becomeCurrent ({ Source::User, -1, "Pasted", false });
    return TextProblem::none;
}

void PresetManager::copyPresetToClipboard (DesktopServices& desktop) const
{
    desktop.copyTextToClipboard (getPresetText());
}

PresetManager::TextProblem PresetManager::pasteClipboardText (const ClipboardText& clipboard)
{
    switch (clipboard.outcome)
    {
        case ClipboardText::Outcome::read: return applyPresetText (clipboard.text);
        case ClipboardText::Outcome::tooLarge: return TextProblem::tooLarge;
        case ClipboardText::Outcome::unreadable: break;
    }
    return TextProblem::unreadable;
}

void PresetManager::revealPresetFolder (DesktopServices& desktop)
{
    refreshUserPresetList();
    presetDirectory.createDirectory();
    desktop.revealToUser (presetDirectory);
}
