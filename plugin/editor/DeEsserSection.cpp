/*
 * Builds the de-esser panel: an amount knob, an on switch and a delta switch, all bound through
 * attachments, and a reduction meter drawn in paintFace. tickMeters steps the shown reduction
 * towards each reading and repaints only the meter area when the change is visible.
 * showSwitchStates dims the knob while the de-esser is off and disables the delta switch then.
 */
#include "plugin/editor/DeEsserSection.h"

#include "common/ParameterIds.h"

namespace vornel::editor
{
DeEsserSection::DeEsserSection (const SectionParameters& sectionParameters)
    : EditorSection ("DeEsser"), parameters (sectionParameters)
{
    deEssAmountSlider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    deEssAmountSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    configureLabel (deEssAmountLabel, 10.0f, juce::Justification::centred);
    deEssAmountLabel.setText ("Amount", juce::dontSendNotification);
    configureOnSwitch (deEssOnButton, "DE-ESS ON");
    configureOnSwitch (deEssDeltaButton, "Delta");
    addAndMakeVisible (deEssAmountSlider);
    addAndMakeVisible (deEssAmountLabel);
    addAndMakeVisible (deEssOnButton);
    addAndMakeVisible (deEssDeltaButton);
    attachments.attach (ids::deEssAmount, deEssAmountSlider);
    attachments.attach (ids::deEssBypass, deEssOnButton);
    attachments.attach (ids::deEssDelta, deEssDeltaButton);
}

DeEsserSection::~DeEsserSection() = default;

void DeEsserSection::resized()
{
    deEssOnButton.setBounds (10, 6, 84, 20);
    deEssDeltaButton.setBounds (98, 6, 60, 20);
    deEssAmountSlider.setBounds (92, 32, 52, 52);
    deEssAmountLabel.setBounds (10, 84, 216, 14);
}

void DeEsserSection::paintPanel (juce::Graphics& g, const ui::face::Style& style) const
{
    ui::face::paintPanel (g, style, getPanelArea(), { { getPanelArea(), style.palette.outputTint } });
}

void DeEsserSection::paintFace (juce::Graphics& g, const ui::face::Style& style) const
{
    ui::face::paintReductionMeter (g, style, meterArea(), reductionShownDb);
}

void DeEsserSection::tickMeters (const MeterReadings& readings)
{
    reductionShownDb = ui::meters::stepDeEsser (reductionShownDb, readings.deEssReductionDb);
    // Redraws only after a move of 0.05 dB or more, and only the meter area grown by 2 pixels, not
    // the whole section.
    if (std::abs (reductionShownDb - lastDrawnDb) >= 0.05f)
    {
        lastDrawnDb = reductionShownDb;
        repaint (meterArea().expanded (2));
    }
}

juce::uint32 DeEsserSection::switchStates() const
{
    // Bit 0 means the de-esser is on and bit 1 means delta is on, so both on gives 3.
    return (parameters.isOn (ids::deEssBypass) ? 1u : 0u) | (parameters.isOn (ids::deEssDelta) ? 2u : 0u);
}

void DeEsserSection::showSwitchStates (const Dimming& dim)
{
    const bool on = parameters.isOn (ids::deEssBypass);
    dimSection (on, dim.section, { &deEssAmountSlider }, { &deEssAmountLabel });
    // While the de-esser is off, the delta switch cannot be clicked and fades to dim.deltaOff; its
    // parameter value is left as it is.
    deEssDeltaButton.setEnabled (on);
    deEssDeltaButton.setAlpha (on ? 1.0f : dim.deltaOff);
}
} // namespace vornel::editor
