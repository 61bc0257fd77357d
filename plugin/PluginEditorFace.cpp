// The editor's face: the window shade, the section panels and tints, the lamps, the tape deck and
// the meters, all painted below the sections' controls.

#include "plugin/PluginEditor.h"

#include "common/JuceCompat.h"
#include "ui/EditorFaceGeometry.h"

#include <algorithm>
#include <optional>

using vornel::compat::roundHalfAway;

namespace
{
namespace face = vornel::ui::face;

// Sets the alpha from a byte, 0 to 255: 0x52 is 82 of 255, about a third opaque, and 0xe0 is 224.
juce::Colour withAlphaByte (juce::Colour c, int alpha) { return c.withAlpha ((juce::uint8) alpha); }

juce::Colour withAlphaFraction (juce::Colour c, float f)
{
    // Clamps the fraction to 0..1 before scaling, so out-of-range values give 0 or 255 instead of
    // wrapping in the byte cast. Example: 0.5 × 255 = 127.5, rounded half away from zero to 128.
    const int a = f <= 0.0f ? 0 : f >= 1.0f ? 255
                                            : roundHalfAway (f * 255.0);
    return c.withAlpha ((juce::uint8) a);
}

juce::Colour withAlphaMultiplied (juce::Colour c, float m)
{
    // Scales the colour's current alpha and rounds. Example: deck ink at 0xd1 (209) times 0.56 is
    // 117.04, so 117. The min keeps factors above 1 from wrapping past 255.
    return c.withAlpha ((juce::uint8) std::min (255, roundHalfAway (c.getAlpha() * (double) m)));
}

void fillPill (juce::Graphics& g, juce::Rectangle<float> r)
{
    // Empty or inverted rectangles draw nothing. The corner radius is half the height, which gives
    // fully round ends.
    if (r.getWidth() > 0.0f && r.getHeight() > 0.0f)
        g.fillRoundedRectangle (r, r.getHeight() * 0.5f);
}

void horizontalLine (juce::Graphics& g, int y, float left, float right)
{
    // Draws a one-pixel-high line on integer row y. A line with no length draws nothing.
    if (right > left)
        g.fillRect (left, (float) y, right - left, 1.0f);
}

juce::ColourGradient verticalGradient (juce::Colour top, float x, float yTop, juce::Colour bottom, float yBottom)
{
    // A linear gradient along a vertical line at x. Only the y extent matters for the shade.
    return juce::ColourGradient (top, x, yTop, bottom, x, yBottom, false);
}

/** A radial gradient centred on the rectangle's left edge at mid-height, transparent past its radius. */
juce::ColourGradient lensGradient (juce::Rectangle<float> r, std::initializer_list<std::pair<double, juce::Colour>> stops)
{
    // The centre sits on the left edge, not the middle, so the bright end of the stops falls on
    // the right edge where the radius ends.
    const juce::Point<float> centre (r.getX(), r.getCentreY());
    // The radius is half the width, kept at 0.001 or more so a zero-width lens still gives a valid
    // radial gradient. The colours given here are placeholders, because clearColours drops them.
    juce::ColourGradient gradient (stops.begin()->second, centre, stops.begin()->second,
                                   centre.translated (std::max (0.001f, r.getWidth() * 0.5f), 0.0f), true);
    gradient.clearColours();
    for (const auto& stop : stops)
        gradient.addColour (stop.first, stop.second);
    // Added after the caller's stops, so every pixel past the radius takes this transparent
    // colour.
    gradient.addColour (1.0, juce::Colours::transparentBlack);
    return gradient;
}

/** The software renderer's own blend of a colour over an opaque one, so that two stacked fills
    can be replaced by one opaque fill giving the same pixels. */
juce::Colour composited (juce::Colour below, juce::Colour above)
{
    // Both colours go through PixelARGB and its own blend. This only matches the two stacked fills
    // when `below` is opaque, which is why callers pass an opaque body or shade as the first
    // argument.
    auto pixel = below.getPixelARGB();
    pixel.blend (above.getPixelARGB());
    return juce::Colour (pixel);
}

/** A section body: flat panel colour in the light theme, a soft top-to-bottom shade in the dark one. */
juce::FillType sectionBodyFill (const ThemePalette& p, bool dark, juce::Rectangle<float> r)
{
    // In the light theme every pixel of the body has the same colour, so interiors can be filled
    // with one rectangle.
    if (! dark)
        return juce::FillType (p.panelFill);
    // The top is 2.5% toward white and the bottom 3.5% toward black. The plain panel colour is
    // pinned at 0.48, so the middle of the section keeps the palette's exact colour.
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
    // The row-to-entry step is fixed point with 12 fractional bits, so each row needs only one
    // multiply and one shift.
    constexpr int scaleBits = 12;
    juce::HeapBlock<juce::PixelARGB> table;
    // Builds the same lookup table the renderer would use. Its size depends on the gradient's
    // length, so the last index is taken from the return value.
    const int lastEntry = gradient.createLookupTable (juce::AffineTransform(), table) - 1;
    // This is table entries per pixel, scaled by 4096. Example: 256 entries over a gradient from y
    // 0 to y 670 gives 255 × 4096 / 670, or about 1559. A horizontal gradient (point2.y equal to
    // point1.y) has no vertical extent to map.
    const int scale = juce::roundToInt ((double) ((juce::int64) lastEntry << scaleBits)
                                        / (double) (gradient.point2.y - gradient.point1.y));
    // Offsets by half a pixel so each row samples the gradient at its pixel centre. With the
    // example above and point1.y at 0, start is −0.5 × 1559, about −780.
    const int start = juce::roundToInt ((gradient.point1.y - 0.5f) * (float) scale);
    // Only rows inside the current clip are filled, so excluded regions and areas outside the
    // repaint cost nothing.
    const auto rows = area.getIntersection (g.getClipBounds());
    for (int y = rows.getY(); y < rows.getBottom(); ++y)
    {
        // Example: row 100 gives (100 × 1559 + 780) >> 12 = 156680 >> 12 = entry 38. Rows above or
        // below the gradient clamp to the first or last entry, as the renderer's pad mode does.
        auto colour = juce::Colour (table[juce::jlimit (0, lastEntry, (y * scale - start) >> scaleBits)]);
        // Each layer is blended over the result of the one before, in the order given. This
        // matches fills drawn one after another.
        for (const auto layer : layers)
            colour = composited (colour, layer);
        g.setColour (colour);
        // One opaque fill for the whole row. The renderer has no per-pixel blending to do here.
        g.fillRect (rows.getX(), y, rows.getWidth(), 1);
    }
}

/** The part of a section that its opaque body and (when given) its tint cover completely: the
    tint's rectangle less its rounded corners and the dark theme's highlight line. */
struct SectionInterior
{
    // The inset rectangle that the body and tint cover completely. It is filled once with their
    // finished colour.
    juce::Rectangle<int> area;
    // The whole section's bounds. In the dark theme the body gradient runs over this rectangle, so
    // the interior rows pick up the same shade the full body would give them.
    juce::Rectangle<int> section;
    // Empty for the header, which has a body but no tint.
    std::optional<juce::Colour> tint;
};

/** A rounded rectangle with the given pixel-aligned holes cut out (even-odd), so a fill leaves
    the holes' pixels untouched and gives every other pixel exactly what the plain shape gives.
    Only holes inside the shape's fully covered part (clear of the rounded corners) are cut: a
    hole anywhere else would be filled instead. */
juce::Path roundedWithHoles (juce::Rectangle<float> r, float corner, const std::vector<juce::Rectangle<int>>& holes)
{
    // The plain shape is built first. If no hole qualifies, the result is just the rounded
    // rectangle.
    juce::Path shape;
    shape.addRoundedRectangle (r, corner);
    const auto box = r.toNearestIntEdges();
    // Holes are kept this many whole pixels away from the sides they run along, so they stay clear
    // of the curved corners.
    const int c = (int) std::ceil (corner);
    // A rectangle off the pixel grid has partly covered edge pixels, so no hole can be cut
    // exactly. The shape is returned whole.
    if (box.toFloat() != r)
        return shape;
    for (const auto& hole : holes)
    {
        // A hole counts if it lies in the band that drops the corners horizontally, or in the one
        // that drops them vertically. Both bands are fully covered straight strips.
        if (box.reduced (c, 0).contains (hole) || box.reduced (0, c).contains (hole))
        {
            shape.addRectangle (hole.toFloat());
            // With even-odd filling, the inner rectangle toggles its pixels back to unfilled.
            // Holes must not overlap one another, or the overlap would be filled again.
            shape.setUsingNonZeroWinding (false);
        }
    }
    return shape;
}
} // namespace

void VornelAudioProcessorEditor::paint (juce::Graphics& g)
{
    namespace face = vornel::ui::face;
    const auto& p = currentPalette;
    const auto h = (float) faceHeight;

    // Deep inside each section the opaque body hides the window, the outer panel and the shadows
    // below it, and its tint over it gives one fixed colour (or shade) per pixel: those areas are
    // kept out of the layered drawing and filled once with the finished colour. Layering the
    // whole face with translucent fills is what made a full paint slow.
    std::vector<SectionInterior> interiors;
    // A translucent panel colour lets what lies below show through the body, so the one-fill
    // shortcut only applies when the panel is opaque.
    if (p.panelFill.isOpaque())
    {
        const auto addInterior = [&interiors] (juce::Rectangle<int> covered, juce::Rectangle<int> section,
                                               std::optional<juce::Colour> tint) {
            // 6 clears the 4.8 tint corners and the body's 5.5 ones after the tint's 1-pixel inset.
            if (covered.getWidth() > 12 && covered.getHeight() > 12)
                interiors.push_back ({ covered.reduced (6), section, tint });
        };
        // The header gets a body-only interior. The tape and compressor halves get one each,
        // because their tints differ.
        addInterior (headerBounds, headerBounds, std::nullopt);
        addInterior (face::tapeTintHalf (tapeCompBounds), tapeCompBounds, p.tapeTint);
        addInterior (face::compTintHalf (tapeCompBounds), tapeCompBounds, p.compTint);
        addInterior (eqBounds, eqBounds, p.eqTint);
        addInterior (bottomRightBounds, bottomRightBounds, p.outputTint);
        addInterior (inputBounds, inputBounds, p.meterTint);
        addInterior (bottomLeftBounds, bottomLeftBounds, p.tapeTint);
    }

    // These are the same rectangles as the interiors. The bodies and tints leave them out, and the
    // interior loop paints them last.
    std::vector<juce::Rectangle<int>> underTints;
    for (const auto& interior : interiors)
        underTints.push_back (interior.area);

    // What lies below the section bodies shows only round their edges: the window, the outer
    // panel and the section shadows leave out the part each opaque body covers completely (all
    // but its 5.5 corners, and a pixel along the edges for screens of fractional scale), cut in
    // three pieces that do not overlap.
    std::vector<juce::Rectangle<int>> underBodies;
    if (p.panelFill.isOpaque())
        for (const auto& area : { headerBounds, inputBounds, tapeCompBounds, bottomLeftBounds, eqBounds, bottomRightBounds })
            if (area.getWidth() > 12 && area.getHeight() > 14)
            {
                const int x = area.getX(), y = area.getY(), w = area.getWidth(), bottom = area.getBottom();
                // Example: a section at (20, 100) sized 300 × 200 gives (26, 101, 288, 6), then
                // (21, 107, 298, 186), then (26, 293, 288, 6). These cover rows 101 to 298 with no
                // overlap.
                underBodies.push_back ({ x + 6, y + 1, w - 12, 6 });
                underBodies.push_back ({ x + 1, y + 7, w - 2, bottom - y - 14 });
                underBodies.push_back ({ x + 6, bottom - 7, w - 12, 6 });
            }

    // The window shade is opaque, so it is filled row by row. Between the rounded ends of the
    // outer panel and of its shadow each row is that shade with the shadow and the panel over
    // it, all the way across: one fill per row there, and the panel and its shadow are drawn as
    // shapes only at their ends.
    const auto outer = face::outerPanel (faceWidth, faceHeight);
    // The shadow and the outer panel colours. In the fast path they are composited into each
    // middle row, and as shapes they are drawn only at the ends.
    const auto outerShadowColour = withAlphaByte (juce::Colours::black, 0x0b);
    const auto outerColour = withAlphaByte (p.panelFill, 0x94);
    const juce::ColourGradient background (p.backgroundTop, 0.0f, 0.0f, p.backgroundBottom, 0.0f, h, false);
    // By default the outer panel and its shadow skip only the covered body areas. The fast path
    // below replaces this with its middle band.
    std::vector<juce::Rectangle<int>> underOuterMiddle = underBodies;
    {
        // The exclusions only limit the shade fill. After the scope the clip is back, so the
        // panels and controls can paint those pixels.
        juce::Graphics::ScopedSaveState unclipped (g);
        for (const auto& area : underBodies)
            g.excludeClipRegion (area);
        const auto o = outer.toNearestIntEdges();
        // Needs an opaque shade at both ends, an outer panel on whole pixels, and more than 17
        // rows so the middle band is not empty.
        if (p.backgroundTop.isOpaque() && p.backgroundBottom.isOpaque() && o.toFloat() == outer && o.getHeight() > 17)
        {
            // Full width from the shadow's top corner end (y + 1 + 8) to the panel's bottom one (y + h - 8).
            const juce::Rectangle<int> middle (o.getX(), o.getY() + 9, o.getWidth(), o.getHeight() - 17);
            {
                juce::Graphics::ScopedSaveState outsideMiddle (g);
                g.excludeClipRegion (middle);
                // Above and below the middle band only the shade is drawn. The rounded ends of the
                // panel and shadow are filled as shapes afterwards.
                fillVerticalGradientRows (g, getLocalBounds(), background, {});
            }
            // In the middle band each row is the shade, then the shadow, then the panel, in the
            // same order the shape fills would lay them.
            fillVerticalGradientRows (g, middle, background, { outerShadowColour, outerColour });
            // The middle band is already finished, so it becomes the one hole in both outer
            // shapes.
            underOuterMiddle = { middle };
        }
        else
        {
            g.setGradientFill (background);
            // The fallback is the plain gradient over the whole window, still clipped away from
            // the covered body areas.
            g.fillAll();
        }
    }

    g.setColour (outerShadowColour);
    // The shadow is the outer shape moved down one pixel. Its holes stay where they are, so they
    // must lie inside its straight rows, starting at y + 9.
    g.fillPath (roundedWithHoles (outer.translated (0.0f, 1.0f), 8.0f, underOuterMiddle));
    g.setColour (outerColour);
    g.fillPath (roundedWithHoles (outer, 8.0f, underOuterMiddle));
    g.setColour (withAlphaByte (p.panelOutline, 0xd1));
    // The outline is drawn whole, without holes, because the one-fill paths never produce it.
    g.drawRoundedRectangle (outer, 8.0f, 0.8f);

    // Each panel draws its shadow, body, outline and, in the dark theme, a highlight. Holes stop
    // it from painting the areas filled later.
    for (const auto& area : { headerBounds, inputBounds, tapeCompBounds, bottomLeftBounds, eqBounds, bottomRightBounds })
        drawSectionPanel (g, area, underBodies, underTints);

    const std::pair<juce::Rectangle<int>, juce::Colour> tints[] {
        // clang-format off
        { face::tapeTintHalf (tapeCompBounds), p.tapeTint }, { face::compTintHalf (tapeCompBounds), p.compTint },
        { eqBounds, p.eqTint }, { bottomRightBounds, p.outputTint }, { inputBounds, p.meterTint }, { bottomLeftBounds, p.tapeTint } };
    // clang-format on
    for (const auto& tint : tints)
    {
        // The tint is inset by one pixel inside its panel. The underTints holes keep it off the
        // interiors, which take the tint in their single fill.
        const auto r = face::reducedClamped (tint.first.toFloat(), 1.0f);
        if (r.getWidth() > 0.0f && r.getHeight() > 0.0f)
        {
            g.setColour (withAlphaByte (tint.second, 0x52));
            g.fillPath (roundedWithHoles (r, 4.8f, underTints));
        }
    }

    for (const auto& interior : interiors)
    {
        // Without a tint the layer is transparent black, and compositing leaves the body colour
        // unchanged.
        const auto tint = interior.tint.has_value() ? withAlphaByte (*interior.tint, 0x52) : juce::Colours::transparentBlack;
        const auto body = sectionBodyFill (p, darkTheme, interior.section.toFloat());
        if (body.isGradient())
        {
            // In the dark theme the body is a gradient, so the interior is filled row by row with
            // the tint laid over each row.
            fillVerticalGradientRows (g, interior.area, *body.gradient, { tint });
        }
        else
        {
            // In the light theme one colour covers the whole interior rectangle.
            g.setColour (composited (body.colour, tint));
            g.fillRect (interior.area);
        }
    }

    if (! headerBounds.isEmpty())
    {
        g.setColour (withAlphaByte (p.headerAccent, 0xf5));
        g.fillRoundedRectangle (face::headerUnderline (headerBounds), 0.7f);
    }

    g.setColour (withAlphaByte (p.textPrimary, 0xe6));
    g.setFont (vornel::compat::makeFont (11.0f, true));
    // The titles are painted into the face. These two sections draw none of their own.
    g.drawText ("INPUT", face::sectionTitle (inputBounds), juce::Justification::centredLeft, true);
    g.drawText ("EQ", face::sectionTitle (eqBounds), juce::Justification::centredLeft, true);

    if (! consoleBoxBounds.isEmpty())
    {
        // A soft glow box behind the console controls. The glow is strongest at the top and fades
        // to a faint base tint at the bottom.
        const auto box = consoleBoxBounds.toFloat();
        const float midX = (float) (consoleBoxBounds.getX() + consoleBoxBounds.getWidth() / 2);
        g.setGradientFill (verticalGradient (withAlphaByte (p.accentGlow, 0x38), midX, box.getY(), withAlphaByte (p.baseTint, 0x14),
                                             box.getBottom()));
        g.fillRoundedRectangle (face::reducedClamped (box, 1.0f), 6.0f);
        g.setColour (withAlphaByte (p.edge, 0xb2));
        g.drawRoundedRectangle (box, 6.0f, 1.0f);
    }

    drawActivityLed (g, inWindow (console, console.consoleLedLabel.getBounds()), consoleActivity);
    // The tape lamp is drawn only in the tape section's advanced view.
    if (tape.isAdvanced())
        drawActivityLed (g, inWindow (tape, tape.tapeLedLabel.getBounds()), tapeActivity);

    if (! reelBounds.isEmpty())
        drawTapeDeck (g);
    drawLevelMeters (g);
    // Entry 4 of meterBarBounds is the gain reduction bar. Entries 0 to 3 are the level bars that
    // drawLevelMeters paints.
    drawReductionMeter (g, meterBarBounds[4], grDisplayDb);
    if (! deEssMeterBounds.isEmpty())
        drawReductionMeter (g, deEssMeterBounds, deEssDisplayDb);
    const auto& bar0 = meterBarBounds[0];
    // The bar area is inset by one pixel at the top and bottom, matching the inner rectangle the
    // level meters fill. This keeps the scale ticks level with the bar's readings.
    drawMeterScale (g, levelScaleBounds, { bar0.getX(), bar0.getY() + 1, bar0.getWidth(), std::max (0, bar0.getHeight() - 2) },
                    { -60.0f, -40.0f, -20.0f, -10.0f, -6.0f, -3.0f, 0.0f }, -60.0f, 0.0f, true, true);
    // The gain reduction scale runs 0 to 24 dB on the bar's right side, without plus signs.
    drawMeterScale (g, grScaleBounds, meterBarBounds[4], { 0.0f, 3.0f, 6.0f, 12.0f, 18.0f, 24.0f }, 0.0f, 24.0f, false, false);

    // Divider between the tape and compressor halves.
    {
        // Uses integer midpoint x. It is skipped when the section is less than 24 pixels tall.
        const int x = tapeCompBounds.getX() + tapeCompBounds.getWidth() / 2;
        const int top = tapeCompBounds.getY() + 12;
        const int bottom = tapeCompBounds.getBottom() - 12;
        if (bottom > top)
        {
            g.setColour (withAlphaByte (p.edge, 0x26));
            g.fillRect (x, top, 1, bottom - top);
        }
    }
}

void VornelAudioProcessorEditor::drawSectionPanel (juce::Graphics& g, juce::Rectangle<int> area,
                                                   const std::vector<juce::Rectangle<int>>& underBodies,
                                                   const std::vector<juce::Rectangle<int>>& underTints) const
{
    // An empty area skips the section entirely: no shadow, body or outline.
    if (area.isEmpty())
        return;
    const auto& p = currentPalette;
    const auto r = area.toFloat();
    g.setColour (withAlphaByte (juce::Colours::black, 0x0b));
    // The shadow is offset down one pixel and skips underBodies, so it darkens only the thin edges
    // the opaque body leaves uncovered.
    g.fillPath (roundedWithHoles (r.translated (0.0f, 1.0f), 5.5f, underBodies));
    g.setFillType (sectionBodyFill (p, darkTheme, r));
    // The body skips the interiors. Those pixels get the body and tint in one fill later.
    g.fillPath (roundedWithHoles (r, 5.5f, underTints));
    g.setColour (withAlphaByte (p.panelOutline, 0xe0));
    g.drawRoundedRectangle (r, 5.5f, 0.8f);
    if (darkTheme)
    {
        g.setColour (withAlphaByte (p.panelOutline.brighter (0.12f), 0x38));
        // The highlight sits on the row just below the top edge and is inset six pixels from each
        // side to clear the 5.5 corners.
        horizontalLine (g, roundHalfAway (r.getY() + 1.0), r.getX() + 6.0f, r.getRight() - 6.0f);
    }
}

void VornelAudioProcessorEditor::drawActivityLed (juce::Graphics& g, juce::Rectangle<int> area, float activity) const
{
    if (area.isEmpty())
        return;
    const auto& p = currentPalette;
    const auto lamp = face::lampRect (area).toFloat();
    // The lamp colour goes from low to mid over 0 to 0.58, then from mid to high. Example: 0.29 is
    // halfway from low to mid, and 0.79 is halfway from mid to high.
    const float t = std::clamp (activity, 0.0f, 1.0f);
    const auto c = t < 0.58f ? p.levelLow.interpolatedWith (p.levelMid, t / 0.58f)
                             : p.levelMid.interpolatedWith (p.levelHigh, (t - 0.58f) / 0.42f);
    // The glow rises faster than the activity at low levels. Example: 0.5 gives about 0.59.
    const float glow = std::pow (t, 0.75f);

    // Each entry is a horizontal spread, a vertical spread and an alpha fraction. The widest,
    // strongest halo is drawn first, and the tighter ones are drawn over it.
    const std::array<std::array<float, 3>, 4> glowLayers { { { 8.8f, 4.8f, 0.12f }, { 6.6f, 3.6f, 0.095f }, { 4.4f, 2.4f, 0.07f }, { 2.2f, 1.2f, 0.045f } } };
    for (const auto& layer : glowLayers)
    {
        g.setColour (withAlphaFraction (c, layer[2] * glow));
        fillPill (g, lamp.expanded (layer[0], layer[1]));
    }

    if (lamp.getWidth() > 0.0f && lamp.getHeight() > 0.0f)
    {
        // The bezel: a pill shaded from a brightened edge colour at the top to a darkened track
        // colour at the bottom.
        g.setGradientFill (verticalGradient (p.edge.brighter (0.3f), lamp.getCentreX(), lamp.getY(), p.trackBackground.darker (0.3f),
                                             lamp.getBottom()));
        fillPill (g, lamp);
    }

    // The well is inset 1.3 pixels inside the bezel. Each layer checks its own size, because
    // insets can shrink a small lamp to nothing.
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
        // The lens is inset a further 1.8 pixels. Its stops brighten and grow more opaque toward
        // the right edge, and every alpha rises with the activity t.
        g.setGradientFill (lensGradient (lens, { { 0.0, withAlphaFraction (c.withMultipliedSaturation (0.72f).withMultipliedBrightness (0.55f + 0.3f * t), 0.2f + 0.4f * t) },
                                                 { 0.72, withAlphaFraction (c, 0.18f + 0.32f * t) },
                                                 { 1.0, withAlphaFraction (c.brighter (0.9f), 0.42f + 0.46f * t) } }));
        fillPill (g, lens);

        // The highlight covers the middle 64% of the lens width and leaves 3.5 pixels above and
        // below. It is skipped when the lens is 7 pixels tall or less.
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
        // A white glint near the lens top, inset four pixels on each side and at least two pixels
        // tall.
        fillPill (g, { lens.getX() + 4.0f, lens.getY() + 1.0f, std::max (0.0f, lens.getWidth() - 8.0f), std::max (2.0f, 0.22f * lens.getHeight()) });
    }

    if (lamp.getWidth() > 0.0f && lamp.getHeight() > 0.0f)
    {
        g.setColour (withAlphaByte (p.edge, 0x8c));
        // The rim is drawn last, so it sits over the glow layers and bezel edges.
        g.drawRoundedRectangle (lamp, lamp.getHeight() * 0.5f, 1.0f);
    }
}

void VornelAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    // The activity bar is drawn after the children, so it lies on top of the console amount
    // slider.
    const float a = consoleActivity;
    const auto& amount = console.consoleAmountSlider;
    const auto slider = inWindow (console, amount.getBounds());
    // In Clean mode the amount does nothing and its slider is dimmed: a bar drawn over it would
    // hide the value it still shows. The lamp keeps showing the activity.
    if (! (a > 0.02f) || slider.isEmpty() || ! amount.isEnabled())
        return;
    const auto& p = currentPalette;
    const auto bar = vornel::ui::face::consoleActivityBar (slider, a);
    juce::Colour colour;
    // Three bands set the colour and opacity. Example: 0.2 gives the low colour at 0.61 alpha, and
    // 0.5 gives a colour three sevenths of the way from low to mid at 0.7 alpha.
    if (a < 0.35f)
        colour = withAlphaFraction (p.levelLow, 0.45f + 0.8f * a);
    else if (a < 0.7f)
        colour = withAlphaFraction (p.levelLow.interpolatedWith (p.levelMid, (a - 0.35f) / 0.35f), 0.55f + 0.3f * a);
    else
        colour = withAlphaFraction (p.levelMid.interpolatedWith (p.levelHigh, (a - 0.7f) / 0.3f), 0.65f + 0.2f * a);
    g.setColour (colour);
    g.fillRoundedRectangle (bar, 3.0f);
    g.setColour (withAlphaByte (colour, 0x1f));
    // A faint halo, 10 pixels tall, starting two pixels above the bar.
    g.fillRoundedRectangle (bar.withY (bar.getY() - 2.0f).withHeight (10.0f), 4.0f);
}

//==============================================================================
void VornelAudioProcessorEditor::drawTapeDeck (juce::Graphics& g) const
{
    const auto& p = currentPalette;
    const auto d = vornel::ui::face::deckGeometry (reelBounds);
    const float R = d.reelRadius;
    // The dark theme uses its own ink. The light theme uses the edge colour, with the same 0xe0 or
    // 0xd1 alpha reel drawing uses.
    const auto deckInk = darkTheme ? withAlphaByte (p.deckInkDark, 0xe0) : withAlphaByte (p.edge, 0xd1);
    const auto meterInk = darkTheme ? p.meterInkDark : p.edge;

    // Tape from the left reel's rim over the rollers and the head to the right reel.
    {
        // Horizontal distance from a reel's centre to its rim on the row 0.48 R below the centre.
        // This is about 0.877 R, so 35.1 for R = 40, which makes the tape start and end exactly on
        // the rims.
        const float s = std::sqrt (R * R - (0.48f * R) * (0.48f * R));
        juce::Path tapePath;
        tapePath.startNewSubPath (d.leftX + s, d.centreY + 0.48f * R);
        tapePath.lineTo (d.rollerAX, d.tapeY);
        // The flat span at the head is ±0.23 R wide, the same as the head's base, and sits 1.8
        // pixels above the rollers' line so the tape bends over the head.
        tapePath.lineTo (d.middleX - 0.23f * R, d.tapeY - 1.8f);
        tapePath.lineTo (d.middleX + 0.23f * R, d.tapeY - 1.8f);
        tapePath.lineTo (d.rollerBX, d.tapeY);
        tapePath.lineTo (d.rightX - s, d.centreY + 0.48f * R);
        g.setColour (juce::Colour (darkTheme ? 0xff977454u : 0xff30231au));
        g.strokePath (tapePath, juce::PathStrokeType (1.65f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // The left reel is full and turns at 0.7 of the right one's phase. The tape is drawn first, so
    // the reels cover its ends.
    drawTapeReel (g, d.leftX, d.centreY, R, (float) (reelPhase * 0.7), true);
    drawTapeReel (g, d.rightX, d.centreY, R, (float) reelPhase, false);

    for (const float rollerX : { d.rollerAX, d.rollerBX })
    {
        const auto circle = juce::Rectangle<float> (2.0f * d.rollerRadius, 2.0f * d.rollerRadius).withCentre ({ rollerX, d.tapeY });
        // Rollers are filled with the panel colour, so the tape line under them is hidden.
        g.setColour (p.panelFill);
        g.fillEllipse (circle);
        g.setColour (deckInk);
        g.drawEllipse (circle, 1.0f);
    }

    {
        // The head's base half-width is 0.23 R, and its top is 72% of that. For R = 40 these are
        // 9.2 and about 6.6.
        const float hb = 0.23f * R, ht = 0.72f * hb;
        juce::Path head;
        head.startNewSubPath (d.middleX - ht, d.tapeY - 6.0f);
        head.lineTo (d.middleX + ht, d.tapeY - 6.0f);
        head.lineTo (d.middleX + hb, d.tapeY + 3.0f);
        head.lineTo (d.middleX - hb, d.tapeY + 3.0f);
        head.closeSubPath();
        g.setColour (p.trackBackground);
        g.fillPath (head);
        g.setColour (deckInk);
        g.strokePath (head, juce::PathStrokeType (0.9f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Without room for the VU meter the deck ends here, after the reels, rollers and head.
    if (! d.hasVu)
        return;

    g.setColour (p.meterTint);
    g.fillRoundedRectangle (d.vuFace, 5.0f);
    g.setColour (p.panelOutline);
    g.drawRoundedRectangle (d.vuFace, 5.0f, 1.0f);

    const auto P = d.pivot;
    const float rA = d.arcRadius;
    {
        juce::Path arc;
        // JUCE measures arc angles in radians clockwise from straight up. The plain scale runs
        // from −0.875 to 0.385, and a thicker red arc carries on from 0.385 to 0.875.
        arc.addCentredArc (P.x, P.y, rA, rA, 0.0f, -0.875f, 0.385f, true);
        g.setColour (darkTheme ? withAlphaByte (meterInk, 0xd1) : p.edge);
        g.strokePath (arc, juce::PathStrokeType (1.2f));
        juce::Path red;
        red.addCentredArc (P.x, P.y, rA, rA, 0.0f, 0.385f, 0.875f, true);
        g.setColour (p.levelHigh);
        g.strokePath (red, juce::PathStrokeType (3.0f));
    }
    // Nine ticks at t = 0, 1/8 … 1. Even ticks reach 4 pixels inside the arc and odd ones 2. Ticks
    // above 0.72 (i = 6, 7 and 8) are red and reach 4 pixels outside.
    for (int i = 0; i <= 8; ++i)
    {
        const float t = (float) i / 8.0f;
        const auto u = vornel::ui::face::vuDirection (t);
        const bool even = i % 2 == 0;
        const bool hot = t > 0.72f;
        const float a = even ? 4.0f : 2.0f, b = hot ? 4.0f : 2.0f;
        g.setColour (hot ? withAlphaByte (p.levelHigh, 0xb2) : withAlphaByte (meterInk, darkTheme ? 0xc2 : 0x99));
        g.drawLine ({ P + u * (rA - a), P + u * (rA + b) }, even ? 0.8f : 0.4f);
    }
    g.setFont (vornel::compat::makeFont (7.0f, true));
    // Labels sit 10 pixels beyond the arc in the direction of t, centred in a 24 × 12 box.
    const auto labelBox = [&P, rA] (float t) {
        return juce::Rectangle<float> (24.0f, 12.0f).withCentre (P + vornel::ui::face::vuDirection (t) * (rA + 10.0f));
    };
    g.setColour (darkTheme ? withAlphaByte (meterInk, 0xeb) : meterInk);
    g.drawText ("-20", labelBox (0.0f), juce::Justification::centred, true);
    g.setColour (p.levelHigh);
    g.drawText ("+3", labelBox (1.0f), juce::Justification::centred, true);

    g.setColour (withAlphaByte (meterInk, darkTheme ? 0xd1 : 0xb2));
    g.setFont (vornel::compat::makeFont (12.0f, true));
    g.drawText ("VU", juce::Rectangle<float> (d.middleX - 16.0f, P.y - 0.28f * rA - 8.0f, 32.0f, 16.0f), juce::Justification::centred, true);

    const auto lc = d.peakLamp;
    // The peak lamp lights only above 0.85 activity: a solid red dot with a translucent halo.
    // Below that it shows an unlit dot with a faint rim.
    if (tapeActivity > 0.85f)
    {
        g.setColour (juce::Colour (0xffd04838u));
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (lc));
        g.setColour (juce::Colour (0x4cd04838u));
        g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (lc));
    }
    else
    {
        g.setColour (p.meterTint.darker (0.1f));
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (lc));
        g.setColour (withAlphaByte (p.edge, 0x4c));
        g.drawEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (lc), 0.5f);
    }
    g.setColour (withAlphaByte (meterInk, darkTheme ? 0xc2 : 0x99));
    g.setFont (vornel::compat::makeFont (5.5f, true));
    g.drawText ("PEAK", juce::Rectangle<float> (lc.x + 5.0f, lc.y - 4.0f, 24.0f, 8.0f), juce::Justification::centredLeft, true);

    {
        // The needle's t is clamped to 0..1, so the needle never leaves the scale. It turns red in
        // the same band (above 0.72) as the red ticks.
        const float t = std::clamp (tapeActivity, 0.0f, 1.0f);
        const auto u = vornel::ui::face::vuDirection (t);
        const auto tip = P + u * (rA - 2.0f);
        g.setColour (withAlphaByte (p.trackBackground, 0x1f));
        // A wide, faint line from the pivot acts as the needle's shadow. The needle itself starts
        // 6 pixels out, past the 5-pixel cap.
        g.drawLine ({ P, tip }, 3.0f);
        g.setColour (t > 0.72f ? p.levelHigh : withAlphaByte (p.textPrimary, 0xcc));
        g.drawLine ({ P + u * 6.0f, tip }, 1.0f);
    }

    juce::Path cap;
    // From −3π/2, which is the same direction as π/2 (3 o'clock), clockwise through 6 o'clock to 9
    // o'clock. Closed, this is the half disc below the pivot.
    cap.addCentredArc (P.x, P.y, 5.0f, 5.0f, 0.0f, -juce::MathConstants<float>::halfPi - juce::MathConstants<float>::pi,
                       -juce::MathConstants<float>::halfPi, true);
    cap.closeSubPath();
    g.setColour (p.meterTint.darker (0.3f));
    g.fillPath (cap);
    g.setColour (withAlphaByte (meterInk, darkTheme ? 0xad : 0x80));
    g.strokePath (cap, juce::PathStrokeType (0.8f));
}

void VornelAudioProcessorEditor::drawTapeReel (juce::Graphics& g, float cx, float cy, float R, float angle, bool full) const
{
    const auto& p = currentPalette;
    const juce::Point<float> C (cx, cy);
    const auto deckInk = darkTheme ? withAlphaByte (p.deckInkDark, 0xe0) : withAlphaByte (p.edge, 0xd1);
    // A full reel's tape pack reaches 0.69 R, an empty one's only 0.27 R.
    const float packRadius = (full ? 0.69f : 0.27f) * R;
    const auto circle = [&C] (float r) { return juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (C); };
    // A point at radius r and angle a, measured clockwise from straight up, with y growing
    // downward.
    const auto at = [&C] (float r, float a) { return C + juce::Point<float> (r * std::sin (a), -r * std::cos (a)); };

    g.setColour (withAlphaByte (p.reelFace, darkTheme ? 0x57 : 0x2e));
    g.fillEllipse (circle (R));

    for (int k = 0; k < 3; ++k)
    {
        // Three windows 120 degrees apart, all turned by `angle`, so the reel appears to spin as
        // the phase advances.
        const float a = angle + (float) k * juce::MathConstants<float>::twoPi / 3.0f;
        juce::Path window;
        // Each window spans ±0.48 radians between 0.31 R and 0.79 R. Its outer end bulges toward
        // 0.84 R, and its inner end curves toward 0.27 R.
        window.startNewSubPath (at (0.31f * R, a - 0.48f));
        window.lineTo (at (0.79f * R, a - 0.48f));
        window.quadraticTo (at (0.84f * R, a), at (0.79f * R, a + 0.48f));
        window.lineTo (at (0.31f * R, a + 0.48f));
        window.quadraticTo (at (0.27f * R, a), at (0.31f * R, a - 0.48f));
        window.closeSubPath();
        {
            // Clipped to the window, the panel colour fills it and the tape pack is drawn over it.
            // The pack shows only through the windows, and a full reel's larger pack fills more of
            // each window.
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (window);
            g.setColour (p.panelFill);
            g.fillPath (window);
            g.setColour (juce::Colour (darkTheme ? 0xff4c392cu : 0xff463428u));
            g.fillEllipse (circle (packRadius));
        }
        g.setColour (withAlphaMultiplied (deckInk, 0.56f));
        // Window outlines are drawn outside the clip, at 56% of the deck ink's alpha.
        g.strokePath (window, juce::PathStrokeType (0.65f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour (deckInk);
    g.drawEllipse (circle (R), 1.25f);
    g.setColour (withAlphaMultiplied (deckInk, 0.34f));
    g.drawEllipse (circle (0.9f * R), 0.65f);
    g.setColour (p.panelFill);
    // The hub is a panel-coloured disc of 0.16 R, with an outline and a 2-pixel accent dot at the
    // centre.
    g.fillEllipse (circle (0.16f * R));
    g.setColour (deckInk);
    g.drawEllipse (circle (0.16f * R), 0.9f);
    g.setColour (p.headerAccent);
    g.fillEllipse (circle (2.0f));
}

juce::Colour VornelAudioProcessorEditor::meterDividerColour() const
{
    return darkTheme ? withAlphaByte (currentPalette.meterDividerDark, 0x6b) : withAlphaByte (juce::Colours::black, 0x38);
}

juce::Colour VornelAudioProcessorEditor::meterOutlineColour() const
{
    return darkTheme ? withAlphaByte (currentPalette.meterInkDark, 0xad) : withAlphaByte (currentPalette.edge, 0x80);
}

void VornelAudioProcessorEditor::drawLevelMeters (juce::Graphics& g) const
{
    namespace face = vornel::ui::face;
    const auto& p = currentPalette;
    // Four level bars. Each fills an inner rectangle inset one pixel at the top and bottom, and yB
    // is the row just below that rectangle.
    for (size_t i = 0; i < 4; ++i)
    {
        const auto& bar = meterBarBounds[i];
        const int x = bar.getX(), y = bar.getY(), w = bar.getWidth();
        const int ih = std::max (0, bar.getHeight() - 2);
        const int yB = y + 1 + ih;
        const juce::Rectangle<float> inner ((float) x, (float) y + 1.0f, (float) w, (float) ih);
        const float left = (float) x + 1.0f, right = (float) (x + w - 1);

        g.setColour (p.meterTint);
        g.fillRoundedRectangle (inner, 3.0f);

        // The bar is lit from the bottom. The gradient spans the whole inner height, with the mid
        // colour at 75%, so a given height always gets the same colour whatever the level.
        if (const int level = face::levelPixels (rmsDisplayDb[i], ih); level > 0)
        {
            juce::ColourGradient fill (p.levelLow, (float) (x + w / 2), (float) yB, p.levelHigh, (float) (x + w / 2), (float) y + 1.0f, false);
            fill.addColour (0.75, p.levelMid);
            g.setGradientFill (fill);
            g.fillRoundedRectangle ((float) x, (float) (yB - level), (float) w, (float) level, 3.0f);
        }

        g.setColour (meterDividerColour());
        // Eleven dividers split the inner height into twelfths. Example: ih = 120 puts one every
        // 10 rows.
        for (int k = 1; k <= 11; ++k)
            horizontalLine (g, y + 1 + (k * ih) / 12, left, right);

        g.setColour (p.levelMid.brighter (0.3f));
        // The current peak is drawn as a brighter line and the held peak as a darker one. Both are
        // placed by the same pixel mapping as the bar.
        horizontalLine (g, yB - face::levelPixels (peakDisplayDb[i], ih), left, right);
        g.setColour (p.levelMid.darker (0.1f));
        horizontalLine (g, yB - face::levelPixels (peakHoldDb[i], ih), left, right);

        // The top row always shows a dim clip line. While the clip hold counter is above zero it
        // turns full red and grows to two rows.
        const bool clipLit = clipHoldTicks[i] > 0;
        g.setColour (clipLit ? p.levelHigh : withAlphaByte (p.levelHigh, 0x40));
        horizontalLine (g, y + 1, (float) x, (float) (x + w));
        if (clipLit)
            horizontalLine (g, y + 2, (float) x, (float) (x + w));

        g.setColour (meterOutlineColour());
        g.drawRoundedRectangle (inner, 3.0f, 1.0f);
    }
}

void VornelAudioProcessorEditor::drawReductionMeter (juce::Graphics& g, juce::Rectangle<int> area, float reductionDb) const
{
    const auto& p = currentPalette;
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto r = area.toFloat();
    g.setColour (p.meterTint);
    g.fillRoundedRectangle (r, 3.0f);

    // Reduction is also drawn upward from the bottom, with the mid colour at 65% of the height.
    if (const int lit = vornel::ui::face::reductionPixels (reductionDb, h); lit > 0)
    {
        juce::ColourGradient fill (p.levelLow, (float) (x + w / 2), (float) (y + h), p.levelHigh, (float) (x + w / 2), (float) y, false);
        fill.addColour (0.65, p.levelMid);
        g.setGradientFill (fill);
        g.fillRoundedRectangle ((float) x, (float) (y + h - lit), (float) w, (float) lit, 3.0f);
    }

    g.setColour (meterDividerColour());
    // Seven dividers at eighths. Example: h = 160 puts one every 20 rows.
    for (int k = 1; k <= 7; ++k)
        horizontalLine (g, y + (k * h) / 8, (float) x + 1.0f, (float) (x + w - 1));

    g.setColour (meterOutlineColour());
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
}

void VornelAudioProcessorEditor::drawMeterScale (juce::Graphics& g, juce::Rectangle<int> scaleArea, juce::Rectangle<int> barArea,
                                                 std::initializer_list<float> values, float minDb, float maxDb, bool scaleOnLeft,
                                                 bool showPlus) const
{
    const auto& p = currentPalette;
    // Ticks are three pixels long and sit just outside the bar, on the side the scale is on.
    const int tickLeft = scaleOnLeft ? barArea.getX() - 4 : barArea.getRight() + 1;
    const int tickRight = scaleOnLeft ? barArea.getX() - 1 : barArea.getRight() + 4;
    g.setFont (vornel::compat::makeFont (9.0f, false));
    const auto tickColour = withAlphaByte (darkTheme ? p.meterInkDark : p.edge, darkTheme ? 0xb2 : 0x80);
    const auto labelColour = darkTheme ? withAlphaByte (p.meterInkDark, 0xe6) : withAlphaByte (p.textPrimary, 0xbf);
    for (const float v : values)
    {
        const int y = vornel::ui::face::scaleTickY (v, minDb, maxDb, barArea);
        g.setColour (tickColour);
        horizontalLine (g, y, (float) tickLeft, (float) tickRight);
        // Values are rounded to whole numbers. A plus sign is added only when asked for and the
        // value is above 0.01, so 0 shows as "0" and −3 as "-3".
        const juce::String text = juce::String (showPlus && v > 0.01f ? "+" : "") + juce::String (roundHalfAway (v));
        g.setColour (labelColour);
        // Each label is centred 14 pixels tall on its tick row and justified toward the bar.
        g.drawText (text, juce::Rectangle<float> ((float) scaleArea.getX(), (float) y - 7.0f, (float) scaleArea.getWidth(), 14.0f),
                    scaleOnLeft ? juce::Justification::centredRight : juce::Justification::centredLeft, true);
    }
}
