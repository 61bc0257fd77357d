/*
 * Builds the editor's colour palettes from two recipes, a light one and a dark one, each turning a
 * base colour into a full ThemePalette. Nine palettes are built once when the program loads and
 * are only read afterwards. themePaletteFor picks one by theme and console mode, and
 * classicThemePalette returns one that no mode reaches. The slot table lets any palette be read
 * and written by number, which is how interpolatePalettes blends two palettes colour by colour
 * during a theme change.
 */
#include "ui/ThemePalette.h"

#include <algorithm>

namespace
{
using Slot = juce::Colour ThemePalette::*;

// Slot number -> member, in the palette's fixed order.
constexpr std::array<Slot, ThemePalette::numSlots> kSlots {
    &ThemePalette::backgroundTop, &ThemePalette::backgroundBottom, &ThemePalette::panelFill,
    &ThemePalette::panelOutline, &ThemePalette::headerAccent, &ThemePalette::tapeTint,
    &ThemePalette::compTint, &ThemePalette::eqTint, &ThemePalette::outputTint,
    &ThemePalette::meterTint, &ThemePalette::knobScale, &ThemePalette::meterDividerDark,
    &ThemePalette::meterInkDark, &ThemePalette::deckInkDark, &ThemePalette::reelFace,
    &ThemePalette::outputKnobThumb, &ThemePalette::consoleText, &ThemePalette::textPrimary,
    &ThemePalette::textSecondary, &ThemePalette::controlFill, &ThemePalette::controlText,
    &ThemePalette::controlTextOn, &ThemePalette::accent, &ThemePalette::editorFill,
    &ThemePalette::editorOutline, &ThemePalette::levelLow, &ThemePalette::levelMid,
    &ThemePalette::levelHigh, &ThemePalette::edge, &ThemePalette::trackBackground,
    &ThemePalette::accentGlow, &ThemePalette::baseTint
};

// The accent must exist before any palette is built from it: keep it first in this file.
const juce::Colour kIvoryAccent { 0xffeb4334 };

// The light recipe shades the sections from tape to output: tapeTint is the base itself, compTint
// moves 42% of the way toward paper, eqTint 70%, and outputTint is paper. A base close to paper
// therefore gives four near-equal tints.
ThemePalette makeIvoryTheme (juce::Colour base)
{
    const juce::Colour paper { 0xfff9f7f2 };
    const juce::Colour ink { 0xff252627 };
    const juce::Colour thumb { 0xff1f1f1e };

    ThemePalette p;
    p.backgroundTop = juce::Colour (0xfffcfaf6);
    p.backgroundBottom = juce::Colour (0xfff3f0ea);
    p.panelFill = juce::Colour (0xfff7f5ef);
    p.panelOutline = juce::Colour (0xffd6d2ca);
    p.headerAccent = kIvoryAccent;
    p.tapeTint = base;
    p.compTint = base.interpolatedWith (paper, 0.42f);
    p.eqTint = base.interpolatedWith (paper, 0.70f);
    p.outputTint = paper;
    p.meterTint = juce::Colour (0xfff0ede6);
    p.knobScale = juce::Colour (0xff202224);
    p.meterDividerDark = juce::Colours::black;
    p.meterInkDark = ink;
    p.deckInkDark = juce::Colour (0xffd0cec8);
    p.reelFace = juce::Colour (0xffd0cec8);
    p.outputKnobThumb = thumb;
    p.consoleText = ink;
    p.textPrimary = juce::Colour (0xd1252627);
    p.textSecondary = ink;
    p.controlFill = juce::Colour (0xfff6f4ef);
    p.controlText = juce::Colour (0xc7252627);
    p.controlTextOn = kIvoryAccent;
    p.accent = kIvoryAccent;
    p.editorFill = juce::Colour (0xfffcfaf6);
    p.editorOutline = juce::Colour (0xffd6d2ca);
    p.levelLow = juce::Colour (0xff6a9774);
    p.levelMid = juce::Colour (0xffce9c41);
    p.levelHigh = kIvoryAccent;
    p.edge = juce::Colour (0xff7d7c78);
    p.trackBackground = juce::Colour (0xffe1ddd6);
    // An alpha of 0x2c is 44 of 255, a glow of about 17% over the panel.
    p.accentGlow = kIvoryAccent.withAlpha ((juce::uint8) 0x2c);
    p.baseTint = base;
    return p;
}

// The dark recipe blends the base toward slate instead: 36% for compTint and 68% for eqTint.
// headerAccent, accent and levelHigh stay the same red as in the light theme, so the accent does
// not change with the theme.
ThemePalette makeGraphiteTheme (juce::Colour base)
{
    const juce::Colour slate { 0xff232526 };
    const juce::Colour chalk { 0xffd3d0c9 };

    ThemePalette p;
    p.backgroundTop = juce::Colour (0xff1d1e1f);
    p.backgroundBottom = juce::Colour (0xff141516);
    p.panelFill = slate;
    p.panelOutline = juce::Colour (0xff484a4b);
    p.headerAccent = kIvoryAccent;
    p.tapeTint = base;
    p.compTint = base.interpolatedWith (slate, 0.36f);
    p.eqTint = base.interpolatedWith (slate, 0.68f);
    p.outputTint = slate;
    p.meterTint = juce::Colour (0xff1c1d1e);
    p.knobScale = juce::Colour (0xff97958f);
    p.meterDividerDark = juce::Colour (0xff7e807d);
    p.meterInkDark = juce::Colour (0xffb8b5ae);
    p.deckInkDark = juce::Colour (0xffabaaa4);
    p.reelFace = juce::Colour (0xff434645);
    // The light theme's near-black thumb would vanish on the slate panels: chalk stands out.
    p.outputKnobThumb = chalk;
    p.consoleText = chalk;
    p.textPrimary = juce::Colour (0xf0d3d0c9);
    p.textSecondary = juce::Colour (0xffebe7de);
    p.controlFill = juce::Colour (0xff1f2122);
    p.controlText = juce::Colour (0xe0d3d0c9);
    p.controlTextOn = chalk;
    p.accent = kIvoryAccent;
    p.editorFill = juce::Colour (0xff18191a);
    p.editorOutline = juce::Colour (0xff484a4b);
    p.levelLow = juce::Colour (0xff659771);
    p.levelMid = juce::Colour (0xffc99942);
    p.levelHigh = kIvoryAccent;
    p.edge = juce::Colour (0xff696a67);
    p.trackBackground = juce::Colour (0xff37393a);
    // An alpha of 0x24 (36 of 255, about 14%) is a little fainter than the light theme's glow.
    p.accentGlow = kIvoryAccent.withAlpha ((juce::uint8) 0x24);
    p.baseTint = base;
    return p;
}

// Built once at load time, in this order, and only read afterwards.
const ThemePalette kThemeClassic = makeIvoryTheme (juce::Colour (0xfff6f3ed));
// These four light palettes are console modes 0 to 3 of themePaletteFor, in this order;
// kThemeClassic above is in neither mode table.
const ThemePalette kThemeMidnight = makeIvoryTheme (juce::Colour (0xfff2f2ef));
const ThemePalette kThemeNoir = makeIvoryTheme (juce::Colour (0xfff5ede4));
const ThemePalette kThemeFieldOps = makeIvoryTheme (juce::Colour (0xffeff2e9));
const ThemePalette kThemeWarm = makeIvoryTheme (juce::Colour (0xfff8f4ec));
// The dark palettes follow the same mode order as the light ones, so one mode number selects the
// matching pair.
const ThemePalette kDarkMidnight = makeGraphiteTheme (juce::Colour (0xff242627));
const ThemePalette kDarkNoir = makeGraphiteTheme (juce::Colour (0xff282422));
const ThemePalette kDarkFieldOps = makeGraphiteTheme (juce::Colour (0xff222724));
const ThemePalette kDarkWarm = makeGraphiteTheme (juce::Colour (0xff282622));
} // namespace

// Slot must be below numSlots. The table gives a member pointer, and applying it to this palette
// returns the member itself, so an assignment through the index changes the palette.
juce::Colour& ThemePalette::operator[] (std::size_t slot) noexcept
{
    jassert (slot < numSlots);
    return this->*kSlots[slot];
}

const juce::Colour& ThemePalette::operator[] (std::size_t slot) const noexcept
{
    jassert (slot < numSlots);
    return this->*kSlots[slot];
}

namespace vornel::ui
{
// This is the same colour both recipes use for accent, headerAccent and levelHigh.
juce::Colour ivoryAccent() noexcept
{
    return kIvoryAccent;
}

// The pointer tables are built on the first call and point at the palettes built at load time, so
// each call returns a reference that stays valid for the life of the program.
const ThemePalette& themePaletteFor (bool dark, int consoleMode) noexcept
{
    static const std::array<const ThemePalette*, 4> light { &kThemeMidnight, &kThemeNoir, &kThemeFieldOps, &kThemeWarm };
    static const std::array<const ThemePalette*, 4> darkOnes { &kDarkMidnight, &kDarkNoir, &kDarkFieldOps, &kDarkWarm };
    // Out-of-range modes fall to the nearest end: -1 gives mode 0 (Midnight) and 7 gives mode 3
    // (Warm).
    const auto mode = static_cast<std::size_t> (std::clamp (consoleMode, 0, 3));
    return *(dark ? darkOnes : light)[mode];
}

const ThemePalette& classicThemePalette() noexcept
{
    return kThemeClassic;
}

// Each slot is blended by the same fraction: progress 0 copies from, progress 1 copies to, and
// 0.25 moves every colour a quarter of the way. Values outside 0..1 are clamped, so an animation
// that overshoots ends on one of the two palettes.
ThemePalette interpolatePalettes (const ThemePalette& from, const ThemePalette& to, float progress)
{
    const auto p = std::clamp (progress, 0.0f, 1.0f);
    ThemePalette result;
    for (std::size_t i = 0; i < ThemePalette::numSlots; ++i)
        result[i] = from[i].interpolatedWith (to[i], p);
    return result;
}
} // namespace vornel::ui
