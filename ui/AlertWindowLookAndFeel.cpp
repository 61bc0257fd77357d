#include "ui/AlertWindowLookAndFeel.h"

namespace
{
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
    auto* window = juce::LookAndFeel_V4::createAlertWindow (title, message, button1, button2, button3, iconType,
                                                            numButtons, associatedComponent);
    window->setLookAndFeel (this);
    return window;
}

VornelAlertWindowLookAndFeel& getVornelAlertWindowLookAndFeel()
{
    static VornelAlertWindowLookAndFeel instance;
    return instance;
}

void applyVornelAlertPalette (juce::Component& window, const ThemePalette& p)
{
    window.setColour (juce::AlertWindow::backgroundColourId, p.panelFill);
    window.setColour (juce::AlertWindow::textColourId, p.textPrimary);
    window.setColour (juce::AlertWindow::outlineColourId, p.panelOutline);
    applyTextEditorColours (window, p);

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
            editor->applyColourToAllText (p.textSecondary);
        }
    }
}
