#include "plugin/editor/TextBoxPaste.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include "presets/PresetJson.h"
#include "presets/SystemClipboard.h"

namespace vornel::editor
{
namespace
{
using SafeBox = juce::Component::SafePointer<juce::TextEditor>;

bool isPasteKey (const juce::KeyPress& key)
{
    return key == juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0)
           || key == juce::KeyPress (juce::KeyPress::insertKey, juce::ModifierKeys::shiftModifier, 0);
}

void sayNotPasted (juce::TextEditor& box, const juce::String& message)
{
    // The editor's themed box, centred on the editor, as its other boxes are: the top-level
    // window is the host's or the Standalone's, with the framework's own look.
    juce::Component* owner = box.findParentComponentOfClass<juce::AudioProcessorEditor>();
    if (owner == nullptr)
        owner = box.getTopLevelComponent();
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Text Not Pasted", message, "OK", owner);
}

/** Takes a box's paste keys before the box does, and gives it a right-click menu of its own whose
    Paste comes here too. Owned by the box: it goes when the box goes. */
class PasteRoute final : private juce::KeyListener, private juce::MouseListener, private juce::ComponentListener
{
public:
    explicit PasteRoute (juce::TextEditor& textBox) : box (textBox)
    {
        // The box's own menu would paste the framework's way, PRIMARY included.
        box.setPopupMenuEnabled (false);
        box.addKeyListener (this);
        box.addMouseListener (this, true);
        box.addComponentListener (this);
        remember();
    }

private:
    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        if (! isPasteKey (key))
            return false;
        paste();
        return true;
    }

    bool keyStateChanged (bool, juce::Component*) override
    {
        remember(); // on a release, after the key has done its work
        return false;
    }

    // Listeners hear a mouse event after the box has handled it.
    void mouseEnter (const juce::MouseEvent&) override { remember(); }
    void mouseMove (const juce::MouseEvent&) override { remember(); }
    void mouseDrag (const juce::MouseEvent&) override { remember(); }
    void mouseUp (const juce::MouseEvent&) override { remember(); }
    void mouseDoubleClick (const juce::MouseEvent&) override { remember(); }

    void mouseDown (const juce::MouseEvent& e) override
    {
        if (! e.mods.isPopupMenu())
        {
            remember();
            return;
        }
        // Without its menu the box took the right-click for a left one and dropped the selection
        // the menu is about.
        if (remembered.getEnd() <= box.getTotalNumChars())
            box.setHighlightedRegion (remembered);
        showMenu();
    }

    void componentBeingDeleted (juce::Component&) override
    {
        box.removeKeyListener (this);
        box.removeMouseListener (this);
        box.removeComponentListener (this);
        delete this;
    }

    void remember() { remembered = box.getHighlightedRegion(); }

    /** The items the box's own menu has, with this Paste. */
    void showMenu()
    {
        const SafeBox safe (&box);
        const auto with = [safe] (std::function<void (juce::TextEditor&)> action) {
            return [safe, action] {
                if (auto* b = safe.getComponent())
                    action (*b);
            };
        };
        const auto writable = ! box.isReadOnly();
        const auto selected = ! box.getHighlightedRegion().isEmpty();
        const auto self = juce::WeakReference<PasteRoute> (this);

        juce::PopupMenu menu;
        menu.setLookAndFeel (&box.getLookAndFeel());
        menu.addItem (juce::PopupMenu::Item ("Cut").setEnabled (writable).setAction (with ([] (auto& b) { b.cutToClipboard(); })));
        menu.addItem (juce::PopupMenu::Item ("Copy").setEnabled (selected).setAction (with ([] (auto& b) { b.copyToClipboard(); })));
        menu.addItem (juce::PopupMenu::Item ("Paste").setEnabled (writable).setAction ([self] {
            if (auto* route = self.get())
                route->paste();
        }));
        menu.addItem (juce::PopupMenu::Item ("Delete").setEnabled (writable).setAction (with ([] (auto& b) { b.insertTextAtCaret ({}); })));
        menu.addSeparator();
        menu.addItem (juce::PopupMenu::Item ("Select All").setAction (with ([] (auto& b) { b.selectAll(); })));
        if (writable)
        {
            menu.addSeparator();
            menu.addItem (juce::PopupMenu::Item ("Undo").setAction (with ([] (auto& b) { b.undo(); })));
            menu.addItem (juce::PopupMenu::Item ("Redo").setAction (with ([] (auto& b) { b.redo(); })));
        }
        menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&box).withMousePosition());
    }

    void paste()
    {
        // A second paste while one is under way would only bring the same text again.
        if (box.isReadOnly() || reading)
            return;
        reading = true;

        const SafeBox safe (&box);
        const auto self = juce::WeakReference<PasteRoute> (this);
        vornel::systemclipboard::readTextAsync (box, vornel::presetjson::maximumTextBytes, [safe, self] (ClipboardText clipboard) {
            if (auto* route = self.get())
                route->reading = false;
            auto* b = safe.getComponent();
            if (b == nullptr)
                return; // the box closed meanwhile

            switch (clipboard.outcome)
            {
                case ClipboardText::Outcome::read:
                    if (clipboard.text.isNotEmpty() && ! b->isReadOnly())
                        b->insertTextAtCaret (clipboard.text);
                    break;
                case ClipboardText::Outcome::tooLarge:
                    sayNotPasted (*b, "The clipboard holds more than 1 MiB of text. Nothing was pasted.");
                    break;
                case ClipboardText::Outcome::unreadable:
                    sayNotPasted (*b, "The clipboard could not be read. Nothing was pasted.");
                    break;
            }
        });
    }

    juce::TextEditor& box;
    juce::Range<int> remembered;
    bool reading = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PasteRoute)
    JUCE_DECLARE_NON_COPYABLE (PasteRoute)
};
} // namespace

void routePasteThroughClipboardReader (juce::TextEditor& box)
{
    new PasteRoute (box); // owned by the box from here on
}
} // namespace vornel::editor
