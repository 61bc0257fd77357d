#include "ui/FacePainting.h"

#include "common/JuceCompat.h"
#include "ui/EditorFaceGeometry.h"

#include <algorithm>
#include <optional>

namespace vornel::ui::face
{
juce::Colour withAlphaByte (juce::Colour c, int alpha) { return c.withAlpha ((juce::uint8) alpha); }

juce::Colour withAlphaFraction (juce::Colour c, float f)
{
    const int a = f <= 0.0f ? 0 : f >= 1.0f ? 255
                                            : compat::roundHalfAway (f * 255.0);
    return c.withAlpha ((juce::uint8) a);
}

juce::Colour withAlphaMultiplied (juce::Colour c, float m)
{
    return c.withAlpha ((juce::uint8) std::min (255, compat::roundHalfAway (c.getAlpha() * (double) m)));
}

void fillPill (juce::Graphics& g, juce::Rectangle<float> r)
{
    if (r.getWidth() > 0.0f && r.getHeight() > 0.0f)
        g.fillRoundedRectangle (r, r.getHeight() * 0.5f);
}

void horizontalLine (juce::Graphics& g, int y, float left, float right)
{
    if (right > left)
        g.fillRect (left, (float) y, right - left, 1.0f);
}

juce::ColourGradient verticalGradient (juce::Colour top, float x, float yTop, juce::Colour bottom, float yBottom)
{
    return juce::ColourGradient (top, x, yTop, bottom, x, yBottom, false);
}

namespace
{
/** A radial gradient centred on the rectangle's left edge at mid-height, transparent past its radius. */
juce::ColourGradient lensGradient (juce::Rectangle<float> r, std::initializer_list<std::pair<double, juce::Colour>> stops)
{
    const juce::Point<float> centre (r.getX(), r.getCentreY());
    juce::ColourGradient gradient (stops.begin()->second, centre, stops.begin()->second,
                                   centre.translated (std::max (0.001f, r.getWidth() * 0.5f), 0.0f), true);
    gradient.clearColours();
    for (const auto& stop : stops)
        gradient.addColour (stop.first, stop.second);
    gradient.addColour (1.0, juce::Colours::transparentBlack);
    return gradient;
}

/** The software renderer's own blend of a colour over an opaque one, so that two stacked fills
    can be replaced by one opaque fill giving the same pixels. */
juce::Colour composited (juce::Colour below, juce::Colour above)
{
    auto pixel = below.getPixelARGB();
    pixel.blend (above.getPixelARGB());
    return juce::Colour (pixel);
}

/** A section body: flat panel colour in the light theme, a soft top-to-bottom shade in the dark one. */
juce::FillType sectionBodyFill (const ThemePalette& p, bool dark, juce::Rectangle<float> r)
{
    if (! dark)
        return juce::FillType (p.panelFill);
    juce::ColourGradient body (p.panelFill.interpolatedWith (juce::Colours::white, 0.025f), r.getCentreX(), r.getY(),
                               p.panelFill.interpolatedWith (juce::Colours::black, 0.035f), r.getCentreX(), r.getBottom(), false);
    body.addColour (0.48, p.panelFill);
    return juce::FillType (body);
}

/** Fills a pixel-aligned area with a vertical gradient of opaque colours and the `layers` laid
    on it in turn, row by row: each row is one plain fill of the colour the renderer's own
    gradient gives it (same lookup table, same row-to-entry mapping, pixel centres at +0.5) with
    each layer blended in as the renderer blends it. The same pixels as the separate fills,
    without blending each pixel. */
void fillVerticalGradientRows (juce::Graphics& g, juce::Rectangle<int> area, const juce::ColourGradient& gradient,
                               std::initializer_list<juce::Colour> layers)
{
    constexpr int scaleBits = 12;
    juce::HeapBlock<juce::PixelARGB> table;
    const int lastEntry = gradient.createLookupTable (juce::AffineTransform(), table) - 1;
    const int scale = juce::roundToInt ((double) ((juce::int64) lastEntry << scaleBits)
                                        / (double) (gradient.point2.y - gradient.point1.y));
    const int start = juce::roundToInt ((gradient.point1.y - 0.5f) * (float) scale);
    const auto rows = area.getIntersection (g.getClipBounds());
    for (int y = rows.getY(); y < rows.getBottom(); ++y)
    {
        auto colour = juce::Colour (table[juce::jlimit (0, lastEntry, (y * scale - start) >> scaleBits)]);
        for (const auto layer : layers)
            colour = composited (colour, layer);
        g.setColour (colour);
        g.fillRect (rows.getX(), y, rows.getWidth(), 1);
    }
}

/** The part of a section that its opaque body and (when given) its tint cover completely: the
    tint's rectangle less its rounded corners and the dark theme's highlight line. */
struct SectionInterior
{
    juce::Rectangle<int> area;
    juce::Rectangle<int> section;
    std::optional<juce::Colour> tint;
};

/** A rounded rectangle with the given pixel-aligned holes cut out (even-odd), so a fill leaves
    the holes' pixels untouched and gives every other pixel exactly what the plain shape gives.
    Only holes inside the shape's fully covered part (clear of the rounded corners) are cut: a
    hole anywhere else would be filled instead. */
juce::Path roundedWithHoles (juce::Rectangle<float> r, float corner, const std::vector<juce::Rectangle<int>>& holes)
{
    juce::Path shape;
    shape.addRoundedRectangle (r, corner);
    const auto box = r.toNearestIntEdges();
    const int c = (int) std::ceil (corner);
    if (box.toFloat() != r)
        return shape;
    for (const auto& hole : holes)
    {
        if (box.reduced (c, 0).contains (hole) || box.reduced (0, c).contains (hole))
        {
            shape.addRectangle (hole.toFloat());
            shape.setUsingNonZeroWinding (false);
        }
    }
    return shape;
}
juce::Colour meterDividerColour (const Style& style)
{
    return style.dark ? withAlphaByte (style.palette.meterDividerDark, 0x6b) : withAlphaByte (juce::Colours::black, 0x38);
}

juce::Colour meterOutlineColour (const Style& style)
{
    return style.dark ? withAlphaByte (style.palette.meterInkDark, 0xad) : withAlphaByte (style.palette.edge, 0x80);
}
} // namespace

std::vector<juce::Rectangle<int>> underBody (juce::Rectangle<int> area, const ThemePalette& palette)
{
    if (! palette.panelFill.isOpaque() || area.getWidth() <= 12 || area.getHeight() <= 14)
        return {};
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), bottom = area.getBottom();
    return { { x + 6, y + 1, w - 12, 6 }, { x + 1, y + 7, w - 2, bottom - y - 14 }, { x + 6, bottom - 7, w - 12, 6 } };
}

void paintWindowShade (juce::Graphics& g, const Style& style, juce::Rectangle<int> window, juce::Point<int> faceSize,
                       const std::vector<juce::Rectangle<int>>& underBodies)
{
    const auto& p = style.palette;
    const auto h = (float) faceSize.y;

    // The window shade is opaque, so it is filled row by row. Between the rounded ends of the
    // outer panel and of its shadow each row is that shade with the shadow and the panel over
    // it, all the way across: one fill per row there, and the panel and its shadow are drawn as
    // shapes only at their ends.
    const auto outer = outerPanel (faceSize.x, faceSize.y);
    const auto outerShadowColour = withAlphaByte (juce::Colours::black, 0x0b);
    const auto outerColour = withAlphaByte (p.panelFill, 0x94);
    const juce::ColourGradient background (p.backgroundTop, 0.0f, 0.0f, p.backgroundBottom, 0.0f, h, false);
    std::vector<juce::Rectangle<int>> underOuterMiddle = underBodies;
    {
        juce::Graphics::ScopedSaveState unclipped (g);
        for (const auto& area : underBodies)
            g.excludeClipRegion (area);
        const auto o = outer.toNearestIntEdges();
        if (p.backgroundTop.isOpaque() && p.backgroundBottom.isOpaque() && o.toFloat() == outer && o.getHeight() > 17)
        {
            // Full width from the shadow's top corner end (y + 1 + 8) to the panel's bottom one (y + h - 8).
            const juce::Rectangle<int> middle (o.getX(), o.getY() + 9, o.getWidth(), o.getHeight() - 17);
            {
                juce::Graphics::ScopedSaveState outsideMiddle (g);
                g.excludeClipRegion (middle);
                fillVerticalGradientRows (g, window, background, {});
            }
            fillVerticalGradientRows (g, middle, background, { outerShadowColour, outerColour });
            underOuterMiddle = { middle };
        }
        else
        {
            g.setGradientFill (background);
            g.fillAll();
        }
    }

    g.setColour (outerShadowColour);
    g.fillPath (roundedWithHoles (outer.translated (0.0f, 1.0f), 8.0f, underOuterMiddle));
    g.setColour (outerColour);
    g.fillPath (roundedWithHoles (outer, 8.0f, underOuterMiddle));
    g.setColour (withAlphaByte (p.panelOutline, 0xd1));
    g.drawRoundedRectangle (outer, 8.0f, 0.8f);
}

void paintPanel (juce::Graphics& g, const Style& style, juce::Rectangle<int> area, std::initializer_list<Tint> tints)
{
    if (area.isEmpty())
        return;
    const auto& p = style.palette;

    // Deep inside the panel the opaque body hides the window, the outer panel and the shadows
    // below it, and its tint over it gives one fixed colour (or shade) per pixel: those areas are
    // kept out of the layered drawing and filled once with the finished colour. Layering the
    // whole face with translucent fills is what made a full paint slow.
    std::vector<SectionInterior> interiors;
    if (p.panelFill.isOpaque())
    {
        const auto addInterior = [&interiors, area] (juce::Rectangle<int> covered, std::optional<juce::Colour> tint) {
            // 6 clears the 4.8 tint corners and the body's 5.5 ones after the tint's 1-pixel inset.
            if (covered.getWidth() > 12 && covered.getHeight() > 12)
                interiors.push_back ({ covered.reduced (6), area, tint });
        };
        if (tints.size() == 0)
            addInterior (area, std::nullopt);
        for (const auto& tint : tints)
            addInterior (tint.area, tint.colour);
    }
    std::vector<juce::Rectangle<int>> underTints;
    underTints.reserve (interiors.size());
    for (const auto& interior : interiors)
        underTints.push_back (interior.area);
    const auto underBodies = underBody (area, p);

    const auto r = area.toFloat();
    g.setColour (withAlphaByte (juce::Colours::black, 0x0b));
    g.fillPath (roundedWithHoles (r.translated (0.0f, 1.0f), 5.5f, underBodies));
    g.setFillType (sectionBodyFill (p, style.dark, r));
    g.fillPath (roundedWithHoles (r, 5.5f, underTints));
    g.setColour (withAlphaByte (p.panelOutline, 0xe0));
    g.drawRoundedRectangle (r, 5.5f, 0.8f);
    if (style.dark)
    {
        g.setColour (withAlphaByte (p.panelOutline.brighter (0.12f), 0x38));
        horizontalLine (g, compat::roundHalfAway (r.getY() + 1.0), r.getX() + 6.0f, r.getRight() - 6.0f);
    }

    for (const auto& tint : tints)
    {
        const auto t = reducedClamped (tint.area.toFloat(), 1.0f);
        if (t.getWidth() > 0.0f && t.getHeight() > 0.0f)
        {
            g.setColour (withAlphaByte (tint.colour, 0x52));
            g.fillPath (roundedWithHoles (t, 4.8f, underTints));
        }
    }

    for (const auto& interior : interiors)
    {
        const auto tint = interior.tint.has_value() ? withAlphaByte (*interior.tint, 0x52) : juce::Colours::transparentBlack;
        const auto body = sectionBodyFill (p, style.dark, interior.section.toFloat());
        if (body.isGradient())
        {
            fillVerticalGradientRows (g, interior.area, *body.gradient, { tint });
        }
        else
        {
            g.setColour (composited (body.colour, tint));
            g.fillRect (interior.area);
        }
    }
}

void paintSectionTitle (juce::Graphics& g, const Style& style, const juce::String& title, juce::Rectangle<int> panel)
{
    g.setColour (withAlphaByte (style.palette.textPrimary, 0xe6));
    g.setFont (compat::makeFont (11.0f, true));
    g.drawText (title, sectionTitle (panel), juce::Justification::centredLeft, true);
}

void paintActivityLamp (juce::Graphics& g, const Style& style, juce::Rectangle<int> area, float activity)

{
    if (area.isEmpty())
        return;
    const auto& p = style.palette;
    const auto lamp = face::lampRect (area).toFloat();
    const float t = std::clamp (activity, 0.0f, 1.0f);
    const auto c = t < 0.58f ? p.levelLow.interpolatedWith (p.levelMid, t / 0.58f)
                             : p.levelMid.interpolatedWith (p.levelHigh, (t - 0.58f) / 0.42f);
    const float glow = std::pow (t, 0.75f);

    const std::array<std::array<float, 3>, 4> glowLayers { { { 8.8f, 4.8f, 0.12f }, { 6.6f, 3.6f, 0.095f }, { 4.4f, 2.4f, 0.07f }, { 2.2f, 1.2f, 0.045f } } };
    for (const auto& layer : glowLayers)
    {
        g.setColour (withAlphaFraction (c, layer[2] * glow));
        fillPill (g, lamp.expanded (layer[0], layer[1]));
    }

    if (lamp.getWidth() > 0.0f && lamp.getHeight() > 0.0f)
    {
        g.setGradientFill (verticalGradient (p.edge.brighter (0.3f), lamp.getCentreX(), lamp.getY(), p.trackBackground.darker (0.3f),
                                             lamp.getBottom()));
        fillPill (g, lamp);
    }

    const auto well = face::reducedClamped (lamp, 1.3f);
    if (well.getWidth() > 0.0f && well.getHeight() > 0.0f)
    {
        const auto wellColour = p.meterTint.darker (0.2f);
        g.setGradientFill (verticalGradient (wellColour.brighter (0.15f), well.getCentreX(), well.getY(), wellColour, well.getBottom()));
        fillPill (g, well);
    }

    const auto lens = face::reducedClamped (well, 1.8f);
    if (lens.getWidth() > 0.0f && lens.getHeight() > 0.0f)
    {
        g.setGradientFill (lensGradient (lens, { { 0.0, withAlphaFraction (c.withMultipliedSaturation (0.72f).withMultipliedBrightness (0.55f + 0.3f * t), 0.2f + 0.4f * t) },
                                                 { 0.72, withAlphaFraction (c, 0.18f + 0.32f * t) },
                                                 { 1.0, withAlphaFraction (c.brighter (0.9f), 0.42f + 0.46f * t) } }));
        fillPill (g, lens);

        const juce::Rectangle<float> highlight (lens.getX() + 0.18f * lens.getWidth(), lens.getY() + 3.5f, 0.64f * lens.getWidth(),
                                                std::max (0.0f, lens.getHeight() - 7.0f));
        if (highlight.getWidth() > 0.0f && highlight.getHeight() > 0.0f)
        {
            g.setGradientFill (lensGradient (highlight, { { 0.0, withAlphaFraction (c.brighter (1.05f), 0.3f + 0.32f * t) },
                                                          { 0.65, withAlphaFraction (c.brighter (0.55f), 0.22f + 0.4f * t) },
                                                          { 1.0, withAlphaFraction (c.brighter (1.4f), 0.74f + 0.18f * t) } }));
            fillPill (g, highlight);
        }

        g.setColour (withAlphaFraction (juce::Colours::white, 0.12f + 0.16f * glow));
        fillPill (g, { lens.getX() + 4.0f, lens.getY() + 1.0f, std::max (0.0f, lens.getWidth() - 8.0f), std::max (2.0f, 0.22f * lens.getHeight()) });
    }

    if (lamp.getWidth() > 0.0f && lamp.getHeight() > 0.0f)
    {
        g.setColour (withAlphaByte (p.edge, 0x8c));
        g.drawRoundedRectangle (lamp, lamp.getHeight() * 0.5f, 1.0f);
    }
}

void paintLevelBar (juce::Graphics& g, const Style& style, juce::Rectangle<int> area, const meters::LevelBar& shown)
{
    const auto& p = style.palette;
    const auto& bar = area;
    const int x = bar.getX(), y = bar.getY(), w = bar.getWidth();
    const int ih = std::max (0, bar.getHeight() - 2);
    const int yB = y + 1 + ih;
    const juce::Rectangle<float> inner ((float) x, (float) y + 1.0f, (float) w, (float) ih);
    const float left = (float) x + 1.0f, right = (float) (x + w - 1);

    g.setColour (p.meterTint);
    g.fillRoundedRectangle (inner, 3.0f);

    if (const int level = face::levelPixels (shown.rmsDb, ih); level > 0)
    {
        juce::ColourGradient fill (p.levelLow, (float) (x + w / 2), (float) yB, p.levelHigh, (float) (x + w / 2), (float) y + 1.0f, false);
        fill.addColour (0.75, p.levelMid);
        g.setGradientFill (fill);
        g.fillRoundedRectangle ((float) x, (float) (yB - level), (float) w, (float) level, 3.0f);
    }

    g.setColour (meterDividerColour (style));
    for (int k = 1; k <= 11; ++k)
        horizontalLine (g, y + 1 + (k * ih) / 12, left, right);

    g.setColour (p.levelMid.brighter (0.3f));
    horizontalLine (g, yB - face::levelPixels (shown.peakDb, ih), left, right);
    g.setColour (p.levelMid.darker (0.1f));
    horizontalLine (g, yB - face::levelPixels (shown.holdDb, ih), left, right);

    const bool clipLit = shown.clipTicks > 0;
    g.setColour (clipLit ? p.levelHigh : withAlphaByte (p.levelHigh, 0x40));
    horizontalLine (g, y + 1, (float) x, (float) (x + w));
    if (clipLit)
        horizontalLine (g, y + 2, (float) x, (float) (x + w));

    g.setColour (meterOutlineColour (style));
    g.drawRoundedRectangle (inner, 3.0f, 1.0f);
}

void paintReductionMeter (juce::Graphics& g, const Style& style, juce::Rectangle<int> area, float reductionDb)
{
    const auto& p = style.palette;
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto r = area.toFloat();
    g.setColour (p.meterTint);
    g.fillRoundedRectangle (r, 3.0f);

    if (const int lit = reductionPixels (reductionDb, h); lit > 0)
    {
        juce::ColourGradient fill (p.levelLow, (float) (x + w / 2), (float) (y + h), p.levelHigh, (float) (x + w / 2), (float) y, false);
        fill.addColour (0.65, p.levelMid);
        g.setGradientFill (fill);
        g.fillRoundedRectangle ((float) x, (float) (y + h - lit), (float) w, (float) lit, 3.0f);
    }

    g.setColour (meterDividerColour (style));
    for (int k = 1; k <= 7; ++k)
        horizontalLine (g, y + (k * h) / 8, (float) x + 1.0f, (float) (x + w - 1));

    g.setColour (meterOutlineColour (style));
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
}

void paintMeterScale (juce::Graphics& g, const Style& style, juce::Rectangle<int> scaleArea, juce::Rectangle<int> barArea,
                      std::initializer_list<float> values, float minDb, float maxDb, bool scaleOnLeft, bool showPlus)
{
    const auto& p = style.palette;
    const int tickLeft = scaleOnLeft ? barArea.getX() - 4 : barArea.getRight() + 1;
    const int tickRight = scaleOnLeft ? barArea.getX() - 1 : barArea.getRight() + 4;
    g.setFont (compat::makeFont (9.0f, false));
    const auto tickColour = withAlphaByte (style.dark ? p.meterInkDark : p.edge, style.dark ? 0xb2 : 0x80);
    const auto labelColour = style.dark ? withAlphaByte (p.meterInkDark, 0xe6) : withAlphaByte (p.textPrimary, 0xbf);
    for (const float v : values)
    {
        const int y = scaleTickY (v, minDb, maxDb, barArea);
        g.setColour (tickColour);
        horizontalLine (g, y, (float) tickLeft, (float) tickRight);
        const juce::String text = juce::String (showPlus && v > 0.01f ? "+" : "") + juce::String (compat::roundHalfAway (v));
        g.setColour (labelColour);
        g.drawText (text, juce::Rectangle<float> ((float) scaleArea.getX(), (float) y - 7.0f, (float) scaleArea.getWidth(), 14.0f),
                    scaleOnLeft ? juce::Justification::centredRight : juce::Justification::centredLeft, true);
    }
}
} // namespace vornel::ui::face
