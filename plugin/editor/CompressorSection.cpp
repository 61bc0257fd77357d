/*
 * Builds the compressor panel, which switches between a simple view and an advanced view. The
 * simple view has threshold, output and mix knobs plus Fast/Med/Slow radio buttons for attack and
 * release; the advanced view has six knobs. The knobs and the on switch are bound through
 * attachments. The time buttons instead write a fixed millisecond value with parameters.writePlain
 * and then call followParameters, which lights the preset nearest each parameter's current value.
 * The advanced toggle updates visibility and layout, then tells the owner through onLayoutChanged.
 */
#include "plugin/editor/CompressorSection.h"

#include "common/ParameterIds.h"

namespace vornel::editor
{
namespace
{
// Separate radio group ids keep the attack and release buttons from unlighting each other, since
// all six are children of this section.
constexpr int kAttackRadioGroup = 47010;
constexpr int kReleaseRadioGroup = 47011;

/** Fast, Med or Slow: the nearest preset, ties going to the faster one. */
std::array<bool, 3> nearestTimePreset (float value, float fast, float med, float slow) noexcept
{
    const float dF = std::abs (value - fast);
    const float dM = std::abs (value - med);
    const float dS = std::abs (value - slow);
    // Exactly one of the three results is true, and a tie in distance goes to the faster preset.
    // For 5.5 ms against 1, 10 and 30, dF and dM are both 4.5, so Fast wins.
    const bool isFast = dF <= dM && dF <= dS;
    const bool isMed = ! isFast && dM <= dS;
    return { isFast, isMed, ! isFast && ! isMed };
}
} // namespace

CompressorSection::CompressorSection (const SectionParameters& sectionParameters, std::function<void()> reset)
    : EditorSection ("Compressor"), parameters (sectionParameters)
{
    addAndMakeVisible (compResetButton);
    compResetButton.setButtonText ("RESET");
    // The owner's reset callback becomes the button's click handler as it is.
    compResetButton.onClick = std::move (reset);

    addTextLabel (compTitleLabel, 13.0f, juce::Justification::centredLeft, "COMP");
    compAdvancedButton.setClickingTogglesState (true);
    compAdvancedButton.setButtonText ("ADVANCED");
    // Visibility changes first, then resized places the components for the new view, and only then
    // may the owner lay out around the section.
    compAdvancedButton.onClick = [this] {
        advanced = compAdvancedButton.getToggleState();
        updateAdvancedVisibility();
        resized();
        if (onLayoutChanged)
            onLayoutChanged();
    };
    addAndMakeVisible (compAdvancedButton);

    setUpKnobRow ({ { &compInputSlider, &compInputLabel, " dB", "Input" },
                    { &compThresholdSlider, &compThresholdLabel, " dB", "Threshold" },
                    { &compAttackSlider, &compAttackLabel, " ms", "Attack" },
                    { &compReleaseSlider, &compReleaseLabel, " ms", "Release" },
                    { &compOutputSlider, &compOutputLabel, " dB", "Output" },
                    { &compDryMixSlider, &compDryMixLabel, " %", "Dry/Mix" } });
    configureOnSwitch (compOnButton, "COMP ON");
    compOnButton.onClick = [this] { repaintWindow(); };
    addAndMakeVisible (compOnButton);
    configureLabel (compSimpleAttackLabel, 10.0f, juce::Justification::centredLeft);
    compSimpleAttackLabel.setText ("Attack", juce::dontSendNotification);
    configureLabel (compSimpleReleaseLabel, 10.0f, juce::Justification::centredLeft);
    compSimpleReleaseLabel.setText ("Release", juce::dontSendNotification);
    for (auto* label : { &compSimpleAttackLabel, &compSimpleReleaseLabel })
    {
        // Narrow cells: the default 5-pixel margins left "Rele..." of the word.
        label->setBorderSize ({ 1, 3, 1, 0 });
        addAndMakeVisible (*label);
    }

    struct TimeButton
    {
        juce::TextButton* button;
        int group;
        const char* parameterId;
        float milliseconds;
    };
    // The milliseconds here must match the presets given to nearestTimePreset in followParameters;
    // otherwise a click would write one value and light a different button.
    const TimeButton timeButtons[] {
        { &attackFastButton, kAttackRadioGroup, ids::compAttackReleaseMs, 1.0f },
        { &attackMedButton, kAttackRadioGroup, ids::compAttackReleaseMs, 10.0f },
        { &attackSlowButton, kAttackRadioGroup, ids::compAttackReleaseMs, 30.0f },
        { &releaseFastButton, kReleaseRadioGroup, ids::compReleaseMs, 50.0f },
        { &releaseMedButton, kReleaseRadioGroup, ids::compReleaseMs, 150.0f },
        { &releaseSlowButton, kReleaseRadioGroup, ids::compReleaseMs, 500.0f },
    };
    for (const auto& t : timeButtons)
    {
        // A click does not toggle the button itself; the lit button comes only from
        // followParameters after the write, so it follows the parameter value rather than the
        // click.
        t.button->setClickingTogglesState (false);
        t.button->setRadioGroupId (t.group);
        addAndMakeVisible (*t.button);
        // The id and milliseconds are captured by value because the table is local to the
        // constructor and gone once it returns.
        t.button->onClick = [this, id = t.parameterId, ms = t.milliseconds] {
            parameters.writePlain (id, ms);
            followParameters();
        };
    }

    attachments.attach (ids::compInputGainDb, compInputSlider);
    attachments.attach (ids::compCeilingDb, compThresholdSlider);
    // The attack knob and the attack buttons write the same parameter, so a value set on the knob
    // is shown by the nearest button in the simple view.
    attachments.attach (ids::compAttackReleaseMs, compAttackSlider);
    attachments.attach (ids::compReleaseMs, compReleaseSlider);
    attachments.attach (ids::compOutputGainDb, compOutputSlider);
    attachments.attach (ids::compDryMix, compDryMixSlider);
    attachments.attach (ids::compBypass, compOnButton);

    // Lights the presets for the current values. Because advanced starts false, the knob-only
    // components are hidden.
    followParameters();
    updateAdvancedVisibility();
}

CompressorSection::~CompressorSection() = default;

void CompressorSection::updateAdvancedVisibility()
{
    // Keeps the button in step with `advanced` without firing its onClick again.
    compAdvancedButton.setToggleState (advanced, juce::dontSendNotification);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &compInputLabel, &compInputSlider, &compAttackLabel,
                                                                        &compAttackSlider, &compReleaseLabel, &compReleaseSlider })
        c->setVisible (advanced);

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &compSimpleAttackLabel, &compSimpleReleaseLabel, &attackFastButton, &attackMedButton, &attackSlowButton,
             &releaseFastButton, &releaseMedButton, &releaseSlowButton })
        c->setVisible (! advanced);
}

void CompressorSection::resized()
{
    compAdvancedButton.setBounds (362, 4, 74, 20);
    compResetButton.setBounds (314, 4, 44, 20);
    compTitleLabel.setBounds (4, 4, 309, 20);
    {
        // In the advanced view the simple row gets empty bounds in addition to being hidden.
        const std::array<std::pair<juce::Component*, juce::Rectangle<int>>, 8> simpleRow { { { &compSimpleAttackLabel, { 6, 28, 36, 22 } }, { &attackFastButton, { 43, 28, 55, 22 } }, { &attackMedButton, { 102, 28, 55, 22 } }, { &attackSlowButton, { 161, 28, 56, 22 } }, { &compSimpleReleaseLabel, { 222, 28, 36, 22 } }, { &releaseFastButton, { 259, 28, 55, 22 } }, { &releaseMedButton, { 318, 28, 55, 22 } }, { &releaseSlowButton, { 377, 28, 57, 22 } } } };
        for (const auto& entry : simpleRow)
            entry.first->setBounds (advanced ? juce::Rectangle<int>() : entry.second);
    }

    // Columns are 144 pixels apart from x 8, and rows sit at y 57 and 165, each a 14-pixel label
    // above a 72-pixel slider. Column 2, row 1 puts the label at (296, 165) and the slider at
    // (296, 179).
    const auto placeCell = [] (juce::Label& label, juce::Slider& slider, int column, int gridRow) {
        const int x = 8 + 144 * column;
        const int y = gridRow == 0 ? 57 : 165;
        label.setBounds (x, y, 136, 14);
        slider.setBounds (x, y + 14, 136, 72);
    };
    if (advanced)
    {
        placeCell (compInputLabel, compInputSlider, 0, 0);
        placeCell (compThresholdLabel, compThresholdSlider, 1, 0);
        placeCell (compAttackLabel, compAttackSlider, 2, 0);
        placeCell (compReleaseLabel, compReleaseSlider, 0, 1);
        placeCell (compOutputLabel, compOutputSlider, 1, 1);
        placeCell (compDryMixLabel, compDryMixSlider, 2, 1);
    }
    else
    {
        // In the simple view threshold, output and mix move to the first row; the input, attack
        // and release knobs are hidden and keep their last bounds.
        placeCell (compThresholdLabel, compThresholdSlider, 0, 0);
        placeCell (compOutputLabel, compOutputSlider, 1, 0);
        placeCell (compDryMixLabel, compDryMixSlider, 2, 0);
    }
    compOnButton.setBounds (4, 268, 88, 20);
}

void CompressorSection::showSwitchStates (const Dimming& dim)
{
    // Every knob goes in the first list. All labels, the time buttons and the advanced and reset
    // buttons go in the second, whichever view is shown.
    dimSection (parameters.isOn (ids::compBypass), dim.section,
                { &compInputSlider, &compThresholdSlider, &compAttackSlider, &compReleaseSlider, &compOutputSlider, &compDryMixSlider },
                { &compInputLabel, &compThresholdLabel, &compAttackLabel, &compReleaseLabel, &compOutputLabel, &compDryMixLabel,
                  &attackFastButton, &attackMedButton, &attackSlowButton, &releaseFastButton, &releaseMedButton, &releaseSlowButton,
                  &compAdvancedButton, &compSimpleAttackLabel, &compSimpleReleaseLabel, &compResetButton });
}

// Reads both time values anew each call. A 20 ms attack set on the knob lights Med: it is 10 from
// both 10 and 30, and Med is preferred over Slow on a tie.
void CompressorSection::followParameters()
{
    const auto attack = nearestTimePreset (parameters.value (ids::compAttackReleaseMs), 1.0f, 10.0f, 30.0f);
    const auto release = nearestTimePreset (parameters.value (ids::compReleaseMs), 50.0f, 150.0f, 500.0f);
    attackFastButton.setToggleState (attack[0], juce::dontSendNotification);
    attackMedButton.setToggleState (attack[1], juce::dontSendNotification);
    attackSlowButton.setToggleState (attack[2], juce::dontSendNotification);
    releaseFastButton.setToggleState (release[0], juce::dontSendNotification);
    releaseMedButton.setToggleState (release[1], juce::dontSendNotification);
    releaseSlowButton.setToggleState (release[2], juce::dontSendNotification);
}

juce::uint32 CompressorSection::switchStates() const
{
    // Bit 0 is set when compBypass is on.
    return parameters.isOn (ids::compBypass) ? 1u : 0u;
}
} // namespace vornel::editor
