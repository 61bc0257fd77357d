#include "plugin/editor/ConsoleSection.h"

#include "common/JuceCompat.h"
#include "common/ParameterIds.h"

namespace vornel::editor
{
ConsoleSection::ConsoleSection (VornelAudioProcessor& p) : EditorSection ("Console", p)
{
    addTextLabel (consoleTitleLabel, 11.0f, juce::Justification::centredLeft, "COLOR");
    // Narrow cells: the default 5-pixel margins left "CO..." of the word.
    consoleTitleLabel.setBorderSize ({ 1, 3, 1, 0 });
    configureLabel (consoleLedLabel, 10.0f, juce::Justification::centredRight);
    consoleLedLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (consoleLedLabel);
    addTextLabel (consoleDescriptionLabel, 10.0f, juce::Justification::centredLeft, "Clean strip");
    for (auto* b : { &consoleThickButton, &consolePunchButton, &consoleFocusButton })
    {
        b->setClickingTogglesState (true);
        addAndMakeVisible (*b);
    }
    consoleAmountSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    consoleAmountSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 52, 18);
    consoleAmountSlider.setTextValueSuffix (" %");
    addAndMakeVisible (consoleAmountSlider);
    addTextLabel (consoleAmountLabel, 10.0f, juce::Justification::centredLeft, "Amt");

    const std::array<juce::TextButton*, 3> modeButtons { &consoleThickButton, &consolePunchButton, &consoleFocusButton };
    for (int mode = 1; mode <= 3; ++mode)
        modeButtons[(size_t) mode - 1]->onClick = [this, mode, button = modeButtons[(size_t) mode - 1]] {
            writeParameterPlain (ids::consoleMode, button->getToggleState() ? (float) mode : 0.0f);
            followParameters();
            if (onModeClicked)
                onModeClicked();
        };

    attachments.attach (ids::consoleAmount, consoleAmountSlider);
    followParameters();
}

ConsoleSection::~ConsoleSection() = default;

int ConsoleSection::modeIndex() const
{
    return std::clamp (compat::roundHalfAway (rawValue (ids::consoleMode)), 0, 3);
}

void ConsoleSection::resized()
{
    consoleTitleLabel.setBounds (4, 4, 34, 20);
    consoleThickButton.setBounds (39, 4, 44, 20);
    consolePunchButton.setBounds (87, 4, 44, 20);
    consoleFocusButton.setBounds (135, 4, 46, 20);
    consoleLedLabel.setBounds (184, 4, 16, 20);
    consoleAmountLabel.setBounds (4, 26, 28, 18);
    consoleAmountSlider.setBounds (32, 26, 168, 18);
    consoleDescriptionLabel.setBounds ({}); // kept for its text, given no area
}

void ConsoleSection::applyPalette (const ThemePalette& p)
{
    for (auto* b : { &consoleThickButton, &consolePunchButton, &consoleFocusButton })
        b->setColour (juce::TextButton::buttonOnColourId, p.accent);
    consoleTitleLabel.setColour (juce::Label::textColourId, p.consoleText);
    consoleDescriptionLabel.setColour (juce::Label::textColourId, p.consoleText.withAlpha ((juce::uint8) 0xe0));
    consoleAmountLabel.setColour (juce::Label::textColourId, p.consoleText.withAlpha ((juce::uint8) 0xe6));
    consoleAmountSlider.setColour (juce::Slider::thumbColourId, p.outputKnobThumb);
}

void ConsoleSection::followParameters()
{
    // Mode 0 is the clean strip: no model button lit, the amount has nothing to do.
    const int mode = modeIndex();
    lightOnlyButton ({ &consoleThickButton, &consolePunchButton, &consoleFocusButton }, mode - 1);

    const bool coloured = mode != 0;
    consoleAmountSlider.setEnabled (coloured);
    consoleAmountLabel.setEnabled (coloured);
    consoleAmountSlider.setAlpha (coloured ? 1.0f : 0.45f);
    consoleAmountLabel.setAlpha (coloured ? 1.0f : 0.65f);

    static constexpr const char* descriptions[] { "Clean strip", "Transformer weight, even harmonics", "Discrete edge, firmer clip",
                                                  "Cleaner mids, odd tone" };
    consoleDescriptionLabel.setText (descriptions[mode], juce::dontSendNotification);
}
} // namespace vornel::editor
