/*
 * Styles the preset dialogs and confirmation boxes. The look and feel starts with the classic
 * palette's colours, builds V4 alert windows that draw through it, and gives each a self-deleting
 * keeper that holds the box at the centre where it first appeared. drawAlertBox draws the icon in
 * a fixed column left of the message, using the same rectangle iconArea reports.
 * applyVornelAlertPalette later recolours one window and its direct buttons and editors for the
 * theme on screen. nameForAlertBox shortens names using the shared instance's message font.
 */
#include "ui/AlertWindowLookAndFeel.h"

#include "common/JuceCompat.h"
#include "ui/FontFallback.h"
#include "ui/ShownName.h"

#include <optional>

namespace
{
// Used on the window itself and again on each direct TextEditor child in applyVornelAlertPalette.
void applyTextEditorColours (juce::Component& c, const ThemePalette& p)
{
    c.setColour (juce::TextEditor::backgroundColourId, p.editorFill);
    c.setColour (juce::TextEditor::textColourId, p.textSecondary);
    c.setColour (juce::TextEditor::outlineColourId, p.editorOutline);
    c.setColour (juce::TextEditor::focusedOutlineColourId, p.accent);
    // A translucent accent under the field's own text colour: selected text in the accent (light
    // theme) or in chalk (dark theme) on the full accent could not be read.
    c.setColour (juce::TextEditor::highlightColourId, p.accent.withAlpha (0.3f));
    c.setColour (juce::TextEditor::highlightedTextColourId, p.textSecondary);
}
} // namespace

// These are only defaults for every window this look makes; applyVornelAlertPalette overrides them
// per window.
VornelAlertWindowLookAndFeel::VornelAlertWindowLookAndFeel()
{
    const auto& classic = vornel::ui::classicThemePalette();
    setColour (juce::AlertWindow::backgroundColourId, classic.panelFill);
    setColour (juce::AlertWindow::textColourId, classic.textPrimary);
    setColour (juce::AlertWindow::outlineColourId, classic.panelOutline);
    setColour (juce::TextButton::buttonColourId, classic.controlFill);
    setColour (juce::TextButton::buttonOnColourId, classic.accent);
    setColour (juce::TextButton::textColourOffId, classic.controlText);
    setColour (juce::TextButton::textColourOnId, classic.controlTextOn);
}

VornelAlertWindowLookAndFeel::~VornelAlertWindowLookAndFeel() = default;

juce::AlertWindow* VornelAlertWindowLookAndFeel::createAlertWindow (const juce::String& title,
                                                                    const juce::String& message,
                                                                    const juce::String& button1,
                                                                    const juce::String& button2,
                                                                    const juce::String& button3,
                                                                    juce::MessageBoxIconType iconType,
                                                                    int numButtons,
                                                                    juce::Component* associatedComponent)
{
    // The keeper is attached here, before the caller shows the box, so the first visibility change
    // can record where it appeared.
    auto* window = juce::LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType,
                                                            numButtons, associatedComponent);
    window->setLookAndFeel (this);
    keepWhereShown (*window);
    return window;
}

namespace
{
/** Watches one box: once it shows, a move the user did not make puts it back where it showed. */
class PlacementKeeper final : private juce::ComponentListener, private juce::MouseListener
{
public:
    // Mouse events from all nested children count, so a press anywhere in the box, a button
    // included, marks it as moved by the user.
    explicit PlacementKeeper (juce::Component& watched) : box (watched)
    {
        box.addComponentListener (this);
        box.addMouseListener (this, true);
    }

private:
    void componentVisibilityChanged (juce::Component& c) override
    {
        // Only the first time the box is visible on the desktop is recorded; later shows keep that
        // first centre.
        if (c.isVisible() && c.isOnDesktop() && ! shownAt.has_value())
            shownAt = c.getBounds().getCentre();
    }

    void componentMovedOrResized (juce::Component& c, bool wasMoved, bool) override
    {
        // A few times at most: a window manager that insists wins.
        if (! wasMoved || ! shownAt.has_value() || userMoved || restores >= 4
            || c.getBounds().getCentre().getDistanceFrom (*shownAt) <= 2)
            return;
        ++restores;
        // The move is made later, outside this callback. The SafePointer becomes null if the box
        // is deleted before then, and the call does nothing. The move it makes lands within 2
        // pixels, so its own callback returns early.
        const juce::Component::SafePointer<juce::Component> safe (&c);
        juce::MessageManager::callAsync ([safe, centre = *shownAt] {
            if (safe != nullptr)
                safe->setCentrePosition (centre);
        });
    }

    void mouseDown (const juce::MouseEvent&) override { userMoved = true; }

    // The box is the keeper's only owner: the keeper unhooks itself and frees itself when the box
    // goes.
    void componentBeingDeleted (juce::Component& c) override
    {
        c.removeComponentListener (this);
        c.removeMouseListener (this);
        delete this;
    }

    juce::Component& box;
    std::optional<juce::Point<int>> shownAt;
    bool userMoved = false;
    int restores = 0;
};
} // namespace

void VornelAlertWindowLookAndFeel::keepWhereShown (juce::Component& box)
{
    // No one holds this pointer; it is freed in componentBeingDeleted.
    new PlacementKeeper (box); // deletes itself with the box
}

namespace
{
// The room the alert window leaves left of its text when it has an icon, and where that text
// starts from the top.
constexpr int kIconColumn = 80;
// The same offset places the icon's top and the message's top, keeping them level.
constexpr int kTextTop = 30;
constexpr float kIconSide = 44.0f;
} // namespace

juce::Rectangle<float> VornelAlertWindowLookAndFeel::iconArea (juce::Rectangle<int> boxBounds)
{
    // Centred in the column left of the text, its top level with the title's.
    const float x = (float) boxBounds.getX() + ((float) kIconColumn - kIconSide) * 0.5f;
    // With the column 80 wide and the icon 44, x is the box's x plus 18 and y is the box's y plus
    // 30, giving a 44 x 44 square.
    return { x, (float) (boxBounds.getY() + kTextTop), kIconSide, kIconSide };
}

void VornelAlertWindowLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                                 const juce::Rectangle<int>&, juce::TextLayout& textLayout)
{
    constexpr float cornerSize = 4.0f;
    // The 2-pixel stroke is centred on the edge, so half of it falls outside the component. The
    // body fills from one pixel in, which leaves the inner half of the outline showing.
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    int iconSpaceUsed = 0;
    if (alert.getAlertType() != juce::MessageBoxIconType::NoIcon)
    {
        // The V4 shapes and colours, at a size that fits the column.
        const auto area = iconArea (bounds);
        juce::Path icon;
        juce::Colour colour;
        char character;
        if (alert.getAlertType() == juce::MessageBoxIconType::WarningIcon)
        {
            character = '!';
            icon.addTriangle (area.getCentreX(), area.getY(), area.getRight(), area.getBottom(), area.getX(), area.getBottom());
            icon = icon.createPathWithRoundedCorners (3.0f);
            colour = juce::Colour (0x66ff2a00);
        }
        else
        {
            character = alert.getAlertType() == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (area);
            colour = juce::Colour (0xff00b0b9).withAlpha (0.4f);
        }

        // The mark sits in the triangle's lower, wider part.
        const auto markArea = character == '!' ? area.withTrimmedTop (area.getHeight() * 0.3f) : area;
        juce::GlyphArrangement mark;
        // The character is fitted on one line in a bold font three quarters the height of its
        // area.
        mark.addFittedText (vornel::compat::makeFont (markArea.getHeight() * 0.75f, true),
                            juce::String::charToString ((juce::juce_wchar) (juce::uint8) character), markArea.getX(),
                            markArea.getY(), markArea.getWidth(), markArea.getHeight(), juce::Justification::centred, 1);
        mark.createPath (icon);
        // Even-odd filling makes the glyph's outline a hole in the shape, so the mark shows the
        // body colour through the icon.
        icon.setUsingNonZeroWinding (false);
        g.setColour (colour);
        g.fillPath (icon);
        // The text moves right by the whole column only when an icon is drawn.
        iconSpaceUsed = kIconColumn;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // The textArea argument is not used. The message runs from kTextTop down to 20 pixels above
    // the button row, and starts after the icon column.
    const juce::Rectangle<int> textBounds (bounds.getX() + iconSpaceUsed, kTextTop, bounds.getWidth() - iconSpaceUsed,
                                           bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    textLayout.draw (g, textBounds.toFloat());
}

juce::Font VornelAlertWindowLookAndFeel::getAlertWindowMessageFont()
{
    // Characters the V4 font lacks come from a fallback font, because messages quote preset names
    // as they were typed.
    return vornel::ui::withFontFallback (juce::LookAndFeel_V4::getAlertWindowMessageFont());
}

VornelAlertWindowLookAndFeel& getVornelAlertWindowLookAndFeel()
{
    // Constructed on the first call.
    static VornelAlertWindowLookAndFeel instance;
    return instance;
}

juce::String nameForAlertBox (const juce::String& name)
{
    // Measured in the same font the box draws with, so the shortened width matches what is shown.
    return vornel::ui::shortenedInMiddle (name, getVornelAlertWindowLookAndFeel().getAlertWindowMessageFont(),
                                          vornel::ui::maxNameWidth, vornel::ui::maxNameCharacters);
}

void applyVornelAlertPalette (juce::Component& window, const ThemePalette& p)
{
    window.setColour (juce::AlertWindow::backgroundColourId, p.panelFill);
    window.setColour (juce::AlertWindow::textColourId, p.textPrimary);
    window.setColour (juce::AlertWindow::outlineColourId, p.panelOutline);
    applyTextEditorColours (window, p);

    // Only direct children are recoloured; components nested deeper keep their colours.
    for (auto* child : window.getChildren())
    {
        if (child == nullptr)
            continue;

        if (auto* button = dynamic_cast<juce::TextButton*> (child))
        {
            button->setColour (juce::TextButton::buttonColourId, p.controlFill);
            button->setColour (juce::TextButton::buttonOnColourId, p.accent);
            button->setColour (juce::TextButton::textColourOffId, p.controlText);
            button->setColour (juce::TextButton::textColourOnId, p.controlTextOn);
        }
        else if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
        {
            applyTextEditorColours (*editor, p);
            // The colour id affects text entered afterwards, so text already in the field is
            // recoloured here.
            editor->applyColourToAllText (p.textSecondary);
        }
    }
}
