#pragma once

// The preset bar's menu, dialogs and buttons driven as a user would, on a processor in a temporary HOME.

#include <gtest/gtest.h>

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "support/ChainSettings.h"
#include "support/FakeDesktopServices.h"
#include "support/TestHome.h"
#include "EditorUserSupport.h"

#include <functional>
#include <memory>
#include <vector>

// Reaches the preset bar's private members: the buttons, the menu as built for one click and the
// dialogs' openers.
struct VornelPresetBrowserTestAccess
{
    // The preset bar lives in the window's header section.
    using Editor = VornelAudioProcessorEditor;

    static vornel::editor::PresetBar& bar (Editor& e) { return e.header.presetBar; }
    static juce::TextButton& prev (Editor& e) { return bar (e).prevPresetButton; }
    static juce::TextButton& name (Editor& e) { return bar (e).presetNameButton; }
    static juce::TextButton& next (Editor& e) { return bar (e).nextPresetButton; }
    static juce::PopupMenu menu (Editor& e) { return bar (e).buildMenu(); }
    // What Paste does with what the clipboard read found.
    static PresetManager::TextProblem paste (Editor& e, const vornel::test::FakeDesktopServices& d) { return bar (e).pasteClipboardText (d.read()); }
    static void refreshName (Editor& e) { bar (e).refreshName(); }
};

namespace vornel::test::presetbrowser
{
using Access = VornelPresetBrowserTestAccess;
using Source = PresetManager::Source;
using Problem = PresetManager::TextProblem;

inline void pump (int milliseconds = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** The alert window now modal, after letting pending messages run; null when there is none. */
inline juce::AlertWindow* openAlert()
{
    return vornel::test::ui::modalAlert();
}

/** Fills the window's "name" editor (when a name is given) and presses the button with that text. */
inline void answer (juce::AlertWindow& window, const juce::String& buttonText, const juce::String* name = nullptr)
{
    if (name != nullptr)
    {
        auto* editor = window.getTextEditor ("name");
        ASSERT_NE (editor, nullptr);
        editor->setText (*name);
    }

    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == buttonText)
        {
            button->triggerClick();
            for (int i = 0; i < 20; ++i)
                pump (10);
            return;
        }

    FAIL() << "no button " << buttonText;
}

/** One menu line: "Drums/Punch Glue" for an item, "[Factory]" for a header, "-" for a
    separator, "Drums>" for a submenu. */
struct MenuLine
{
    juce::String path;
    bool ticked = false;
    bool enabled = true;
    std::function<void()> action = {};
};

inline void flatten (const juce::PopupMenu& menu, const juce::String& prefix, std::vector<MenuLine>& lines)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.push_back ({ prefix + "-" });
        else if (item.isSectionHeader)
            lines.push_back ({ prefix + "[" + item.text + "]" });
        else if (item.subMenu != nullptr)
        {
            lines.push_back ({ prefix + item.text + ">" });
            flatten (*item.subMenu, prefix + item.text + "/", lines);
        }
        else
            lines.push_back ({ prefix + item.text, item.isTicked, item.isEnabled, item.action });
    }
}

inline juce::StringArray topLevel (const juce::PopupMenu& menu)
{
    juce::StringArray out;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        out.add (item.isSeparator ? "-" : item.isSectionHeader  ? "[" + item.text + "]"
                                      : item.subMenu != nullptr ? item.text + ">"
                                                                : item.text);
    }
    return out;
}

class PresetBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<VornelAudioProcessor>();
        openEditor();
    }

    void TearDown() override
    {
        // Close anything a failed test left open, before the editor and processor go.
        while (auto* window = openAlert())
        {
            window->exitModalState (0);
            pump (50);
        }
        editor.reset();
        processor.reset();
    }

    void openEditor()
    {
        editor.reset (dynamic_cast<VornelAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
        editor->setDesktopServices (desktop);
    }

    PresetManager& presets() { return processor->getPresetManager(); }
    juce::File folder() { return presets().presetDirectory; }
    juce::File fileOf (const juce::String& name) { return presets().getPresetFile (name); }

    std::vector<MenuLine> menuLines()
    {
        std::vector<MenuLine> lines;
        flatten (Access::menu (*editor), {}, lines);
        return lines;
    }

    const MenuLine* findLine (const juce::String& path)
    {
        static std::vector<MenuLine> lines;
        lines = menuLines();
        for (auto& line : lines)
            if (line.path == path)
                return &line;
        return nullptr;
    }

    /** Runs the action of the menu item at that path, as a click on it would. */
    void choose (const juce::String& path)
    {
        const auto* line = findLine (path);
        ASSERT_NE (line, nullptr) << path;
        ASSERT_TRUE (line->enabled) << path;
        ASSERT_TRUE (line->action != nullptr) << path;
        line->action();
    }

    float raw (const char* id) { return processor->getParameterStore().getRawParameterValue (id)->load(); }

    void setPlain (const char* id, float plain)
    {
        vornel::test::setParameter (*processor, id, plain);
    }

    /** Saves the current settings as a user preset, as the manager does for "Save As...". */
    void savePreset (const juce::String& name)
    {
        ASSERT_TRUE (presets().saveAsPreset (name)) << name;
        Access::refreshName (*editor);
    }

    juce::StringArray undoSteps()
    {
        processor->getParameterStore().copyState(); // the store records undo steps when it flushes
        return processor->getUndoManager().getUndoDescriptions();
    }

    juce::Array<juce::File> presetFiles()
    {
        return folder().findChildFiles (juce::File::findFilesAndDirectories, false, "*");
    }

    PresetManager::Identity identity() { return presets().getCurrentIdentity(); }
    juce::String shownName() { return Access::name (*editor).getButtonText(); }

    vornel::test::ScopedTemporaryHome home;
    vornel::test::FakeDesktopServices desktop;
    std::unique_ptr<VornelAudioProcessor> processor;
    std::unique_ptr<VornelAudioProcessorEditor> editor;
};
} // namespace vornel::test::presetbrowser
