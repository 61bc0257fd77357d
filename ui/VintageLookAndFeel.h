#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/ThemePalette.h"

#include <functional>
#include <optional>

namespace vornel::ui
{
/** The editor's hardware look: soft rounded buttons, embossed toggle switches (toggle buttons
    whose properties hold "embossed"), flat popup menus, thin linear sliders and textured rotary
    knobs. Its colours come from the colour IDs the editor writes and the five theme members
    below, which the editor sets from the palette in use. */
class VintageLookAndFeel : public juce::LookAndFeel_V4
{
public:
    VintageLookAndFeel() = default;
    ~VintageLookAndFeel() override = default;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;

    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator,
                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area,
                                     const juce::String& sectionName) override;
    juce::Font getPopupMenuFont() override;
    /** None: every menu opens as a window of its own, placed whole on the screen, whatever
        component holds its button. A menu inside a component is cut off at that component's
        edges (the header strip left the update menu no room at all). */
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options&) override { return nullptr; }
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                           juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

    /** Side of the knob square for a rotary slider of the given size: kept within 8..51 pixels
        so knobs stay legible in small cells and never outgrow the texture's design size. */
    static float knobDiameterFor (int width, int height) noexcept;

    /** The knob cap texture, decoded from the embedded PNG once per process; invalid when the
        data cannot be decoded (the knob then draws a plain disc). */
    static const juce::Image& knobTexture();

    // Theme state, written only by the editor's theme code.
    juce::Colour scaleColour { 0xff202224 };
    juce::Colour menuBackground { 0xfff7f5ef };
    juce::Colour menuOutline { 0xffd6d2ca };
    juce::Colour accentColour { 0xffc43a2f };
    std::optional<ThemePalette> palette;

    /** Called with the typing editor of a value box this look and feel made, each time the box
        opens for typing (the window routes its paste here). The look and feel outlives its boxes. */
    std::function<void (juce::TextEditor&)> onValueBoxEditorShown;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VintageLookAndFeel)
};
} // namespace vornel::ui
