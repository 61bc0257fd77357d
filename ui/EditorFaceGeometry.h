#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>

// Where the editor face draws its painted parts, as pure functions of the layout rectangles, so
// the geometry can be checked without rendering.
namespace vornel::ui::face
{
// Not vornel::compat::roundHalfAway (std::round): floor (v + 0.5) differs from it where v + 0.5
// itself rounds up (0.49999999999999994 gives 1), and the painted geometry keeps its pixels.
inline int roundHalfAway (double v) noexcept { return (int) (v < 0.0 ? std::ceil (v - 0.5) : std::floor (v + 0.5)); }

/** The outer console panel (its shadow is the same rectangle one pixel lower). */
inline juce::Rectangle<float> outerPanel (int width, int height) noexcept
{
    return { 6.0f, 6.0f, (float) width - 12.0f, (float) height - 12.0f };
}

/** The accent line under the header's left side. */
inline juce::Rectangle<float> headerUnderline (juce::Rectangle<int> header) noexcept
{
    const auto h = header.toFloat();
    return { h.getX() + 9.0f, h.getBottom() - 2.3f, 195.0f, 1.4f };
}

/** The painted section title ("INPUT", "EQ") inside its area. */
inline juce::Rectangle<float> sectionTitle (juce::Rectangle<int> area) noexcept
{
    const int w = std::max (0, area.getWidth() - 20);
    const int h = std::min (18, std::max (0, area.getHeight() - 8));
    return juce::Rectangle<int> (area.getX() + 10, area.getY() + 4, w, h).toFloat();
}

/** Left and right tint halves of the tape and compressor row: both w/2 wide. */
inline juce::Rectangle<int> tapeTintHalf (juce::Rectangle<int> r) noexcept { return r.withWidth (r.getWidth() / 2); }
inline juce::Rectangle<int> compTintHalf (juce::Rectangle<int> r) noexcept
{
    return { r.getX() + r.getWidth() / 2, r.getY(), r.getWidth() / 2, r.getHeight() };
}

/** The pill of an activity lamp inside its label's area. */
inline juce::Rectangle<int> lampRect (juce::Rectangle<int> area) noexcept
{
    const int h = std::max (0, std::min (12, area.getHeight() - 6));
    const int w = std::max (0, area.getWidth() - 12);
    const int centreY = area.getY() + area.getHeight() / 2;
    return { area.getX() + 6, centreY - h / 2, w, h };
}

/** A float rectangle reduced by d on every side, never negative. */
inline juce::Rectangle<float> reducedClamped (juce::Rectangle<float> r, float d) noexcept
{
    return { r.getX() + d, r.getY() + d, std::max (0.0f, r.getWidth() - 2.0f * d), std::max (0.0f, r.getHeight() - 2.0f * d) };
}

/** The console activity bar over the amount slider (its glow: 2 higher, 10 tall). */
inline juce::Rectangle<float> consoleActivityBar (juce::Rectangle<int> slider, float activity) noexcept
{
    const auto s = slider.toFloat();
    return { s.getX() + 6.0f, s.getY() + s.getHeight() * 0.5f - 3.0f, (s.getWidth() - 60.0f) * activity, 6.0f };
}

/** Pixels of a level bar lit for a level in dB (-60 dB empty, 0 dB and above full). */
inline int levelPixels (float db, int innerHeight) noexcept
{
    const double f = std::clamp ((db + 60.0) / 60.0, 0.0, 1.0);
    return roundHalfAway (f * innerHeight);
}

/** Pixels of a 0..24 dB reduction bar lit for a reduction in dB. */
inline int reductionPixels (float db, int height) noexcept
{
    const double f = db < 0.0f ? 0.0 : std::min ((double) db, 24.0) / 24.0;
    return roundHalfAway (f * height);
}

/** The y of a scale tick for a value on a bar. */
inline int scaleTickY (float value, float minDb, float maxDb, juce::Rectangle<int> bar) noexcept
{
    const double f = std::clamp (((double) value - minDb) / ((double) maxDb - minDb), 0.0, 1.0);
    return bar.getBottom() - roundHalfAway (f * bar.getHeight());
}

/** Direction of a VU scale position t (0 left end, 1 right end), y pointing down. */
inline juce::Point<float> vuDirection (float t) noexcept
{
    const double phi = -juce::MathConstants<double>::halfPi - 0.875 + 1.75 * (double) t;
    return { (float) std::cos (phi), (float) std::sin (phi) };
}

/** Everything the tape deck places, from the deck area. */
struct DeckGeometry
{
    float reelRadius = 0, centreY = 0, leftX = 0, rightX = 0, middleX = 0, tapeY = 0;
    float rollerAX = 0, rollerBX = 0, rollerRadius = 0;
    bool hasVu = false;
    juce::Rectangle<float> vuFace;
    juce::Point<float> pivot;
    float arcRadius = 0;
    juce::Point<float> peakLamp;
};

inline DeckGeometry deckGeometry (juce::Rectangle<int> deck) noexcept
{
    const auto d = deck.toFloat();
    DeckGeometry g;
    const float W = d.getWidth(), H = d.getHeight();
    const float R = std::min (0.24f * H, 0.09f * W);
    g.reelRadius = R;
    g.centreY = d.getY() + R + 6.0f;
    g.leftX = d.getX() + 0.25f * W;
    g.rightX = d.getX() + 0.75f * W;
    g.middleX = d.getX() + 0.5f * W;
    g.tapeY = g.centreY + 0.92f * R;
    g.rollerAX = g.leftX + 0.34f * (g.rightX - g.leftX);
    g.rollerBX = g.leftX + 0.66f * (g.rightX - g.leftX);
    g.rollerRadius = std::max (0.105f * R, 3.4f);

    const float vuTop = g.centreY + R + 2.0f;
    const float yb = d.getY() + H;
    const float vuW = 0.556f * W;
    const float vuH = std::min (vuW / 2.8f, yb - vuTop - 2.0f);
    g.hasVu = vuH > 30.0f;
    const float yLow = yb - 2.0f - vuH;
    const float vuY = yLow - 0.6f * (yLow - vuTop);
    g.vuFace = { g.middleX - vuW * 0.5f, vuY, vuW, vuH };
    g.pivot = { g.middleX, vuY + vuH - 12.0f };
    g.arcRadius = 0.68f * vuH;
    g.peakLamp = { g.middleX + 22.0f, g.pivot.y - 0.32f * g.arcRadius };
    return g;
}
} // namespace vornel::ui::face
