/*
 * Builds two editor widgets: a knob that can fade while its value box stays readable, and a small
 * hand-painted solo-listen switch. FadingKnob registers itself as listener on each Label child of
 * the slider, so opening or closing the value editor runs showFade. showFade puts the component at
 * full alpha while typing and back at the fade otherwise. paint then applies the fade to the knob
 * alone through a transparency layer, so only the box stands out. BandControls only sets its
 * listen button to toggle on click.
 */
#include "plugin/editor/BandControls.h"

#include "common/JuceCompat.h"

namespace vornel::editor
{
// The knob added itself as listener to each Label child in childrenChanged; it is taken off here
// so no label keeps this listener once the knob is gone.
FadingKnob::~FadingKnob()
{
    for (auto* child : getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            box->removeListener (this);
}

void FadingKnob::setFade (float alpha)
{
    fade = alpha;
    // While the box is open and the fade is below 1, the component stays at alpha 1 and paint
    // applies the fade to the knob itself. For example, fade 0.3 while typing gives alpha 1 with a
    // 0.3 layer.
    setAlpha (typing() && fade < 1.0f ? 1.0f : fade);
    repaint();
}

void FadingKnob::paint (juce::Graphics& g)
{
    // While the box is open the window draws this knob at full strength for the box's sake: the
    // knob itself keeps its fade.
    if (fade < 1.0f && typing())
    {
        // The layer scales only what Slider::paint draws. The value box is a child, painted after
        // this at the component's own alpha.
        g.beginTransparencyLayer (fade);
        juce::Slider::paint (g);
        g.endTransparencyLayer();
    }
    else
    {
        juce::Slider::paint (g);
    }
}

void FadingKnob::childrenChanged()
{
    juce::Slider::childrenChanged();
    // The slider makes its value box anew at every look-and-feel change.
    for (auto* child : getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            box->addListener (this);
    // Reapplies the alpha for the new children; showFade leaves it alone at full fade.
    showFade();
}

bool FadingKnob::typing() const
{
    // True when any Label child has its text editor open.
    for (auto* child : getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child); box != nullptr && box->isBeingEdited())
            return true;
    return false;
}

void FadingKnob::showFade()
{
    // At fade 1 setFade has already set alpha 1, so there is nothing to change.
    if (fade < 1.0f)
        setAlpha (typing() ? 1.0f : fade);
}

// The fill starts from the button colour and is blended towards the on colour: 15% when toggled
// on, 7% when only hovered. While pressed, each channel is divided by 1.08, so a red of 216
// becomes 200.
void BandListenButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const int w = getWidth();
    const int h = getHeight();
    // Inset one pixel on each side so the outline is not clipped at the edges; std::max keeps the
    // size at zero or more for buttons under 2 pixels.
    const juce::Rectangle<float> r (1.0f, 1.0f, (float) std::max (0, w - 2), (float) std::max (0, h - 2));

    const auto onColour = findColour (juce::TextButton::buttonOnColourId);
    const auto offText = findColour (juce::TextButton::textColourOffId);
    auto fill = findColour (juce::TextButton::buttonColourId);
    if (getToggleState())
        fill = fill.interpolatedWith (onColour, 0.15f);
    else if (shouldDrawButtonAsHighlighted)
        fill = fill.interpolatedWith (onColour, 0.07f);
    if (shouldDrawButtonAsDown)
    {
        auto darken = [] (juce::uint8 c) { return (juce::uint8) ((float) c / 1.08f); };
        fill = juce::Colour (darken (fill.getRed()), darken (fill.getGreen()), darken (fill.getBlue()), fill.getAlpha());
    }

    g.setColour (fill);
    g.fillRoundedRectangle (r, 3.0f);

    juce::Colour textColour;
    if (getToggleState())
    {
        g.setColour (onColour);
        g.drawRoundedRectangle (r, 3.0f, 1.2f);
        textColour = onColour;
    }
    else
    {
        // The off outline is stronger when hovered: alpha byte 0xa6 (about 65%) against 0x47
        // (about 28%).
        g.setColour (offText.withAlpha ((juce::uint8) (shouldDrawButtonAsHighlighted ? 0xa6 : 0x47)));
        g.drawRoundedRectangle (r, 3.0f, 0.8f);
        textColour = offText.withAlpha (shouldDrawButtonAsHighlighted ? 1.0f : 0.78f);
    }

    g.setColour (textColour);
    g.setFont (vornel::compat::makeFont (11.0f, true));
    g.drawText ("S", juce::Rectangle<int> (0, 0, w, h), juce::Justification::centred, false);

    // The focus ring sits 2 pixels inside r, at w - 6 by h - 6 clamped at zero. A 24 by 20 button
    // gets an 18 by 14 ring at (3, 3).
    if (hasKeyboardFocus (true))
    {
        g.setColour (onColour);
        g.drawRoundedRectangle (juce::Rectangle<float> (3.0f, 3.0f, (float) std::max (0, std::max (0, w - 2) - 4),
                                                        (float) std::max (0, std::max (0, h - 2) - 4)),
                                2.0f, 0.8f);
    }
}

BandControls::BandControls()
{
    // paintButton reads the toggle state for its on look, so a click must flip it.
    listenButton.setClickingTogglesState (true);
}

BandControls::~BandControls() = default;
} // namespace vornel::editor
