#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstddef>

/** The 32 colours of one editor theme, one per colour role, in a fixed slot order. A
    default-constructed palette is all transparent black. */
struct ThemePalette
{
    juce::Colour backgroundTop;    // 0
    juce::Colour backgroundBottom; // 1
    juce::Colour panelFill;        // 2
    juce::Colour panelOutline;     // 3
    juce::Colour headerAccent;     // 4
    juce::Colour tapeTint;         // 5
    juce::Colour compTint;         // 6
    juce::Colour eqTint;           // 7
    juce::Colour outputTint;       // 8
    juce::Colour meterTint;        // 9
    juce::Colour knobScale;        // 10
    juce::Colour meterDividerDark; // 11
    juce::Colour meterInkDark;     // 12
    juce::Colour deckInkDark;      // 13
    juce::Colour reelFace;         // 14
    juce::Colour outputKnobThumb;  // 15
    juce::Colour consoleText;      // 16
    juce::Colour textPrimary;      // 17
    juce::Colour textSecondary;    // 18
    juce::Colour controlFill;      // 19
    juce::Colour controlText;      // 20
    juce::Colour controlTextOn;    // 21
    juce::Colour accent;           // 22
    juce::Colour editorFill;       // 23
    juce::Colour editorOutline;    // 24
    juce::Colour levelLow;         // 25
    juce::Colour levelMid;         // 26
    juce::Colour levelHigh;        // 27
    juce::Colour edge;             // 28
    juce::Colour trackBackground;  // 29
    juce::Colour accentGlow;       // 30
    juce::Colour baseTint;         // 31

    static constexpr std::size_t numSlots = 32;

    /** Slot access by number, for fades and tables that walk every colour. */
    juce::Colour& operator[] (std::size_t slot) noexcept;
    const juce::Colour& operator[] (std::size_t slot) const noexcept;
};

namespace vornel::ui
{
/** The accent red shared by every palette. */
juce::Colour ivoryAccent() noexcept;

/** The palette of the light (false) or dark (true) theme for a console mode 0..3 (Clean, Thick,
    Punch, Focus); a mode outside 0..3 is clamped. */
const ThemePalette& themePaletteFor (bool dark, int consoleMode) noexcept;

/** The light palette whose colours the alert windows take by default. */
const ThemePalette& classicThemePalette() noexcept;

/** Every slot of `from` interpolated by `progress` toward the same slot of `to`; a progress at or
    below 0 gives `from`, at or above 1 gives `to`. */
ThemePalette interpolatePalettes (const ThemePalette& from, const ThemePalette& to, float progress);
} // namespace vornel::ui
