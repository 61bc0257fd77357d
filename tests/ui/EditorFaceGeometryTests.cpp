/*
 * Pins the pure layout functions of the editor's face to fixed numbers: panels and titles, tint
 * halves, the console activity bar, lamps and their lenses, the tape deck with its VU face, and
 * the meter fills and scale ticks. Each test feeds rectangles or values straight into a face
 * function and compares the result, exactly for integer rectangles and within a small tolerance
 * for float ones, so any change to a formula shows up here as a changed number.
 */
#include <gtest/gtest.h>

#include "ui/EditorFaceGeometry.h"

namespace face = vornel::ui::face;
using RI = juce::Rectangle<int>;
using RF = juce::Rectangle<float>;

namespace
{
// Each of x, y, width and height is compared on its own, so a failure names the field that is off;
// the default tolerance is 0.01.
void expectNear (RF actual, RF expected, float tolerance = 0.01f)
{
    EXPECT_NEAR (actual.getX(), expected.getX(), tolerance);
    EXPECT_NEAR (actual.getY(), expected.getY(), tolerance);
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), tolerance);
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), tolerance);
}
} // namespace

TEST (EditorFaceGeometryTest, PanelsUnderlineTitlesTintsAndConsoleBarOfTheDeliveredLayout)
{
    // An area of 1100 by 670 gives a panel inset by 6 on every side: 6, 6, 1088, 658.
    expectNear (face::outerPanel (1100, 670), { 6, 6, 1088, 658 });
    expectNear (face::headerUnderline ({ 14, 14, 1072, 28 }), { 23, 39.7f, 195, 1.4f });
    expectNear (face::sectionTitle ({ 14, 50, 190, 290 }), { 24, 54, 170, 18 });
    expectNear (face::sectionTitle ({ 242, 348, 586, 308 }), { 252, 352, 566, 18 });
    // An area too small for a title yields an empty rectangle.
    EXPECT_TRUE (face::sectionTitle ({ 0, 0, 10, 6 }).isEmpty());

    // Both halves are w/2 wide, the right one starting at x + w/2.
    EXPECT_EQ (face::tapeTintHalf ({ 212, 50, 874, 290 }), RI (212, 50, 437, 290));
    EXPECT_EQ (face::compTintHalf ({ 212, 50, 874, 290 }), RI (649, 50, 437, 290));
    EXPECT_EQ (face::compTintHalf ({ 0, 0, 9, 4 }), RI (4, 0, 4, 4));

    // The bar starts 6 pixels in from the area's left and top, is 6 high, and is 108 wide at full
    // activity, 54 at half.
    expectNear (face::consoleActivityBar ({ 54, 382, 168, 18 }, 0.5f), { 60, 388, 54, 6 });
    expectNear (face::consoleActivityBar ({ 54, 382, 168, 18 }, 1.0f), { 60, 388, 108, 6 });
}

TEST (EditorFaceGeometryTest, LampPillAndItsLens)
{
    struct Case
    {
        RI area;
        RI lamp;
        float lensWidth;
    };
    // lampRect insets 6 left and right and 4 top and bottom: 206 + 6 = 212 and 16 - 12 = 4 wide;
    // 20 - 8 = 12 high. An area too small keeps x 6 and y 2 with zero size.
    const Case cases[] {
        { { 206, 360, 16, 20 }, { 212, 364, 4, 12 }, 0.0f }, // console lamp: the lens has no width
        { { 441, 54, 36, 20 }, { 447, 58, 24, 12 }, 17.8f }, // tape lamp
        { { 0, 0, 10, 5 }, { 6, 2, 0, 0 }, 0.0f },           // too small: nothing to draw
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (face::lampRect (c.area), c.lamp) << c.area.toString();
        // The two reductions take 3.1 off each side: 24 - 6.2 = 17.8, while 4 - 6.2 clamps to 0;
        // the height check gives 12 - 6.2 = 5.8.
        const auto lens = face::reducedClamped (face::reducedClamped (c.lamp.toFloat(), 1.3f), 1.8f);
        EXPECT_NEAR (lens.getWidth(), c.lensWidth, 1.0e-4f);
    }
    EXPECT_NEAR (face::reducedClamped (face::reducedClamped (RF (447, 58, 24, 12), 1.3f), 1.8f).getHeight(), 5.8f, 1.0e-4f);
}

TEST (EditorFaceGeometryTest, TapeDeckReelsRollersAndVuFace)
{
    const auto g = face::deckGeometry ({ 212, 103, 433, 217 });
    EXPECT_NEAR (g.reelRadius, 38.97f, 0.01f); // the width term wins
    EXPECT_NEAR (g.centreY, 147.97f, 0.01f);
    EXPECT_NEAR (g.leftX, 320.25f, 0.01f);
    EXPECT_NEAR (g.rightX, 536.75f, 0.01f);
    EXPECT_NEAR (g.tapeY, 183.82f, 0.01f);
    EXPECT_NEAR (g.rollerAX, 393.86f, 0.01f);
    EXPECT_NEAR (g.rollerBX, 463.14f, 0.01f);
    EXPECT_NEAR (g.rollerRadius, 4.09f, 0.01f);
    ASSERT_TRUE (g.hasVu);
    expectNear (g.vuFace, { 308.13f, 206.17f, 240.75f, 85.98f });
    EXPECT_NEAR (g.pivot.x, 428.5f, 0.01f);
    EXPECT_NEAR (g.pivot.y, 280.15f, 0.01f);
    EXPECT_NEAR (g.arcRadius, 58.47f, 0.01f);
    EXPECT_NEAR (g.peakLamp.x, 450.5f, 0.01f);
    EXPECT_NEAR (g.peakLamp.y, 261.44f, 0.01f);

    // A deck too low for a VU face of more than 30 pixels draws none.
    EXPECT_FALSE (face::deckGeometry ({ 212, 103, 433, 70 }).hasVu);

    // The needle's ends: straight up less 0.875 rad at 0, plus 0.875 rad at 1.
    EXPECT_NEAR (face::vuDirection (0.0f).x, -std::sin (0.875f), 1.0e-5f);
    EXPECT_NEAR (face::vuDirection (1.0f).x, std::sin (0.875f), 1.0e-5f);
    // y is -1 at half scale: straight up, with screen y growing downward.
    EXPECT_NEAR (face::vuDirection (0.5f).y, -1.0f, 1.0e-6f);
}

TEST (EditorFaceGeometryTest, MeterFillsAndScaleTicks)
{
    // From -60 to 0 dB: (-20 + 60) / 60 × 224 = 149.3, truncated to 149; values below -60 give 0
    // and above 0 give 224.
    EXPECT_EQ (face::levelPixels (-20.0f, 224), 149);
    EXPECT_EQ (face::levelPixels (-60.0f, 224), 0);
    EXPECT_EQ (face::levelPixels (-100.0f, 224), 0);
    EXPECT_EQ (face::levelPixels (6.0f, 224), 224);
    // 6 / 24 × 226 = 56.5, which rounds to 57; negative values give 0 and values above 24 give
    // 226.
    EXPECT_EQ (face::reductionPixels (-1.0f, 226), 0);
    EXPECT_EQ (face::reductionPixels (6.0f, 226), 57); // 56.5 rounds away from zero
    EXPECT_EQ (face::reductionPixels (30.0f, 226), 226);

    const RI levelBar (51, 85, 18, 224); // bar 0 less a pixel at top and bottom
    // The bottom of the bar (85 + 224 = 309) stands for -60 and the top (85) for 0; -20 gives 309
    // - 149.3 = 159.7, rounded to 160.
    const std::pair<float, int> levelTicks[] { { -60, 309 }, { -40, 234 }, { -20, 160 }, { -10, 122 }, { -6, 107 }, { -3, 96 }, { 0, 85 } };
    for (const auto& [value, y] : levelTicks)
        EXPECT_EQ (face::scaleTickY (value, -60.0f, 0.0f, levelBar), y) << value;

    const RI grBar (147, 84, 18, 226);
    // 0 sits at 84 + 226 = 310 and 24 at 84; 3 gives 310 - 28.25 = 281.75, rounded to 282.
    const std::pair<float, int> grTicks[] { { 0, 310 }, { 3, 282 }, { 6, 253 }, { 12, 197 }, { 18, 140 }, { 24, 84 } };
    for (const auto& [value, y] : grTicks)
        EXPECT_EQ (face::scaleTickY (value, 0.0f, 24.0f, grBar), y) << value;
}
