// Themes, their cross-fades and partial repaints of the face.

#include "ui/EditorTestFixture.h"

using namespace vornel::test::ui;

// The button shows the theme in use and its tooltip offers the other; 21 ticks leave the fade
// short of 1, and the 22nd completes it.
TEST_F (EditorTest, ThemeSwitchNamesTheThemeInUseAndFadesOverTwentyTwoTicks)
{
    openEditor();
    // With the timer stopped, only the explicit ticks below move the fade.
    Access::stopTimer (*editor);
    auto& theme = Access::themeButton (*editor);
    // Palettes depend on the console mode as well as on the theme; the float parameter is rounded
    // to pick the mode.
    const auto light = vornel::ui::themePaletteFor (false, juce::roundToInt (plain ("CONSOLE_MODE")));
    const auto dark = vornel::ui::themePaletteFor (true, juce::roundToInt (plain ("CONSOLE_MODE")));

    EXPECT_EQ (theme.getButtonText(), "LIGHT");
    EXPECT_EQ (theme.getTooltip(), "Switch to DARK theme");
    EXPECT_EQ (Access::currentPalette (*editor).panelFill, light.panelFill);

    click (theme);
    EXPECT_TRUE (theme.getToggleState());
    EXPECT_EQ (theme.getButtonText(), "DARK");
    EXPECT_EQ (theme.getTooltip(), "Switch to LIGHT theme");
    EXPECT_TRUE (processor->isDarkTheme());
    EXPECT_FLOAT_EQ (Access::fadeProgress (*editor), 0.0f);
    // A fade begins at progress 0 with the old colours still on screen, so the first frame does
    // not jump.
    EXPECT_EQ (Access::currentPalette (*editor).panelFill, light.panelFill) << "a fade starts from the colours shown";

    for (int tick = 1; tick <= 21; ++tick)
        Access::tick (*editor);
    EXPECT_LT (Access::fadeProgress (*editor), 1.0f);
    EXPECT_NE (Access::currentPalette (*editor).panelFill, dark.panelFill);

    Access::tick (*editor);
    EXPECT_FLOAT_EQ (Access::fadeProgress (*editor), 1.0f);
    // All slots must land exactly on the target, not just panelFill.
    for (std::size_t i = 0; i < ThemePalette::numSlots; ++i)
        EXPECT_EQ (Access::currentPalette (*editor)[i], dark[i]) << "slot " << i;
    // The look-and-feel receives the finished palette too, so controls it draws match the panel.
    ASSERT_TRUE (Access::lookAndFeel (*editor).palette.has_value());
    EXPECT_EQ (Access::lookAndFeel (*editor).palette->panelFill, dark.panelFill);
}

TEST_F (EditorTest, ThemeFadeRestartedMidFadeBeginsFromTheColoursShown)
{
    openEditor();
    Access::stopTimer (*editor);
    auto& theme = Access::themeButton (*editor);

    click (theme);
    // Nine of the 22 ticks leave the palette part-way between light and dark.
    for (int tick = 0; tick < 9; ++tick)
        Access::tick (*editor);
    const ThemePalette shown = Access::currentPalette (*editor);

    click (theme); // back to light, mid-fade
    EXPECT_FALSE (processor->isDarkTheme());
    EXPECT_EQ (theme.getButtonText(), "LIGHT");
    EXPECT_FLOAT_EQ (Access::fadeProgress (*editor), 0.0f);
    for (std::size_t i = 0; i < ThemePalette::numSlots; ++i)
    {
        // The new fade starts from the blended colours, not from either theme's own palette.
        EXPECT_EQ (Access::fadeFromPalette (*editor)[i], shown[i]) << "slot " << i;
        EXPECT_EQ (Access::currentPalette (*editor)[i], shown[i]) << "no jump in slot " << i;
    }

    // A full 22 ticks from the restart reach the light palette.
    for (int tick = 0; tick < 22; ++tick)
        Access::tick (*editor);
    EXPECT_EQ (Access::currentPalette (*editor).panelFill,
               vornel::ui::themePaletteFor (false, juce::roundToInt (plain ("CONSOLE_MODE"))).panelFill);
}

TEST_F (EditorTest, DarkStateOpensDarkAndAThemeChangedElsewhereIsAdopted)
{
    // Set before the editor opens, so the editor must read the theme from the processor when it is
    // built.
    processor->setDarkTheme (true);
    openEditor();
    Access::stopTimer (*editor);
    EXPECT_TRUE (Access::themeButton (*editor).getToggleState());
    EXPECT_EQ (Access::themeButton (*editor).getButtonText(), "DARK");
    EXPECT_EQ (Access::currentPalette (*editor).panelFill,
               vornel::ui::themePaletteFor (true, juce::roundToInt (plain ("CONSOLE_MODE"))).panelFill);

    // A state load turning the theme light while the window is open.
    processor->setDarkTheme (false);
    // The change made on the processor is picked up on this tick, which starts a fade rather than
    // snapping to the new theme.
    Access::tick (*editor);
    EXPECT_FALSE (Access::darkTheme (*editor));
    EXPECT_EQ (Access::themeButton (*editor).getButtonText(), "LIGHT");
    EXPECT_FALSE (Access::themeButton (*editor).getToggleState());
    EXPECT_LT (Access::fadeProgress (*editor), 1.0f);
}

TEST_F (EditorTest, PaintingOneAreaGivesExactlyThePixelsOfAFullPaint)
{
    // The timer repaints only the areas whose displays moved; each must match a full paint, across
    // section edges, the outer panel's corners, the shaded middles of the sections and the knobs.
    // The outermost pixels of an area are left out: there the renderer's own smoothing of shapes
    // cut by the clip differs by a level or two from an uncut paint.
    const auto paintInto = [this] (juce::Rectangle<int> area) {
        // A cleared ARGB image the size of the window, using the software renderer, so every run
        // compares the same kind of pixels.
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        // An empty area stands for a full paint with no clip.
        if (! area.isEmpty())
            g.reduceClipRegion (area);
        editor->paintEntireComponent (g, true);
        return image;
    };

    // Both themes are checked; the editor is rebuilt for each so it opens with that theme.
    for (const bool dark : { false, true })
    {
        processor->setDarkTheme (dark);
        openEditor();
        Access::stopTimer (*editor);
        const auto full = paintInto ({});

        // clang-format off
        const juce::Rectangle<int> areas[] { { 0, 0, 40, 40 },      { 180, 20, 45, 340 }, { 300, 201, 7, 3 },
                                             { 10, 330, 1080, 25 }, { 1050, 630, 50, 40 }, { 660, 120, 130, 80 },
                                             { 0, 660, 1100, 10 }, { 240, 346, 590, 312 } };
        // clang-format on
        for (const auto& area : areas)
        {
            const auto part = paintInto (area);
            // Dropping one pixel on each side turns {300, 201, 7, 3} into {301, 202, 5, 1}, a
            // single row of five pixels.
            const auto inner = area.reduced (1);
            int mismatches = 0;
            juce::Point<int> first;
            for (int y = inner.getY(); y < inner.getBottom(); ++y)
                for (int x = inner.getX(); x < inner.getRight(); ++x)
                    if (part.getPixelAt (x, y) != full.getPixelAt (x, y) && mismatches++ == 0)
                        first = { x, y };
            EXPECT_EQ (mismatches, 0) << (dark ? "dark " : "light ") << area.toString() << ", first at " << first.toString();
        }
        // Released here so the next openEditor builds a new editor in the other theme.
        editor.reset();
    }
}

TEST_F (EditorTest, ConsoleModeChangeCrossFadesToThatModesPalette)
{
    openEditor();
    Access::stopTimer (*editor);
    // The first tick alone leaves progress at 1.
    Access::tick (*editor);
    EXPECT_FLOAT_EQ (Access::fadeProgress (*editor), 1.0f) << "the first tick starts no fade by itself";

    const int mode = juce::roundToInt (plain ("CONSOLE_MODE"));
    // Picks a mode that differs from the current one: mode 1 gives 2, and any other mode gives 1.
    const int other = mode == 1 ? 2 : 1;
    setPlain ("CONSOLE_MODE", (float) other);
    Access::tick (*editor);
    EXPECT_LT (Access::fadeProgress (*editor), 1.0f);
    for (int tick = 0; tick < 22; ++tick)
        Access::tick (*editor);
    // The editor is still in the light theme here, so the target is the light palette for the new
    // mode.
    EXPECT_EQ (Access::currentPalette (*editor).tapeTint, vornel::ui::themePaletteFor (false, other).tapeTint);
}

TEST_F (EditorTest, ConsoleAmountChangesDoNotReapplyTheThemeButModeChangesDo)
{
    openEditor();
    auto& e = *editor;
    Access::stopTimer (e);
    Access::tick (e);

    // A colour the theme would overwrite shows whether the theme ran again.
    auto& label = Access::consoleAmountLabel (e);
    // Magenta serves as a marker: if the theme runs again, it overwrites this colour.
    label.setColour (juce::Label::textColourId, juce::Colours::magenta);
    // Jumps to the far side of 50 so the amount surely changes, for example 80 to 10 or 30 to 90.
    setPlain ("CONSOLE_AMOUNT", plain ("CONSOLE_AMOUNT") > 50.0f ? 10.0f : 90.0f);
    Access::tick (e);
    EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colours::magenta);

    // Flips the mode with the same mapping as above; unlike an amount change, this reapplies the
    // theme and clears the marker.
    setPlain ("CONSOLE_MODE", juce::roundToInt (plain ("CONSOLE_MODE")) == 1 ? 2.0f : 1.0f);
    Access::tick (e);
    EXPECT_NE (label.findColour (juce::Label::textColourId), juce::Colours::magenta);
}
