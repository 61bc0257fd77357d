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
    return { currentSource, currentIndex, currentName, currentFileBacked };
}

PresetManager::Identity PresetManager::resolveStoredIdentity (Source source, int index, const juce::String& name,
                                                              bool fileBacked)
{
    Identity restored { source, index, name, fileBacked };

    if (source == Source::User && name.isNotEmpty())
    {
        // A user preset is found again by its name; without its file it has no position.
        ensureUserPresetsScanned();
        restored = withFileChecked (restored);
        const auto position = getUserPresetNames().indexOf (name);
        restored.index = position;
        if (position < 0)
            restored.fileBacked = false;
    }
    else if (name.isEmpty() && index >= 0)
    {
        const auto* table = source == Source::Factory  ? factoryPresets
                            : source == Source::Artist ? artistPresets
                                                       : nullptr;
        if (table != nullptr && index < (int) table->size())
            restored.name = (*table)[(size_t) index].name;
    }

    return restored;
}

void PresetManager::restoreState (Source source, int index, const juce::String& name, bool fileBacked)
{
    setIdentity (resolveStoredIdentity (source, index, name, fileBacked));
}

void PresetManager::restoreStateInHistory (Source source, int index, const juce::String& name, bool fileBacked)
{
    becomeCurrent (resolveStoredIdentity (source, index, name, fileBacked));
}

void PresetManager::setIdentity (const Identity& identity)
{
    const juce::ScopedLock lock (identityLock);
    currentSource = identity.source;
    currentIndex = identity.index;
    currentName = identity.name;
    currentFileBacked = identity.fileBacked;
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
    if (identity.source == Source::User && identity.fileBacked && findPresetFile (identity.name) == juce::File())
    {
        // Its own file is gone. Another file may still store the name (a copy made in a file
        // manager), and the list may be older than the folder: read it again.
        refreshUserPresetList();
        if (! getUserPresetNames().contains (identity.name))
        {
            identity.fileBacked = false;
            identity.index = -1;
        }
    }
    return identity;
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
    juce::StringArray names;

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
            names.add (name);
    }

    names.sort (true);

    {
        // Swapped in, so the old list's storage goes with `names`.
        const juce::ScopedLock lock (identityLock);
        userPresetNames.swapWith (names);
    }

    // No file holds the current preset any more (removed here or in a file manager): it stops
    // claiming one.
    const auto current = getCurrentIdentity();
    if (current.source == Source::User && current.fileBacked && ! getUserPresetNames().contains (current.name)
        && findPresetFile (current.name) == juce::File())
    {
        const juce::ScopedLock lock (identityLock);
        if (currentSource == current.source && currentName == current.name && currentFileBacked)
        {
            currentFileBacked = false;
            currentIndex = -1;
        }
    }
}

juce::StringArray PresetManager::getUserPresetNames() const
{
    const juce::ScopedLock lock (identityLock);
    return userPresetNames;
}

void PresetManager::loadUserPreset (const juce::String& name)
{
    ensureUserPresetsScanned();

    const auto file = findPresetFile (name);
    if (! file.existsAsFile())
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
    becomeCurrent ({ Source::User, getUserPresetNames().indexOf (preset.name), preset.name, true });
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

    const juce::ScopedLock lock (identityLock);
    currentSource = Source::User;
    currentIndex = userPresetNames.indexOf (name);
    currentName = name;
    currentFileBacked = true;
    return true;
}

bool PresetManager::renamePreset (const juce::String& oldName, const juce::String& newName)
{
    if (trimBlanks (newName).isEmpty())
        return false;

    const auto oldFile = findPresetFile (oldName);
    if (! oldFile.existsAsFile())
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
    // differs only in letter case reaches the file just written, which must stay.
    // The scan below sees the old file gone; the renamed preset keeps its file flag.
    const auto wasFileBacked = getCurrentIdentity().fileBacked;
    if (! vornel::presetfiles::isSameFile (oldFile, newFile))
        oldFile.deleteFile();
    retireEarlierFiles (target);

    refreshUserPresetList();

    const juce::ScopedLock lock (identityLock);
    currentName = newName;
    currentIndex = userPresetNames.indexOf (newName);
    currentFileBacked = wasFileBacked;
    return true;
}

PresetManager::DeleteResult PresetManager::deletePreset (const juce::String& name)
{
    const auto file = findPresetFile (name);
    const auto result = file == juce::File() ? DeleteResult::missing
                        : file.deleteFile()  ? DeleteResult::deleted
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

void PresetManager::loadRingPosition (int position, const juce::StringArray& names)
{
    const auto factoryCount = (int) factoryPresets->size();
    const auto artistCount = (int) artistPresets->size();

    if (position < factoryCount)
        loadFactoryPreset (position);
    else if (position - factoryCount < artistCount)
        loadArtistPreset (position - factoryCount);
    else
        loadUserPreset (names[position - factoryCount - artistCount]); // past the list: empty name
}

bool PresetManager::isGoneUserPreset (juce::int64 position, const juce::StringArray& names) const
{
    const auto userIndex = position - (juce::int64) factoryPresets->size() - (juce::int64) artistPresets->size();
    return userIndex >= 0 && findPresetFile (names[(int) userIndex]) == juce::File();
}

void PresetManager::loadNextPreset()
{
    ensureUserPresetsScanned();

    const auto names = getUserPresetNames();
    const auto count = (juce::int64) factoryPresets->size() + (juce::int64) artistPresets->size() + names.size();
    if (count == 0)
        return;

    const auto hasPosition = getCurrentIdentity().index >= 0;
    auto target = hasPosition ? ((juce::int64) getGlobalPresetIndex() + 1) % count : 0;
    // A preset whose file was removed since the list was read is passed over, as the menu, which
    // reads the folder when it opens, no longer lists it.
    for (juce::int64 passed = 1; passed < count && isGoneUserPreset (target, names); ++passed)
        target = (target + 1) % count;
    loadRingPosition ((int) target, names);
}

void PresetManager::loadPreviousPreset()
{
    ensureUserPresetsScanned();

    const auto names = getUserPresetNames();
    const auto count = (juce::int64) factoryPresets->size() + (juce::int64) artistPresets->size() + names.size();
    if (count == 0)
        return;

    const auto identity = getCurrentIdentity();
    const auto knownSource = identity.source == Source::Factory || identity.source == Source::Artist
                             || identity.source == Source::User;
    const auto position = (juce::int64) getGlobalPresetIndex();

    // The first preset, and no position at all, both lead to the last one.
    const auto from = (identity.index < 0 || ! knownSource || position <= 0) ? count : position;
    auto target = from - 1;
    for (juce::int64 passed = 1; passed < count && isGoneUserPreset (target, names); ++passed)
        target = (target + count - 1) % count;
    loadRingPosition ((int) target, names);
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
