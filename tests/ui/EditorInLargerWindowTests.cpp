// The editor in a window the host made larger than the face, as an LV2 host may do with a plug-in
// that asks for a fixed size: JUCE's LV2 wrapper grows with the host's window, paints black and
// keeps the editor at its fixed size in the corner. Every pixel around the face must show the
// face's background instead.

#include "ui/EditorTestFixture.h"

using namespace vornel::test::ui;

namespace
{
/** Stands in for JUCE's LV2 wrapper component: opaque, black, and sizing the editor through its
    constrainer whenever the host sizes the wrapper. */
class HostWrapper final : public juce::Component
{
public:
    explicit HostWrapper (juce::AudioProcessorEditor& editorToHold) : editor (editorToHold)
    {
        setOpaque (true);
        setSize (editor.getWidth(), editor.getHeight());
        addAndMakeVisible (editor);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
    void resized() override { editor.setBoundsConstrained (getLocalBounds()); }

private:
    juce::AudioProcessorEditor& editor;
};

/** Pixels of `area` in `image` more than a few levels away from what `expected` gives there. */
int pixelsOff (const juce::Image& image, juce::Rectangle<int> area, const std::function<juce::Colour (int x, int y)>& expected)
{
    int off = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto got = image.getPixelAt (x, y), want = expected (x, y);
            if (std::abs (got.getRed() - want.getRed()) > 3 || std::abs (got.getGreen() - want.getGreen()) > 3
                || std::abs (got.getBlue() - want.getBlue()) > 3)
                ++off;
        }
    return off;
}

int differing (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    return pixelsOff (a, area, [&] (int x, int y) { return b.getPixelAt (x, y); });
}
} // namespace

TEST_F (EditorTest, AWindowLargerThanTheFaceShowsTheFacesBackgroundAroundIt)
{
    const juce::Rectangle<int> faceArea (0, 0, 1100, 670);
    for (const bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        processor->setDarkTheme (dark);
        openEditor();
        Access::stopTimer (*editor);
        const auto alone = snapshot (*editor);

        HostWrapper wrapper (*editor);
        wrapper.setSize (1500, 1000); // the host enlarges its window

        // The face keeps its size and look in the corner.
        ASSERT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1100, 670));
        const auto shown = snapshot (wrapper);
        EXPECT_EQ (differing (shown, alone, faceArea), 0);

        // Beside the face each row continues the face's own edge; below it, the face's bottom row.
        const auto edge = [&] (int, int y) { return alone.getPixelAt (1099, y); };
        EXPECT_EQ (pixelsOff (shown, { 1100, 0, 400, 670 }, edge), 0);
        EXPECT_EQ (pixelsOff (shown, { 0, 670, 1500, 330 }, [&] (int, int) { return alone.getPixelAt (0, 669); }), 0);

        // Smaller again, then without the editor: nothing of the backdrop stays behind.
        wrapper.setSize (1100, 670);
        EXPECT_EQ (differing (snapshot (wrapper), alone, faceArea), 0);
        wrapper.removeChildComponent (editor.get());
        EXPECT_EQ (wrapper.getNumChildComponents(), 0);
        editor.reset();
    }
}

TEST_F (EditorTest, TheBackgroundAroundTheFaceFollowsAThemeSwitch)
{
    openEditor();
    Access::stopTimer (*editor);
    auto wrapper = std::make_unique<HostWrapper> (*editor);
    wrapper->setSize (1300, 800);

    click (Access::themeButton (*editor));
    for (int tick = 0; tick < 22; ++tick)
        Access::tick (*editor);
    ASSERT_FLOAT_EQ (Access::fadeProgress (*editor), 1.0f);

    const auto face = snapshot (*editor);
    const auto shown = snapshot (*wrapper);
    EXPECT_EQ (pixelsOff (shown, { 1100, 0, 200, 670 }, [&] (int, int y) { return face.getPixelAt (1099, y); }), 0);
    EXPECT_EQ (pixelsOff (shown, { 0, 670, 1300, 130 }, [&] (int, int) { return face.getPixelAt (0, 669); }), 0);

    // The host's window may go first: the editor then lives on without it.
    wrapper.reset();
    EXPECT_EQ (editor->getParentComponent(), nullptr);
}
