/*
 * Checks the shared alert-window look and feel. It has fixed default colours. A box opened through
 * the editor's look takes that look's palette when it has one and keeps the defaults otherwise.
 * Applying a palette to an alert window recolours its text editors, including text already typed,
 * but not its labels. openBox builds a two-button box through a given look and feel, and buttonsOf
 * collects the box's buttons so each can be checked.
 */
#include <gtest/gtest.h>

#include "ui/AlertWindowLookAndFeel.h"
#include "ui/VintageLookAndFeel.h"

#include <memory>

namespace
{
// createAlertWindow returns a raw pointer the caller must delete, so it is wrapped at once. The 2
// asks for two buttons, Delete and Cancel, and the third button text is empty.
std::unique_ptr<juce::AlertWindow> openBox (juce::LookAndFeel& lf)
{
    return std::unique_ptr<juce::AlertWindow> (lf.createAlertWindow ("Delete preset", "Delete \"Warm Bus\"?", "Delete",
                                                                     "Cancel", {}, juce::MessageBoxIconType::NoIcon, 2,
                                                                     nullptr));
}

// Only direct children are searched, in child order; anything that is not a TextButton is skipped.
std::vector<juce::TextButton*> buttonsOf (juce::Component& window)
{
    std::vector<juce::TextButton*> buttons;
    for (auto* child : window.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child))
            buttons.push_back (b);
    return buttons;
}
} // namespace

TEST (AlertWindowLookAndFeel, DefaultsAreTheClassicLightColours)
{
    auto& lf = getVornelAlertWindowLookAndFeel();
    // Each call must hand back the same single instance.
    EXPECT_EQ (&lf, &getVornelAlertWindowLookAndFeel());

    struct Case
    {
        int id;
        juce::uint32 argb;
    };
    // Each case pairs a colour id with its expected ARGB value; on failure the id is printed in
    // hex.
    for (const auto& c : { Case { juce::AlertWindow::backgroundColourId, 0xfff7f5ef },
                           Case { juce::AlertWindow::textColourId, 0xd1252627 },
                           Case { juce::AlertWindow::outlineColourId, 0xffd6d2ca },
                           Case { juce::TextButton::buttonColourId, 0xfff6f4ef },
                           Case { juce::TextButton::buttonOnColourId, 0xffeb4334 },
                           Case { juce::TextButton::textColourOffId, 0xc7252627 },
                           Case { juce::TextButton::textColourOnId, 0xffeb4334 } })
        EXPECT_EQ (lf.findColour (c.id).getARGB(), c.argb) << std::hex << c.id;
}

TEST (AlertWindowLookAndFeel, BoxOpenedFromTheDarkEditorIsDarkWithLightText)
{
    vornel::ui::VintageLookAndFeel editorLook;
    const auto& dark = vornel::ui::themePaletteFor (true, 3);
    editorLook.palette = dark;

    auto box = openBox (editorLook);
    ASSERT_NE (box, nullptr);
    // The box is created through the editor's look, yet it must end up on the shared alert look,
    // with the dark colours set on the box itself.
    EXPECT_EQ (&box->getLookAndFeel(), &getVornelAlertWindowLookAndFeel());

    EXPECT_EQ (box->findColour (juce::AlertWindow::backgroundColourId), dark.panelFill);
    EXPECT_EQ (box->findColour (juce::AlertWindow::textColourId), dark.textPrimary);
    EXPECT_EQ (box->findColour (juce::AlertWindow::outlineColourId), dark.panelOutline);

    const auto buttons = buttonsOf (*box);
    // Two, because openBox asks for exactly two buttons.
    ASSERT_EQ (buttons.size(), 2u);
    for (auto* b : buttons)
    {
        EXPECT_EQ (b->findColour (juce::TextButton::buttonColourId), dark.controlFill);
        EXPECT_EQ (b->findColour (juce::TextButton::textColourOffId), dark.controlText);
        EXPECT_EQ (b->findColour (juce::TextButton::textColourOnId), dark.controlTextOn);
    }

    // What the user sees: a dark face behind light text.
    const auto face = box->createComponentSnapshot (box->getLocalBounds(), true, 1.0f);
    // One pixel 8 pixels in from the right edge at half height is taken as the box's face.
    const auto background = face.getPixelAt (face.getWidth() - 8, face.getHeight() / 2);
    EXPECT_LT (background.getBrightness(), 0.2f);
    EXPECT_GT (dark.textPrimary.getBrightness(), 0.7f);
}

TEST (AlertWindowLookAndFeel, TextEditorsAndTheirTextAreRecolouredLabelsAreNot)
{
    juce::AlertWindow window ("Save Preset", "Name:", juce::MessageBoxIconType::NoIcon);
    window.setLookAndFeel (&getVornelAlertWindowLookAndFeel());
    window.addTextEditor ("name", "Warm Bus");
    window.addButton ("Save", 1);
    juce::Label extra ("extra", "note");
    window.addAndMakeVisible (extra);
    // Recorded before the palette is applied, so the last check shows applyVornelAlertPalette left
    // the label alone.
    const auto labelColourBefore = extra.findColour (juce::Label::textColourId);

    const auto& dark = vornel::ui::themePaletteFor (true, 0);
    applyVornelAlertPalette (window, dark);

    auto* editor = window.getTextEditor ("name");
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId), dark.editorFill);
    EXPECT_EQ (editor->findColour (juce::TextEditor::outlineColourId), dark.editorOutline);
    EXPECT_EQ (editor->findColour (juce::TextEditor::focusedOutlineColourId), dark.accent);
    EXPECT_EQ (editor->findColour (juce::TextEditor::highlightedTextColourId), dark.textSecondary);

    // The text typed before the recolouring takes the new colour too.
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }
    bool lightInk = false;
    // The scan stops at the first pixel brighter than 0.6; finding one means the existing text was
    // drawn in the palette's light colour.
    for (int y = 0; y < image.getHeight() && ! lightInk; ++y)
        for (int x = 0; x < image.getWidth() && ! lightInk; ++x)
            lightInk = image.getPixelAt (x, y).getBrightness() > 0.6f;
    EXPECT_TRUE (lightInk) << "existing text was not recoloured";

    EXPECT_EQ (extra.findColour (juce::Label::textColourId), labelColourBefore);
    window.removeChildComponent (&extra);
    window.setLookAndFeel (nullptr);
}

TEST (AlertWindowLookAndFeel, LightPaletteMatchesTheDefaultsAndNoPaletteLeavesThem)
{
    auto& alertLook = getVornelAlertWindowLookAndFeel();

    // No palette has been set on this look yet.
    vornel::ui::VintageLookAndFeel unthemed; // before the editor's first theme pass
    auto plain = openBox (unthemed);
    EXPECT_EQ (plain->findColour (juce::AlertWindow::backgroundColourId), alertLook.findColour (juce::AlertWindow::backgroundColourId));
    // No background is set on the box, so findColour falls through to the alert look's default.
    EXPECT_FALSE (plain->isColourSpecified (juce::AlertWindow::backgroundColourId));

    vornel::ui::VintageLookAndFeel light;
    light.palette = vornel::ui::themePaletteFor (false, 2);
    auto themed = openBox (light);
    for (const int id : { (int) juce::AlertWindow::backgroundColourId, (int) juce::AlertWindow::textColourId,
                          (int) juce::AlertWindow::outlineColourId })
        EXPECT_EQ (themed->findColour (id), alertLook.findColour (id)) << std::hex << id;
    // Each of the two buttons must show the alert look's four default button colours.
    for (auto* b : buttonsOf (*themed))
        for (const int id : { (int) juce::TextButton::buttonColourId, (int) juce::TextButton::buttonOnColourId,
                              (int) juce::TextButton::textColourOffId, (int) juce::TextButton::textColourOnId })
            EXPECT_EQ (b->findColour (id), alertLook.findColour (id)) << std::hex << id;
}
