/*
 * Checks the colour palettes that themePaletteFor returns for the light and dark families in each
 * of four modes. A table of expected values covers the slots that every mode shares. The
 * base-derived slots are recomputed here from each mode's base colour with an independent blend
 * and compared within one 8-bit step. Further tests pin the slot order behind operator[], the
 * clamping of out-of-range modes, the classic palette and the progress clamping of
 * interpolatePalettes.
 */
#include <gtest/gtest.h>

#include "ui/ThemePalette.h"

#include <cmath>

namespace
{
// The palettes' base colours per console mode (Clean, Thick, Punch, Focus).
constexpr juce::uint32 kLightBases[] { 0xfff2f2ef, 0xfff5ede4, 0xffeff2e9, 0xfff8f4ec };
constexpr juce::uint32 kDarkBases[] { 0xff242627, 0xff282422, 0xff222724, 0xff282622 };

// Independent double-precision blend of two opaque colours; JUCE's 8-bit tween may differ by one step.
juce::Colour blend (juce::uint32 from, juce::uint32 to, double p)
{
    // Pulls one 8-bit channel at the given bit shift and moves it the fraction p toward the
    // target, rounding to nearest; channels 100 and 200 at p = 0.42 give 142.
    auto channel = [&] (int shift) {
        const auto a = (double) ((from >> shift) & 0xff);
        const auto b = (double) ((to >> shift) & 0xff);
        return (juce::uint8) std::lround (a + (b - a) * p);
    };
    // Built from red, green and blue only, so the result is always opaque and the inputs' alpha is
    // dropped; that fits the opaque base colours it is used with.
    return juce::Colour (channel (16), channel (8), channel (0));
}

// Alpha must match exactly, while each colour channel may differ by one, the slack this blend
// leaves against JUCE's own rounding.
void expectNear (juce::Colour actual, juce::Colour expected, const char* what)
{
    EXPECT_EQ (actual.getAlpha(), expected.getAlpha()) << what;
    EXPECT_NEAR (actual.getRed(), expected.getRed(), 1) << what;
    EXPECT_NEAR (actual.getGreen(), expected.getGreen(), 1) << what;
    EXPECT_NEAR (actual.getBlue(), expected.getBlue(), 1) << what;
}

// One row of the expected table: a palette index and the ARGB value it must hold in the light
// family and in the dark family.
struct FixedSlot
{
    std::size_t slot;
    juce::uint32 light, dark;
};

// Slots that do not depend on the base colour: the same in all four palettes of a family.
constexpr FixedSlot kFixedSlots[] {
    { 0, 0xfffcfaf6, 0xff1d1e1f },  // backgroundTop
    { 2, 0xfff7f5ef, 0xff232526 },  // panelFill
    { 4, 0xffeb4334, 0xffeb4334 },  // headerAccent
    { 8, 0xfff9f7f2, 0xff232526 },  // outputTint
    { 10, 0xff202224, 0xff97958f }, // knobScale
    { 11, 0xff000000, 0xff7e807d }, // meterDividerDark
    { 14, 0xffd0cec8, 0xff434645 }, // reelFace
    { 15, 0xff1f1f1e, 0xffd3d0c9 }, // outputKnobThumb
    { 16, 0xff252627, 0xffd3d0c9 }, // consoleText
    { 17, 0xd1252627, 0xf0d3d0c9 }, // textPrimary: translucent in both
    { 18, 0xff252627, 0xffebe7de }, // textSecondary
    { 20, 0xc7252627, 0xe0d3d0c9 }, // controlText
    { 21, 0xffeb4334, 0xffd3d0c9 }, // controlTextOn: red on light, chalk on dark
    { 22, 0xffeb4334, 0xffeb4334 }, // accent
    { 23, 0xfffcfaf6, 0xff18191a }, // editorFill
    { 26, 0xffce9c41, 0xffc99942 }, // levelMid
    { 27, 0xffeb4334, 0xffeb4334 }, // levelHigh
    { 28, 0xff7d7c78, 0xff696a67 }, // edge
    { 30, 0x2ceb4334, 0x24eb4334 }, // accentGlow: the accent with its alpha replaced
};
} // namespace

// Every mode of both families must hold the table value in each listed slot, so a change to a
// shared colour fails once per mode and family.
TEST (ThemePalette, FixedSlotsMatchTheTableInEveryModeOfBothFamilies)
{
    for (int mode = 0; mode < 4; ++mode)
    {
        const auto& light = vornel::ui::themePaletteFor (false, mode);
        const auto& dark = vornel::ui::themePaletteFor (true, mode);
        for (const auto& s : kFixedSlots)
        {
            EXPECT_EQ (light[s.slot].getARGB(), s.light) << "light mode " << mode << " slot " << s.slot;
            EXPECT_EQ (dark[s.slot].getARGB(), s.dark) << "dark mode " << mode << " slot " << s.slot;
        }
    }
}

// tapeTint and baseTint must equal the mode's base exactly, while compTint and eqTint lie part-way
// from the base toward a fixed colour: 42 % and 70 % in the light family, 36 % and 68 % in the
// dark.
TEST (ThemePalette, BaseDerivedSlotsFollowEachModesBaseColour)
{
    for (int mode = 0; mode < 4; ++mode)
    {
        const auto& light = vornel::ui::themePaletteFor (false, mode);
        EXPECT_EQ (light.tapeTint.getARGB(), kLightBases[mode]);
        EXPECT_EQ (light.baseTint.getARGB(), kLightBases[mode]);
        expectNear (light.compTint, blend (kLightBases[mode], 0xfff9f7f2, 0.42), "light compTint");
        expectNear (light.eqTint, blend (kLightBases[mode], 0xfff9f7f2, 0.70), "light eqTint");

        const auto& dark = vornel::ui::themePaletteFor (true, mode);
        EXPECT_EQ (dark.tapeTint.getARGB(), kDarkBases[mode]);
        EXPECT_EQ (dark.baseTint.getARGB(), kDarkBases[mode]);
        expectNear (dark.compTint, blend (kDarkBases[mode], 0xff232526, 0.36), "dark compTint");
        expectNear (dark.eqTint, blend (kDarkBases[mode], 0xff232526, 0.68), "dark eqTint");
    }

    // Light "Thick" by name, as a reader of the table would check it.
    EXPECT_EQ (vornel::ui::themePaletteFor (false, 1).tapeTint.getARGB(), 0xfff5ede4u);
}

// The check compares booleans, so slots 5, 6, 7 and 31 must actually differ from Clean in each
// other mode, and every other slot must match Clean exactly.
TEST (ThemePalette, PalettesOfOneFamilyDifferOnlyInTheFourBaseSlots)
{
    for (const bool dark : { false, true })
    {
        const auto& clean = vornel::ui::themePaletteFor (dark, 0);
        for (int mode = 1; mode < 4; ++mode)
        {
            const auto& other = vornel::ui::themePaletteFor (dark, mode);
            for (std::size_t i = 0; i < ThemePalette::numSlots; ++i)
            {
                const bool baseSlot = i == 5 || i == 6 || i == 7 || i == 31;
                EXPECT_EQ (clean[i] != other[i], baseSlot) << (dark ? "dark" : "light") << " mode " << mode << " slot " << i;
            }
        }
    }
}

// Modes are clamped, not wrapped: -1 yields the mode 0 palette and 9 the mode 3 one, and comparing
// addresses requires themePaletteFor to return the same stored object for both.
TEST (ThemePalette, ClassicPaletteIsALightPaletteAndModesOutsideTheRangeClamp)
{
    const auto& classic = vornel::ui::classicThemePalette();
    EXPECT_EQ (classic.tapeTint.getARGB(), 0xfff6f3edu);
    EXPECT_EQ (classic.panelFill.getARGB(), 0xfff7f5efu);
    EXPECT_EQ (classic.controlTextOn.getARGB(), 0xffeb4334u);

    EXPECT_EQ (&vornel::ui::themePaletteFor (false, -1), &vornel::ui::themePaletteFor (false, 0));
    EXPECT_EQ (&vornel::ui::themePaletteFor (true, 9), &vornel::ui::themePaletteFor (true, 3));
}

TEST (ThemePalette, SlotIndexWalksTheNamedColoursInOrder)
{
    // Each slot gets an opaque colour whose low byte is its own index, so reading a named member
    // back shows which index it sits at, for example reelFace at 14 and baseTint at 31.
    ThemePalette p;
    for (std::size_t i = 0; i < ThemePalette::numSlots; ++i)
        p[i] = juce::Colour ((juce::uint32) (0xff000000u | i));

    EXPECT_EQ (p.backgroundTop.getARGB(), 0xff000000u);
    EXPECT_EQ (p.reelFace.getARGB(), 0xff00000eu);
    EXPECT_EQ (p.outputKnobThumb.getARGB(), 0xff00000fu);
    EXPECT_EQ (p.consoleText.getARGB(), 0xff000010u);
    EXPECT_EQ (p.textPrimary.getARGB(), 0xff000011u);
    EXPECT_EQ (p.accent.getARGB(), 0xff000016u);
    EXPECT_EQ (p.baseTint.getARGB(), 0xff00001fu);
}

TEST (ThemePalette, InterpolationStartsAtTheFromPaletteAndEndsAtTheTarget)
{
    const auto& from = vornel::ui::themePaletteFor (false, 0);
    const auto& to = vornel::ui::themePaletteFor (true, 2);

    struct Case
    {
        float progress;
        bool expectFrom, expectTo;
    };
    // Progress below 0 or above 1 must act like the nearer end, and the ends themselves must
    // reproduce the source palettes exactly, not merely within rounding.
    for (const auto& c : { Case { -0.5f, true, false }, Case { 0.0f, true, false },
                           Case { 1.0f, false, true }, Case { 1.7f, false, true } })
    {
        const auto blended = vornel::ui::interpolatePalettes (from, to, c.progress);
        for (std::size_t i = 0; i < ThemePalette::numSlots; ++i)
        {
            if (c.expectFrom)
            {
                EXPECT_EQ (blended[i], from[i]) << "progress " << c.progress << " slot " << i;
            }
            if (c.expectTo)
            {
                EXPECT_EQ (blended[i], to[i]) << "progress " << c.progress << " slot " << i;
            }
        }
    }

    // Half-way is checked on one slot only, within one step of the independent blend.
    const auto half = vornel::ui::interpolatePalettes (from, to, 0.5f);
    expectNear (half.panelFill, blend (0xfff7f5ef, 0xff232526, 0.5), "half-way panelFill");
}
