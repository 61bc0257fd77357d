#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "updates/Indicator.h"
#include "updates/UpdateTestSupport.h"

#include <gtest/gtest.h>

// The editor's own look for the update indicator in its header: a small "v" and the version, or
// "UPDATE" in the header's accent colour while a release is offered, in both themes.

namespace
{
class EditorUpdateIndicator : public vornel::test::SteppedServices
{
protected:
    void open (bool dark)
    {
        processor = std::make_unique<VornelAudioProcessor>();
        processor->uiThemeDark.store (dark);
        auto config = vornel::test::testConfig();
        // Sequence 0: no worker thread starts, and every release in the feed counts as newer.
        config.client.sequence = 0;
        processor->updateService = make (config, false);

        editor.reset (processor->createEditor());
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (0);
        editor->setVisible (true);

        for (auto* child : editor->getChildren())
            if (auto* found = dynamic_cast<hvk::updates::Indicator*> (child))
                indicator = found;
        ASSERT_NE (indicator, nullptr);
    }

    void TearDown() override
    {
        if (editor != nullptr)
            editor->removeFromDesktop();
        editor.reset();
        processor.reset();
    }

    /** Runs the message loop, as a host would, until the indicator shows what is asked or 5 s pass. */
    bool waitForUpdateShown (bool shown)
    {
        for (int i = 0; i < 100 && indicator->hasUpdate() != shown; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        return indicator->hasUpdate() == shown;
    }

    void offerRelease()
    {
        storeFreshFeed (vornel::test::feedJson ({ vornel::test::FeedEntry() }));
        hvk::updates::ServiceTestAccess::setShowing (*processor->updateService, true);
        pass (*processor->updateService);
        ASSERT_TRUE (processor->updateService->snapshot().release.has_value());
    }

    /** Pixels of the indicator's face at least half way from the header behind it towards the
        accent colour: only text drawn in the accent colour gets there. */
    int accentPixels()
    {
        const auto face = indicator->createComponentSnapshot (indicator->getLocalBounds());
        const auto background = editor->createComponentSnapshot (indicator->getBounds()).getPixelAt (0, 0);
        const auto accent = indicator->findColour (juce::TextButton::textColourOnId);
        const auto distance = [] (juce::Colour a, juce::Colour b)
        {
            return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
        };
        int count = 0;
        for (int y = 0; y < face.getHeight(); ++y)
            for (int x = 0; x < face.getWidth(); ++x)
            {
                const auto pixel = background.overlaidWith (face.getPixelAt (x, y));
                if (distance (pixel, accent) * 2 < distance (background, accent))
                    ++count;
            }
        return count;
    }

    std::unique_ptr<VornelAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    hvk::updates::Indicator* indicator = nullptr;
};
} // namespace

TEST_F (EditorUpdateIndicator, ShowsTheVersionThenUpdateInTheAccentColourInBothThemes)
{
    for (const bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        open (dark);
        ASSERT_TRUE (waitForUpdateShown (false));
        EXPECT_EQ (indicator->getButtonText(), "1.2.4");
        EXPECT_EQ (accentPixels(), 0);

        offerRelease();
        ASSERT_TRUE (waitForUpdateShown (true));
        EXPECT_GT (accentPixels(), 20);
        TearDown();
    }
}
