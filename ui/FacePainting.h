#pragma once

#include <juce_graphics/juce_graphics.h>

#include "ui/MeterBallistics.h"
#include "ui/ThemePalette.h"

#include <initializer_list>
#include <vector>

// How the editor's face paints its panels, lamps and meters, shared by the sections that paint
// them. Everything is drawn in the caller's coordinates. Message thread only.
namespace vornel::ui::face
{
/** The colours on screen and the theme they belong to. */
struct Style
{
    const ThemePalette& palette;
    bool dark;
};

/** A tint laid over part of a panel. */
struct Tint
{
    juce::Rectangle<int> area;
    juce::Colour colour;
};

juce::Colour withAlphaByte (juce::Colour c, int alpha);
juce::Colour withAlphaFraction (juce::Colour c, float fraction);
juce::Colour withAlphaMultiplied (juce::Colour c, float factor);
void fillPill (juce::Graphics& g, juce::Rectangle<float> r);
void horizontalLine (juce::Graphics& g, int y, float left, float right);
juce::ColourGradient verticalGradient (juce::Colour top, float x, float yTop, juce::Colour bottom, float yBottom);

/** The pixel-aligned pieces of a panel that its opaque body covers completely (all but its 5.5
    corners, and a pixel along the edges for screens of fractional scale), in three pieces that do
    not overlap; none when the panel colour is translucent. What lies below the bodies (the window
    shade, the outer panel, the panels' shadows) leaves these out. */
std::vector<juce::Rectangle<int>> underBody (juce::Rectangle<int> panel, const ThemePalette& palette);

/** The window shade over `window` and the outer console panel of a face `faceSize` large at its
    top left, leaving out `underBodies`. */
void paintWindowShade (juce::Graphics& g, const Style& style, juce::Rectangle<int> window, juce::Point<int> faceSize,
                       const std::vector<juce::Rectangle<int>>& underBodies);

/** A section panel: its shadow, body and outline, then its tints (the whole panel untinted when
    there are none). */
void paintPanel (juce::Graphics& g, const Style& style, juce::Rectangle<int> panel, std::initializer_list<Tint> tints);

/** A painted section title ("INPUT", "EQ") at the top left of its panel. */
void paintSectionTitle (juce::Graphics& g, const Style& style, const juce::String& title, juce::Rectangle<int> panel);

/** An activity lamp behind its label's area; activity 0 dark .. 1 full. */
void paintActivityLamp (juce::Graphics& g, const Style& style, juce::Rectangle<int> area, float activity);

/** A level bar as `bar` shows it. */
void paintLevelBar (juce::Graphics& g, const Style& style, juce::Rectangle<int> area, const meters::LevelBar& bar);

/** A 0..24 dB reduction bar. */
void paintReductionMeter (juce::Graphics& g, const Style& style, juce::Rectangle<int> area, float reductionDb);

/** The ticks and labels of a bar's scale, left or right of the bar. */
void paintMeterScale (juce::Graphics& g, const Style& style, juce::Rectangle<int> scaleArea, juce::Rectangle<int> barArea,
                      std::initializer_list<float> values, float minDb, float maxDb, bool scaleOnLeft, bool showPlus);
} // namespace vornel::ui::face
