/*
 * Builds the output column's controls, binds each to its parameter through the section's
 * attachments, and places them at fixed pixel positions. The parameters, not the buttons, decide
 * the switch logic: showSwitchStates disables and dims the ceiling label and slider while protect
 * is off, and switchStates reports that same switch as its only bit. The colours set in
 * applyPalette give the bypass button its red on-state.
 */
#include "plugin/editor/OutputSection.h"

#include "common/ParameterIds.h"

namespace vornel::editor
{
OutputSection::OutputSection (const SectionParameters& sectionParameters)
    : EditorSection ("Output"), parameters (sectionParameters)
{
    for (auto* b : { &magicAirButton, &magicWidenButton })
    {
        b->setClickingTogglesState (true);
        addAndMakeVisible (*b);
    }

    addTextLabel (outputTitleLabel, 13.0f, juce::Justification::centredLeft, "OUTPUT");
    configureKnob (outputGainSlider, " dB");
    addAndMakeVisible (outputGainSlider);
    configureOnSwitch (protectButton, "PROTECT");
    // Protect and bypass change how more than this section looks, so their clicks repaint the
    // whole window.
    protectButton.onClick = [this] { repaintWindow(); };
    addAndMakeVisible (protectButton);
    masterBypassButton.setClickingTogglesState (true);
    masterBypassButton.setButtonText ("BYPASS");
    masterBypassButton.onClick = [this] { repaintWindow(); };
    addAndMakeVisible (masterBypassButton);
    addTextLabel (ceilingLabel, 10.0f, juce::Justification::centredLeft, "Ceiling");
    ceilingSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    ceilingSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 54, 18);
    ceilingSlider.setTextValueSuffix (" dB");
    addAndMakeVisible (ceilingSlider);
    addTextLabel (magicTitleLabel, 11.0f, juce::Justification::centredLeft, "Magic");

    // Attached after each control is configured; each attachment ties one control to the parameter
    // id it names.
    attachments.attach (ids::outputGain, outputGainSlider);
    attachments.attach (ids::outputProtectOn, protectButton);
    attachments.attach (ids::outputCeilingDb, ceilingSlider);
    attachments.attach (ids::magicAir, magicAirButton);
    attachments.attach (ids::magicWiden, magicWidenButton);
    attachments.attach (ids::masterBypass, masterBypassButton);
}

OutputSection::~OutputSection() = default;

void OutputSection::resized()
{
    outputTitleLabel.setBounds (6, 2, 238, 16);
    outputGainSlider.setBounds (6, 24, 238, 72);
    protectButton.setBounds (6, 102, 72, 18);
    ceilingLabel.setBounds (6, 122, 40, 18);
    ceilingSlider.setBounds (46, 122, 198, 18);
    magicAirButton.setBounds (7, 144, 115, 22);
    magicWidenButton.setBounds (128, 144, 115, 22);
    masterBypassButton.setBounds (6, 170, 238, 14);
    // Empty bounds keep the label out of sight while it still exists and still takes its palette
    // colour.
    magicTitleLabel.setBounds ({}); // kept, given no area
}

void OutputSection::applyPalette (const ThemePalette& p)
{
    const juce::Colour bypassRed { 0xffc83c3c };
    masterBypassButton.setColour (juce::TextButton::buttonColourId, p.controlFill);
    // The on-state fill is the normal control fill moved 45% of the way toward the bypass red.
    masterBypassButton.setColour (juce::TextButton::buttonOnColourId, p.controlFill.interpolatedWith (bypassRed, 0.45f));
    masterBypassButton.setColour (juce::TextButton::textColourOffId, p.controlText);
    masterBypassButton.setColour (juce::TextButton::textColourOnId, bypassRed);

    // Alpha 0xe6 is 230 of 255, about 90%; the magic title below uses 0xeb, about 92%.
    ceilingLabel.setColour (juce::Label::textColourId, p.textPrimary.withAlpha ((juce::uint8) 0xe6));
    magicTitleLabel.setColour (juce::Label::textColourId, p.textPrimary.withAlpha ((juce::uint8) 0xeb));
    ceilingSlider.setColour (juce::Slider::thumbColourId, p.outputKnobThumb);
}

void OutputSection::showSwitchStates (const Dimming& dim)
{
    // Read from the parameter rather than the button, so the dimming follows host automation and
    // preset loads as well as clicks.
    const bool protect = parameters.isOn (ids::outputProtectOn);
    ceilingLabel.setEnabled (protect);
    ceilingSlider.setEnabled (protect);
    ceilingLabel.setAlpha (protect ? 1.0f : dim.ceilingLabelOff);
    ceilingSlider.setAlpha (protect ? 1.0f : dim.ceilingKnobOff);
}

juce::uint32 OutputSection::switchStates() const
{
    // Bit 0 is the protect switch; no other switch is reported.
    return parameters.isOn (ids::outputProtectOn) ? 1u : 0u;
}
} // namespace vornel::editor
