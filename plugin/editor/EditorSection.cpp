/*
 * Shared machinery for the editor's sections. Attachments owns each section's parameter
 * attachments and records which control each one binds. EditorSection gives every section its
 * per-tick update and the set-up steps they share. On each tick, controls without attachments
 * first follow their parameters. Then `showSwitchStates` runs only if the packed switch states
 * changed, and finally the meters move. Band switches have no attachment: `setUpBand` writes their
 * parameter on a click, and `followBandSwitch` reads it back.
 */
#include "plugin/editor/EditorSection.h"

#include "common/JuceCompat.h"
#include "common/ParameterIds.h"
#include "common/RequiredParameter.h"
#include "common/UnitText.h"

namespace vornel::editor
{
// The parameter is checked first, so a missing id throws before any attachment or record exists.
// The record is added only after the attachment is built.
void Attachments::attach (const char* id, juce::Slider& control)
{
    params::requireParameter (store, id);
    sliders.push_back (std::make_unique<Store::SliderAttachment> (store, id, control));
    list.push_back ({ id, &control });
}

void Attachments::attach (const char* id, juce::Button& control)
{
    params::requireParameter (store, id);
    buttons.push_back (std::make_unique<Store::ButtonAttachment> (store, id, control));
    list.push_back ({ id, &control });
}

void Attachments::attach (const char* id, juce::ComboBox& control)
{
    params::requireParameter (store, id);
    boxes.push_back (std::make_unique<Store::ComboBoxAttachment> (store, id, control));
    list.push_back ({ id, &control });
}

//==============================================================================
EditorSection::EditorSection (const juce::String& name) : juce::Component (name)
{
    // Clicks between the controls go to the window, as if the section were not there.
    setInterceptsMouseClicks (false, true);
}

EditorSection::~EditorSection() = default;

// Sections with no attachments return one function-local static empty list, so the reference stays
// valid for every caller.
const std::vector<Binding>& EditorSection::bindings() const
{
    static const std::vector<Binding> none;
    return none;
}

void EditorSection::paintPanel (juce::Graphics& g, const ui::face::Style& style) const
{
    ui::face::paintPanel (g, style, panelArea, {});
}

// `shownSwitchStates` starts at -1, and a uint32 widened to int64 is never negative, so the first
// tick always shows the states. After that they are shown only when the packed value differs:
// packing 5, then 5 again, shows once.
void EditorSection::tick (const MeterReadings& readings, const Dimming& dimming)
{
    followParameters();
    if (const auto states = (juce::int64) switchStates(); states != shownSwitchStates)
    {
        shownSwitchStates = states;
        showSwitchStates (dimming);
    }
    tickMeters (readings);
}

// Falls back to repainting only this section when it has no parent yet.
void EditorSection::repaintWindow()
{
    if (auto* window = getParentComponent())
        window->repaint();
    else
        repaint();
}

void EditorSection::configureLabel (juce::Label& label, float height, juce::Justification justification)
{
    label.setFont (compat::makeFont (height, true));
    label.setJustificationType (justification);
}

void EditorSection::addTextLabel (juce::Label& label, float height, juce::Justification justification, const juce::String& text)
{
    configureLabel (label, height, justification);
    label.setText (text, juce::dontSendNotification);
    addAndMakeVisible (label);
}

void EditorSection::configureKnob (juce::Slider& slider, const juce::String& suffix)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    // Value box below the knob, 62 by 16 pixels, editable because the read-only flag is false.
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 62, 16);
    slider.setTextValueSuffix (suffix);
}

void EditorSection::usePercentText (juce::Slider& slider)
{
    // The parameter holds a fraction and the box shows percent to one decimal: 0.456 shows as
    // "45.6", and typing "45.6" stores 0.456.
    slider.textFromValueFunction = [] (double value) { return juce::String (value * 100.0, 1); };
    // Read as every value box reads; what cannot be read keeps the value.
    slider.valueFromTextFunction = [&slider] (const juce::String& text) {
        const auto percent = typedNumber (text);
        return percent.has_value() ? *percent / 100.0 : slider.getValue();
    };
    slider.updateText();
}

void EditorSection::configureOnSwitch (juce::Button& button, const juce::String& text)
{
    button.setButtonText (text);
    button.setClickingTogglesState (true);
    button.getProperties().set ("embossed", true);
}

// Lights the button at position `litIndex` and clears the rest without notifications, so no
// `onClick` runs. An index of -1 or past the end leaves every button dark.
void EditorSection::lightOnlyButton (std::initializer_list<juce::Button*> buttons, int litIndex)
{
    int index = 0;
    for (auto* b : buttons)
        b->setToggleState (index++ == litIndex, juce::dontSendNotification);
}

void EditorSection::setUpKnobRow (std::initializer_list<KnobRowEntry> row)
{
    for (const auto& entry : row)
    {
        configureKnob (*entry.knob, entry.suffix);
        configureLabel (*entry.label, 11.0f, juce::Justification::centred);
        entry.label->setText (entry.text, juce::dontSendNotification);
    }
    // All knobs first, then all labels: a label overlapping its knob stays on top of it.
    for (const auto& entry : row)
        addAndMakeVisible (*entry.knob);
    for (const auto& entry : row)
        addAndMakeVisible (*entry.label);
}

void EditorSection::setUpBand (BandControls& band, size_t index, const SectionParameters& parameters, Attachments& bandAttachments)
{
    // Display names by chain band index, so `index` must be below 8.
    static constexpr const char* names[8] { "HP", "LS", "LMF", "MF", "HMF", "HF", "Air", "LP" };
    const auto& bandIds = ids::bands[index];

    configureLabel (band.nameLabel, 12.0f, juce::Justification::centred);
    band.nameLabel.setText (names[index], juce::dontSendNotification);
    configureKnob (band.freqSlider, " Hz");
    band.freqSlider.setComponentID (bandIds.freq);
    configureKnob (band.gainSlider, " dB");
    configureKnob (band.qSlider, {});
    band.enableButton.setButtonText ("IN");
    band.enableButton.setClickingTogglesState (true);
    // The switch writes 1 or 0 to the band's on parameter itself and re-reads it through
    // `followBandSwitch` so its text matches. The lambda keeps a copy of `parameters` and a
    // reference to `band`, so `band` must outlive the button.
    band.enableButton.onClick = [this, &band, index, parameters] {
        parameters.writeNormalised (ids::bands[index].on, band.enableButton.getToggleState() ? 1.0f : 0.0f);
        followBandSwitch (band, index, parameters);
        repaintWindow();
    };

    for (juce::Component* c : std::initializer_list<juce::Component*> { &band.nameLabel, &band.freqSlider, &band.gainSlider,
                                                                        &band.qSlider, &band.enableButton })
        addAndMakeVisible (*c);

    bandAttachments.attach (bandIds.freq, band.freqSlider);
    bandAttachments.attach (bandIds.gain, band.gainSlider);
    bandAttachments.attach (bandIds.q, band.qSlider);
    // Shows the switch as the parameter stands at set-up; `followParameters` keeps it in step
    // after that.
    followBandSwitch (band, index, parameters);
}

void EditorSection::followBandSwitch (BandControls& band, size_t index, const SectionParameters& parameters)
{
    const bool on = parameters.isOn (ids::bands[index].on);
    // Only the first and last bands are filters and read "OUT" when off; every other band reads
    // "IN" either way.
    const bool isFilter = index == 0 || index == ids::bands.size() - 1;
    const juce::String text (isFilter && ! on ? "OUT" : "IN");
    // This runs every tick through `followParameters`, so the text is set only when it differs.
    if (band.enableButton.getButtonText() != text)
        band.enableButton.setButtonText (text);
    band.enableButton.setToggleState (on, juce::dontSendNotification);
}

void EditorSection::dimSection (bool on, float offAlpha, std::initializer_list<juce::Component*> knobs,
                                std::initializer_list<juce::Component*> others)
{
    // Knobs are faded and disabled. The other controls are only faded and keep their enabled
    // state.
    const float alpha = on ? 1.0f : offAlpha;
    for (auto* c : knobs)
    {
        c->setAlpha (alpha);
        c->setEnabled (on);
    }
    for (auto* c : others)
        c->setAlpha (alpha);
}
} // namespace vornel::editor
