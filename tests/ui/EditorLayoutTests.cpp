// What the face shows and what its controls reach: the sections' layout, the rendered face
// against committed images, and every parameter's control.

#include "ui/EditorTestFixture.h"

#include "common/ParameterIds.h"
#include "support/Fixtures.h"

#include <cstdlib>
#include <map>
#include <set>

using namespace vornel::test::ui;

namespace
{
using Section = vornel::editor::EditorSection;

/** A control's area in the window's coordinates. */
juce::Rectangle<int> inWindow (VornelAudioProcessorEditor& editor, const juce::Component& control)
{
    return editor.getLocalArea (control.getParentComponent(), control.getBounds());
}

/** Whether a user can see the component: it and every parent up to the window are visible. */
bool showing (const VornelAudioProcessorEditor& editor, const juce::Component& c)
{
    for (auto* p = &c; p != nullptr && p != &editor; p = p->getParentComponent())
        if (! p->isVisible())
            return false;
    return ! c.getBounds().isEmpty();
}

/** Parameters that no attachment binds: set by the tape machine, speed, console, style and band
    switches (written on a click), or not on the face at all. */
const std::set<juce::String> kUnattached { vornel::ids::inputGain, vornel::ids::satMem, vornel::ids::satOutputDb,
                                           vornel::ids::satMachine, vornel::ids::satSpeed, vornel::ids::distStyle,
                                           vornel::ids::consoleMode, vornel::ids::hpOn, vornel::ids::lsOn, vornel::ids::b1On,
                                           vornel::ids::b2On, vornel::ids::b3On, vornel::ids::b4On, vornel::ids::hsOn,
                                           vornel::ids::lpOn };

/** Bound controls the face never shows: hidden carriers of a value, and knobs a band does not use. */
const std::set<juce::String> kNeverShown { vornel::ids::hpSlope, vornel::ids::lpSlope, vornel::ids::osFactor,
                                           vornel::ids::hpGain, vornel::ids::hpQ, vornel::ids::lpGain,
                                           vornel::ids::lpQ, vornel::ids::hsQ };

struct ViewCase
{
    bool tapeAdvanced, compAdvanced;
};
constexpr ViewCase kViews[] { { false, false }, { true, false }, { false, true }, { true, true }, { false, false } };

void showViews (VornelAudioProcessorEditor& e, ViewCase view)
{
    if (Access::tapeAdvancedButton (e).getToggleState() != view.tapeAdvanced)
        click (Access::tapeAdvancedButton (e));
    if (Access::compAdvancedButton (e).getToggleState() != view.compAdvanced)
        click (Access::compAdvancedButton (e));
}
} // namespace

TEST_F (EditorTest, WindowIsFixedSizeWithItsTitle)
{
    openEditor();
    EXPECT_EQ (editor->getWidth(), 1100);
    EXPECT_EQ (editor->getHeight(), 670);
    EXPECT_EQ (Access::title (*editor).getText(), "VORNEL");
    EXPECT_EQ (Access::subtitle (*editor).getText(), "CHANNEL ARCHITECTURE");
}

TEST_F (EditorTest, EveryParameterWithAControlReachesExactlyOneAndEachMovesTheOther)
{
    openEditor();
    std::map<juce::String, int> boundTimes;
    std::vector<std::pair<Section*, vornel::editor::Binding>> bindings;
    for (auto* section : Access::sections (*editor))
        for (const auto& b : section->bindings())
        {
            ++boundTimes[b.parameterId];
            bindings.push_back ({ section, b });
            EXPECT_TRUE (section->isParentOf (b.control)) << b.parameterId << " is bound by a section that does not hold it";
        }

    for (auto* p : processor->getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter&> (*p).getParameterID();
        EXPECT_EQ (boundTimes[id], kUnattached.count (id) > 0 ? 0 : 1) << id;
    }
    EXPECT_EQ (boundTimes.size(), (size_t) processor->getParameters().size()) << "a binding names no parameter";

    // Delta is only clickable while the de-esser runs.
    setPlain (vornel::ids::deEssBypass, 1.0f);
    pump();

    for (const auto& [section, b] : bindings)
    {
        SCOPED_TRACE ((section->getName() + " " + b.parameterId).toStdString());
        auto& p = param (b.parameterId);
        const auto span = p.getNormalisableRange().getRange().getLength();

        if (auto* slider = dynamic_cast<juce::Slider*> (b.control))
        {
            p.setValueNotifyingHost (0.3f); // host to control
            EXPECT_NEAR (slider->getValue(), p.convertFrom0to1 (0.3f), 1e-3 * span);
            const auto target = p.convertFrom0to1 (0.7f);
            moveSlider (*slider, target); // control to host
            EXPECT_NEAR (plain (b.parameterId), p.getNormalisableRange().snapToLegalValue (target), 1e-3 * span);
        }
        else if (auto* button = dynamic_cast<juce::Button*> (b.control))
        {
            const bool before = button->getToggleState();
            p.setValueNotifyingHost (before ? 0.0f : 1.0f);
            EXPECT_EQ (button->getToggleState(), ! before);
            click (*button);
            EXPECT_EQ (plain (b.parameterId) > 0.5f, before);
        }
        else if (auto* box = dynamic_cast<juce::ComboBox*> (b.control))
        {
            const int last = box->getNumItems() - 1;
            ASSERT_GT (last, 0);
            p.setValueNotifyingHost (1.0f);
            EXPECT_EQ (box->getSelectedItemIndex(), last);
            box->setSelectedItemIndex (0, juce::sendNotificationSync);
            EXPECT_EQ (juce::roundToInt (plain (b.parameterId)), 0);
        }
        else
        {
            ADD_FAILURE() << "not a slider, button or box";
        }
    }
}

TEST_F (EditorTest, EveryControlSitsInsideItsSectionAndNoneCoversAnotherInEachView)
{
    openEditor();
    auto& e = *editor;
    Access::stopTimer (e);
    const auto sections = Access::sections (e);
    const auto window = e.getLocalBounds();

    // Each listen button is meant to sit on its band's frequency knob, in front of it; the tape
    // section's small lamp, input knob and its "HR" label share their edge pixels; the drive
    // title's cell runs under the drive switch, which is in front of it.
    auto meantToOverlap = [&e] (const juce::Component* a, const juce::Component* b) {
        auto bands = Access::eqBands (e);
        for (size_t i = 1; i <= 6; ++i)
            if ((a == &bands[i].listenButton && b == &bands[i].freqSlider) || (b == &bands[i].listenButton && a == &bands[i].freqSlider))
                return true;
        const std::set<const juce::Component*> tapeTop { &Access::tapeLedLabel (e), &Access::tapeInputSlider (e),
                                                         &Access::tapeInputLabel (e) };
        if (tapeTop.count (a) > 0 && tapeTop.count (b) > 0)
            return true;
        const std::set<const juce::Component*> driveTop { &Access::distTitleLabel (e), &Access::distOnButton (e) };
        return driveTop.count (a) > 0 && driveTop.count (b) > 0 && a != b;
    };

    std::set<juce::String> everShown;
    for (const auto view : kViews)
    {
        showViews (e, view);
        SCOPED_TRACE (juce::String ("tape ") + (view.tapeAdvanced ? "advanced" : "simple") + ", comp "
                      + (view.compAdvanced ? "advanced" : "simple"));

        std::vector<std::pair<const Section*, const juce::Component*>> shown;
        for (auto* section : sections)
        {
            EXPECT_TRUE (section->isVisible()) << section->getName();
            EXPECT_TRUE (window.contains (section->getBounds())) << section->getName();
            for (auto* other : sections)
                EXPECT_TRUE (other == section || ! section->getBounds().intersects (other->getBounds()))
                    << section->getName() << " overlaps " << other->getName();

            int visibleControls = 0;
            for (auto* child : section->getChildren())
            {
                if (! showing (e, *child))
                    continue;
                ++visibleControls;
                shown.push_back ({ section, child });
                EXPECT_TRUE (section->getLocalBounds().contains (child->getBounds()))
                    << section->getName() << ": " << child->getBounds().toString() << " leaves the section";
            }
            EXPECT_GT (visibleControls, 0) << section->getName();
            for (const auto& b : section->bindings())
                if (showing (e, *b.control))
                    everShown.insert (b.parameterId);
        }

        for (size_t i = 0; i < shown.size(); ++i)
            for (size_t j = i + 1; j < shown.size(); ++j)
            {
                const auto a = inWindow (e, *shown[i].second), b = inWindow (e, *shown[j].second);
                if (a.intersects (b) && ! meantToOverlap (shown[i].second, shown[j].second))
                    ADD_FAILURE() << shown[i].first->getName() << " " << a.toString() << " overlaps " << shown[j].first->getName()
                                  << " " << b.toString();
            }
    }

    // Each section's bound controls are on the face in some view, except the hidden ones.
    for (auto* section : sections)
        for (const auto& b : section->bindings())
            EXPECT_EQ (everShown.count (b.parameterId) > 0, kNeverShown.count (b.parameterId) == 0) << b.parameterId;

    auto bands = Access::eqBands (e);
    for (size_t i = 1; i <= 6; ++i)
    {
        auto* parent = bands[i].listenButton.getParentComponent();
        EXPECT_GT (parent->getIndexOfChildComponent (&bands[i].listenButton), parent->getIndexOfChildComponent (&bands[i].freqSlider))
            << "listen button " << i << " is behind its knob";
    }
}

namespace
{
juce::File faceFixture (bool dark, bool advanced)
{
    return vornel::test::fixturesFolder()
        .getChildFile ("editor")
        .getChildFile (juce::String (dark ? "face-dark" : "face-light") + (advanced ? "-advanced" : "") + ".png");
}

struct ImageDifference
{
    int pixels = 0;  // pixels with a channel more than the tolerance away
    int largest = 0; // the largest channel difference
    juce::Rectangle<int> area;
};

ImageDifference compareImages (const juce::Image& a, const juce::Image& b, int tolerance)
{
    ImageDifference d;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int diff = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                         std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
            d.largest = std::max (d.largest, diff);
            if (diff > tolerance)
            {
                ++d.pixels;
                d.area = d.area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : d.area.getUnion ({ x, y, 1, 1 });
            }
        }
    return d;
}
} // namespace

// The face as it opens, in both themes and both views, against images under fixtures/editor.
// After a deliberate change of the look, write new images with
//   VORNEL_WRITE_EDITOR_FACE=1 tests/run-with-display.sh build/tests/vornel_ui_tests --gtest_filter='*RenderedFace*'
// and look at them before committing them.
TEST_F (EditorTest, RenderedFaceMatchesTheCommittedImagesInBothThemesAndViews)
{
    const bool record = std::getenv ("VORNEL_WRITE_EDITOR_FACE") != nullptr;
    // A level or two of smoothing may differ between renderer builds; a moved, missing or
    // recoloured control changes hundreds of pixels by far more.
    constexpr int kTolerance = 3;
    constexpr int kMaxDifferingPixels = 40; // of 737,000

    for (const bool dark : { false, true })
        for (const bool advanced : { false, true })
        {
            SCOPED_TRACE (std::string (dark ? "dark" : "light") + (advanced ? " advanced" : " simple"));
            editor.reset();
            processor = std::make_unique<VornelAudioProcessor>();
            processor->setDarkTheme (dark);
            openEditor();
            Access::stopTimer (*editor);
            // Switched as a click would, without the pressed flash a click leaves on the button.
            for (auto* b : { &Access::tapeAdvancedButton (*editor), &Access::compAdvancedButton (*editor) })
                b->setToggleState (advanced, juce::sendNotificationSync);
            const auto face = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
            const auto file = faceFixture (dark, advanced);

            if (record)
            {
                file.getParentDirectory().createDirectory();
                file.deleteFile();
                juce::FileOutputStream out (file);
                juce::PNGImageFormat png;
                ASSERT_TRUE (out.openedOk() && png.writeImageToStream (face, out)) << file.getFullPathName();
                continue;
            }

            const auto expected = juce::ImageFileFormat::loadFrom (file);
            ASSERT_TRUE (expected.isValid()) << "no image at " << file.getFullPathName();
            ASSERT_EQ (expected.getBounds(), face.getBounds());
            const auto d = compareImages (face, expected, kTolerance);
            EXPECT_LE (d.pixels, kMaxDifferingPixels) << "largest difference " << d.largest << " in " << d.area.toString();
        }
}
