/*
 * Draws the editor's controls for VintageLookAndFeel. Buttons and embossed toggles are stacked
 * from a one-pixel drop shadow, a fill and an outline, all coloured from the component's own
 * colour IDs. Popup menus take the theme members menuBackground, menuOutline and accentColour. A
 * rotary knob is built in layers: scale dots, contact shadows, base ring, face, textured cap and
 * pointer, with the cap's measured opaque middle used to cut away the layers it would hide. When
 * the optional palette is set, alert windows and slider value boxes are recoloured from it;
 * otherwise they keep their defaults.
 */
#include "ui/VintageLookAndFeel.h"

#include "common/JuceCompat.h"
#include "ui/AlertWindowLookAndFeel.h"
#include "ui/FontFallback.h"

#include <BinaryData.h>

#include <algorithm>
#include <cmath>

namespace vornel::ui
{
namespace
{
using vornel::compat::makeFont;

// Only the key's presence counts, whatever value it holds; this picks between the embossed look
// and the stock toggle in drawToggleButton.
bool isEmbossed (const juce::Component& c)
{
    return c.getProperties().contains ("embossed");
}

// Example: angle pi/2 at distance 10 gives (centre.x + 10, centre.y), three o'clock; angle 0 gives
// the point straight above the centre.
juce::Point<float> pointOnDial (juce::Point<float> centre, float angle, float distance) noexcept
{
    // Angles run clockwise from 12 o'clock.
    return { centre.x + distance * std::sin (angle), centre.y - distance * std::cos (angle) };
}

// Takes a diameter, not a radius: callers pass 2.2 for the middle scale dot and twice
// pointerRadius for the pointer.
void fillDisc (juce::Graphics& g, juce::Point<float> centre, float diameter)
{
    g.fillEllipse (centre.x - diameter * 0.5f, centre.y - diameter * 0.5f, diameter, diameter);
}

/** Where the knob cap image covers what lies below it, in the image's own pixels. */
struct CapCoverage
{
    // The defaults, zero radius and an empty rectangle, are what measureCap returns for an invalid
    // or non-square image: nothing below the cap is cut away and no clip is applied.
    float opaqueRadius = 0.0f;    // around the image centre, every pixel nearer than this is opaque
    juce::Rectangle<int> visible; // every pixel outside is fully transparent
};

CapCoverage measureCap (const juce::Image& image)
{
    CapCoverage coverage;
    // One centre value serves both axes, so only square images are measured.
    if (! image.isValid() || image.getWidth() != image.getHeight())
        return coverage;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    // For a 64-pixel image the centre is 31.5, so pixels 31 and 32 are equally far from it.
    const float centre = (float) (image.getWidth() - 1) * 0.5f;
    // Starts just past the edge midpoints, so a fully opaque image still reports a radius reaching
    // its edges.
    float nearestSeeThrough = centre + 1.0f;
    int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto alpha = pixels.getPixelColour (x, y).getAlpha();
            // Any pixel short of full alpha ends the opaque disc at its distance from the centre.
            if (alpha < 255)
                nearestSeeThrough = std::min (nearestSeeThrough, std::hypot ((float) x - centre, (float) y - centre));
            if (alpha > 0)
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
        }
    coverage.opaqueRadius = nearestSeeThrough;
    // right stays -1 when no pixel has any alpha, leaving visible empty.
    if (right >= left)
        coverage.visible = { left, top, right - left + 1, bottom - top + 1 };
    return coverage;
}

/** The disc in `bounds` less an octagon inscribed in the circle of `holeRadius` round
    `holeCentre` (even-odd), where that lies well inside the disc: a fill gives every pixel
    outside the octagon exactly what the plain disc gives and leaves the octagon alone (its rim
    pixels in part). Straight sides keep the cut cheap to scan, unlike a second flat-topped arc. */
juce::Path discAround (juce::Rectangle<float> bounds, juce::Point<float> holeCentre, float holeRadius)
{
    juce::Path disc;
    disc.addEllipse (bounds);
    // Clear of the outer edge's smoothing and of the curve's flattening.
    const float room = bounds.getWidth() * 0.5f - bounds.getCentre().getDistanceFrom (holeCentre) - 2.5f;
    const float r = std::min (holeRadius, room);
    // A radius of 1 or less, including the negative one a knob without a cap passes, returns the
    // plain disc with no cut.
    if (r > 1.0f)
    {
        const float a = r * 0.3826834f, c = r * 0.9238795f; // sin, cos of 22.5 degrees
        // Vertices sit 22.5 degrees either side of each axis, starting at the left end of the top
        // edge and going clockwise.
        disc.startNewSubPath (holeCentre.x - a, holeCentre.y - c);
        disc.lineTo (holeCentre.x + a, holeCentre.y - c);
        disc.lineTo (holeCentre.x + c, holeCentre.y - a);
        disc.lineTo (holeCentre.x + c, holeCentre.y + a);
        disc.lineTo (holeCentre.x + a, holeCentre.y + c);
        disc.lineTo (holeCentre.x - a, holeCentre.y + c);
        disc.lineTo (holeCentre.x - c, holeCentre.y + a);
        disc.lineTo (holeCentre.x - c, holeCentre.y - a);
        disc.closeSubPath();
        // Even-odd filling turns the octagon, which lies wholly inside the disc, into a hole
        // whatever its winding direction.
        disc.setUsingNonZeroWinding (false);
    }
    return disc;
}
} // namespace

//==============================================================================
void VintageLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool highlighted, bool down)
{
    // The backgroundColour argument is ignored; the fill comes from the button's buttonColourId.
    const bool on = button.getToggleState();
    const bool disabled = ! button.isEnabled();
    const auto onColour = button.findColour (juce::TextButton::buttonOnColourId);
    auto fill = button.findColour (juce::TextButton::buttonColourId);

    // Nudges compound: a highlighted on button moves 5.5 % toward the on colour, then another 4.5
    // % of what is left.
    if (on)
        fill = fill.interpolatedWith (onColour, 0.055f);
    if (highlighted)
        fill = fill.interpolatedWith (onColour, on ? 0.045f : 0.025f);
    if (down)
        fill = fill.darker (0.035f);

    // Inset by 0.75 on each side, so the 1-pixel-lower shadow still ends 0.25 inside the bottom
    // edge.
    const auto w = std::max (0.0f, (float) button.getWidth() - 1.5f);
    const auto h = std::max (0.0f, (float) button.getHeight() - 1.5f);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) (disabled ? 0x06 : 0x0e)));
    g.fillRoundedRectangle (0.75f, 1.75f, w, h, 4.0f);

    g.setColour (disabled ? fill.withMultipliedAlpha (0.55f) : fill);
    g.fillRoundedRectangle (0.75f, 0.75f, w, h, 4.0f);

    // An on button is outlined in its on colour; an off one borrows the ComboBox outline colour,
    // fainter when disabled.
    const auto outline = on ? onColour.withMultipliedAlpha (disabled ? 0.35f : 0.92f)
                            : button.findColour (juce::ComboBox::outlineColourId)
                                  .withMultipliedAlpha (disabled ? 0.35f : 0.72f);
    g.setColour (outline);
    g.drawRoundedRectangle (0.75f, 0.75f, w, h, 4.0f, 0.85f);
}

// The size is fixed at 10.5 whatever the button height.
juce::Font VintageLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    // The preset name shows on a button, in whatever script the user typed it.
    return withFontFallback (makeFont (10.5f, true));
}

void VintageLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                             : juce::TextButton::textColourOffId);
    if (! button.isEnabled())
        colour = colour.withMultipliedAlpha (0.42f);

    g.setColour (colour);
    // Fetched through the virtual getter, so an override of the font also applies here.
    g.setFont (getTextButtonFont (button, button.getHeight()));
    // Insets of 4 pixels left and right and 1 top and bottom; one line, squeezed horizontally to
    // no less than 88 % before it is cut.
    g.drawFittedText (button.getButtonText(), 4, 1, std::max (0, button.getWidth() - 8),
                      std::max (0, button.getHeight() - 2), juce::Justification::centred, 1, 0.88f);
}

void VintageLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    // Only toggles flagged embossed get this drawing; the rest use the stock tick box.
    if (! isEmbossed (button))
    {
        juce::LookAndFeel_V4::drawToggleButton (g, button, highlighted, down);
        return;
    }

    const bool on = button.getToggleState();
    const bool disabled = ! button.isEnabled();
    auto fill = button.findColour (juce::TextButton::buttonColourId);
    const auto onColour = button.findColour (juce::TextButton::buttonOnColourId);
    const auto text = button.findColour (juce::ToggleButton::textColourId);
    const auto tick = button.findColour (juce::ToggleButton::tickColourId);

    if (on)
        fill = fill.interpolatedWith (onColour, 0.055f);
    if (highlighted)
        fill = fill.interpolatedWith (onColour, 0.035f);
    if (down)
        fill = fill.darker (0.035f);

    // Whole-pixel size with a 1-pixel inset on each side; the shadow below sits 1 pixel lower.
    const auto w = (float) std::max (0, button.getWidth() - 2);
    const auto h = (float) std::max (0, button.getHeight() - 2);

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x0d));
    g.fillRoundedRectangle (1.0f, 2.0f, w, h, 3.5f);

    g.setColour (disabled ? fill.withMultipliedAlpha (0.48f) : fill);
    g.fillRoundedRectangle (1.0f, 1.0f, w, h, 3.5f);

    // Off, the outline is a faint trace of the text colour; on, it is the near-opaque on colour.
    g.setColour (on ? onColour.withAlpha ((juce::uint8) 0xeb) : text.withAlpha ((juce::uint8) 0x3d));
    g.drawRoundedRectangle (1.0f, 1.0f, w, h, 3.5f, 0.85f);

    // Text size is 43 % of the face height, never below 8.5: a 24-pixel button gives h = 22 and
    // size 9.46.
    g.setFont (makeFont (std::max (0.43f * h, 8.5f), true));
    // An on toggle writes its label in the tick colour.
    auto textColour = on ? tick : text;
    if (disabled)
        textColour = textColour.withMultipliedAlpha (0.42f);
    g.setColour (textColour);

    // w and h already hold whole numbers, so rounding only turns them back into ints for the text
    // box.
    const auto wi = vornel::compat::roundHalfAway (w);
    const auto hi = vornel::compat::roundHalfAway (h);
    g.drawFittedText (button.getButtonText(), 4, 2, std::max (0, wi - 6), std::max (0, hi - 2),
                      juce::Justification::centred, 1, 0.88f);
}

juce::AlertWindow* VintageLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                          const juce::String& button1, const juce::String& button2,
                                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                                          int numButtons, juce::Component* associatedComponent)
{
    // The window is built by the shared alert look and feel, then recoloured below.
    auto* window = getVornelAlertWindowLookAndFeel().createAlertWindow (title, message, button1, button2, button3,
                                                                        iconType, numButtons, associatedComponent);
    // Boxes take the colours on screen at the moment they open, mid-fade included. The window
    // laid its title and message out in the default colours while it was built: a look-and-feel
    // change lays them out again in the new ones.
    if (window != nullptr && palette.has_value())
    {
        applyVornelAlertPalette (*window, *palette);
        window->sendLookAndFeelChange();
    }

    // Returned as created, including null; without a palette the alert look and feel's own colours
    // stay.
    return window;
}

//==============================================================================
void VintageLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    // Background and border come from the theme members, not from PopupMenu colour IDs.
    g.fillAll (menuBackground);
    g.setColour (menuOutline);
    g.drawRect (0, 0, width, height, 1);
}

void VintageLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                            const juce::String& text, const juce::String& shortcutKeyText,
                                            const juce::Drawable* icon, const juce::Colour* textColour)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    // A separator is a 1-pixel line across the row's vertical middle, inset 10 pixels each side.
    if (isSeparator)
    {
        g.setColour (menuOutline.withAlpha ((juce::uint8) 0xd1));
        g.fillRect (x + 10, y + h / 2, std::max (0, w - 20), 1);
        return;
    }

    const auto rowY = y + 1;
    const auto rowH = std::max (0, h - 2);

    // Only an active row shows the highlight; a highlighted disabled row draws plain.
    if (isHighlighted && isActive)
    {
        const juce::Rectangle<float> row ((float) (x + 4), (float) rowY, (float) std::max (0, w - 8), (float) rowH);
        g.setColour (accentColour.withAlpha ((juce::uint8) 0x30));
        g.fillRoundedRectangle (row, 2.0f);
        g.setColour (accentColour.withAlpha ((juce::uint8) 0xdb));
        g.drawRoundedRectangle (row, 2.0f, 0.8f);
    }

    // Content is inset 11 pixels each side, with an icon column up to 15 wide; remaining is shared
    // by the arrow, shortcut and text from the right. Example: w = 200 gives contentW 178 and
    // remaining 163, 154 after an arrow and 110 after a shortcut.
    const auto contentX = x + 11;
    const auto contentW = std::max (0, w - 22);
    const auto iconW = std::min (15, contentW);
    auto remaining = contentW - iconW;

    // A caller's colour beats the menu's text colour, and the highlight text colour beats both on
    // an active highlighted row.
    auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);
    if (isHighlighted && isActive)
        colour = findColour (juce::PopupMenu::highlightedTextColourId);
    colour = colour.withMultipliedAlpha (isActive ? 1.0f : 0.36f);
    g.setColour (colour);

    if (icon != nullptr)
    {
        const auto bounds = icon->getDrawableBounds();
        // A drawable without bounds cannot be fitted, so it draws with no transform.
        if (bounds.isEmpty())
        {
            icon->draw (g, isActive ? 1.0f : 0.36f);
        }
        else
        {
            // The scale never enlarges: it only shrinks the icon to fit the column and the row.
            const auto s = std::min ({ 1.0f, (float) iconW / bounds.getWidth(), (float) rowH / bounds.getHeight() });
            // Moves the icon's centre to the origin, scales it there, then places it at the centre
            // of the icon column.
            const auto transform = juce::AffineTransform::translation (-bounds.getCentreX(), -bounds.getCentreY())
                                       .scaled (s)
                                       .translated ((float) contentX + (float) iconW * 0.5f,
                                                    (float) rowY + (float) rowH * 0.5f);
            icon->draw (g, isActive ? 1.0f : 0.36f, transform);
        }
    }
    else if (isTicked)
    {
        // The tick shows only for rows without an icon, fitted inside the icon column with 2.5 and
        // 3.5 pixel margins.
        auto tick = getTickShape (1.0f);
        const juce::Rectangle<float> box ((float) contentX + 2.5f, (float) rowY + 3.5f,
                                          (float) std::max (0, iconW - 5), (float) std::max (0, rowH - 7));
        if (! box.isEmpty())
            g.fillPath (tick, tick.getTransformToScaleToFit (box, true));
    }

    if (hasSubMenu)
    {
        // The arrow takes up to 9 pixels at the right end of the content.
        const auto arrowW = std::min (9, remaining);
        const auto ax = (float) (contentX + contentW - arrowW);
        const auto midY = (float) rowY + (float) rowH * 0.5f;
        juce::Path arrow;
        arrow.startNewSubPath (ax + 2.0f, midY - 3.5f);
        arrow.lineTo (ax + (float) arrowW - 1.0f, midY);
        arrow.lineTo (ax + 2.0f, midY + 3.5f);
        g.strokePath (arrow, juce::PathStrokeType (1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        remaining -= arrowW;
    }

    const auto textX = contentX + iconW;

    if (shortcutKeyText.isNotEmpty())
    {
        // The shortcut is right-aligned in up to 44 pixels just left of any arrow, and its width
        // is then taken from the text.
        const auto sw = std::min (44, remaining);
        g.setFont (makeFont (9.0f));
        g.drawFittedText (shortcutKeyText, textX + remaining - sw, rowY, sw, rowH,
                          juce::Justification::centredRight, 1, 0.75f);
        remaining -= sw;
    }

    g.setFont (getPopupMenuFont());
    // Text starts after the icon column even on rows with no icon or tick, so labels line up.
    g.drawFittedText (text, textX, rowY, remaining, rowH, juce::Justification::centredLeft, 1, 0.72f);
}

void VintageLookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                     const juce::String& sectionName)
{
    // Contents are inset 7 pixels on each side; the accent bar sits at the left, 4 pixels from top
    // and bottom.
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto innerW = std::max (0, w - 14);
    const auto innerH = std::max (0, h - 4);

    const auto barW = std::min (3, innerW);
    g.setColour (accentColour);
    g.fillRect (x + 7, y + 4, barW, std::max (0, h - 8));

    // innerW never falls below barW, so the gap is at least 0.
    const auto gap = std::min (6, innerW - barW);
    g.setColour (findColour (juce::PopupMenu::headerTextColourId).withMultipliedAlpha (0.92f));
    g.setFont (makeFont (10.0f, true));
    g.drawFittedText (sectionName.toUpperCase(), x + 7 + barW + gap, y + 2, innerW - barW - gap, innerH,
                      juce::Justification::centredLeft, 1, 0.76f);

    // The underline is drawn only when the header is wider than its two 7-pixel insets.
    if (w - 14 > 0)
    {
        g.setColour (menuOutline.withAlpha ((juce::uint8) 0xb8));
        g.fillRect (x + 7, y + h - 1, w - 14, 1);
    }
}

juce::Font VintageLookAndFeel::getPopupMenuFont()
{
    // "My Presets" lists the names as typed.
    return withFontFallback (makeFont (11.0f, true));
}

juce::Font VintageLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return makeFont (12.0f, true);
}

//==============================================================================
void VintageLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float minSliderPos, float maxSliderPos,
                                           juce::Slider::SliderStyle style, juce::Slider& slider)
{
    // Only horizontal linear sliders get this look; every other style, rotary excepted, goes to
    // the stock drawing.
    if (style != juce::Slider::LinearHorizontal)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                                style, slider);
        return;
    }

    const auto cy = (float) y + (float) height * 0.5f;
    const auto left = (float) x + 5.0f;
    const auto right = (float) (x + width) - 5.0f;
    // The thumb is clamped to the track, 5 pixels in from each end: with x 0 and width 100 the
    // track runs 5 to 95, and a sliderPos of 2 puts the thumb at 5.
    const auto thumbX = sliderPos < left ? left : std::min (right, sliderPos);

    g.setColour (slider.findColour (juce::Slider::backgroundColourId).withAlpha ((juce::uint8) 0x80));
    // The empty track is at least 1 pixel long, so it stays visible in a tiny slider.
    g.fillRoundedRectangle (left, cy - 1.5f, std::max (1.0f, right - left), 3.0f, 1.5f);

    g.setColour (slider.findColour (juce::Slider::trackColourId));
    g.fillRoundedRectangle (left, cy - 1.5f, std::max (0.0f, thumbX - left), 3.0f, 1.5f);

    // The shadow disc has a half-pixel larger radius and its centre sits 1 pixel below the
    // thumb's.
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x1f));
    g.fillEllipse (thumbX - 5.0f, cy - 4.0f, 10.0f, 10.0f);

    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillEllipse (thumbX - 4.5f, cy - 4.5f, 9.0f, 9.0f);
}

float VintageLookAndFeel::knobDiameterFor (int width, int height) noexcept
{
    // Leaves 10 pixels for the scale dots and shadow: 60 by 40 gives 30, 10 by 10 gives 8, 100 by
    // 100 gives 51.
    return std::clamp ((float) std::min (width, height) - 10.0f, 8.0f, 51.0f);
}

const juce::Image& VintageLookAndFeel::knobTexture()
{
    // Decoded once per process and shared by every editor; thread-safe static initialisation.
    static const juce::Image texture = juce::ImageFileFormat::loadFrom (BinaryData::porcelainbakelitesmallknob_png,
                                                                        (size_t) BinaryData::porcelainbakelitesmallknob_pngSize);
    return texture;
}

void VintageLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                           float sliderPosProportional, float rotaryStartAngle, float rotaryEndAngle,
                                           juce::Slider& slider)
{
    // Linear between the start and end angles: proportion 0.5 lands halfway round the sweep.
    const auto angle = rotaryStartAngle + sliderPosProportional * (rotaryEndAngle - rotaryStartAngle);

    // The knob square is centred in the slider's cell.
    const auto d = knobDiameterFor (width, height);
    const auto kx = (float) x + ((float) width - d) * 0.5f;
    const auto ky = (float) y + ((float) height - d) * 0.5f;
    const auto r = d * 0.5f;
    const juce::Point<float> centre { kx + r, ky + r };

    const auto& texture = knobTexture();
    // Measured on the first knob drawn and kept for the process, matching the single shared
    // texture.
    static const CapCoverage capCoverage = measureCap (texture);

    // Scale: eleven dots, the middle one larger. The ten small ones share a colour and never
    // touch, so one path draws them.
    {
        juce::Path smallDots;
        // i runs 0..10 at tenths of the sweep, 4 pixels outside the knob's edge; i = 5, the
        // midpoint, is drawn at once, larger and more opaque.
        for (int i = 0; i <= 10; ++i)
        {
            const auto dotAngle = rotaryStartAngle + ((float) i / 10.0f) * (rotaryEndAngle - rotaryStartAngle);
            const auto at = pointOnDial (centre, dotAngle, r + 4.0f);
            if (i == 5)
            {
                g.setColour (scaleColour.withAlpha ((juce::uint8) 0xe6));
                fillDisc (g, at, 2.2f);
            }
            else
            {
                smallDots.addEllipse (at.x - 0.675f, at.y - 0.675f, 1.35f, 1.35f);
            }
        }
        g.setColour (scaleColour.withAlpha ((juce::uint8) 0xb8));
        g.fillPath (smallDots);
    }

    // The ring is 1.25 pixels wider than the knob on every side.
    const auto s2 = std::max (0.0f, d + 2.5f);
    const juce::Rectangle<float> ring (kx - 1.25f, ky - 1.25f, s2, s2);
    const auto capArea = ring.expanded (0.19f * s2);
    const bool drawCap = texture.isValid();
    // Screen pixels per image pixel; zero when there is no texture.
    const float capScale = drawCap ? capArea.getWidth() / (float) texture.getWidth() : 0.0f;

    {
        // The cap's opaque middle hides the shadow, ring and face below it: they are drawn
        // only around it, and the face not at all when it lies wholly inside. A sample of the
        // cap is opaque when all four image pixels it blends are, that is a diagonal image
        // pixel inside the opaque disc; a screen pixel that a shape's rim touches has its
        // sample within half a pixel diagonal of that rim (plus a hair for curve fitting).
        const float opaqueSamples = drawCap ? (capCoverage.opaqueRadius - std::sqrt (2.0f)) * capScale : 0.0f;
        // Half a pixel's diagonal in logical units: at scale 1 or above it stays about 0.71 plus
        // 0.05, at scale 0.5 it doubles to about 1.41 plus 0.05, as each physical pixel covers
        // more.
        const float rimReach = 0.7072f / std::min (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor()) + 0.05f;
        // Without a cap this is negative, so discAround cuts no hole and every layer fills whole.
        const float hiddenRadius = opaqueSamples - rimReach;

        // Contact shadow, widest and faintest first.
        // clang-format off
        struct ShadowRing { float grow; juce::uint8 alpha; float drop; };
        // Five stacked discs, each wider, fainter and lower than the next; together they shade
        // toward the knob.
        static constexpr ShadowRing shadows[] { { 7.5f, 0x04, 3.6f }, { 6.0f, 0x09, 2.88f }, { 4.5f, 0x0d, 2.16f },
                                                { 3.0f, 0x12, 1.44f }, { 1.5f, 0x16, 0.72f } };
        // clang-format on
        for (const auto& s : shadows)
        {
            const auto diameter = std::max (0.0f, d + s.grow);
            g.setColour (juce::Colours::black.withAlpha (s.alpha));
            g.fillPath (discAround (juce::Rectangle<float> (diameter, diameter).withCentre (centre.translated (0.0f, s.drop)),
                                    centre, hiddenRadius));
        }

        // Base ring.
        {
            // The ring's gradient uses fixed colours, not theme colours.
            juce::ColourGradient gradient (juce::Colour (0xff555551), ring.getX() + 0.34f * s2, ring.getY(),
                                           juce::Colour (0xff111314), ring.getX() + s2, ring.getY() + s2, false);
            gradient.addColour (0.46, juce::Colour (0xff303230));
            g.setGradientFill (gradient);
            g.fillPath (discAround (ring, centre, hiddenRadius));
            g.setColour (juce::Colour (0xc20a0b0c));
            // The outline ring is drawn whole; it lies outside the cap's opaque middle.
            g.drawEllipse (ring, 0.8f);
        }

        // Face.
        const auto sf = std::max (0.0f, d - 1.8f);
        const juce::Rectangle<float> face (kx + 0.9f, ky + 0.9f, sf, sf);
        {
            juce::ColourGradient gradient (juce::Colour (0xff414340), face.getX() + 0.3f * r, face.getY() + 0.14f * r,
                                           juce::Colour (0xff17191a), face.getX() + sf - 0.08f * r, face.getY() + sf, false);
            gradient.addColour (0.48, juce::Colour (0xff292b2a));
            g.setGradientFill (gradient);
            // A face whose radius is within the hidden radius would be wholly covered, so it is
            // skipped.
            if (sf * 0.5f > hiddenRadius)
                g.fillPath (discAround (face, centre, hiddenRadius));
        }
    }

    // Cap: the texture's disc fills 71 % of its square, so growing the ring's square by 19 % on
    // every side lays the cap over the ring. Not rotated: the pointer alone shows the value.
    if (drawCap)
    {
        // Samples outside the image's visible square blend nothing but transparent pixels.
        juce::Graphics::ScopedSaveState capOnly (g);
        // Clips to the visible square mapped to screen, widened half an image pixel each way for
        // blending and one screen pixel more, then rounded out to whole pixels.
        if (! capCoverage.visible.isEmpty())
        {
            const auto& v = capCoverage.visible;
            g.reduceClipRegion (juce::Rectangle<float> (capArea.getX() + ((float) v.getX() - 0.5f) * capScale,
                                                        capArea.getY() + ((float) v.getY() - 0.5f) * capScale,
                                                        ((float) v.getWidth() + 1.0f) * capScale,
                                                        ((float) v.getHeight() + 1.0f) * capScale)
                                    .expanded (1.0f)
                                    .getSmallestIntegerContainer());
        }
        g.setOpacity (1.0f); // images take the current colour's opacity: the cap is never see-through
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (texture, capArea, juce::RectanglePlacement::stretchToFit);
    }
    else
    {
        // Without a texture a flat dark disc stands in for the cap.
        g.setColour (juce::Colour (0xff202223));
        g.fillEllipse (kx, ky, d, d);
    }

    // Pointer.
    const auto pointerRadius = std::clamp (0.14f * r, 1.6f, 2.8f);
    // Same red as the accent; a disabled knob keeps its hue at lower alpha.
    g.setColour (juce::Colour (slider.isEnabled() ? 0xffdc3f30 : 0x6bdc3f30));
    // The pointer sits two-thirds of the way out along the value angle, drawn over the cap.
    fillDisc (g, pointOnDial (centre, angle, 0.66f * r), pointerRadius * 2.0f);
}

juce::Label* VintageLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The stock box is kept for its behaviour; only its font and colours change.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (makeFont (11.0f));

    // JUCE gives the box's typing editor the box's transparent background made opaque, that is
    // black, whatever the theme: the editor takes the theme's text-field colours instead. The
    // text colour goes in twice: JUCE colours typed text with the label's editing colour, which
    // the framework's own scheme sets to white, over the editor's text colour.
    if (palette.has_value())
    {
        const auto& p = *palette;
        label->setColour (juce::TextEditor::backgroundColourId, p.editorFill);
        label->setColour (juce::TextEditor::textColourId, p.textSecondary);
        label->setColour (juce::Label::textWhenEditingColourId, p.textSecondary);
        label->setColour (juce::TextEditor::outlineColourId, p.editorOutline);
        label->setColour (juce::TextEditor::focusedOutlineColourId, p.accent);
        label->setColour (juce::TextEditor::highlightColourId, p.accent.withAlpha (0.3f));
        label->setColour (juce::TextEditor::highlightedTextColourId, p.textSecondary);
        label->setColour (juce::CaretComponent::caretColourId, p.textSecondary);
    }

    // Runs each time the box opens for typing, and forwards the editor only when both it and the
    // callback exist.
    label->onEditorShow = [this, label] {
        if (auto* typing = label->getCurrentTextEditor(); typing != nullptr && onValueBoxEditorShown != nullptr)
            onValueBoxEditorShown (*typing);
    };
    return label;
}
} // namespace vornel::ui
