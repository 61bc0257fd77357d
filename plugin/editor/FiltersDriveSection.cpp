/*
 * Lays out the high-pass and low-pass filters (chain bands 0 and 7) and the drive block with four
 * style buttons and three knobs. The filters reuse `setUpBand` and `followBandSwitch` but show
 * only their frequency knob and switch. The slope boxes stay attached but hidden. The style
 * buttons have no attachment: a click writes the style parameter, and `showSwitchStates` lights
 * the matching button from it. `switchStates` packs the style, so a change from anywhere relights
 * the buttons on the next tick.
 */
#include "plugin/editor/FiltersDriveSection.h"

#include "common/JuceCompat.h"
#include "common/ParameterIds.h"

namespace vornel::editor
{
namespace
{
// Radio group id for the four style buttons; buttons that share it switch each other off.
constexpr int kDistStyleRadioGroup = 9001;
constexpr size_t kHighPass = 0, kLowPass = 7;
} // namespace

FiltersDriveSection::FiltersDriveSection (const SectionParameters& sectionParameters)
    : EditorSection ("FiltersDrive"), parameters (sectionParameters)
{
    configureLabel (hpSlopeLabel, 7.0f, juce::Justification::centredLeft);
    hpSlopeLabel.setText ("HP Slope", juce::dontSendNotification);
    configureLabel (lpSlopeLabel, 7.0f, juce::Justification::centredLeft);
    lpSlopeLabel.setText ("LP Slope", juce::dontSendNotification);
    for (auto [label, box] : { std::pair { &hpSlopeLabel, &hpSlopeBox }, std::pair { &lpSlopeLabel, &lpSlopeBox } })
    {
        // Item ids start at 1: "12 dB/Oct" is id 1 and "24 dB/Oct" is id 3.
        box->addItemList ({ "12 dB/Oct", "18 dB/Oct", "24 dB/Oct" }, 1);
        box->setJustificationType (juce::Justification::centredLeft);
        // Added without being made visible, so the slope label and box stay hidden.
        addChildComponent (*label);
        addChildComponent (*box);
    }

    // Chain band indices 0 and 7, so `setUpBand` takes the filters' ids and names.
    setUpBand (highPass, kHighPass, parameters, attachments);
    setUpBand (lowPass, kLowPass, parameters, attachments);
    // The filters show their frequency only: a value box nobody sees must take no focus, and a
    // hidden one takes none.
    for (auto* band : { &highPass, &lowPass })
        for (auto* unshown : { &band->gainSlider, &band->qSlider })
            unshown->setVisible (false);

    configureKnob (distDriveSlider, " dB");
    configureKnob (distToneSlider, " dB");
    configureKnob (distMixSlider, " %");
    for (auto [label, text] : { std::pair { &distDriveLabel, "Drive" }, std::pair { &distToneLabel, "Tone" },
                                std::pair { &distMixLabel, "Mix" } })
    {
        configureLabel (*label, 10.0f, juce::Justification::centred);
        label->setText (text, juce::dontSendNotification);
    }
    configureLabel (distTitleLabel, 12.0f, juce::Justification::centredLeft);
    distTitleLabel.setText ("DRIVE", juce::dontSendNotification);
    for (juce::Component* c : std::initializer_list<juce::Component*> { &distDriveSlider, &distToneSlider, &distMixSlider,
                                                                        &distDriveLabel, &distToneLabel, &distMixLabel,
                                                                        &distTitleLabel, &distOnButton })
        addAndMakeVisible (*c);

    const std::array<juce::TextButton*, 4> styleButtons { &distTubeButton, &distXfmrButton, &distExciteButton, &distClipButton };
    for (auto* b : styleButtons)
    {
        b->setClickingTogglesState (true);
        b->setRadioGroupId (kDistStyleRadioGroup);
        b->getProperties().set ("embossed", true);
        addAndMakeVisible (*b);
    }
    // Tube stays lit until the first `showSwitchStates` lights the button the parameter holds.
    distTubeButton.setToggleState (true, juce::dontSendNotification);
    // The radio group switches the lit button off with a click notification before the clicked
    // one goes on; only the button that is on writes, so one click writes once.
    for (int style = 0; style < 4; ++style)
        styleButtons[(size_t) style]->onClick = [this, style, button = styleButtons[(size_t) style]] {
            if (button->getToggleState())
                parameters.writePlain (ids::distStyle, (float) style);
        };
    configureOnSwitch (distOnButton, "DRIVE ON");

    attachments.attach (ids::hpSlope, hpSlopeBox);
    attachments.attach (ids::lpSlope, lpSlopeBox);
    attachments.attach (ids::distDrive, distDriveSlider);
    attachments.attach (ids::distTone, distToneSlider);
    attachments.attach (ids::distMix, distMixSlider);
    // The drive's on switch is bound to `distBypass`; `showSwitchStates` reads the same parameter
    // to enable or dim the drive.
    attachments.attach (ids::distBypass, distOnButton);
}

FiltersDriveSection::~FiltersDriveSection() = default;

void FiltersDriveSection::resized()
{
    for (int i = 0; i < 2; ++i)
    {
        auto& band = i == 0 ? highPass : lowPass;
        // Two columns 102 pixels apart, so the low pass starts at x = 114.
        const int x = 12 + 102 * i;
        band.nameLabel.setBounds (x, 6, 94, 16);
        band.freqSlider.setBounds (x, 26, 94, 56);
        band.enableButton.setBounds (x + 23, 86, 48, 20);
        // Controls that are never shown get empty bounds.
        band.gainSlider.setBounds ({});
        band.qSlider.setBounds ({});
    }
    distTitleLabel.setBounds (12, 134, 144, 22);
    distOnButton.setBounds (149, 134, 66, 22);
    distTubeButton.setBounds (13, 158, 45, 20);
    distXfmrButton.setBounds (62, 158, 45, 20);
    distExciteButton.setBounds (111, 158, 45, 20);
    distClipButton.setBounds (160, 158, 47, 20);
    const std::array<std::pair<juce::Slider*, juce::Label*>, 3> knobs { { { &distDriveSlider, &distDriveLabel }, { &distToneSlider, &distToneLabel }, { &distMixSlider, &distMixLabel } } };
    for (int i = 0; i < 3; ++i)
    {
        // Knobs sit 65 pixels apart with a label under each: the Mix knob is at x = 144 and its
        // label at x = 142.
        knobs[(size_t) i].first->setBounds (14 + 65 * i, 182, 60, 46);
        knobs[(size_t) i].second->setBounds (12 + 65 * i, 228, 65, 12);
    }
    for (juce::Component* c : std::initializer_list<juce::Component*> { &hpSlopeLabel, &hpSlopeBox, &lpSlopeLabel, &lpSlopeBox })
        c->setBounds ({});
}

void FiltersDriveSection::showSwitchStates (const Dimming& dim)
{
    // A filter that is out still takes a typed frequency: its box shows what is typed at full strength.
    highPass.freqSlider.setFade (parameters.isOn (ids::hpOn) ? 1.0f : dim.filterOff);
    lowPass.freqSlider.setFade (parameters.isOn (ids::lpOn) ? 1.0f : dim.filterOff);

    lightOnlyButton ({ &distTubeButton, &distXfmrButton, &distExciteButton, &distClipButton },
                     compat::roundHalfAway (parameters.value (ids::distStyle)));
    // With the drive off its knobs are faded and disabled, while the title, labels and style
    // buttons are only faded.
    dimSection (parameters.isOn (ids::distBypass), dim.section, { &distDriveSlider, &distToneSlider, &distMixSlider },
                { &distDriveLabel, &distToneLabel, &distMixLabel, &distTitleLabel, &distTubeButton, &distXfmrButton,
                  &distExciteButton, &distClipButton });
}

void FiltersDriveSection::followParameters()
{
    // Called every tick, since the filters' IN/OUT switches have no attachment.
    followBandSwitch (highPass, kHighPass, parameters);
    followBandSwitch (lowPass, kLowPass, parameters);
}

juce::uint32 FiltersDriveSection::switchStates() const
{
    // Clamped to 0..3, so the style fits two bits above the three switch bits.
    const auto style = (juce::uint32) std::clamp (compat::roundHalfAway (parameters.value (ids::distStyle)), 0, 3);
    // Example: high pass on, low pass off, drive on and Clip give 1 | 0 | 4 | (3 << 3) = 29.
    return (parameters.isOn (ids::hpOn) ? 1u : 0u) | (parameters.isOn (ids::lpOn) ? 2u : 0u) | (parameters.isOn (ids::distBypass) ? 4u : 0u) | (style << 3);
}
} // namespace vornel::editor
