#include "plugin/editor/TapeSection.h"

#include "common/JuceCompat.h"
#include "common/ParameterIds.h"
#include "plugin/PluginProcessor.h"

namespace vornel::editor
{
namespace
{
constexpr int kTapeMachineRadioGroup = 47001;
constexpr int kTapeSpeedRadioGroup = 47002;
} // namespace

TapeSection::TapeSection (VornelAudioProcessor& p) : EditorSection ("Tape", p)
{
    using compat::roundHalfAway;

    addTextLabel (tapeTitleLabel, 13.0f, juce::Justification::centredLeft, "TAPE");
    configureLabel (tapeLedLabel, 10.0f, juce::Justification::centredRight);
    tapeLedLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (tapeLedLabel);

    addAndMakeVisible (tapeResetButton);
    tapeResetButton.setButtonText ("RESET");

    tapeAdvancedButton.setClickingTogglesState (true);
    tapeAdvancedButton.setButtonText ("ADVANCED");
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
    for (auto speed : { std::pair { &tapeSpeed15Button, 0.0f }, std::pair { &tapeSpeed30Button, 1.0f } })
        speed.first->onClick = [this, normalised = speed.second] {
            writeParameterNormalised (ids::satSpeed, normalised);
            lightOnlyButton ({ &tapeSpeed15Button, &tapeSpeed30Button }, roundHalfAway (rawValue (ids::satSpeed)));
        };

    for (auto* b : { &tapeMasterButton, &tapeClassicButton, &tapeVintageButton })
    {
        b->setClickingTogglesState (true);
        b->setRadioGroupId (kTapeMachineRadioGroup);
        addAndMakeVisible (*b);
    }
    tapeMasterButton.onClick = [this] { processor.selectTapeMachine (VornelAudioProcessor::Master); };
    tapeClassicButton.onClick = [this] { processor.selectTapeMachine (VornelAudioProcessor::Classic); };
    tapeVintageButton.onClick = [this] { processor.selectTapeMachine (VornelAudioProcessor::Vintage); };
    followParameters();

    for (auto [button, text] : { std::pair { &tapeOnButton, "TAPE ON" }, std::pair { &tapeLevelMatchButton, "LEVEL MATCH" } })
    {
        configureOnSwitch (*button, text);
        button->onClick = [this] { repaintWindow(); };
    }
    addAndMakeVisible (tapeLevelMatchButton);
    addAndMakeVisible (tapeOnButton);

    configureKnob (tapeInputSlider, " dB");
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

    updateAdvancedVisibility();
}

TapeSection::~TapeSection() = default;

juce::Rectangle<int> TapeSection::reelArea() const
{
    return advanced ? juce::Rectangle<int>() : juce::Rectangle<int> (0, 53, 433, 217);
}

void TapeSection::updateAdvancedVisibility()
{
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
    if (tapeMixSlider.getTextBoxPosition() != boxStyle || tapeMixSlider.getTextBoxWidth() != boxWidth
        || tapeMixSlider.getTextBoxHeight() != boxHeight || tapeMixSlider.isTextBoxEditable() != true)
        tapeMixSlider.setTextBoxStyle (boxStyle, false, boxWidth, boxHeight);
    const auto justification = advanced ? juce::Justification::centred : juce::Justification::centredLeft;
    if (tapeMixLabel.getJustificationType() != justification)
        tapeMixLabel.setJustificationType (justification);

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
    tapeLedLabel.setBounds (advanced ? juce::Rectangle<int> (229, 4, 36, 20) : juce::Rectangle<int>());
    tapeTitleLabel.setBounds (0, 4, advanced ? 225 : 261, 20);
    {
        const std::array<juce::TextButton*, 3> machines { &tapeMasterButton, &tapeClassicButton, &tapeVintageButton };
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
            const int x = 4 + 144 * (int) (i % 3);
            const int y = i < 3 ? 57 : 165;
            cells[i].first->setBounds (x, y, 136, 14);
            cells[i].second->setBounds (x, y + 14, 136, 72);
        }
    }
    else
    {
        tapeMixSlider.setBounds (338, 267, 20, 22);
        tapeMixLabel.setBounds (359, 268, 24, 20);
    }
}

void TapeSection::applyPalette (const ThemePalette& p)
{
    for (auto* b : { &tapeMasterButton, &tapeClassicButton, &tapeVintageButton })
        b->setColour (juce::TextButton::buttonOnColourId, p.accent);
    for (juce::Button* b : std::initializer_list<juce::Button*> { &tapeOnButton, &tapeLevelMatchButton, &tapeSpeed15Button,
                                                                  &tapeSpeed30Button })
    {
        b->setColour (juce::TextButton::buttonColourId, p.controlFill);
        b->setColour (juce::TextButton::buttonOnColourId, p.accent);
        b->setColour (juce::ToggleButton::textColourId, p.controlText);
        b->setColour (juce::ToggleButton::tickColourId, p.controlTextOn);
    }
}

void TapeSection::showSwitchStates (const Dimming& dim)
{
    dimSection (isOn (ids::satBypass), dim.section,
                { &tapeDriveSlider, &tapeCharacterSlider, &tapeCompSlider, &tapeHfSoftSlider, &tapeLfBumpSlider, &tapeMixSlider,
                  &tapeInputSlider },
                { &tapeDriveLabel, &tapeCharacterLabel, &tapeCompLabel, &tapeHfSoftLabel, &tapeLfBumpLabel, &tapeMixLabel,
                  &tapeMasterButton, &tapeClassicButton, &tapeVintageButton, &tapeSpeed15Button, &tapeSpeed30Button,
                  &tapeAdvancedButton, &tapeSpeedLabel, &tapeLevelMatchButton, &tapeInputLabel, &tapeResetButton, &tapeLedLabel });
}

void TapeSection::followParameters()
{
    const int machine = compat::roundHalfAway (rawValue (ids::satMachine));
    tapeMasterButton.setToggleState (machine <= 0, juce::dontSendNotification);
    tapeClassicButton.setToggleState (machine == 1, juce::dontSendNotification);
    tapeVintageButton.setToggleState (machine >= 2, juce::dontSendNotification);
    const int speed = compat::roundHalfAway (rawValue (ids::satSpeed));
    tapeSpeed15Button.setToggleState (speed == 0, juce::dontSendNotification);
    tapeSpeed30Button.setToggleState (speed == 1, juce::dontSendNotification);
}
} // namespace vornel::editor
