#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "presets/PresetManager.h"
#include "ui/ThemePalette.h"

class DesktopServices;
struct VornelEditorTestAccess;
struct VornelPresetBrowserTestAccess;

namespace vornel::editor
{
/** The header's preset bar: previous, the current preset's name (a click opens the preset menu)
    and next, with the menu's Copy, Paste, Save As, Rename, Delete and Open Presets Folder and
    their dialogs. Every asynchronous callback holds the bar only through a SafePointer, so one
    that arrives after the window has gone does nothing. Message thread only. */
class PresetBar final : public juce::Component
{
public:
    explicit PresetBar (PresetManager& presets);
    ~PresetBar() override;

    void resized() override;
    void lookAndFeelChanged() override;

    /** The colours the dialogs and the name of a preset not saved to a file take: those of the
        face on screen. */
    void applyPalette (const ThemePalette& palette);

    /** The clipboard and file manager behind Copy, Paste and Open Presets Folder: the system's
        unless replaced. The services must outlive the bar. */
    void setDesktopServices (DesktopServices& services) noexcept { desktopServices = &services; }

    /** Shows the current preset's name, without its category for a factory or artist preset,
        shortened in the middle when it does not fit, and dimmed for a user preset that is not
        saved to a file. The identity is read as a copy taken under the preset manager's lock: a
        host thread may replace it at any time. */
    void refreshName();

    /** Notices that the current user preset's file has gone (removed in a file manager), or has
        come back, so that the name dims or brightens and Rename and Delete go off or on without
        waiting for the menu to read the folder. Called on every tick of the editor's timer; looks
        at most once a second, with one stat. */
    void checkPresetFile();

    juce::TextButton prevPresetButton { "<" };
    juce::TextButton presetNameButton;
    juce::TextButton nextPresetButton { ">" };

private:
    juce::PopupMenu buildMenu();
    void showMenu();
    void showNameColour();
    /** The menu's user preset item: loads the file it was listed from, or says that it has gone. */
    void loadListedPreset (const juce::String& name, const juce::File& file);
    /** The file Rename and Delete act on: the one the current preset was read from or saved to. */
    juce::File currentPresetFile() const;
    void copyPreset();
    void pastePreset();
    PresetManager::TextProblem pasteClipboardText (const ClipboardText& clipboard);
    void revealPresetFolder();
    void showSaveAsDialog();
    void showRenameDialog();
    void showDeleteConfirmation();
    void saveAsAndReport (const juce::String& name);
    void renameAndReport (const juce::File& oldFile, const juce::String& oldName, const juce::String& newName);
    void deletePresetFile (const juce::String& name, const juce::File& file);
    void showFailure (const juce::String& title, const juce::String& message);
    /** Tells that a preset's file has gone since the user chose it; changes nothing else. */
    void reportMissingFile (const juce::String& title, const juce::String& name);

    DesktopServices& desktop() const;
    /** The window the dialogs open over. */
    juce::Component* dialogOwner();

    PresetManager& presets;
    DesktopServices* desktopServices = nullptr;
    ThemePalette dialogPalette {};
    // The name the button's text was made from, and whether it is shown as saved.
    juce::String shownNameFor;
    bool shownNameValid = false;
    bool showsSavedName = true;
    bool pasting = false; // a read for Paste under way
    // When checkPresetFile last looked, and the modification time of an unsaved preset's file it
    // last had the folder read for.
    juce::uint32 lastFileCheck = 0;
    juce::Time unsavedFileSeen;

    friend struct ::VornelEditorTestAccess;
    friend struct ::VornelPresetBrowserTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
} // namespace vornel::editor
