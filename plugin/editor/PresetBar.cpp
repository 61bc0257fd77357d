#include "plugin/editor/PresetBar.h"
#include "plugin/editor/TextBoxPaste.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "presets/DesktopServices.h"
#include "presets/PresetJson.h"
#include "ui/AlertWindowLookAndFeel.h"
#include "ui/ShownName.h"

#include <map>

namespace vornel::editor
{
namespace
{
using SafeBar = juce::Component::SafePointer<PresetBar>;

constexpr int nameButtonWidth = 176;
// Room for the text inside the name button, as the look and feel draws it.
constexpr float nameButtonTextWidth = (float) nameButtonWidth - 8.0f;
// A user preset's item in the menu: as wide as a box shows a name.
constexpr float menuNameWidth = 320.0f;
// Only a guard against measuring a huge name: the width decides.
constexpr int maxShownCharacters = 120;
// The name of a user preset that no file holds, drawn dimmed in the header.
constexpr float unsavedNameAlpha = 0.7f;
// How often the current preset's file is looked at: soon enough for a user who removed it by
// hand and came back to the window, rare enough to cost nothing.
constexpr juce::uint32 fileCheckIntervalMs = 1000;

DesktopServices& systemDesktopServices()
{
    static SystemDesktopServices services;
    return services;
}

/** A name in quotes as a box shows it: shortened in the middle when long, so the box fits the editor. */
juce::String quoted (const juce::String& name)
{
    return "\"" + nameForAlertBox (name) + "\"";
}

/** The dialog's "name" text without surrounding white space; empty when it has no such editor. */
juce::String enteredName (juce::AlertWindow& window)
{
    if (auto* editor = window.getTextEditor ("name"))
        return editor->getText().trim();
    return {};
}

/** Category (or artist group) and item text of a table name: split at the first " | ". */
std::pair<juce::String, juce::String> splitPresetName (const juce::String& name, const juce::String& fallbackGroup)
{
    if (name.contains (" | "))
        return { name.upToFirstOccurrenceOf (" | ", false, false), name.fromFirstOccurrenceOf (" | ", false, false) };
    return { fallbackGroup, name };
}
} // namespace

PresetBar::PresetBar (PresetManager& presetManager) : juce::Component ("PresetBar"), presets (presetManager)
{
    // Clicks between the buttons go to the window, as if the bar were not there.
    setInterceptsMouseClicks (false, true);
    for (auto* b : { &prevPresetButton, &presetNameButton, &nextPresetButton })
        addAndMakeVisible (*b);

    refreshName();
    presetNameButton.onClick = [this] { showMenu(); };
    prevPresetButton.onClick = [this] {
        presets.loadPreviousPreset();
        refreshName();
    };
    nextPresetButton.onClick = [this] {
        presets.loadNextPreset();
        refreshName();
    };
}

PresetBar::~PresetBar() = default;

void PresetBar::resized()
{
    auto row = getLocalBounds();
    prevPresetButton.setBounds (row.removeFromLeft (24));
    presetNameButton.setBounds (row.removeFromLeft (nameButtonWidth).reduced (0, 1));
    nextPresetButton.setBounds (row.removeFromLeft (24));
}

DesktopServices& PresetBar::desktop() const
{
    return desktopServices != nullptr ? *desktopServices : systemDesktopServices();
}

juce::Component* PresetBar::dialogOwner()
{
    if (auto* window = findParentComponentOfClass<juce::AudioProcessorEditor>())
        return window;
    return this;
}

void PresetBar::refreshName()
{
    const auto identity = presets.getCurrentIdentity();
    auto text = identity.name;

    if ((identity.source == PresetManager::Source::Factory || identity.source == PresetManager::Source::Artist)
        && text.contains (" | "))
        text = text.fromFirstOccurrenceOf (" | ", false, false);

    // Shortened once per name: the timer asks on every tick, and a name may be a million characters.
    if (! shownNameValid || text != shownNameFor)
    {
        shownNameFor = text;
        shownNameValid = true;
        auto& button = presetNameButton;
        const auto font = button.getLookAndFeel().getTextButtonFont (button, button.getHeight());
        const auto shown = ui::shortenedInMiddle (text, font, nameButtonTextWidth, maxShownCharacters);
        if (presetNameButton.getButtonText() != shown)
            presetNameButton.setButtonText (shown);
    }

    const auto saved = identity.source != PresetManager::Source::User || identity.fileBacked;
    if (saved != showsSavedName)
    {
        showsSavedName = saved;
        showNameColour();
    }
}

void PresetBar::checkPresetFile()
{
    const auto now = juce::Time::getMillisecondCounter();
    if (now - lastFileCheck < fileCheckIntervalMs)
        return;
    lastFileCheck = now;

    const auto identity = presets.getCurrentIdentity();
    if (identity.source != PresetManager::Source::User || identity.file == juce::File())
    {
        unsavedFileSeen = {};
        return;
    }

    // One stat either way. A saved preset whose file went, or an unsaved one whose file has
    // appeared or changed since it was last read: reading the folder settles which it is.
    const auto modified = identity.file.getLastModificationTime();
    const auto exists = modified != juce::Time();
    if (identity.fileBacked)
    {
        unsavedFileSeen = {};
        if (exists)
            return;
    }
    else if (! exists || modified == unsavedFileSeen)
    {
        return;
    }
    else
    {
        // Read once per change: a file put back that holds another preset is not read every second.
        unsavedFileSeen = modified;
    }

    presets.refreshUserPresetList();
    refreshName();
}

void PresetBar::applyPalette (const ThemePalette& palette)
{
    dialogPalette = palette;
    showNameColour();
}

void PresetBar::showNameColour()
{
    // A user preset with no file behind it (pasted, or its file gone) is not a saved preset.
    if (showsSavedName)
        presetNameButton.removeColour (juce::TextButton::textColourOffId);
    else
        presetNameButton.setColour (juce::TextButton::textColourOffId, dialogPalette.controlText.withMultipliedAlpha (unsavedNameAlpha));
}

void PresetBar::lookAndFeelChanged()
{
    // The name was measured in the font of the look and feel it had then.
    shownNameValid = false;
    refreshName();
}

void PresetBar::loadListedPreset (const juce::String& name, const juce::File& file)
{
    // Removed in a file manager while the menu was open: said here, as Rename and Delete say it.
    if (! file.existsAsFile())
    {
        reportMissingFile ("Preset Not Loaded", name);
        return;
    }

    presets.loadUserPresetFile (file);
    refreshName();
}

juce::File PresetBar::currentPresetFile() const
{
    // Known by its name only when restored from a state that no scan has matched to a file yet.
    const auto identity = presets.getCurrentIdentity();
    return identity.file != juce::File() ? identity.file : presets.findPresetFile (identity.name);
}

//==============================================================================
// Preset menu

juce::PopupMenu PresetBar::buildMenu()
{
    auto& manager = presets;
    manager.refreshUserPresetList();

    const auto identity = manager.getCurrentIdentity();
    const auto& factory = *manager.factoryPresets;
    const auto& artist = *manager.artistPresets;
    const auto factoryCount = (int) factory.size();
    const auto artistCount = (int) artist.size();
    const SafeBar safe (this);

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());

    // A negative index counts as the first preset of its list.
    const auto factoryTicked = [&identity, factoryCount] (int j) {
        return identity.source == PresetManager::Source::Factory
               && j == juce::jlimit (0, juce::jmax (0, factoryCount - 1), identity.index);
    };
    const auto artistTicked = [&identity, artistCount] (int i) {
        return identity.source == PresetManager::Source::Artist
               && i == juce::jlimit (0, juce::jmax (0, artistCount - 1), identity.index);
    };
    const auto loadFactory = [safe] (int j) {
        return [safe, j] {
            if (auto* bar = safe.getComponent())
            {
                bar->presets.loadFactoryPreset (j);
                bar->refreshName();
            }
        };
    };

    int defaultIndex = -1;
    for (int j = 0; j < factoryCount && defaultIndex < 0; ++j)
        if (factory[(size_t) j].name == "Default")
            defaultIndex = j;

    if (defaultIndex >= 0)
    {
        menu.addItem (juce::PopupMenu::Item ("Default").setTicked (factoryTicked (defaultIndex)).setAction (loadFactory (defaultIndex)));
        menu.addSeparator();
    }

    // Ordered by code point, letter case significant (juce::String's operator<).
    std::map<juce::String, juce::PopupMenu> categories;
    for (int j = 0; j < factoryCount; ++j)
    {
        if (j == defaultIndex)
            continue;
        const auto split = splitPresetName (factory[(size_t) j].name, "Other");
        categories[split.first].addItem (juce::PopupMenu::Item (split.second).setTicked (factoryTicked (j)).setAction (loadFactory (j)));
    }
    menu.addSectionHeader ("Factory");
    for (auto& category : categories)
        menu.addSubMenu (category.first, category.second);

    if (artistCount > 0)
    {
        std::map<juce::String, juce::PopupMenu> groups;
        for (int i = 0; i < artistCount; ++i)
        {
            const auto split = splitPresetName (artist[(size_t) i].name, "Ilvo Quarnet");
            groups[split.first].addItem (juce::PopupMenu::Item (split.second).setTicked (artistTicked (i)).setAction ([safe, i] {
                auto* bar = safe.getComponent();
                if (bar == nullptr)
                    return;
                auto& m = bar->presets;
                if (i >= 0 && i < (int) m.artistPresets->size())
                    m.loadArtistPreset (i);
                bar->refreshName();
            }));
        }
        menu.addSectionHeader ("Artist");
        for (auto& group : groups)
            menu.addSubMenu (group.first, group.second);
    }

    manager.ensureUserPresetsScanned();
    const auto user = manager.getUserPresets();
    if (! user.names.isEmpty())
    {
        juce::PopupMenu mine;
        const auto font = getLookAndFeel().getPopupMenuFont();
        for (int i = 0; i < user.names.size(); ++i)
        {
            // Each entry is the file it was read from: two files may store one name, and a file
            // renamed or copied by hand stores a name other than its own.
            const auto& name = user.names[i];
            const auto file = user.files[i];
            const auto ticked = identity.source == PresetManager::Source::User && identity.name == name
                                && (identity.file == juce::File() || identity.file == file);
            const auto shown = ui::shortenedInMiddle (name, font, menuNameWidth, maxShownCharacters);
            mine.addItem (juce::PopupMenu::Item (shown).setTicked (ticked).setAction ([safe, name, file] {
                if (auto* bar = safe.getComponent())
                    bar->loadListedPreset (name, file);
            }));
        }
        menu.addSectionHeader ("User");
        menu.addSubMenu ("My Presets", mine);
    }

    const auto userFileCurrent = identity.source == PresetManager::Source::User && identity.fileBacked;
    const auto withBar = [safe] (void (PresetBar::*action)()) {
        return [safe, action] {
            if (auto* bar = safe.getComponent())
                (bar->*action)();
        };
    };

    menu.addSeparator();
    menu.addItem (juce::PopupMenu::Item ("Copy").setAction (withBar (&PresetBar::copyPreset)));
    menu.addItem (juce::PopupMenu::Item ("Paste").setAction ([safe] {
        if (auto* bar = safe.getComponent())
            bar->pastePreset();
    }));
    menu.addSeparator();
    menu.addItem (juce::PopupMenu::Item ("Save As...").setAction (withBar (&PresetBar::showSaveAsDialog)));
    menu.addItem (juce::PopupMenu::Item ("Rename...").setEnabled (userFileCurrent).setAction (withBar (&PresetBar::showRenameDialog)));
    menu.addItem (juce::PopupMenu::Item ("Delete").setEnabled (userFileCurrent).setAction (withBar (&PresetBar::showDeleteConfirmation)));
    menu.addSeparator();
    menu.addItem (juce::PopupMenu::Item ("Open Presets Folder").setAction (withBar (&PresetBar::revealPresetFolder)));
    return menu;
}

void PresetBar::showMenu()
{
    buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&presetNameButton));
}

void PresetBar::copyPreset()
{
    presets.copyPresetToClipboard (desktop());
}

void PresetBar::pastePreset()
{
    // The answer comes later: the message thread runs on meanwhile, as a host's own window
    // holding the clipboard needs it to. A second Paste meanwhile would apply the same text again.
    if (pasting)
        return;
    pasting = true;
    const SafeBar safe (this);
    desktop().readClipboardText (*this, vornel::presetjson::maximumTextBytes, [safe] (ClipboardText clipboard) {
        if (auto* bar = safe.getComponent())
        {
            bar->pasting = false;
            bar->pasteClipboardText (clipboard);
        }
    });
}

PresetManager::TextProblem PresetBar::pasteClipboardText (const ClipboardText& clipboard)
{
    const auto problem = presets.pasteClipboardText (clipboard);
    refreshName();

    // Text that is no preset changes nothing, silently: the clipboard often holds other text.
    if (problem == PresetManager::TextProblem::unreadable)
        showFailure ("Preset Not Pasted", "The clipboard could not be read. The settings were not changed.");
    else if (problem == PresetManager::TextProblem::tooLarge)
        showFailure ("Preset Not Pasted", "The clipboard holds more than 1 MiB of text, more than a preset may hold. "
                                          "The settings were not changed.");
    return problem;
}

void PresetBar::revealPresetFolder()
{
    presets.revealPresetFolder (desktop());
}

//==============================================================================
// Dialogs

namespace
{
juce::AlertWindow* makeNameDialog (const juce::String& title, const juce::String& message, const juce::String& initialText,
                                   const juce::String& confirmText, const ThemePalette& palette, juce::Component* owner)
{
    // Over the editor, as every other box: without an owner JUCE centres it on the main screen, or
    // on the active window of its own, which a host's window is not.
    auto* window = new juce::AlertWindow (title, message, juce::MessageBoxIconType::NoIcon, owner);
    window->addTextEditor ("name", initialText, "Name:");
    window->addButton (confirmText, 1);
    window->addButton ("Cancel", 0);
    window->setLookAndFeel (&getVornelAlertWindowLookAndFeel());
    VornelAlertWindowLookAndFeel::keepWhereShown (*window);
    applyVornelAlertPalette (*window, palette);
    window->sendLookAndFeelChange();

    auto* nameEditor = window->getTextEditor ("name");
    juce::Button* confirm = nullptr;
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            // The name field comes first in the focus order, so typing goes into it at once.
            button->setExplicitFocusOrder (2);
            if (button->getButtonText() == confirmText)
                confirm = button;
        }
    jassert (nameEditor != nullptr && confirm != nullptr);
    nameEditor->setExplicitFocusOrder (1);
    // Made before the window took its look and feel: in the default font, without fallback.
    nameEditor->applyFontToAllText (getVornelAlertWindowLookAndFeel().getAlertWindowMessageFont());
    routePasteThroughClipboardReader (*nameEditor);

    // An empty name is refused where the user can see it: the dialog stays open and says why.
    confirm->onClick = [window, nameEditor, message] {
        if (enteredName (*window).isEmpty())
        {
            window->setMessage ("The name cannot be empty. " + message);
            nameEditor->grabKeyboardFocus();
            return;
        }
        window->exitModalState (1);
    };
    nameEditor->onReturnKey = [confirm] { confirm->triggerClick(); };
    return window;
}
} // namespace

void PresetBar::showSaveAsDialog()
{
    const auto identity = presets.getCurrentIdentity();
    const auto initial = identity.source == PresetManager::Source::User ? identity.name : juce::String();
    auto* window = makeNameDialog ("Save Preset As", "Enter a name for the preset:", initial, "Save", dialogPalette, dialogOwner());
    const SafeBar safe (this);

    window->enterModalState (true, juce::ModalCallbackFunction::create ([safe, window] (int result) {
                                 auto* bar = safe.getComponent();
                                 if (result != 1 || bar == nullptr)
                                     return;

                                 const auto name = enteredName (*window);
                                 if (name.isEmpty())
                                     return;

                                 const auto replaced = bar->presets.presetReplacedBy (name);
                                 if (! replaced.has_value())
                                 {
                                     bar->saveAsAndReport (name);
                                     return;
                                 }

                                 juce::AlertWindow::showOkCancelBox (
                                     juce::MessageBoxIconType::WarningIcon, "Overwrite?",
                                     "A preset named " + quoted (*replaced) + " already exists. Overwrite?", "OK", "Cancel", bar->dialogOwner(),
                                     juce::ModalCallbackFunction::create ([safe, name] (int answer) {
                                         if (auto* e = safe.getComponent(); e != nullptr && answer == 1)
                                             e->saveAsAndReport (name);
                                     }));
                             }),
                             true);
}

void PresetBar::showRenameDialog()
{
    const auto oldName = presets.getCurrentIdentity().name;
    const auto oldFile = currentPresetFile();
    auto* window = makeNameDialog ("Rename Preset", "Enter a new name:", oldName, "Rename", dialogPalette, dialogOwner());
    const SafeBar safe (this);

    window->enterModalState (true, juce::ModalCallbackFunction::create ([safe, window, oldName, oldFile] (int result) {
                                 auto* bar = safe.getComponent();
                                 if (result != 1 || bar == nullptr)
                                     return;

                                 // The name as offered, untouched: a name stored with blanks around it is
                                 // not renamed to itself without them.
                                 const auto* field = window->getTextEditor ("name");
                                 const auto newName = enteredName (*window);
                                 if (newName.isEmpty() || newName == oldName || (field != nullptr && field->getText() == oldName))
                                     return;

                                 if (! bar->presets.holdsPreset (oldFile, oldName))
                                 {
                                     bar->reportMissingFile ("Preset Not Renamed", oldName);
                                     return;
                                 }

                                 // On a case-insensitive volume a change of letter case finds the preset's own file here:
                                 // asking first is right, and the rename then rewrites that file in place.
                                 const auto replaced = bar->presets.presetReplacedBy (newName);
                                 if (! replaced.has_value())
                                 {
                                     bar->renameAndReport (oldFile, oldName, newName);
                                     return;
                                 }

                                 juce::AlertWindow::showOkCancelBox (
                                     juce::MessageBoxIconType::WarningIcon, "Overwrite?",
                                     "A preset named " + quoted (*replaced) + " already exists. Overwrite?", "OK", "Cancel", bar->dialogOwner(),
                                     juce::ModalCallbackFunction::create ([safe, oldFile, oldName, newName] (int answer) {
                                         if (auto* e = safe.getComponent(); e != nullptr && answer == 1)
                                             e->renameAndReport (oldFile, oldName, newName);
                                     }));
                             }),
                             true);
}

void PresetBar::showDeleteConfirmation()
{
    const auto name = presets.getCurrentIdentity().name;
    const auto file = currentPresetFile();
    const SafeBar safe (this);

    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Delete Preset",
                                        "Delete " + quoted (name) + "? This cannot be undone.", "OK", "Cancel", dialogOwner(),
                                        juce::ModalCallbackFunction::create ([safe, name, file] (int result) {
                                            if (auto* bar = safe.getComponent(); bar != nullptr && result == 1)
                                                bar->deletePresetFile (name, file);
                                        }));
}

namespace
{
// Not quoted back: the name is what makes the message too large.
const char* const nameTooLongMessage = "The name is too long: a preset file may hold at most 1 MiB. "
                                       "Choose a shorter name. No preset file was changed.";
} // namespace

void PresetBar::saveAsAndReport (const juce::String& name)
{
    // saveAsPreset writes atomically: on failure every preset file is as it was.
    if (presets.saveAsPreset (name))
        refreshName();
    else if (! presets.fitsInPresetFile (name))
        showFailure ("Preset Not Saved", nameTooLongMessage);
    else
        showFailure ("Preset Not Saved",
                     "The preset " + quoted (name) + " could not be written to the presets folder. "
                                                     "No preset file was changed.");
}

void PresetBar::renameAndReport (const juce::File& oldFile, const juce::String& oldName, const juce::String& newName)
{
    if (presets.renamePresetFile (oldFile, oldName, newName))
        refreshName();
    else if (! presets.holdsPreset (oldFile, oldName))
        reportMissingFile ("Preset Not Renamed", oldName);
    else if (! presets.fitsInPresetFile (newName))
        showFailure ("Preset Not Renamed", nameTooLongMessage);
    else
        showFailure ("Preset Not Renamed",
                     "The preset " + quoted (oldName) + " could not be renamed to " + quoted (newName)
                         + ". No preset file was changed.");
}

void PresetBar::deletePresetFile (const juce::String& name, const juce::File& file)
{
    auto& manager = presets;
    // Taken first: once the file is gone the current preset has no position of its own.
    const auto positionBefore = manager.getCurrentIdentity().index;

    switch (manager.deletePresetFile (file, name))
    {
        case PresetManager::DeleteResult::missing:
            reportMissingFile ("Preset Not Deleted", name);
            return;
        case PresetManager::DeleteResult::failed:
            showFailure ("Preset Not Deleted", "The preset file of " + quoted (name) + " could not be deleted.");
            refreshName();
            return;
        case PresetManager::DeleteResult::deleted:
            break;
    }

    const auto list = manager.getUserPresets();

    if (! list.names.isEmpty())
    {
        // Another file of the same name, else the preset that stood just before the deleted one,
        // or the new first one.
        auto k = list.names.indexOf (name);
        if (k < 0)
            k = juce::jmax (0, positionBefore - 1);
        manager.loadUserPresetFile (list.files[juce::jmin (k, list.names.size() - 1)]);
    }
    else if (! manager.factoryPresets->empty())
    {
        manager.loadFactoryPreset (0);
    }

    refreshName();
}

void PresetBar::reportMissingFile (const juce::String& title, const juce::String& name)
{
    // Read the folder again: the preset shown stops claiming the file, so Rename and Delete go off.
    presets.refreshUserPresetList();
    refreshName();
    showFailure (title, "The preset file of " + quoted (name) + " is no longer in the presets folder.");
}

void PresetBar::showFailure (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, "OK", dialogOwner());
}
} // namespace vornel::editor
