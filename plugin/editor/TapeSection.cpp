/*
 * Builds the tape section. Its header row holds the title, an activity lamp, an input knob, Reset
 * and Advanced, and below it come three machine buttons. The simple view then shows a painted reel
 * deck with a VU meter; the advanced view shows a two-row knob grid. A bottom row holds the speed,
 * level match and on switches. Most controls bind to parameters through attachments, but machine
 * clicks go to a caller's action and speed clicks write through SectionParameters, so
 * followParameters is what lights those radio buttons from the stored values. tickMeters and
 * turnReels are stepped from outside, and each repaints only when its drawn state has changed.
 */
#include "plugin/editor/TapeSection.h"

#include "common/JuceCompat.h"
#include "common/ParameterIds.h"
#include "ui/EditorFaceGeometry.h"

namespace vornel::editor
{
namespace
{
// Two distinct group ids, so that lighting a speed button never unlights a machine button among
// the same siblings.
constexpr int kTapeMachineRadioGroup = 47001;
constexpr int kTapeSpeedRadioGroup = 47002;

using ui::face::withAlphaByte;
using ui::face::withAlphaMultiplied;

// The reel is centred on (cx, cy) with radius R. Its three windows turn with angle. full selects a
// tape pack of 0.69R rather than 0.27R. In `at`, angles run clockwise from straight up: a = 0
// gives the point r above the centre.
void paintTapeReel (juce::Graphics& g, const ui::face::Style& style, float cx, float cy, float R, float angle, bool full)
{
    const auto& p = style.palette;
    const juce::Point<float> C (cx, cy);
    const auto deckInk = style.dark ? withAlphaByte (p.deckInkDark, 0xe0) : withAlphaByte (p.edge, 0xd1);
    const float packRadius = (full ? 0.69f : 0.27f) * R;
    const auto circle = [&C] (float r) { return juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (C); };
    const auto at = [&C] (float r, float a) { return C + juce::Point<float> (r * std::sin (a), -r * std::cos (a)); };

    g.setColour (withAlphaByte (p.reelFace, style.dark ? 0x57 : 0x2e));
    g.fillEllipse (circle (R));

    // The three windows sit 120 degrees apart. Each spans 0.48 rad either side of its angle, from
    // 0.31R out to 0.79R, with the outer edge bulging to 0.84R and the inner edge curving to
    // 0.27R.
    for (int k = 0; k < 3; ++k)
    {
        const float a = angle + (float) k * juce::MathConstants<float>::twoPi / 3.0f;
        juce::Path window;
        window.startNewSubPath (at (0.31f * R, a - 0.48f));
        window.lineTo (at (0.79f * R, a - 0.48f));
        window.quadraticTo (at (0.84f * R, a), at (0.79f * R, a + 0.48f));
        window.lineTo (at (0.31f * R, a + 0.48f));
        window.quadraticTo (at (0.27f * R, a), at (0.31f * R, a - 0.48f));
        window.closeSubPath();
        {
            // Clipping to the window lets the tape pack show only through it. The saved state
            // restores the clip before the outline is stroked and before the next window is drawn.
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (window);
            g.setColour (p.panelFill);
            g.fillPath (window);
            g.setColour (juce::Colour (style.dark ? 0xff4c392cu : 0xff463428u));
            g.fillEllipse (circle (packRadius));
        }
        g.setColour (withAlphaMultiplied (deckInk, 0.56f));
        g.strokePath (window, juce::PathStrokeType (0.65f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour (deckInk);
    g.drawEllipse (circle (R), 1.25f);
    g.setColour (withAlphaMultiplied (deckInk, 0.34f));
    g.drawEllipse (circle (0.9f * R), 0.65f);
    // The hub is a disc of 0.16R in the panel colour with an outline, and at its centre sits a
    // 2-pixel accent dot.
    g.setColour (p.panelFill);
    g.fillEllipse (circle (0.16f * R));
    g.setColour (deckInk);
    g.drawEllipse (circle (0.16f * R), 0.9f);
    g.setColour (p.headerAccent);
    g.fillEllipse (circle (2.0f));
}

/** The reel deck of the simple view, with its VU meter. */
void paintTapeDeck (juce::Graphics& g, const ui::face::Style& style, juce::Rectangle<int> reelBounds, double reelPhase, float tapeActivity)
{
    const auto& p = style.palette;
    const auto d = ui::face::deckGeometry (reelBounds);
    const float R = d.reelRadius;
    const auto deckInk = style.dark ? withAlphaByte (p.deckInkDark, 0xe0) : withAlphaByte (p.edge, 0xd1);
    const auto meterInk = style.dark ? p.meterInkDark : p.edge;

    // Tape from the left reel's rim over the rollers and the head to the right reel.
    {
        // s is the horizontal distance from a reel's centre to its rim at 0.48R below the centre:
        // sqrt(1 - 0.48²)·R ≈ 0.877R. The tape therefore leaves the left rim at leftX + s and
        // enters the right rim at rightX - s.
        const float s = std::sqrt (R * R - (0.48f * R) * (0.48f * R));
        juce::Path tapePath;
        tapePath.startNewSubPath (d.leftX + s, d.centreY + 0.48f * R);
        tapePath.lineTo (d.rollerAX, d.tapeY);
        // The stretch across the head is lifted 1.8 pixels above the rollers' line.
        tapePath.lineTo (d.middleX - 0.23f * R, d.tapeY - 1.8f);
        tapePath.lineTo (d.middleX + 0.23f * R, d.tapeY - 1.8f);
        tapePath.lineTo (d.rollerBX, d.tapeY);
        tapePath.lineTo (d.rightX - s, d.centreY + 0.48f * R);
        g.setColour (juce::Colour (style.dark ? 0xff977454u : 0xff30231au));
        g.strokePath (tapePath, juce::PathStrokeType (1.65f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // The left, full reel turns through 0.7 of the right reel's phase.
    paintTapeReel (g, style, d.leftX, d.centreY, R, (float) (reelPhase * 0.7), true);
    paintTapeReel (g, style, d.rightX, d.centreY, R, (float) reelPhase, false);

    for (const float rollerX : { d.rollerAX, d.rollerBX })
    {
        const auto circle = juce::Rectangle<float> (2.0f * d.rollerRadius, 2.0f * d.rollerRadius).withCentre ({ rollerX, d.tapeY });
        g.setColour (p.panelFill);
        g.fillEllipse (circle);
        g.setColour (deckInk);
        g.drawEllipse (circle, 1.0f);
    }

    {
        const float hb = 0.23f * R, ht = 0.72f * hb;
        juce::Path head;
        head.startNewSubPath (d.middleX - ht, d.tapeY - 6.0f);
        head.lineTo (d.middleX + ht, d.tapeY - 6.0f);
        head.lineTo (d.middleX + hb, d.tapeY + 3.0f);
        head.lineTo (d.middleX - hb, d.tapeY + 3.0f);
        head.closeSubPath();
        g.setColour (p.trackBackground);
        g.fillPath (head);
        g.setColour (deckInk);
        g.strokePath (head, juce::PathStrokeType (0.9f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // deckGeometry decides whether the bounds have room for the meter; without it, drawing stops
    // after the head.
    if (! d.hasVu)
        return;

    g.setColour (p.meterTint);
    g.fillRoundedRectangle (d.vuFace, 5.0f);
    g.setColour (p.panelOutline);
    g.drawRoundedRectangle (d.vuFace, 5.0f, 1.0f);

    const auto P = d.pivot;
    const float rA = d.arcRadius;
    {
        juce::Path arc;
        // The scale arc runs from -0.875 to 0.385 rad, measured clockwise from straight up around
        // the pivot. The thicker red arc continues it from 0.385 to 0.875 rad.
        arc.addCentredArc (P.x, P.y, rA, rA, 0.0f, -0.875f, 0.385f, true);
        g.setColour (style.dark ? withAlphaByte (meterInk, 0xd1) : p.edge);
        g.strokePath (arc, juce::PathStrokeType (1.2f));
        juce::Path red;
        red.addCentredArc (P.x, P.y, rA, rA, 0.0f, 0.385f, 0.875f, true);
        g.setColour (p.levelHigh);
        g.strokePath (red, juce::PathStrokeType (3.0f));
    }
    // There are nine ticks at t = 0, 1/8, …, 1. Even ticks reach 4 pixels inside the arc, odd ones
    // 2. Ticks with t above 0.72 (i = 6, 7, 8) reach 4 pixels outside and are drawn red.
    for (int i = 0; i <= 8; ++i)
    {
        const float t = (float) i / 8.0f;
        const auto u = ui::face::vuDirection (t);
        const bool even = i % 2 == 0;
        const bool hot = t > 0.72f;
        const float a = even ? 4.0f : 2.0f, b = hot ? 4.0f : 2.0f;
        g.setColour (hot ? withAlphaByte (p.levelHigh, 0xb2) : withAlphaByte (meterInk, style.dark ? 0xc2 : 0x99));
        g.drawLine ({ P + u * (rA - a), P + u * (rA + b) }, even ? 0.8f : 0.4f);
    }
    g.setFont (compat::makeFont (7.0f, true));
    // Each label is a 24 by 12 box centred 10 pixels beyond the arc, in the direction of its scale
    // point.
    const auto labelBox = [&P, rA] (float t) {
        return juce::Rectangle<float> (24.0f, 12.0f).withCentre (P + ui::face::vuDirection (t) * (rA + 10.0f));
    };
    g.setColour (style.dark ? withAlphaByte (meterInk, 0xeb) : meterInk);
    g.drawText ("-20", labelBox (0.0f), juce::Justification::centred, true);
    g.setColour (p.levelHigh);
    g.drawText ("+3", labelBox (1.0f), juce::Justification::centred, true);

    g.setColour (withAlphaByte (meterInk, style.dark ? 0xd1 : 0xb2));
    g.setFont (compat::makeFont (12.0f, true));
    g.drawText ("VU", juce::Rectangle<float> (d.middleX - 16.0f, P.y - 0.28f * rA - 8.0f, 32.0f, 16.0f), juce::Justification::centred, true);

    const auto lc = d.peakLamp;
    // The peak lamp lights when activity exceeds 0.85; otherwise it is drawn as an unlit outline.
    if (tapeActivity > 0.85f)
    {
        g.setColour (juce::Colour (0xffd04838u));
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (lc));
        g.setColour (juce::Colour (0x4cd04838u));
        g.fillEllipse (juce::Rectangle<float> (10.0f, 10.0f).withCentre (lc));
    }
    else
    {
        g.setColour (p.meterTint.darker (0.1f));
        g.fillEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (lc));
        g.setColour (withAlphaByte (p.edge, 0x4c));
        g.drawEllipse (juce::Rectangle<float> (6.0f, 6.0f).withCentre (lc), 0.5f);
    }
    g.setColour (withAlphaByte (meterInk, style.dark ? 0xc2 : 0x99));
    g.setFont (compat::makeFont (5.5f, true));
    g.drawText ("PEAK", juce::Rectangle<float> (lc.x + 5.0f, lc.y - 4.0f, 24.0f, 8.0f), juce::Justification::centredLeft, true);

    {
        // Clamping pins the needle at the scale's ends for out-of-range activity. A faint 3-pixel
        // shadow runs from the pivot, and the needle itself starts 6 pixels out. It turns red past
        // 0.72, where the hot ticks begin.
        const float t = std::clamp (tapeActivity, 0.0f, 1.0f);
        const auto u = ui::face::vuDirection (t);
        const auto tip = P + u * (rA - 2.0f);
        g.setColour (withAlphaByte (p.trackBackground, 0x1f));
        g.drawLine ({ P, tip }, 3.0f);
        g.setColour (t > 0.72f ? p.levelHigh : withAlphaByte (p.textPrimary, 0xcc));
        g.drawLine ({ P + u * 6.0f, tip }, 1.0f);
    }

    juce::Path cap;
    // The arc runs from -1.5π (the 3 o'clock side) clockwise through 6 o'clock to -0.5π. Closed by
    // its chord, it forms a half disc of radius 5 below the pivot.
    cap.addCentredArc (P.x, P.y, 5.0f, 5.0f, 0.0f, -juce::MathConstants<float>::halfPi - juce::MathConstants<float>::pi,
                       -juce::MathConstants<float>::halfPi, true);
    cap.closeSubPath();
    g.setColour (p.meterTint.darker (0.3f));
    g.fillPath (cap);
    g.setColour (withAlphaByte (meterInk, style.dark ? 0xad : 0x80));
    g.strokePath (cap, juce::PathStrokeType (0.8f));
}
} // namespace

TapeSection::TapeSection (const SectionParameters& sectionParameters, Actions actions)
    : EditorSection ("Tape"), parameters (sectionParameters)
{
    using compat::roundHalfAway;

    addTextLabel (tapeTitleLabel, 13.0f, juce::Justification::centredLeft, "TAPE");
    configureLabel (tapeLedLabel, 10.0f, juce::Justification::centredRight);
    tapeLedLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (tapeLedLabel);

    addAndMakeVisible (tapeResetButton);
    tapeResetButton.setButtonText ("RESET");
    // The caller's reset action is moved into the button and becomes its click.
    tapeResetButton.onClick = std::move (actions.reset);

    tapeAdvancedButton.setClickingTogglesState (true);
    tapeAdvancedButton.setButtonText ("ADVANCED");
    // Switching view changes which controls exist on the face and where they sit. So the state is
    // read from the button, then visibility is updated and the section re-laid out before the
    // owner is told.
    tapeAdvancedButton.onClick = [this] {
        advanced = tapeAdvancedButton.getToggleState();
        updateAdvancedVisibility();
        resized();
        if (onLayoutChanged)
            onLayoutChanged();
    };
    addAndMakeVisible (tapeAdvancedButton);

    setUpKnobRow ({ { &tapeDriveSlider, &tapeDriveLabel, " dB", "Drive" },
                    { &tapeCharacterSlider, &tapeCharacterLabel, " %", "Character" },
                    { &tapeCompSlider, &tapeCompLabel, " %", "Comp" },
                    { &tapeHfSoftSlider, &tapeHfSoftLabel, " dB", "HF Soft" },
                    { &tapeLfBumpSlider, &tapeLfBumpLabel, " dB", "LF Bump" },
                    { &tapeMixSlider, &tapeMixLabel, " %", "Mix" } });
    addTextLabel (tapeSpeedLabel, 10.0f, juce::Justification::centredLeft, "Speed");
    addAndMakeVisible (tapeSpeed15Button);
    addAndMakeVisible (tapeSpeed30Button);
    for (auto* b : { &tapeSpeed15Button, &tapeSpeed30Button })
    {
        b->getProperties().set ("embossed", true);
        b->setClickingTogglesState (false);
        b->setRadioGroupId (kTapeSpeedRadioGroup);
    }
    // Speed buttons do not toggle themselves. A click writes normalised 0 or 1, then reads the
    // stored plain value back and rounds it, so the lit button follows what the parameter actually
    // holds.
    for (auto speed : { std::pair { &tapeSpeed15Button, 0.0f }, std::pair { &tapeSpeed30Button, 1.0f } })
        speed.first->onClick = [this, normalised = speed.second] {
            parameters.writeNormalised (ids::satSpeed, normalised);
            lightOnlyButton ({ &tapeSpeed15Button, &tapeSpeed30Button }, roundHalfAway (parameters.value (ids::satSpeed)));
        };

    for (auto* b : { &tapeMasterButton, &tapeClassicButton, &tapeVintageButton })
    {
        b->setClickingTogglesState (true);
        b->setRadioGroupId (kTapeMachineRadioGroup);
        addAndMakeVisible (*b);
    }
    int machine = 0;
    for (auto* b : { &tapeMasterButton, &tapeClassicButton, &tapeVintageButton })
        b->onClick = [select = actions.selectMachine, index = machine++] {
            if (select)
                select (index);
        };
    // Machine and speed have no attachment, so their buttons are lit here from the current
    // parameter values.
    followParameters();

    for (auto [button, text] : { std::pair { &tapeOnButton, "TAPE ON" }, std::pair { &tapeLevelMatchButton, "LEVEL MATCH" } })
    {
        configureOnSwitch (*button, text);
        // Both switches are attached to parameters below. Their clicks additionally ask the window
        // for a repaint.
        button->onClick = [this] { repaintWindow(); };
    }
    addAndMakeVisible (tapeLevelMatchButton);
    addAndMakeVisible (tapeOnButton);

    configureKnob (tapeInputSlider, " dB");
    // The input knob is 20 pixels wide and shows no value box.
    tapeInputSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    addAndMakeVisible (tapeInputSlider);
    addTextLabel (tapeInputLabel, 9.0f, juce::Justification::centred, "HR");

    attachments.attach (ids::satInputDb, tapeInputSlider);
    attachments.attach (ids::satDrive, tapeDriveSlider);
    // Character and comp are stored 0..1 but read as percent; the attachment installs the
    // parameter's own text functions, so these go on after it.
    attachments.attach (ids::satChar, tapeCharacterSlider);
    usePercentText (tapeCharacterSlider);
    attachments.attach (ids::satComp, tapeCompSlider);
    usePercentText (tapeCompSlider);
    attachments.attach (ids::satHfSoft, tapeHfSoftSlider);
    attachments.attach (ids::satLfBump, tapeLfBumpSlider);
    attachments.attach (ids::satMix, tapeMixSlider);
    attachments.attach (ids::satBypass, tapeOnButton);
    attachments.attach (ids::satLevelMatchOn, tapeLevelMatchButton);

    // Applies the starting view from the advanced flag to visibility and the mix knob's style.
    updateAdvancedVisibility();
}

TapeSection::~TapeSection() = default;

juce::Rectangle<int> TapeSection::reelArea() const
{
    // The advanced view has no deck. The empty area makes paintFace skip the deck and makes the
    // reels' repaint cover nothing.
    return advanced ? juce::Rectangle<int>() : juce::Rectangle<int> (0, 53, 433, 217);
}

void TapeSection::updateAdvancedVisibility()
{
    // Set without notification, so that syncing the button does not run its onClick again.
    tapeAdvancedButton.setToggleState (advanced, juce::dontSendNotification);

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &tapeDriveLabel, &tapeDriveSlider, &tapeCharacterLabel, &tapeCharacterSlider, &tapeCompLabel, &tapeCompSlider,
             &tapeHfSoftLabel, &tapeHfSoftSlider, &tapeLfBumpLabel, &tapeLfBumpSlider })
        c->setVisible (advanced);

    // The mix knob serves both views: a value box only where there is room for one.
    tapeMixSlider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    const auto boxStyle = advanced ? juce::Slider::TextBoxBelow : juce::Slider::NoTextBox;
    const int boxWidth = advanced ? 68 : 0;
    const int boxHeight = advanced ? 18 : 0;
    // The text box style is only set when width, height, position or editability differ, so a
    // repeated call leaves the existing value box as it is.
    if (tapeMixSlider.getTextBoxPosition() != boxStyle || tapeMixSlider.getTextBoxWidth() != boxWidth
        || tapeMixSlider.getTextBoxHeight() != boxHeight || tapeMixSlider.isTextBoxEditable() != true)
        tapeMixSlider.setTextBoxStyle (boxStyle, false, boxWidth, boxHeight);
    const auto justification = advanced ? juce::Justification::centred : juce::Justification::centredLeft;
    if (tapeMixLabel.getJustificationType() != justification)
        tapeMixLabel.setJustificationType (justification);

    // The speed controls show in both views.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &tapeSpeedLabel, &tapeSpeed15Button, &tapeSpeed30Button })
        c->setVisible (true);
}

void TapeSection::resized()
{
    // Top line from the right, machine row, then the deck or the knob grid.
    tapeAdvancedButton.setBounds (358, 4, 74, 20);
    tapeResetButton.setBounds (310, 4, 44, 20);
    tapeInputSlider.setBounds (264, 3, 20, 22);
    tapeInputLabel.setBounds (283, 4, 22, 20);
    // The lamp label has bounds only in the advanced view. There the title narrows from 261 to 225
    // pixels so that it ends before the lamp at 229.
    tapeLedLabel.setBounds (advanced ? juce::Rectangle<int> (229, 4, 36, 20) : juce::Rectangle<int>());
    tapeTitleLabel.setBounds (0, 4, advanced ? 225 : 261, 20);
    {
        const std::array<juce::TextButton*, 3> machines { &tapeMasterButton, &tapeClassicButton, &tapeVintageButton };
        // Buttons are 139 wide at a 143 pitch: x = 4, 147 and 290, the last ending at 429.
        for (int i = 0; i < 3; ++i)
            machines[(size_t) i]->setBounds (4 + 143 * i, 28, 139, 22);
    }
    // The bottom row sits 26 pixels further right in the advanced view, where the mix knob has left it.
    const int speedShift = advanced ? 26 : 0;
    tapeSpeedLabel.setBounds (49 + speedShift, 268, 36, 20);
    tapeSpeed15Button.setBounds (88 + speedShift, 268, 44, 20);
    tapeSpeed30Button.setBounds (136 + speedShift, 268, 44, 20);
    tapeLevelMatchButton.setBounds (183 + speedShift, 268, 72, 20);
    tapeOnButton.setBounds (257 + speedShift, 268, 74, 20);
    if (advanced)
    {
        const std::array<std::pair<juce::Label*, juce::Slider*>, 6> cells { { { &tapeDriveLabel, &tapeDriveSlider }, { &tapeCharacterLabel, &tapeCharacterSlider }, { &tapeCompLabel, &tapeCompSlider }, { &tapeHfSoftLabel, &tapeHfSoftSlider }, { &tapeLfBumpLabel, &tapeLfBumpSlider }, { &tapeMixLabel, &tapeMixSlider } } };
        for (size_t i = 0; i < cells.size(); ++i)
        {
            // Three columns 144 apart (x = 4, 148, 292) and rows at y 57 and 165. Each cell is a
            // 14-pixel label over a 72-pixel knob. Example: cell 4 (LF Bump) lands at x 148, y
            // 165.
            const int x = 4 + 144 * (int) (i % 3);
            const int y = i < 3 ? 57 : 165;
            cells[i].first->setBounds (x, y, 136, 14);
            cells[i].second->setBounds (x, y + 14, 136, 72);
        }
    }
    else
    {
        // In the simple view the small mix knob and its label sit at the end of the bottom row,
        // past the on switch, which ends at 331.
        tapeMixSlider.setBounds (338, 267, 20, 22);
        tapeMixLabel.setBounds (359, 268, 24, 20);
    }
}

void TapeSection::showSwitchStates (const Dimming& dim)
{
    // The on switch appears in neither list, so it keeps its look whatever state is shown.
    dimSection (parameters.isOn (ids::satBypass), dim.section,
                { &tapeDriveSlider, &tapeCharacterSlider, &tapeCompSlider, &tapeHfSoftSlider, &tapeLfBumpSlider, &tapeMixSlider,
                  &tapeInputSlider },
                { &tapeDriveLabel, &tapeCharacterLabel, &tapeCompLabel, &tapeHfSoftLabel, &tapeLfBumpLabel, &tapeMixLabel,
                  &tapeMasterButton, &tapeClassicButton, &tapeVintageButton, &tapeSpeed15Button, &tapeSpeed30Button,
                  &tapeAdvancedButton, &tapeSpeedLabel, &tapeLevelMatchButton, &tapeInputLabel, &tapeResetButton, &tapeLedLabel });
}

void TapeSection::followParameters()
{
    // Rounding followed by <= 0 and >= 2 means any stored machine value lights exactly one button.
    // For speed, only a rounded 0 or 1 lights a button.
    const int machine = compat::roundHalfAway (parameters.value (ids::satMachine));
    tapeMasterButton.setToggleState (machine <= 0, juce::dontSendNotification);
    tapeClassicButton.setToggleState (machine == 1, juce::dontSendNotification);
    tapeVintageButton.setToggleState (machine >= 2, juce::dontSendNotification);
    const int speed = compat::roundHalfAway (parameters.value (ids::satSpeed));
    tapeSpeed15Button.setToggleState (speed == 0, juce::dontSendNotification);
    tapeSpeed30Button.setToggleState (speed == 1, juce::dontSendNotification);
}
} // namespace vornel::editor

namespace vornel::editor
{
void TapeSection::paintPanel (juce::Graphics& g, const ui::face::Style& style) const
{
    // The tape and compressor halves of the top row share one panel, each half with its tint.
    const auto row = getPanelArea();
    // One panel is drawn over the whole row, with one tint for the tape half and another for the
    // compressor half.
    ui::face::paintPanel (g, style, row,
                          { { ui::face::tapeTintHalf (row), style.palette.tapeTint }, { ui::face::compTintHalf (row), style.palette.compTint } });
}

void TapeSection::paintFace (juce::Graphics& g, const ui::face::Style& style) const
{
    if (advanced)
        ui::face::paintActivityLamp (g, style, tapeLedLabel.getBounds(), activity);
    if (const auto deck = reelArea(); ! deck.isEmpty())
        paintTapeDeck (g, style, deck, reelPhase, activity);

    // The line between the tape and compressor halves.
    const auto row = getPanelArea();
    // A 1-pixel divider at the row's middle, inset 12 pixels at top and bottom. It is skipped when
    // the row is 24 pixels tall or less.
    const int x = row.getX() + row.getWidth() / 2;
    const int top = row.getY() + 12;
    const int bottom = row.getBottom() - 12;
    if (bottom > top)
    {
        g.setColour (withAlphaByte (style.palette.edge, 0x26));
        g.fillRect (x, top, 1, bottom - top);
    }
}

void TapeSection::tickMeters (const MeterReadings& readings)
{
    activity = ui::meters::stepActivity (activity, readings.tapeLevelDb, readings.audioFlowing);
    // Measured against the last drawn value rather than the previous tick, so slow drift still
    // repaints. Example: drawn at 0.50, a reading of 0.51 is skipped; a reading of 0.53 repaints
    // and becomes the new baseline.
    if (std::abs (activity - lastDrawnActivity) >= 0.02f)
    {
        lastDrawnActivity = activity;
        repaint();
    }
}

juce::uint32 TapeSection::switchStates() const
{
    // Only bit 0 is used: it is set when the satBypass parameter is on.
    return parameters.isOn (ids::satBypass) ? 1u : 0u;
}

void TapeSection::turnReels (double nowSeconds, bool audioFlowing)
{
    // The reels are stepped from their stored phase and time, with the speed switch's state passed
    // in. When they move, only the deck area is repainted, and that area is empty in the advanced
    // view.
    const auto reels = ui::meters::stepReels ({ reelPhase, lastReelTime, false }, nowSeconds, advanced, audioFlowing, parameters.isOn (ids::satSpeed));
    reelPhase = reels.phase;
    lastReelTime = reels.lastTime;
    if (reels.moved)
        repaint (reelArea());
}
} // namespace vornel::editor
