// What a user can read, measured from rendered pixels in both themes: alert texts, slider
// thumbs, the value box opened for typing (also on a dimmed knob), the highlighted item of every
// menu, and the console amount in Clean mode.

#include "presets/SystemClipboard.h"
#include "support/FakeDesktopServices.h"
#include "support/ProcessorTestAccess.h"
#include "ui/PasteTestFixture.h"
#include "ui/WindowManager.h"

namespace
{
using namespace vornel::test::ui;

// Light first, then dark; each test below runs its whole body once per entry, opening a fresh
// editor with that theme and resetting it at the end of the pass.
constexpr bool kThemes[] { false, true };
// Label for SCOPED_TRACE, so a failure names the theme it happened in.
const char* themeName (bool dark) { return dark ? "dark" : "light"; }

class EditorContrastTest : public PasteTest
{
protected:
    // Shortcut to the processor's preset manager, used to seed the preset folder and to place or
    // remove files in it.
    PresetManager& presets() { return processor->getPresetManager(); }

    /** Checks every text of an open alert: title and message, the field labels, the buttons and
        the text typed into its fields. */
    void expectReadable (juce::AlertWindow& alert, const char* what)
    {
        SCOPED_TRACE (what);
        // The snapshot is taken only once the alert is showing with a width and has had 50 ms of
        // messages to paint; reading it earlier could measure an empty or half-laid-out window.
        ASSERT_TRUE (pumpUntil ([&alert] { return alert.isShowing() && alert.getWidth() > 0; }));
        pump (50);
        const auto image = snapshot (alert);

        // top starts at the alert's bottom and is raised to the highest button, or to 14 pixels
        // above the highest text field for its label, so the band measured for title and message
        // ends above every control. Example: a field at y 120 and buttons at y 160 give top 106.
        int top = alert.getHeight();
        for (auto* child : alert.getChildren())
        {
            if (dynamic_cast<juce::TextButton*> (child) != nullptr)
                top = std::min (top, child->getY());
            else if (dynamic_cast<juce::TextEditor*> (child) != nullptr)
                top = std::min (top, child->getY() - 14); // its label stands above it
        }

        // The title and the message lie right of the icon, when there is one, above the controls.
        const int left = alert.getAlertType() == juce::MessageBoxIconType::NoIcon ? 4 : 84;
        // The band starts 28 pixels down and runs to top; with an icon it starts at x 84, so a
        // 400-wide alert is measured from x 84 over 312 pixels, and without one from x 4 over 392.
        const auto texts = measureInk (image, { left, 28, alert.getWidth() - left - 4, top - 28 });
        EXPECT_GE (texts.ratio, 4.5) << "title and message: " << texts.ink.toString() << " on " << texts.ground.toString();
        // The ink count shows that text was really drawn in the band, not just that whatever
        // pixels lie there differ enough.
        EXPECT_GT (texts.inkPixels, 100) << "title and message are drawn";

        for (auto* child : alert.getChildren())
        {
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
            {
                // reduced (3) leaves the button's outline out, so only its label on its fill is
                // measured.
                const auto ink = measureInk (image, button->getBounds().reduced (3));
                EXPECT_GE (ink.ratio, 4.5) << "button " << button->getButtonText();
                EXPECT_GT (ink.inkPixels, 10) << "button " << button->getButtonText();
            }
            else if (auto* field = dynamic_cast<juce::TextEditor*> (child); field != nullptr && field->isVisible())
            {
                // The label is read from the 14-pixel strip directly above the field, the same
                // offset used for top above.
                const auto label = measureInk (image, { field->getX(), field->getY() - 14, field->getWidth(), 14 });
                EXPECT_GE (label.ratio, 4.5) << "field label";
                const auto typed = measureInk (image, field->getBounds().reduced (3));
                EXPECT_GE (typed.ratio, 4.5) << "typed text";
            }
        }
    }
};

TEST_F (EditorContrastTest, EveryAlertTextStandsOutFromItsBackgroundInBothThemes)
{
    for (const bool dark : kThemes)
    {
        SCOPED_TRACE (themeName (dark));
        openEditor (dark);
        vornel::test::FakeDesktopServices desktop;
        editor->setDesktopServices (desktop);
        // The preset folder is emptied first, so "Warm Bus" is the only user preset and the
        // dialogs below start from a known list.
        for (const auto& file : presets().presetDirectory.findChildFiles (juce::File::findFiles, false, "*"))
            file.deleteFile();
        // With "Warm Bus" saved, the next Save As under the current name meets an existing file
        // and asks "Overwrite?".
        ASSERT_TRUE (presets().saveAsPreset ("Warm Bus"));

        // Save As under the current name: the dialog, then "Overwrite?".
        choosePresetMenuItem (*editor, "Save As...");
        auto* dialog = modalAlert();
        ASSERT_NE (dialog, nullptr);
        expectReadable (*dialog, "Save Preset As");
        for (auto* child : dialog->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == "Save")
                b->triggerClick();
        // The second alert comes after the click has been handled, so the test waits for one named
        // "Overwrite?" instead of reading modalAlert() at once.
        ASSERT_TRUE (pumpUntil ([] { auto* a = modalAlert(); return a != nullptr && a->getName() == "Overwrite?"; }));
        expectReadable (*modalAlert(), "Overwrite?");
        // Each alert is closed with result 0 and the test waits until no alert is modal, so the
        // next menu choice reads the window it opens and not the previous one.
        modalAlert()->exitModalState (0);
        ASSERT_TRUE (pumpUntil ([] { return modalAlert() == nullptr; }));

        choosePresetMenuItem (*editor, "Rename...");
        ASSERT_NE (modalAlert(), nullptr);
        expectReadable (*modalAlert(), "Rename Preset");
        modalAlert()->exitModalState (0);
        ASSERT_TRUE (pumpUntil ([] { return modalAlert() == nullptr; }));

        choosePresetMenuItem (*editor, "Delete");
        // Delete's confirmation is waited for, where Rename's is read right after the menu choice.
        ASSERT_TRUE (pumpUntil ([] { return modalAlert() != nullptr; }));
        EXPECT_EQ (modalAlert()->getName(), "Delete Preset");
        expectReadable (*modalAlert(), "Delete Preset");
        modalAlert()->exitModalState (0);
        ASSERT_TRUE (pumpUntil ([] { return modalAlert() == nullptr; }));

        // A failure report: a folder stands where the preset file would go.
        ASSERT_TRUE (presets().getPresetFile ("Stuck").createDirectory());
        choosePresetMenuItem (*editor, "Save As...");
        ASSERT_NE (modalAlert(), nullptr);
        modalAlert()->getTextEditor ("name")->setText ("Stuck");
        for (auto* child : modalAlert()->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == "Save")
                b->triggerClick();
        ASSERT_TRUE (pumpUntil ([] { auto* a = modalAlert(); return a != nullptr && a->getName() == "Preset Not Saved"; }));
        expectReadable (*modalAlert(), "Preset Not Saved");
        modalAlert()->exitModalState (0);
        ASSERT_TRUE (pumpUntil ([] { return modalAlert() == nullptr; }));
        presets().getPresetFile ("Stuck").deleteRecursively();
        // Ends the pass so the next theme opens its own editor.
        editor.reset();
    }
}

TEST_F (EditorContrastTest, LinearSliderThumbsStandOutFromTheirPanelInBothThemes)
{
    for (const bool dark : kThemes)
    {
        SCOPED_TRACE (themeName (dark));
        openEditor (dark, false);
        const auto image = snapshot (*editor);
        for (auto* slider : { &UserAccess::ceilingSlider (*editor), &UserAccess::consoleAmountSlider (*editor) })
        {
            ASSERT_TRUE (slider->isEnabled());
            // The thumb is a 9-pixel disc centred on the value's position, half way down the slider.
            const auto area = boundsInWindow (*editor, *slider);
            // x is the thumb's centre in window coordinates: the slider's left edge plus the
            // position of its current value.
            const int x = area.getX() + (int) slider->getPositionOfValue (slider->getValue());
            const int centreY = area.getY() + area.getHeight() / 2;
            // The panel colour is read one pixel below the slider's top in the same column, where
            // neither the thumb nor its shadow reaches.
            const auto panel = image.getPixelAt (x, area.getY() + 1); // above the thumb and its shadow
            juce::Colour thumb = panel;
            // A 5 by 3 block around the thumb's centre is scanned and the pixel least like the
            // panel is kept, so antialiased edges or a highlight on the disc cannot pull the
            // measure down.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -2; dx <= 2; ++dx)
                    if (const auto c = image.getPixelAt (x + dx, centreY + dy); contrastRatio (c, panel) > contrastRatio (thumb, panel))
                        thumb = c;
            // 3.0 is asked here, against 4.5 for text elsewhere in this file.
            EXPECT_GE (contrastRatio (thumb, panel), 3.0)
                << slider->getName() << ": " << thumb.toString() << " on " << panel.toString();
        }
        editor.reset();
    }
}

TEST_F (EditorContrastTest, AValueBoxOpenedForTypingUsesTheThemeAndTakesKiloHertz)
{
    for (const bool dark : kThemes)
    {
        SCOPED_TRACE (themeName (dark));
        openEditor (dark);
        const auto& palette = UserAccess::palette (*editor);
        auto& knob = UserAccess::eqBands (*editor)[2].freqSlider; // LMF, 300 Hz
        auto* box = valueBoxOf (knob);
        ASSERT_NE (box, nullptr);

        clickAt (*box);
        ASSERT_TRUE (pumpUntil ([box] { return box->getCurrentTextEditor() != nullptr; })) << "a click opens the box for typing";
        auto* field = box->getCurrentTextEditor();
        pump (50);
        // The field is measured alone and inside 2 pixels of its outline; its ground must be
        // exactly the theme's editorFill.
        const auto ink = measureInk (snapshot (*field), field->getLocalBounds().reduced (2));
        EXPECT_EQ (ink.ground, palette.editorFill) << ink.ground.toString();
        EXPECT_GE (ink.ratio, 4.5) << ink.ink.toString() << " on " << ink.ground.toString();

        auto& peer = *editor->getPeer();
        // Command+A selects the proposed value so the typing replaces it; the dark pass types "2
        // kHz" and the light pass "2k", and both must set B1_FREQ to 2000 within 0.5.
        pressKey (peer, juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0));
        typeText (peer, dark ? "2 kHz" : "2k");
        pressKey (peer, juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (pumpUntil ([this] { return std::abs (plain ("B1_FREQ") - 2000.0f) < 0.5f; })) << plain ("B1_FREQ");
        editor.reset();
    }
}

/** The text of an open value box as drawn now, inside the box's outline and without the caret
    at either end of it (it blinks). Drawn alone, or as the window shows it: a window's picture
    takes the fading of every component the box lies in. */
InkOnGround textOf (juce::TextEditor& field, juce::Component* window = nullptr)
{
    // The text's rectangle is the bounds of all its characters clipped to the field less 2 pixels,
    // then cut on the caret's side: a caret left of the text's centre moves the left edge to its
    // right, otherwise the right edge moves to its left. Example: text from 10 to 60 with the
    // caret at 58 to 60 gives 10 to 58.
    auto text = field.getTextBounds ({ 0, field.getTotalNumChars() }).getBounds().getIntersection (field.getLocalBounds().reduced (2));
    const auto caret = field.getCaretRectangle();
    text = caret.getCentreX() < text.getCentreX() ? text.withLeft (std::max (text.getX(), caret.getRight()))
                                                  : text.withRight (std::min (text.getRight(), caret.getX()));
    if (window == nullptr)
        return measureInk (snapshot (field), text);
    // Read through the window, the rectangle is turned into window coordinates and the pixels
    // include the alpha of every ancestor.
    return measureInk (snapshot (*window), window->getLocalArea (&field, text));
}

/** Whether two equal-sized pictures differ by no more than rounding in any channel. */
bool nearlySame (const juce::Image& a, const juce::Image& b)
{
    // Alpha is not compared, and a channel may differ by up to 2 before the pictures count as
    // different.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (std::abs (p.getRed() - q.getRed()) > 2 || std::abs (p.getGreen() - q.getGreen()) > 2
                || std::abs (p.getBlue() - q.getBlue()) > 2)
                return false;
        }
    return a.getBounds() == b.getBounds();
}

// Depth-first search for the first CaretComponent at any depth under parent; nullptr when there is
// none.
juce::CaretComponent* caretOf (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* caret = dynamic_cast<juce::CaretComponent*> (child))
            return caret;
        if (auto* inside = caretOf (*child))
            return inside;
    }
    return nullptr;
}

TEST_F (EditorContrastTest, TextTypedOrPastedIntoAValueBoxItsSelectionAndItsCaretStandOutInBothThemes)
{
    const juce::KeyPress selectAll ('a', juce::ModifierKeys::commandModifier, 0);
    for (const bool dark : kThemes)
    {
        SCOPED_TRACE (themeName (dark));
        openEditor (dark);
        const auto& palette = UserAccess::palette (*editor);
        auto& peer = *editor->getPeer();
        // The text the later Command+V brings in, as the check on the field's text after the paste
        // shows.
        serve ("1.5k");
        auto* box = valueBoxOf (UserAccess::eqBands (*editor)[2].freqSlider);
        ASSERT_NE (box, nullptr);
        clickAt (*box);
        ASSERT_TRUE (pumpUntil ([box] { return box->getCurrentTextEditor() != nullptr; }));
        auto& field = *box->getCurrentTextEditor();

        // A selected text must stand on a ground other than editorFill, so the selection shows;
        // unselected text must stand on editorFill itself. Either way the ratio must be at least
        // 4.5 and more than 10 ink pixels drawn.
        const auto expectReadable = [&field, &palette] (const char* what, bool selected) {
            SCOPED_TRACE (what);
            pump (50);
            const auto ink = textOf (field);
            if (selected)
                EXPECT_NE (ink.ground, palette.editorFill) << "the selection shows";
            else
                EXPECT_EQ (ink.ground, palette.editorFill) << ink.ground.toString();
            EXPECT_GE (ink.ratio, 4.5) << ink.ink.toString() << " on " << ink.ground.toString();
            EXPECT_GT (ink.inkPixels, 10) << "the text is drawn";
        };
        // The box opens with its value selected.
        expectReadable ("the value, selected as the box opens", true);
        pressKey (peer, selectAll);
        typeText (peer, "2k");
        expectReadable ("typed", false);
        pressKey (peer, selectAll);
        expectReadable ("typed and selected", true);
        pressKey (peer, juce::KeyPress ('v', juce::ModifierKeys::commandModifier, 0));
        // The paste reads the clipboard asynchronously; the test waits up to 20000 ms until no
        // read is under way before checking the text.
        ASSERT_TRUE (pumpUntil ([] { return vornel::systemclipboard::readsUnderWay() == 0; }, 20000));
        ASSERT_EQ (field.getText(), "1.5k");
        expectReadable ("pasted", false);

        auto* caret = caretOf (field);
        ASSERT_NE (caret, nullptr);
        // The caret drawn alone at scale 1; its pixel at x 0, half way down, is its ink, compared
        // against editorFill because it stands on unselected text.
        const auto drawn = caret->createComponentSnapshot (caret->getLocalBounds(), false, 1.0f);
        const auto caretInk = drawn.getPixelAt (0, drawn.getHeight() / 2);
        EXPECT_GE (contrastRatio (caretInk, palette.editorFill), 4.5) << "caret " << caretInk.toString();

        pressKey (peer, juce::KeyPress (juce::KeyPress::escapeKey));
        editor.reset();
    }
}

TEST_F (EditorContrastTest, TextTypedIntoTheValueBoxOfAFilterThatIsOutStandsOutInBothThemes)
{
    const juce::KeyPress selectAll ('a', juce::ModifierKeys::commandModifier, 0);
    for (const bool dark : kThemes)
    {
        SCOPED_TRACE (themeName (dark));
        openEditor (dark);
        const auto& palette = UserAccess::palette (*editor);
        auto& peer = *editor->getPeer();
        // Both filters are switched out, which dims their frequency knobs; each band waits until
        // its knob's alpha has dropped below 1.
        setPlain ("HP_ON", 0.0f);
        setPlain ("LP_ON", 0.0f);
        // Bands 0 and 7 are the two filters, HP and LP.
        for (const size_t band : { size_t (0), size_t (7) })
        {
            SCOPED_TRACE (band == 0 ? "HP" : "LP");
            auto& knob = UserAccess::eqBands (*editor)[band].freqSlider;
            ASSERT_TRUE (pumpUntil ([&knob] { return knob.getAlpha() < 1.0f; })) << "the knob of a filter that is out dims";
            auto* box = valueBoxOf (knob);
            ASSERT_NE (box, nullptr);
            // The knob's area in the window down to the top of its value box, captured before the
            // click to prove that opening the box leaves the knob dimmed.
            const auto knobArea = boundsInWindow (*editor, knob).withBottom (boundsInWindow (*editor, *box).getY());
            const auto fadedKnob = snapshot (*editor).getClippedImage (knobArea).createCopy();
            clickAt (*box);
            ASSERT_TRUE (pumpUntil ([box] { return box->getCurrentTextEditor() != nullptr; }));
            auto& field = *box->getCurrentTextEditor();
            EXPECT_TRUE (nearlySame (snapshot (*editor).getClippedImage (knobArea), fadedKnob)) << "the knob stays faded";

            // As the window shows it, faded knob and all.
            const auto expectReadable = [this, &field, &palette] (const char* what, bool selected) {
                SCOPED_TRACE (what);
                pump (50);
                const auto ink = textOf (field, editor.get());
                if (! selected)
                {
                    EXPECT_EQ (ink.ground, palette.editorFill) << ink.ground.toString();
                }
                EXPECT_GE (ink.ratio, 4.5) << ink.ink.toString() << " on " << ink.ground.toString();
                EXPECT_GT (ink.inkPixels, 10) << "the text is drawn";
            };
            expectReadable ("the value, selected as the box opens", true);
            pressKey (peer, selectAll);
            typeText (peer, "2k");
            expectReadable ("typed", false);
            pressKey (peer, selectAll);
            expectReadable ("typed and selected", true);

            // The caret blinks: the window is read while it shows.
            pressKey (peer, juce::KeyPress (juce::KeyPress::endKey));
            auto* caret = caretOf (field);
            ASSERT_NE (caret, nullptr);
            ASSERT_TRUE (pumpUntil ([caret] { return caret->isVisible(); }));
            const auto at = editor->getLocalArea (caret, caret->getLocalBounds());
            // The caret's left column half way down, taken from the window's picture.
            const auto caretInk = snapshot (*editor).getPixelAt (at.getX(), at.getCentreY());
            EXPECT_GE (contrastRatio (caretInk, palette.editorFill), 4.5) << "caret " << caretInk.toString();

            pressKey (peer, juce::KeyPress (juce::KeyPress::escapeKey));
            // Escape closes the box, and the test waits for that before the next band clicks its
            // own box.
            ASSERT_TRUE (pumpUntil ([box] { return box->getCurrentTextEditor() == nullptr; }));
        }
        editor.reset();
    }
}

/** The menu window now open (the modal component), after its messages ran. */
juce::Component* openMenu()
{
    // Messages run first so a menu opened by a click is already modal; a modal alert is not taken
    // for a menu.
    pump (50);
    auto* modal = juce::Component::getCurrentlyModalComponent();
    return modal != nullptr && dynamic_cast<juce::AlertWindow*> (modal) == nullptr ? modal : nullptr;
}

/** A menu window's item showing the given text. */
juce::Component* menuItem (juce::Component& menu, const juce::String& text)
{
    // Items are found by their accessibility title; the first match wins.
    for (auto* child : menu.getChildren())
        if (auto* handler = child->getAccessibilityHandler(); handler != nullptr && handler->getTitle() == text)
            return child;
    return nullptr;
}

/** The items of a menu window drawn highlighted now, each measured inside the highlight's
    outline (its text, tick and arrow on the highlight): a highlighted row stands on another
    ground than the menu's. */
std::map<juce::String, InkOnGround> highlightedItems (juce::Component& menu, juce::Colour menuGround)
{
    // Each titled child is measured inside 8 pixels left and right and 3 top and bottom of its
    // bounds; a ground other than the menu's marks it highlighted. The map is keyed by title, so
    // items with equal titles share one entry.
    const auto image = snapshot (menu);
    std::map<juce::String, InkOnGround> found;
    for (auto* item : menu.getChildren())
    {
        auto* handler = item->getAccessibilityHandler();
        if (handler == nullptr || handler->getTitle().isEmpty())
            continue;
        if (const auto ink = measureInk (image, item->getBounds().reduced (8, 3)); ink.ground != menuGround)
            found[handler->getTitle()] = ink;
    }
    return found;
}

void expectHighlightReadable (juce::Component& menu, const juce::String& text, juce::Colour menuGround)
{
    SCOPED_TRACE (text);
    const auto highlightedAlone = [&] {
        const auto found = highlightedItems (menu, menuGround);
        // The wait ends only when exactly the expected item is highlighted and no other, so a
        // stale highlight fails the check.
        return found.size() == 1 && found.count (text) == 1;
    };
    ASSERT_TRUE (pumpUntil (highlightedAlone, 4000)) << highlightedItems (menu, menuGround).size() << " items highlighted";
    // Measured again after the wait, from the state the wait confirmed.
    const auto ink = highlightedItems (menu, menuGround)[text];
    EXPECT_GE (ink.ratio, 4.5) << ink.ink.toString() << " on " << ink.ground.toString();
    EXPECT_GT (ink.inkPixels, 10) << "the text is drawn";
}

TEST_F (EditorContrastTest, TheHighlightedItemOfEveryMenuStandsOutInBothThemes)
{
    for (const bool dark : kThemes)
    {
        SCOPED_TRACE (themeName (dark));
        openEditor (dark);
        ASSERT_TRUE (presets().saveAsPreset ("Warm Bus"));
        ASSERT_TRUE (settleOnScreen (*editor));
        // The panel fill is the ground against which every menu row is judged: a row on any other
        // ground counts as highlighted.
        const auto ground = UserAccess::palette (*editor).panelFill;
        auto& peer = *editor->getPeer();
        const auto open = [] (juce::Component& button) {
            clickAt (button);
            auto* menu = openMenu();
            // Given.
            pump (300); // a menu follows the pointer only some time after it opened
            return menu;
        };
        const auto hover = [] (juce::Component& menu, const juce::String& text) {
            auto* item = menuItem (menu, text);
            ASSERT_NE (item, nullptr) << text;
            moveMouseTo (*item, item->getLocalBounds().getCentre());
        };
        const auto closeMenus = [] {
            // Cancelling all modal components closes submenus too, so the next menu opens from a
            // clean state.
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            pump (100);
        };

        // The preset menu, its item under the pointer, then one reached with the keys.
        auto& presetButton = UserAccess::presetNameButton (*editor);
        auto* menu = open (presetButton);
        ASSERT_NE (menu, nullptr) << "preset menu";
        hover (*menu, "Default");
        expectHighlightReadable (*menu, "Default", ground);
        closeMenus();
        menu = open (presetButton);
        ASSERT_NE (menu, nullptr) << "preset menu";
        // With no item under the pointer, one Down key must highlight "Default".
        pressKey (peer, juce::KeyPress (juce::KeyPress::downKey));
        expectHighlightReadable (*menu, "Default", ground);
        closeMenus();

        // My Presets, and a preset in it.
        menu = open (presetButton);
        ASSERT_NE (menu, nullptr) << "preset menu";
        hover (*menu, "My Presets");
        expectHighlightReadable (*menu, "My Presets", ground);
        // Hovering "My Presets" opens its submenu later; it is found by the item it shows.
        ASSERT_TRUE (pumpUntil ([menu] { return otherMenuShowing (menu, "Warm Bus") != nullptr; }));
        auto* mine = otherMenuShowing (menu, "Warm Bus");
        hover (*mine, "Warm Bus");
        expectHighlightReadable (*mine, "Warm Bus", ground);
        closeMenus();

        // The update menu.
        menu = open (*UserAccess::updateIndicator (*editor));
        ASSERT_NE (menu, nullptr) << "update menu";
        hover (*menu, "Check now");
        expectHighlightReadable (*menu, "Check now", ground);
        closeMenus();

        // The menu of a value box open for typing, from a right-click in it.
        auto* box = valueBoxOf (UserAccess::eqBands (*editor)[2].freqSlider);
        ASSERT_NE (box, nullptr);
        clickAt (*box);
        ASSERT_TRUE (pumpUntil ([box] { return box->getCurrentTextEditor() != nullptr; }));
        auto& field = *box->getCurrentTextEditor();
        const auto at = field.getLocalBounds().getCentre();
        const auto right = juce::ModifierKeys::rightButtonModifier;
        moveMouseTo (field, at);
        // The global modifiers hold the right button for the press and drop it before the release,
        // so the field receives a right-button press followed by a plain release.
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withFlags (right);
        sendMouse (field, at, juce::ModifierKeys (right));
        pump (10);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys::currentModifiers.withoutFlags (right);
        sendMouse (field, at, juce::ModifierKeys());
        menu = openMenu();
        pump (300);
        ASSERT_NE (menu, nullptr) << "value box menu";
        hover (*menu, "Select All");
        expectHighlightReadable (*menu, "Select All", ground);
        closeMenus();
        editor.reset();
    }
}

TEST_F (EditorContrastTest, ConsoleActivityBarLeavesTheCleanModeAmountAlone)
{
    openEditor (false, false);
    auto& e = *editor;
    const auto area = boundsInWindow (e, UserAccess::consoleAmountSlider (e));
    // The console amount slider's pixels as the window shows them.
    const auto amountPixels = [&e, area] { return snapshot (e).getClippedImage (area).createCopy(); };
    // Every pixel must match exactly, stricter than nearlySame.
    const auto samePixels = [] (const juce::Image& a, const juce::Image& b) {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    auto& meters = VornelProcessorTestAccess (*processor).meters();
    // Publishes meter readings that carry only the given console level.
    const auto showConsoleLevel = [&meters] (float levelDb) {
        vornel::editor::MeterReadings readings;
        readings.consoleLevelDb = levelDb;
        meters.publish (readings);
    };
    // Sixty ticks of -6 dB readings, each with a fresh block stamp, drive the console activity up;
    // it must end above 0.5.
    const auto runLoud = [&e, &meters, &showConsoleLevel] {
        for (int i = 0; i < 60; ++i)
        {
            showConsoleLevel (-6.0f);
            meters.stampBlock (juce::Time::getMillisecondCounterHiRes());
            UserAccess::tick (e);
        }
    };

    // Mode 0 is the Clean mode: its amount must keep the same pixels however loud the console
    // runs, while in mode 3 the activity bar must change them.
    for (const int mode : { 0, 3 })
    {
        SCOPED_TRACE (mode);
        setPlain ("CONSOLE_MODE", (float) mode);
        // A -120 dB level and 30 ticks let the palette settle; then up to 1000 more ticks let the
        // activity fall under 0.01, so the quiet picture holds no bar.
        showConsoleLevel (-120.0f);
        for (int i = 0; i < 30; ++i) // the mode's palette fades in over 22 ticks
            UserAccess::tick (e);
        for (int i = 0; i < 1000 && UserAccess::consoleActivity (e) > 0.01f; ++i)
            UserAccess::tick (e);
        const auto quiet = amountPixels();
        runLoud();
        ASSERT_GT (UserAccess::consoleActivity (e), 0.5f);
        const auto loud = amountPixels();
        EXPECT_EQ (samePixels (quiet, loud), mode == 0) << (mode == 0 ? "a bar over the Clean-mode amount" : "no bar while the console works");
    }
}
} // namespace
