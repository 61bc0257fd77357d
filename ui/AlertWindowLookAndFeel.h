#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/ThemePalette.h"

/** The look of the preset dialogs and confirmation boxes. Alert windows are top-level windows,
    so they inherit nothing from the editor: this look and feel carries the light palette's
    colours, and applyVornelAlertPalette recolours one window for the theme on screen. */
class VornelAlertWindowLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VornelAlertWindowLookAndFeel();
    ~VornelAlertWindowLookAndFeel() override;

    /** A V4 alert window that uses this look and feel; never null, owned by the caller. */
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    /** The box as the V4 look draws it, but with its icon whole inside the box, left of the
        text: the V4 look draws a triangle larger than the room the text leaves it, cut off by the
        box's top and left edges, with the message running over it. */
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;

    /** The V4 message font, with the characters it lacks drawn from a system font that has them:
        the messages quote preset names as the user typed them. The name boxes take it too. */
    juce::Font getAlertWindowMessageFont() override;

    /** Keeps a box where it was shown until the user moves it: a window manager answering an
        earlier request late can put a box that was centred as it showed at the screen's corner
        (seen under load with openbox). Every box this look makes takes it; the box owns it. */
    static void keepWhereShown (juce::Component& box);

    /** Where drawAlertBox puts the icon of a box of the given size. */
    static juce::Rectangle<float> iconArea (juce::Rectangle<int> boxBounds);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornelAlertWindowLookAndFeel)
};

/** The process-wide instance, created on first use and kept until exit. Message thread. */
VornelAlertWindowLookAndFeel& getVornelAlertWindowLookAndFeel();

/** A name as an alert box shows it. Control characters become blanks (a line feed in a name
    would add lines to the box), and a name wider than maxNameWidth in the box's message font, or
    longer than maxNameCharacters, is shortened in the middle with an ellipsis: the box takes its
    width and height from its text, and a long name would make it larger than the editor
    (1100 x 670), or run out of it where the name cannot be broken into lines. */
juce::String nameForAlertBox (const juce::String& name);

namespace vornel::ui
{
inline constexpr float maxNameWidth = 320.0f;
inline constexpr int maxNameCharacters = 60;
} // namespace vornel::ui

/** Recolours an alert window and its direct text buttons and text editors from a palette. It
    changes colours only; the caller repaints or sends a look-and-feel change afterwards. */
void applyVornelAlertPalette (juce::Component& window, const ThemePalette& palette);
