/*
 * Checks the knob image embedded in the generated BinaryData table and the drawing done by
 * VintageLookAndFeel. The resource tests compare the embedded bytes against the file in the
 * resources folder, probe the name lookup with near-miss names and inspect the decoded texture's
 * shape. The drawing tests render a rotary slider, a toggle button and a linear slider into small
 * images and sample chosen pixels against colour thresholds. They therefore depend on the geometry
 * the look-and-feel uses: knob diameter, pointer radius, scale-dot distance and track ends.
 */
#include <gtest/gtest.h>

#include "ui/VintageLookAndFeel.h"
#include "support/Fixtures.h"

#include <BinaryData.h>

#include <cmath>

namespace
{
// clang-format off
const juce::File kKnobFile = vornel::test::fixturesFolder().getParentDirectory().getParentDirectory()
                                 .getChildFile ("resources/porcelain-bakelite-small-knob.png");
// clang-format on

// The generated table's lookup hash, written out independently: h = h * 31 + byte, bytes as signed chars.
juce::uint32 resourceHash (const char* name)
{
    // Unsigned arithmetic wraps modulo 2^32, and each char is sign-extended before the add, so
    // bytes above 127 lower the running sum instead of raising it.
    juce::uint32 h = 0;
    for (; *name != 0; ++name)
        h = h * 31u + (juce::uint32) (juce::int32) (signed char) *name;
    return h;
}

// Calls drawRotarySlider directly on a cleared 100 by 100 image and uses the slider only for its
// default start and end angles and its enabled state; the knob centre is thus (50, 50).
juce::Image renderRotary (vornel::ui::VintageLookAndFeel& lf, double proportion, bool enabled = true)
{
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setValue (proportion, juce::dontSendNotification);
    slider.setEnabled (enabled);
    juce::Image image (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (image);
    const auto params = slider.getRotaryParameters();
    lf.drawRotarySlider (g, 0, 0, 100, 100, (float) proportion, params.startAngleRadians, params.endAngleRadians, slider);
    return image;
}

// Strong red with little green and blue, the thresholds that tell the bright pointer apart from
// the cap and the background.
bool isPointerRed (juce::Colour c)
{
    return c.getRed() > 150 && c.getGreen() < 110 && c.getBlue() < 100;
}
} // namespace

TEST (KnobResource, LookupTableFindsOnlyTheKnobByItsExactName)
{
    // If the independent hash disagrees with the expected literal, the lookup checks below would
    // rest on the wrong formula, so the test stops here.
    ASSERT_EQ (resourceHash ("porcelainbakelitesmallknob_png"), 0xaa39a6d1u);
    ASSERT_TRUE (kKnobFile.existsAsFile());

    int size = -1;
    EXPECT_EQ (BinaryData::getNamedResource ("porcelainbakelitesmallknob_png", size), BinaryData::porcelainbakelitesmallknob_png);
    EXPECT_EQ (size, BinaryData::porcelainbakelitesmallknob_pngSize);
    // The embedded size must equal the size of the file on disk, so a changed image whose bytes
    // were not embedded again fails here.
    EXPECT_EQ ((juce::int64) size, kKnobFile.getSize());

    // The empty, truncated, original-filename and upper-case spellings must all miss, and every
    // miss must also set the size to zero.
    for (const char* other : { "", "porcelainbakelitesmallknob_pn", "porcelain-bakelite-small-knob.png", "PORCELAINBAKELITESMALLKNOB_PNG" })
    {
        size = -1;
        EXPECT_EQ (BinaryData::getNamedResource (other, size), nullptr) << other;
        EXPECT_EQ (size, 0) << other;
        EXPECT_EQ (BinaryData::getNamedResourceOriginalFilename (other), nullptr) << other;
    }
    size = -1;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);

    ASSERT_EQ (BinaryData::namedResourceListSize, 1);
    EXPECT_STREQ (BinaryData::namedResourceList[0], "porcelainbakelitesmallknob_png");
    EXPECT_STREQ (BinaryData::originalFilenames[0], "porcelain-bakelite-small-knob.png");
    EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename ("porcelainbakelitesmallknob_png"),
                  "porcelain-bakelite-small-knob.png");
}

TEST (KnobResource, TextureIsASquareDiscOnTransparencyFillingSeventyOnePercent)
{
    const auto& texture = vornel::ui::VintageLookAndFeel::knobTexture();
    ASSERT_TRUE (texture.isValid());
    EXPECT_EQ (texture.getWidth(), texture.getHeight());
    EXPECT_GE (texture.getWidth(), 128);
    EXPECT_TRUE (texture.hasAlphaChannel());

    const auto n = texture.getWidth();
    // Bounding box of the pixels that are more than half opaque; starting min at n and max at -1
    // leaves a fully transparent image with an inverted box, which fails the ratio checks below.
    int minX = n, maxX = -1, minY = n, maxY = -1;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (texture.getPixelAt (x, y).getAlpha() > 128)
            {
                minX = std::min (minX, x);
                maxX = std::max (maxX, x);
                minY = std::min (minY, y);
                maxY = std::max (maxY, y);
            }

    // Both spans must be 71 % of the side, within two points; for a 200-pixel image that is a disc
    // 138 to 146 pixels across.
    EXPECT_NEAR ((maxX - minX + 1) / (double) n, 0.71, 0.02);
    EXPECT_NEAR ((maxY - minY + 1) / (double) n, 0.71, 0.02);
    EXPECT_NEAR ((minX + maxX) * 0.5, (n - 1) * 0.5, 1.5);
    EXPECT_EQ (texture.getPixelAt (0, 0).getAlpha(), 0);
    EXPECT_EQ (texture.getPixelAt (n - 1, n - 1).getAlpha(), 0);

    // A black knob: the centre is opaque and dark.
    const auto centre = texture.getPixelAt (n / 2, n / 2);
    EXPECT_EQ (centre.getAlpha(), 255);
    EXPECT_LT (centre.getBrightness(), 0.45f);
}

TEST (VintageLookAndFeel, KnobDiameterIsTheSmallerSideLessTenClampedTo8And51)
{
    struct Case
    {
        int w, h;
        float d;
    };
    // Worked cases: 30x20 gives 20 - 10 = 10; 100x100 gives 90, clamped to 51; 12x12 gives 2,
    // raised to 8; 0x0 gives -10, also raised to 8.
    for (const auto& c : { Case { 30, 20, 10.0f }, Case { 100, 100, 51.0f }, Case { 12, 12, 8.0f },
                           Case { 60, 74, 50.0f }, Case { 0, 0, 8.0f } })
        EXPECT_FLOAT_EQ (vornel::ui::VintageLookAndFeel::knobDiameterFor (c.w, c.h), c.d) << c.w << "x" << c.h;
}

TEST (VintageLookAndFeel, RotaryPointerSitsOnTheValueAngle)
{
    vornel::ui::VintageLookAndFeel lf;
    juce::Slider probe (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    const auto params = probe.getRotaryParameters();
    // A 100 by 100 area hits the 51 clamp, so this is the radius of the largest knob.
    const float r = 51.0f * 0.5f;

    // Places the probe 0.66 of the radius out, about 16.8 pixels from the centre, with the angle
    // measured clockwise from straight up, so sin moves it right and cos moves it up.
    auto pointerAt = [&] (double proportion) {
        const auto angle = params.startAngleRadians + (float) proportion * (params.endAngleRadians - params.startAngleRadians);
        return juce::Point<int> ((int) std::lround (50.0f + 0.66f * r * std::sin (angle)),
                                 (int) std::lround (50.0f - 0.66f * r * std::cos (angle)));
    };

    for (const double proportion : { 0.0, 0.5, 1.0 })
    {
        const auto image = renderRotary (lf, proportion);
        const auto at = pointerAt (proportion);
        EXPECT_TRUE (isPointerRed (image.getPixelAt (at.x, at.y))) << "pointer missing at " << proportion;

        // No red anywhere the other two positions would put it.
        for (const double other : { 0.0, 0.5, 1.0 })
            if (other != proportion)
            {
                const auto elsewhere = pointerAt (other);
                EXPECT_FALSE (isPointerRed (image.getPixelAt (elsewhere.x, elsewhere.y))) << proportion << " vs " << other;
            }
    }

    // Disabled: the pointer fades to a translucent red over the dark cap, no longer bright.
    const auto disabled = renderRotary (lf, 0.5, false);
    const auto at = pointerAt (0.5);
    EXPECT_FALSE (isPointerRed (disabled.getPixelAt (at.x, at.y)));
    // Red still outweighs green at that spot, so the pointer is dimmed but still drawn.
    EXPECT_GT (disabled.getPixelAt (at.x, at.y).getRed(), disabled.getPixelAt (at.x, at.y).getGreen());
}

TEST (VintageLookAndFeel, ScaleDotsUseTheThemeScaleColour)
{
    vornel::ui::VintageLookAndFeel lf;
    lf.scaleColour = juce::Colour (0xff00c000);
    const auto image = renderRotary (lf, 0.0);

    juce::Slider probe (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    const auto params = probe.getRotaryParameters();
    const auto middle = (params.startAngleRadians + params.endAngleRadians) * 0.5f;
    // The dots sit 4 pixels beyond the knob's radius, 29.5 from the centre; the pixel at the
    // middle of the sweep is sampled with floor, not rounding.
    const float distance = 51.0f * 0.5f + 4.0f;
    const auto dot = image.getPixelAt ((int) std::floor (50.0f + distance * std::sin (middle)),
                                       (int) std::floor (50.0f - distance * std::cos (middle)));
    // High green and low red mean the dot took the assigned scaleColour.
    EXPECT_GT (dot.getGreen(), 100);
    EXPECT_LT (dot.getRed(), 60);
}

TEST (VintageLookAndFeel, EmbossedToggleDrawsASwitchBodyPlainToggleDoesNot)
{
    vornel::ui::VintageLookAndFeel lf;
    // The look-and-feel is removed again before the button is destroyed, and the snapshot clears
    // its image first, so any pixel the look-and-feel leaves unpainted reads as transparent.
    auto render = [&] (bool embossed, bool on) {
        juce::ToggleButton button ("2x");
        button.setLookAndFeel (&lf);
        button.setSize (60, 30);
        button.setToggleState (on, juce::dontSendNotification);
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2040e0));
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffe02020));
        if (embossed)
            button.getProperties().set ("embossed", true);
        auto image = button.createComponentSnapshot (button.getLocalBounds(), true, 1.0f);
        button.setLookAndFeel (nullptr);
        return image;
    };

    // A pixel near the top right of the 60 by 30 button, where an embossed body is expected to
    // show the blue buttonColourId.
    const auto off = render (true, false).getPixelAt (50, 3);
    EXPECT_GT (off.getBlue(), 180);
    EXPECT_LT (off.getRed(), 60);

    // On: 5.5 % toward the on colour, so still mostly the body colour, but redder than off.
    const auto on = render (true, true).getPixelAt (50, 3);
    EXPECT_GT (on.getRed(), off.getRed());

    EXPECT_EQ (render (false, false).getPixelAt (50, 3).getAlpha(), 0);
}

TEST (VintageLookAndFeel, LinearSliderThumbStopsAtTheTrackEnds)
{
    vornel::ui::VintageLookAndFeel lf;
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xff10e010));

    // Finds the first and last green-dominated pixel on row 10 and returns their midpoint; a thumb
    // covering x = 1 to 9 gives (1 + 9 + 1) / 2 = 5.5.
    auto thumbCentreX = [&] (float sliderPos) {
        juce::Image image (juce::Image::ARGB, 100, 20, true);
        juce::Graphics g (image);
        // The track range 0 to 100 spans the whole width, so positions outside it test the
        // clamping; the thumb must stop at 5 and at 95.
        lf.drawLinearSlider (g, 0, 0, 100, 20, sliderPos, 0.0f, 100.0f, juce::Slider::LinearHorizontal, slider);
        int first = -1, last = -1;
        for (int x = 0; x < 100; ++x)
            if (image.getPixelAt (x, 10).getGreen() > 180 && image.getPixelAt (x, 10).getRed() < 100)
            {
                if (first < 0)
                    first = x;
                last = x;
            }
        return static_cast<float> (first + last + 1) * 0.5f;
    };

    EXPECT_NEAR (thumbCentreX (-30.0f), 5.0f, 1.0f); // left of the track: thumb at its left end
    EXPECT_NEAR (thumbCentreX (50.0f), 50.0f, 1.0f);
    EXPECT_NEAR (thumbCentreX (250.0f), 95.0f, 1.0f); // past the right end: clamped
}

TEST (VintageLookAndFeel, SliderTextBoxUsesAPlainElevenPixelFont)
{
    vornel::ui::VintageLookAndFeel lf;
    juce::Slider slider;
    // createSliderTextBox returns a new Label, and the unique_ptr takes ownership so it is deleted
    // at the end of the test.
    std::unique_ptr<juce::Label> label (lf.createSliderTextBox (slider));
    ASSERT_NE (label, nullptr);
    EXPECT_FLOAT_EQ (label->getFont().getHeight(), 11.0f);
    EXPECT_FALSE (label->getFont().isBold());
}
