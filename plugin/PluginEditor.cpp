#include "plugin/PluginEditor.h"

#include "common/JuceCompat.h"
#include "common/ParameterIds.h"
#include "common/RequiredParameter.h"
#include "plugin/PluginProcessor.h"
#include "ui/EditorFaceGeometry.h"
#include "ui/MeterBallistics.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace
{
using vornel::compat::roundHalfAway;

constexpr int kSlotRadioGroup = 48001;
constexpr float kFadeStepPerTick = 1.0f / 22.0f;   // a theme cross-fade takes 22 timer ticks

constexpr int kTapeMachineRadioGroup = 47001;
constexpr int kTapeSpeedRadioGroup = 47002;
constexpr int kAttackRadioGroup = 47010;
constexpr int kReleaseRadioGroup = 47011;
constexpr int kDistStyleRadioGroup = 9001;

constexpr const char* kBandPrefixes[8] { "HP", "LS", "B1", "B2", "B3", "B4", "HS", "LP" }; // control IDs
constexpr const char* kBandNames[8] { "HP", "LS", "LMF", "MF", "HMF", "HF", "Air", "LP" };

/** An attachment to the parameter `id`, which must exist: the store's attachments would
    dereference a missing one. */
template <typename Attachment, typename Control>
std::unique_ptr<Attachment> attach (juce::AudioProcessorValueTreeState& store, const char* id, Control& control)
{
    vornel::params::requireParameter (store, id);
    return std::make_unique<Attachment> (store, id, control);
}

// Dimming of switched-off controls, light and dark theme.
struct Dimming
{
    float section, filterOff, deltaOff, ceilingLabelOff, ceilingKnobOff;
};
constexpr Dimming kLightDimming { 0.35f, 0.40f, 0.25f, 0.55f, 0.45f };
constexpr Dimming kDarkDimming { 0.5f, 0.52f, 0.42f, 0.65f, 0.55f };

/** Fast, Med or Slow: the nearest preset, ties going to the faster one. */
std::array<bool, 3> nearestTimePreset (float value, float fast, float med, float slow) noexcept
{
    const float dF = std::abs (value - fast);
    const float dM = std::abs (value - med);
    const float dS = std::abs (value - slow);
    const bool isFast = dF <= dM && dF <= dS;
    const bool isMed = ! isFast && dM <= dS;
    return { isFast, isMed, ! isFast && ! isMed };
}

bool isOn (float rawValue) noexcept
{
    return rawValue > 0.5f;
}

/** The header's update indicator: a small "v" and the version, or "UPDATE" in the accent colour
    while a release is offered. */
class VornelUpdateIndicator final : public hvk::updates::Indicator
{
public:
    explicit VornelUpdateIndicator (hvk::updates::Service& updateService) : Indicator (updateService) {}

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override
    {
        const bool update = getButtonText() == updateText;
        const auto colour = findColour (update ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
        const float factor = shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown ? 1.0f : 0.85f;
        const int alpha = std::min (255, roundHalfAway (colour.getAlpha() * factor));
        g.setColour (colour.withAlpha ((juce::uint8) alpha));
        g.setFont (vornel::compat::makeFont (8.5f, update));
        g.drawText (update ? juce::String ("UPDATE") : "v" + getButtonText(), getLocalBounds(),
                    juce::Justification::centredLeft, false);
    }
};
} // namespace

//==============================================================================
void VornelAudioProcessorEditor::BandListenButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted,
                                                                  bool shouldDrawButtonAsDown)
{
    const int w = getWidth();
    const int h = getHeight();
    const juce::Rectangle<float> r (1.0f, 1.0f, (float) std::max (0, w - 2), (float) std::max (0, h - 2));

    const auto onColour = findColour (juce::TextButton::buttonOnColourId);
    const auto offText = findColour (juce::TextButton::textColourOffId);
    auto fill = findColour (juce::TextButton::buttonColourId);
    if (getToggleState())
        fill = fill.interpolatedWith (onColour, 0.15f);
    else if (shouldDrawButtonAsHighlighted)
        fill = fill.interpolatedWith (onColour, 0.07f);
    if (shouldDrawButtonAsDown)
    {
        auto darken = [] (juce::uint8 c) { return (juce::uint8) ((float) c / 1.08f); };
        fill = juce::Colour (darken (fill.getRed()), darken (fill.getGreen()), darken (fill.getBlue()), fill.getAlpha());
    }

    g.setColour (fill);
    g.fillRoundedRectangle (r, 3.0f);

    juce::Colour textColour;
    if (getToggleState())
    {
        g.setColour (onColour);
        g.drawRoundedRectangle (r, 3.0f, 1.2f);
        textColour = onColour;
    }
    else
    {
        g.setColour (offText.withAlpha ((juce::uint8) (shouldDrawButtonAsHighlighted ? 0xa6 : 0x47)));
        g.drawRoundedRectangle (r, 3.0f, 0.8f);
        textColour = offText.withAlpha (shouldDrawButtonAsHighlighted ? 1.0f : 0.78f);
    }

    g.setColour (textColour);
    g.setFont (vornel::compat::makeFont (11.0f, true));
    g.drawText ("S", juce::Rectangle<int> (0, 0, w, h), juce::Justification::centred, false);

    if (hasKeyboardFocus (true))
    {
        g.setColour (onColour);
        g.drawRoundedRectangle (juce::Rectangle<float> (3.0f, 3.0f, (float) std::max (0, std::max (0, w - 2) - 4),
                                                        (float) std::max (0, std::max (0, h - 2) - 4)),
                                2.0f, 0.8f);
    }
}


VornelAudioProcessorEditor::BandControls::BandControls()
{
    listenButton.setClickingTogglesState (true);
}

VornelAudioProcessorEditor::BandControls::~BandControls() = default;

//==============================================================================
VornelAudioProcessorEditor::VornelAudioProcessorEditor (VornelAudioProcessor& p)
    : AudioProcessorEditor (p), processorRef (p), valueTreeState (p.apvts)
{
    // JUCE lays out for this size at once, while the controls still have their defaults.
    setSize (1100, 670);
    setLookAndFeel (&vintageLookAndFeel);
    setOpaque (true);   // the face starts with an opaque shade over the whole window: nothing behind needs painting

    // Title and subtitle.
    addTextLabel (titleLabel, 17.0f, juce::Justification::centredLeft, "VORNEL");
    addTextLabel (subtitleLabel, 8.5f, juce::Justification::centredLeft, "CHANNEL ARCHITECTURE");

    // Update notifier: the first editor a processor ever has creates its service.
    if (processorRef.updateService == nullptr)
        processorRef.updateService = std::make_unique<hvk::updates::Service> (
            hvk::updates::makeVornelConfig (processorRef.wrapperType));
    updateIndicator = std::make_unique<VornelUpdateIndicator> (*processorRef.updateService);
    addAndMakeVisible (*updateIndicator);

    // Theme switch.
    darkTheme = processorRef.uiThemeDark.load();
    themeButton.setClickingTogglesState (true);
    themeButton.setToggleState (darkTheme, juce::dontSendNotification);
    themeButton.onClick = [this] {
        const bool wantsDark = themeButton.getToggleState();
        if (wantsDark == darkTheme)
        {
            themeButton.setToggleState (darkTheme, juce::dontSendNotification);
            refreshUxSwitchText();
            return;
        }

        darkTheme = wantsDark;
        processorRef.uiThemeDark.store (wantsDark);
        fadeFromPalette = currentPalette;
        themeFadeProgress = 0.0f;
        applyUxTheme();
        syncSectionControlStates();
        repaint();
    };
    addAndMakeVisible (themeButton);

    // Meter labels.
    configureLabel (inMeterLabel, 11.0f, juce::Justification::centred);
    configureLabel (outMeterLabel, 11.0f, juce::Justification::centred);
    configureLabel (grMeterLabel, 11.0f, juce::Justification::centred);
    configureLabel (grReadoutLabel, 9.0f, juce::Justification::centredLeft);
    inMeterLabel.setText ("IN", juce::dontSendNotification);
    outMeterLabel.setText ("OUT", juce::dontSendNotification);
    grMeterLabel.setText ("GR", juce::dontSendNotification);
    grReadoutLabel.setText ("0.0 dB", juce::dontSendNotification);
    addAndMakeVisible (inMeterLabel);
    addAndMakeVisible (outMeterLabel);
    addAndMakeVisible (grMeterLabel);
    addAndMakeVisible (grReadoutLabel);

    // Preset bar.
    addAndMakeVisible (prevPresetButton);
    addAndMakeVisible (presetNameButton);
    addAndMakeVisible (nextPresetButton);
    refreshPresetNameText();
    presetNameButton.onClick = [this] { showPresetPopupMenu(); };
    prevPresetButton.onClick = [this] {
        presets().loadPreviousPreset();
        refreshPresetNameText();
    };
    nextPresetButton.onClick = [this] {
        presets().loadNextPreset();
        refreshPresetNameText();
    };

    // History, A/B and the section resets.
    for (auto* b : { &undoButton, &redoButton, &slotAButton, &slotBButton, &storeSlotAButton, &storeSlotBButton,
                     &eqResetButton, &tapeResetButton, &compResetButton })
        addAndMakeVisible (*b);
    for (auto* b : { &eqResetButton, &tapeResetButton, &compResetButton })
        b->setButtonText ("RESET");

    for (auto* b : { &slotAButton, &slotBButton })
    {
        b->setClickingTogglesState (true);
        b->setRadioGroupId (kSlotRadioGroup);
    }
    slotAButton.setToggleState (true, juce::dontSendNotification);

    undoButton.onClick = [this] { processorRef.undo(); };
    redoButton.onClick = [this] { processorRef.redo(); };
    storeSlotAButton.onClick = [this] { processorRef.storeABSlot (false); };
    storeSlotBButton.onClick = [this] { processorRef.storeABSlot (true); };

    // The radio group switches the other slot off with a click notification, so a handler runs
    // for the slot being left too: only the slot whose button is on recalls.
    slotAButton.onClick = [this] {
        if (! slotAButton.getToggleState())
            return;
        if (! processorRef.recallABSlot (false))
            slotAButton.setToggleState (false, juce::dontSendNotification);
    };
    slotBButton.onClick = [this] {
        if (! slotBButton.getToggleState())
            return;
        if (! processorRef.recallABSlot (true))
            slotAButton.setToggleState (true, juce::dontSendNotification);
    };

    eqResetButton.onClick = [this] {
        processorRef.listenActive.exchange (false);
        processorRef.resetParameterGroup (VornelAudioProcessor::getEqParameterIds(), "Reset EQ");
    };
    tapeResetButton.onClick = [this] { processorRef.resetTape(); };
    compResetButton.onClick = [this] {
        processorRef.resetParameterGroup (VornelAudioProcessor::getCompressorParameterIds(), "Reset Compressor");
    };

    // Console row.
    addTextLabel (consoleTitleLabel, 11.0f, juce::Justification::centredLeft, "COLOR");
    // Narrow cells: the default 5-pixel margins left "CO..." and "Rele..." of the words.
    consoleTitleLabel.setBorderSize ({ 1, 3, 1, 0 });
    configureLabel (consoleLedLabel, 10.0f, juce::Justification::centredRight);
    consoleLedLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (consoleLedLabel);
    addTextLabel (consoleDescriptionLabel, 10.0f, juce::Justification::centredLeft, "Clean strip");
    for (auto* b : { &consoleThickButton, &consolePunchButton, &consoleFocusButton, &magicAirButton, &magicWidenButton })
    {
        b->setClickingTogglesState (true);
        addAndMakeVisible (*b);
    }
    consoleAmountSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    consoleAmountSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 52, 18);
    consoleAmountSlider.setTextValueSuffix (" %");
    addAndMakeVisible (consoleAmountSlider);
    addTextLabel (consoleAmountLabel, 10.0f, juce::Justification::centredLeft, "Amt");
    {
        const std::array<juce::TextButton*, 3> modeButtons { &consoleThickButton, &consolePunchButton, &consoleFocusButton };
        for (int mode = 1; mode <= 3; ++mode)
            modeButtons[(size_t) mode - 1]->onClick = [this, mode, button = modeButtons[(size_t) mode - 1]] {
                const bool on = button->getToggleState();
                writeParameterPlain (vornel::ids::consoleMode, on ? (float) mode : 0.0f);
                refreshMagicConsoleDescription();

                const int m = consoleModeIndex();
                if (m != lastConsoleMode)
                {
                    fadeFromPalette = currentPalette;
                    themeFadeProgress = 0.0f;
                }
                lastConsoleMode = m;
                lastConsoleAmount = std::clamp (rawValue (vornel::ids::consoleAmount) * 0.01f, 0.0f, 1.0f);
                applyUxTheme();
            };
    }

    // Output.
    addTextLabel (outputTitleLabel, 13.0f, juce::Justification::centredLeft, "OUTPUT");
    configureKnob (outputGainSlider, " dB");
    addAndMakeVisible (outputGainSlider);
    configureOnSwitch (protectButton, "PROTECT");
    protectButton.onClick = [this] { repaint(); };
    addAndMakeVisible (protectButton);
    masterBypassButton.setClickingTogglesState (true);
    masterBypassButton.setButtonText ("BYPASS");
    masterBypassButton.onClick = [this] { repaint(); };
    addAndMakeVisible (masterBypassButton);
    addTextLabel (ceilingLabel, 10.0f, juce::Justification::centredLeft, "Ceiling");
    ceilingSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    ceilingSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 54, 18);
    ceilingSlider.setTextValueSuffix (" dB");
    addAndMakeVisible (ceilingSlider);
    addTextLabel (magicTitleLabel, 11.0f, juce::Justification::centredLeft, "Magic");

    // Slope boxes: hidden, but attached, so the slopes keep their values.
    configureLabel (hpSlopeLabel, 7.0f, juce::Justification::centredLeft);
    hpSlopeLabel.setText ("HP Slope", juce::dontSendNotification);
    configureLabel (lpSlopeLabel, 7.0f, juce::Justification::centredLeft);
    lpSlopeLabel.setText ("LP Slope", juce::dontSendNotification);
    for (auto [label, box] : { std::pair { &hpSlopeLabel, &hpSlopeBox }, std::pair { &lpSlopeLabel, &lpSlopeBox } })
    {
        box->addItemList ({ "12 dB/Oct", "18 dB/Oct", "24 dB/Oct" }, 1);
        box->setJustificationType (juce::Justification::centredLeft);
        addAndMakeVisible (*label);
        addAndMakeVisible (*box);
        label->setVisible (false);
        box->setVisible (false);
    }

    // Quality selector.
    configureLabel (qualityLabel, 10.0f, juce::Justification::centredRight);
    qualityLabel.setText ("QUALITY", juce::dontSendNotification);
    oversamplingBox.addItem ("1x", 1);
    oversamplingBox.addItem ("2x", 2);
    oversamplingBox.addItem ("4x", 3);
    oversamplingBox.setVisible (false);
    addAndMakeVisible (qualityLabel);
    addChildComponent (oversamplingBox);

    const std::array<juce::ToggleButton*, 3> qualityButtons { &os1xButton, &os2xButton, &os4xButton };
    const char* qualityTexts[] { "1x", "2x", "4x" };
    for (size_t i = 0; i < qualityButtons.size(); ++i)
    {
        auto* b = qualityButtons[i];
        b->setButtonText (qualityTexts[i]);
        b->setClickingTogglesState (false);
        b->getProperties().set ("embossed", true);
        addAndMakeVisible (*b);
    }

    auto syncOversamplingButtons = [this] {
        lightOnlyButton ({ &os1xButton, &os2xButton, &os4xButton }, oversamplingBox.getSelectedId() - 1);
    };
    for (size_t i = 0; i < qualityButtons.size(); ++i)
    {
        const int id = (int) i + 1;
        qualityButtons[i]->onClick = [this, id, syncOversamplingButtons] {
            oversamplingBox.setSelectedId (id, juce::sendNotificationAsync);
            syncOversamplingButtons();
        };
    }
    oversamplingBox.onChange = syncOversamplingButtons;

    // Equaliser switches.
    eqPrePostButton.setClickingTogglesState (true);
    eqPrePostButton.onClick = [this] {
        refreshEqPrePostText();
        repaint();
    };
    addAndMakeVisible (eqPrePostButton);
    configureOnSwitch (eqOnButton, "EQ ON");
    eqOnButton.onClick = [this] { repaint(); };
    addAndMakeVisible (eqOnButton);

    // The eight bands, with their knob attachments: frequency, gain, Q.
    for (size_t i = 0; i < eqBands.size(); ++i)
    {
        const juce::String prefix (kBandPrefixes[i]);
        const juce::String name (kBandNames[i]);
        auto& band = eqBands[i];

        configureLabel (band.nameLabel, 12.0f, juce::Justification::centred);
        band.nameLabel.setText (name, juce::dontSendNotification);
        configureKnob (band.freqSlider, " Hz");
        band.freqSlider.setComponentID (vornel::ids::bands[i].freq);

        if (i >= 1 && i <= 6)
        {
            const int listenIndex = (int) i;
            band.listenButton.setComponentID (prefix + "_LISTEN");
            band.listenButton.setTitle (name + " solo listen");
            band.listenButton.setTooltip ("Solo listen to " + name
                                          + ". Sweep this band's frequency to find a target; click again to return to the EQ.");
            band.listenButton.onClick = [this, listenIndex] {
                const bool on = eqBands[(size_t) listenIndex].listenButton.getToggleState();
                // The band first: the audio thread must never listen to a stale band.
                processorRef.listenBand.exchange (std::clamp (listenIndex, 1, 6));
                processorRef.listenActive.exchange (on);
                syncSectionControlStates();
                repaint();
            };
            addAndMakeVisible (band.listenButton);
        }

        configureKnob (band.gainSlider, " dB");
        configureKnob (band.qSlider, {});
        band.enableButton.setButtonText ("IN");
        band.enableButton.setClickingTogglesState (true);
        band.enableButton.onClick = [this, i] {
            writeParameterNormalised (vornel::ids::bands[i].on, eqBands[i].enableButton.getToggleState() ? 1.0f : 0.0f);
            syncEqBandButtonsFromState();
            repaint();
        };

        for (juce::Component* c : std::initializer_list<juce::Component*> { &band.nameLabel, &band.freqSlider, &band.gainSlider,
                                                                            &band.qSlider, &band.enableButton })
            addAndMakeVisible (*c);

        bandSliderAttachments.push_back (attach<SliderAttachment> (valueTreeState, vornel::ids::bands[i].freq, band.freqSlider));
        bandSliderAttachments.push_back (attach<SliderAttachment> (valueTreeState, vornel::ids::bands[i].gain, band.gainSlider));
        bandSliderAttachments.push_back (attach<SliderAttachment> (valueTreeState, vornel::ids::bands[i].q, band.qSlider));
    }

    // Tape.
    addTextLabel (tapeTitleLabel, 13.0f, juce::Justification::centredLeft, "TAPE");
    configureLabel (tapeLedLabel, 10.0f, juce::Justification::centredRight);
    tapeLedLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (tapeLedLabel);
    setUpAdvancedButton (tapeAdvancedButton, tapeAdvanced);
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
    auto syncSpeedButtons = [this] {
        lightOnlyButton ({ &tapeSpeed15Button, &tapeSpeed30Button }, roundHalfAway (rawValue (vornel::ids::satSpeed)));
    };
    for (auto speed : { std::pair { &tapeSpeed15Button, 0.0f }, std::pair { &tapeSpeed30Button, 1.0f } })
        speed.first->onClick = [this, normalised = speed.second, syncSpeedButtons] {
            writeParameterNormalised (vornel::ids::satSpeed, normalised);
            syncSpeedButtons();
        };
    syncSpeedButtons();

    for (auto* b : { &tapeMasterButton, &tapeClassicButton, &tapeVintageButton })
    {
        b->setClickingTogglesState (true);
        b->setRadioGroupId (kTapeMachineRadioGroup);
        addAndMakeVisible (*b);
    }
    tapeMasterButton.onClick = [this] { processorRef.selectTapeMachine (VornelAudioProcessor::Master); };
    tapeClassicButton.onClick = [this] { processorRef.selectTapeMachine (VornelAudioProcessor::Classic); };
    tapeVintageButton.onClick = [this] { processorRef.selectTapeMachine (VornelAudioProcessor::Vintage); };
    lightOnlyButton ({ &tapeMasterButton, &tapeClassicButton, &tapeVintageButton },
                     std::clamp (roundHalfAway (rawValue (vornel::ids::satMachine)), 0, 2));

    for (auto [button, text] : { std::pair { &tapeOnButton, "TAPE ON" }, std::pair { &tapeLevelMatchButton, "LEVEL MATCH" } })
    {
        configureOnSwitch (*button, text);
        button->onClick = [this] { repaint(); };
    }
    addAndMakeVisible (tapeLevelMatchButton);
    addAndMakeVisible (tapeOnButton);

    configureKnob (tapeInputSlider, " dB");
    tapeInputSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    addAndMakeVisible (tapeInputSlider);
    addTextLabel (tapeInputLabel, 9.0f, juce::Justification::centred, "HR");
    tapeInputAttachment = attach<SliderAttachment> (valueTreeState, vornel::ids::satInputDb, tapeInputSlider);

    // Compressor.
    addTextLabel (compTitleLabel, 13.0f, juce::Justification::centredLeft, "COMP");
    setUpAdvancedButton (compAdvancedButton, compAdvanced);
    setUpKnobRow ({ { &compInputSlider, &compInputLabel, " dB", "Input" },
                    { &compThresholdSlider, &compThresholdLabel, " dB", "Threshold" },
                    { &compAttackSlider, &compAttackLabel, " ms", "Attack" },
                    { &compReleaseSlider, &compReleaseLabel, " ms", "Release" },
                    { &compOutputSlider, &compOutputLabel, " dB", "Output" },
                    { &compDryMixSlider, &compDryMixLabel, " %", "Dry/Mix" } });
    configureOnSwitch (compOnButton, "COMP ON");
    compOnButton.onClick = [this] { repaint(); };
    addAndMakeVisible (compOnButton);
    configureLabel (compSimpleAttackLabel, 10.0f, juce::Justification::centredLeft);
    compSimpleAttackLabel.setText ("Attack", juce::dontSendNotification);
    configureLabel (compSimpleReleaseLabel, 10.0f, juce::Justification::centredLeft);
    compSimpleReleaseLabel.setText ("Release", juce::dontSendNotification);
    for (auto* label : { &compSimpleAttackLabel, &compSimpleReleaseLabel })
    {
        label->setBorderSize ({ 1, 3, 1, 0 });
        addAndMakeVisible (*label);
    }
    {
        struct TimeButton { juce::TextButton* button; int group; const char* parameterId; float milliseconds; };
        const TimeButton timeButtons[] {
            { &attackFastButton, kAttackRadioGroup, vornel::ids::compAttackReleaseMs, 1.0f },
            { &attackMedButton, kAttackRadioGroup, vornel::ids::compAttackReleaseMs, 10.0f },
            { &attackSlowButton, kAttackRadioGroup, vornel::ids::compAttackReleaseMs, 30.0f },
            { &releaseFastButton, kReleaseRadioGroup, vornel::ids::compReleaseMs, 50.0f },
            { &releaseMedButton, kReleaseRadioGroup, vornel::ids::compReleaseMs, 150.0f },
            { &releaseSlowButton, kReleaseRadioGroup, vornel::ids::compReleaseMs, 500.0f },
        };
        for (const auto& t : timeButtons)
        {
            t.button->setClickingTogglesState (false);
            t.button->setRadioGroupId (t.group);
            addAndMakeVisible (*t.button);
        }
        for (const auto& t : timeButtons)
            t.button->onClick = [this, id = t.parameterId, ms = t.milliseconds] {
                writeParameterPlain (id, ms);
                syncCompSimpleTimeButtonsFromState();
            };
    }

    // Attachments, in this order; each brings its control to the parameter's value.
    outputGainAttachment = attach<SliderAttachment> (valueTreeState, vornel::ids::outputGain, outputGainSlider);
    protectAttachment = attach<ButtonAttachment> (valueTreeState, vornel::ids::outputProtectOn, protectButton);
    ceilingAttachment = attach<SliderAttachment> (valueTreeState, vornel::ids::outputCeilingDb, ceilingSlider);
    hpSlopeAttachment = attach<ComboBoxAttachment> (valueTreeState, vornel::ids::hpSlope, hpSlopeBox);
    lpSlopeAttachment = attach<ComboBoxAttachment> (valueTreeState, vornel::ids::lpSlope, lpSlopeBox);
    oversamplingAttachment = attach<ComboBoxAttachment> (valueTreeState, vornel::ids::osFactor, oversamplingBox);
    eqPostAttachment = attach<ButtonAttachment> (valueTreeState, vornel::ids::eqPost, eqPrePostButton);
    refreshEqPrePostText();
    eqOnAttachment = attach<ButtonAttachment> (valueTreeState, vornel::ids::eqBypass, eqOnButton);
    tapeDriveAttachment = attach<SliderAttachment> (valueTreeState, vornel::ids::satDrive, tapeDriveSlider);
    // Character and comp are stored 0..1 but read as percent; the attachment installs the
    // parameter's own text functions, so these go on after it.
    tapeCharacterAttachment = attach<SliderAttachment> (valueTreeState, vornel::ids::satChar, tapeCharacterSlider);
    usePercentText (tapeCharacterSlider);
    tapeCompAttachment = attach<SliderAttachment> (valueTreeState, vornel::ids::satComp, tapeCompSlider);
    usePercentText (tapeCompSlider);
    tapeHfSoftAttachment = attach<SliderAttachment> (valueTreeState, vornel::ids::satHfSoft, tapeHfSoftSlider);
    tapeLfBumpAttachment = attach<SliderAttachment> (valueTreeState, vornel::ids::satLfBump, tapeLfBumpSlider);
    tapeMixAttachment = attach<SliderAttachment> (valueTreeState, vornel::ids::satMix, tapeMixSlider);
    tapeOnAttachment = attach<ButtonAttachment> (valueTreeState, vornel::ids::satBypass, tapeOnButton);
    tapeLevelMatchAttachment = attach<ButtonAttachment> (valueTreeState, vornel::ids::satLevelMatchOn, tapeLevelMatchButton);
    compInputAttachment = attach<SliderAttachment> (valueTreeState, vornel::ids::compInputGainDb, compInputSlider);
    compThresholdAttachment = attach<SliderAttachment> (valueTreeState, vornel::ids::compCeilingDb, compThresholdSlider);
    compAttackAttachment = attach<SliderAttachment> (valueTreeState, vornel::ids::compAttackReleaseMs, compAttackSlider);
    compReleaseAttachment = attach<SliderAttachment> (valueTreeState, vornel::ids::compReleaseMs, compReleaseSlider);
    compOutputAttachment = attach<SliderAttachment> (valueTreeState, vornel::ids::compOutputGainDb, compOutputSlider);
    compDryMixAttachment = attach<SliderAttachment> (valueTreeState, vornel::ids::compDryMix, compDryMixSlider);
    compOnAttachment = attach<ButtonAttachment> (valueTreeState, vornel::ids::compBypass, compOnButton);
    magicAirAttachment = attach<ButtonAttachment> (valueTreeState, vornel::ids::magicAir, magicAirButton);
    magicWidenAttachment = attach<ButtonAttachment> (valueTreeState, vornel::ids::magicWiden, magicWidenButton);
    masterBypassAttachment = attach<ButtonAttachment> (valueTreeState, vornel::ids::masterBypass, masterBypassButton);
    consoleAmountAttachment = attach<SliderAttachment> (valueTreeState, vornel::ids::consoleAmount, consoleAmountSlider);

    // De-esser.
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
    deEssAmountAttachment = attach<SliderAttachment> (valueTreeState, vornel::ids::deEssAmount, deEssAmountSlider);
    deEssOnAttachment = attach<ButtonAttachment> (valueTreeState, vornel::ids::deEssBypass, deEssOnButton);
    deEssDeltaAttachment = attach<ButtonAttachment> (valueTreeState, vornel::ids::deEssDelta, deEssDeltaButton);

    // Distortion.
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
    {
        const std::array<juce::TextButton*, 4> styleButtons { &distTubeButton, &distXfmrButton, &distExciteButton, &distClipButton };
        for (auto* b : styleButtons)
        {
            b->setClickingTogglesState (true);
            b->setRadioGroupId (kDistStyleRadioGroup);
            b->getProperties().set ("embossed", true);
            addAndMakeVisible (*b);
        }
        distTubeButton.setToggleState (true, juce::dontSendNotification);
        // The radio group switches the lit button off with a click notification before the
        // clicked one goes on; only the button that is on writes, so one click writes once.
        for (int style = 0; style < 4; ++style)
            styleButtons[(size_t) style]->onClick = [this, style, button = styleButtons[(size_t) style]] {
                if (button->getToggleState())
                    writeParameterPlain (vornel::ids::distStyle, (float) style);
            };
    }
    configureOnSwitch (distOnButton, "DRIVE ON");
    distDriveAttachment = attach<SliderAttachment> (valueTreeState, vornel::ids::distDrive, distDriveSlider);
    distToneAttachment = attach<SliderAttachment> (valueTreeState, vornel::ids::distTone, distToneSlider);
    distMixAttachment = attach<SliderAttachment> (valueTreeState, vornel::ids::distMix, distMixSlider);
    distOnAttachment = attach<ButtonAttachment> (valueTreeState, vornel::ids::distBypass, distOnButton);

    syncEqBandButtonsFromState();
    syncCompSimpleTimeButtonsFromState();
    refreshMagicConsoleDescription();
    updateAdvancedVisibility();

    lastConsoleMode = consoleModeIndex();
    lastConsoleAmount = std::clamp (rawValue (vornel::ids::consoleAmount) * 0.01f, 0.0f, 1.0f);

    keepKeyboardFocusOffControls();

    currentPalette = fadeFromPalette = vornel::ui::themePaletteFor (darkTheme, lastConsoleMode);
    applyUxTheme();
    resized();
    syncSectionControlStates();
    resized();
    startTimer (13);
    // JUCE 7's refresh callback carries no time stamp: take the monotonic clock instead.
    vblankAttachment = juce::VBlankAttachment (this, [this] { vblankCallback (vornel::compat::monotonicSeconds()); });
}

VornelAudioProcessorEditor::~VornelAudioProcessorEditor()
{
    vblankAttachment = juce::VBlankAttachment();
    updateIndicator.reset();
    processorRef.listenActive.store (false);
    setLookAndFeel (nullptr);
}

//==============================================================================
void VornelAudioProcessorEditor::configureLabel (juce::Label& label, float height, juce::Justification justification)
{
    label.setFont (vornel::compat::makeFont (height, true));
    label.setJustificationType (justification);
}

void VornelAudioProcessorEditor::keepKeyboardFocusOffControls()
{
    // Keys belong to the host (Return and Space are transport keys in many) and to a value box
    // being typed into. A clicked button or knob keeping the focus turned the next Return into
    // another click on it. The editor itself takes the focus a click leaves, so that focus does
    // not climb to some focusable control around the editor either.
    setWantsKeyboardFocus (true);
    std::function<void (juce::Component&)> release = [&release] (juce::Component& parent) {
        for (auto* child : parent.getChildren())
        {
            if (dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::Slider*> (child) != nullptr
                || dynamic_cast<juce::ComboBox*> (child) != nullptr)
            {
                child->setWantsKeyboardFocus (false);
                child->setMouseClickGrabsKeyboardFocus (false);
            }
            release (*child);
        }
    };
    release (*this);
}

float VornelAudioProcessorEditor::rawValue (const char* parameterId) const
{
    return vornel::params::requireRawValue (valueTreeState, parameterId)->load();
}

int VornelAudioProcessorEditor::consoleModeIndex() const
{
    return std::clamp (roundHalfAway (rawValue (vornel::ids::consoleMode)), 0, 3);
}

void VornelAudioProcessorEditor::configureKnob (juce::Slider& slider, const juce::String& suffix)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 62, 16);
    slider.setTextValueSuffix (suffix);
}

void VornelAudioProcessorEditor::usePercentText (juce::Slider& slider)
{
    slider.textFromValueFunction = [] (double value) { return juce::String (value * 100.0, 1); };
    slider.valueFromTextFunction = [] (const juce::String& text) { return text.getDoubleValue() / 100.0; };
    slider.updateText();
}

void VornelAudioProcessorEditor::beginUserGesture()
{
    // Parameter changes reach the history only when the store flushes: flush what is pending
    // into the step it belongs to, then open a fresh step, so one Undo reverts one click.
    valueTreeState.copyState();
    processorRef.undoManager.beginNewTransaction();
}

void VornelAudioProcessorEditor::writeInOneGesture (juce::RangedAudioParameter& parameter, float normalisedValue)
{
    beginUserGesture();
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalisedValue);
    parameter.endChangeGesture();
}

void VornelAudioProcessorEditor::writeParameterPlain (const juce::String& parameterId, float plainValue)
{
    auto& parameter = vornel::params::requireParameter (valueTreeState, parameterId);
    writeInOneGesture (parameter, parameter.convertTo0to1 (plainValue));
}

void VornelAudioProcessorEditor::writeParameterNormalised (const juce::String& parameterId, float normalisedValue)
{
    writeInOneGesture (vornel::params::requireParameter (valueTreeState, parameterId), normalisedValue);
}

void VornelAudioProcessorEditor::addTextLabel (juce::Label& label, float height, juce::Justification justification,
                                               const juce::String& text)
{
    configureLabel (label, height, justification);
    label.setText (text, juce::dontSendNotification);
    addAndMakeVisible (label);
}

void VornelAudioProcessorEditor::setUpKnobRow (std::initializer_list<KnobRowEntry> row)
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

void VornelAudioProcessorEditor::setUpAdvancedButton (juce::TextButton& button, bool& advancedFlag)
{
    button.setClickingTogglesState (true);
    button.setButtonText ("ADVANCED");
    button.onClick = [this, &button, &advancedFlag] {
        advancedFlag = button.getToggleState();
        updateAdvancedVisibility();
        resized();
        repaint();
    };
    addAndMakeVisible (button);
}

void VornelAudioProcessorEditor::configureOnSwitch (juce::Button& button, const juce::String& text)
{
    button.setButtonText (text);
    button.setClickingTogglesState (true);
    button.getProperties().set ("embossed", true);
}

void VornelAudioProcessorEditor::lightOnlyButton (std::initializer_list<juce::Button*> buttons, int litIndex)
{
    int index = 0;
    for (auto* b : buttons)
        b->setToggleState (index++ == litIndex, juce::dontSendNotification);
}

//==============================================================================
void VornelAudioProcessorEditor::refreshUxSwitchText()
{
    themeButton.setButtonText (darkTheme ? "DARK" : "LIGHT");
    themeButton.setTooltip (darkTheme ? "Switch to LIGHT theme" : "Switch to DARK theme");
}

void VornelAudioProcessorEditor::applyUxTheme()
{
    themeButton.setToggleState (darkTheme, juce::dontSendNotification);
    refreshUxSwitchText();

    const auto& target = vornel::ui::themePaletteFor (darkTheme, consoleModeIndex());
    currentPalette = themeFadeProgress >= 1.0f ? target
                                               : vornel::ui::interpolatePalettes (fadeFromPalette, target, themeFadeProgress);
    const auto& p = currentPalette;

    auto& lf = vintageLookAndFeel;
    lf.palette = p;
    lf.scaleColour = p.knobScale;
    lf.menuBackground = p.panelFill;
    lf.menuOutline = p.panelOutline;
    lf.accentColour = p.accent;

    lf.setColour (juce::Label::textColourId, p.textPrimary);
    lf.setColour (juce::Slider::textBoxTextColourId, p.textSecondary);
    lf.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    lf.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    lf.setColour (juce::Slider::backgroundColourId, p.trackBackground);
    lf.setColour (juce::Slider::trackColourId, p.accent);
    lf.setColour (juce::Slider::thumbColourId, juce::Colour (0xff262625));
    lf.setColour (juce::ComboBox::backgroundColourId, p.controlFill);
    lf.setColour (juce::ComboBox::outlineColourId, p.panelOutline);
    lf.setColour (juce::ComboBox::textColourId, p.controlText);
    lf.setColour (juce::PopupMenu::backgroundColourId, p.panelFill);
    lf.setColour (juce::PopupMenu::textColourId, p.textPrimary);
    lf.setColour (juce::PopupMenu::headerTextColourId, p.textSecondary);
    lf.setColour (juce::PopupMenu::highlightedBackgroundColourId, p.accent);
    lf.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    lf.setColour (juce::ComboBox::arrowColourId, p.controlText);
    lf.setColour (juce::ToggleButton::textColourId, p.controlText);
    lf.setColour (juce::ToggleButton::tickColourId, p.controlText);
    lf.setColour (juce::ToggleButton::tickDisabledColourId, p.controlText.withAlpha ((juce::uint8) 0x66));
    lf.setColour (juce::TextButton::buttonColourId, p.controlFill);
    lf.setColour (juce::TextButton::buttonOnColourId, p.accent);
    lf.setColour (juce::TextButton::textColourOffId, p.controlText);
    lf.setColour (juce::TextButton::textColourOnId, p.controlTextOn);
    lf.setColour (juce::TooltipWindow::backgroundColourId, p.editorFill);
    lf.setColour (juce::TooltipWindow::textColourId, p.textSecondary);
    lf.setColour (juce::TooltipWindow::outlineColourId, p.panelOutline);

    for (auto* b : { &tapeMasterButton, &tapeClassicButton, &tapeVintageButton, &consoleThickButton, &magicAirButton,
                     &consolePunchButton, &consoleFocusButton, &magicWidenButton })
        b->setColour (juce::TextButton::buttonOnColourId, p.accent);

    themeButton.setColour (juce::TextButton::buttonOnColourId, p.edge);

    for (auto* b : { &attackFastButton, &attackMedButton, &attackSlowButton, &releaseFastButton, &releaseMedButton,
                     &releaseSlowButton })
        b->setColour (juce::TextButton::buttonOnColourId, p.accent);

    // The long row mixes toggle and text buttons; each reads the IDs that apply to its class.
    for (juce::Button* b : std::initializer_list<juce::Button*> {
             &eqBands.front().enableButton, &eqBands.back().enableButton, &protectButton, &eqOnButton, &tapeOnButton,
             &tapeLevelMatchButton, &compOnButton, &tapeSpeed15Button, &tapeSpeed30Button, &os1xButton, &os2xButton,
             &os4xButton, &deEssOnButton, &deEssDeltaButton, &distOnButton, &distTubeButton, &distXfmrButton,
             &distExciteButton, &distClipButton })
    {
        b->setColour (juce::TextButton::buttonColourId, p.controlFill);
        b->setColour (juce::TextButton::buttonOnColourId, p.accent);
        b->setColour (juce::ToggleButton::textColourId, p.controlText);
        b->setColour (juce::ToggleButton::tickColourId, p.controlTextOn);
    }

    const juce::Colour bypassRed { 0xffc83c3c };
    masterBypassButton.setColour (juce::TextButton::buttonColourId, p.controlFill);
    masterBypassButton.setColour (juce::TextButton::buttonOnColourId, p.controlFill.interpolatedWith (bypassRed, 0.45f));
    masterBypassButton.setColour (juce::TextButton::textColourOffId, p.controlText);
    masterBypassButton.setColour (juce::TextButton::textColourOnId, bypassRed);

    consoleTitleLabel.setColour (juce::Label::textColourId, p.consoleText);
    consoleDescriptionLabel.setColour (juce::Label::textColourId, p.consoleText.withAlpha ((juce::uint8) 0xe0));
    consoleAmountLabel.setColour (juce::Label::textColourId, p.consoleText.withAlpha ((juce::uint8) 0xe6));
    ceilingLabel.setColour (juce::Label::textColourId, p.textPrimary.withAlpha ((juce::uint8) 0xe6));
    magicTitleLabel.setColour (juce::Label::textColourId, p.textPrimary.withAlpha ((juce::uint8) 0xeb));
    titleLabel.setColour (juce::Label::textColourId, p.textPrimary);
    subtitleLabel.setColour (juce::Label::textColourId, p.textPrimary.withAlpha ((juce::uint8) 0xb2));
    if (updateIndicator != nullptr)
    {
        updateIndicator->setColour (juce::TextButton::textColourOffId, p.textPrimary.withAlpha ((juce::uint8) 0xcc));
        updateIndicator->setColour (juce::TextButton::textColourOnId, p.headerAccent);
    }

    ceilingSlider.setColour (juce::Slider::thumbColourId, p.outputKnobThumb);
    consoleAmountSlider.setColour (juce::Slider::thumbColourId, p.outputKnobThumb);

    sendLookAndFeelChange();
    repaint();
}

//==============================================================================
void VornelAudioProcessorEditor::syncSectionControlStates()
{
    const auto& dim = darkTheme ? kDarkDimming : kLightDimming;

    const bool protect = isOn (rawValue (vornel::ids::outputProtectOn));
    ceilingLabel.setEnabled (protect);
    ceilingSlider.setEnabled (protect);
    ceilingLabel.setAlpha (protect ? 1.0f : dim.ceilingLabelOff);
    ceilingSlider.setAlpha (protect ? 1.0f : dim.ceilingKnobOff);

    eqBands.front().freqSlider.setAlpha (isOn (rawValue (vornel::ids::hpOn)) ? 1.0f : dim.filterOff);
    eqBands.back().freqSlider.setAlpha (isOn (rawValue (vornel::ids::lpOn)) ? 1.0f : dim.filterOff);

    lightOnlyButton ({ &distTubeButton, &distXfmrButton, &distExciteButton, &distClipButton },
                     roundHalfAway (rawValue (vornel::ids::distStyle)));

    // A switched-off section stays clickable: only its knobs are disabled.
    auto applySection = [&dim] (bool on, std::initializer_list<juce::Component*> knobs,
                                std::initializer_list<juce::Component*> others) {
        const float alpha = on ? 1.0f : dim.section;
        for (auto* c : knobs)
        {
            c->setAlpha (alpha);
            c->setEnabled (on);
        }
        for (auto* c : others)
            c->setAlpha (alpha);
    };

    applySection (isOn (rawValue (vornel::ids::distBypass)), { &distDriveSlider, &distToneSlider, &distMixSlider },
                  { &distDriveLabel, &distToneLabel, &distMixLabel, &distTitleLabel, &distTubeButton, &distXfmrButton,
                    &distExciteButton, &distClipButton });

    applySection (isOn (rawValue (vornel::ids::satBypass)),
                  { &tapeDriveSlider, &tapeCharacterSlider, &tapeCompSlider, &tapeHfSoftSlider, &tapeLfBumpSlider,
                    &tapeMixSlider, &tapeInputSlider },
                  { &tapeDriveLabel, &tapeCharacterLabel, &tapeCompLabel, &tapeHfSoftLabel, &tapeLfBumpLabel, &tapeMixLabel,
                    &tapeMasterButton, &tapeClassicButton, &tapeVintageButton, &tapeSpeed15Button, &tapeSpeed30Button,
                    &tapeAdvancedButton, &tapeSpeedLabel, &tapeLevelMatchButton, &tapeInputLabel, &tapeResetButton,
                    &tapeLedLabel });

    applySection (isOn (rawValue (vornel::ids::compBypass)),
                  { &compInputSlider, &compThresholdSlider, &compAttackSlider, &compReleaseSlider, &compOutputSlider,
                    &compDryMixSlider },
                  { &compInputLabel, &compThresholdLabel, &compAttackLabel, &compReleaseLabel, &compOutputLabel,
                    &compDryMixLabel, &attackFastButton, &attackMedButton, &attackSlowButton, &releaseFastButton,
                    &releaseMedButton, &releaseSlowButton, &compAdvancedButton, &compSimpleAttackLabel,
                    &compSimpleReleaseLabel, &compResetButton });

    const bool deEssOn = isOn (rawValue (vornel::ids::deEssBypass));
    applySection (deEssOn, { &deEssAmountSlider }, { &deEssAmountLabel });
    deEssDeltaButton.setEnabled (deEssOn);
    deEssDeltaButton.setAlpha (deEssOn ? 1.0f : dim.deltaOff);

    const bool eqOn = isOn (rawValue (vornel::ids::eqBypass));
    for (size_t k = 1; k <= 6; ++k)
    {
        auto& band = eqBands[k];
        applySection (eqOn, { &band.freqSlider, &band.gainSlider, &band.qSlider }, { &band.nameLabel });
    }
    applySection (eqOn, {}, { &eqPrePostButton });

    const bool listening = processorRef.listenActive.load();
    for (int k = 1; k <= 6; ++k)
    {
        auto& button = eqBands[(size_t) k].listenButton;
        bool lit = false;
        if (eqOn)
        {
            button.setEnabled (true);
            button.setAlpha (1.0f);
            lit = listening && processorRef.listenBand.load() == k;
        }
        else
        {
            button.setAlpha (dim.section);
        }
        button.setToggleState (lit, juce::dontSendNotification);
        button.setEnabled (eqOn);
    }

    undoButton.setEnabled (processorRef.undoManager.canUndo());
    redoButton.setEnabled (processorRef.undoManager.canRedo());
}

void VornelAudioProcessorEditor::updateAdvancedVisibility()
{
    tapeAdvancedButton.setToggleState (tapeAdvanced, juce::dontSendNotification);
    compAdvancedButton.setToggleState (compAdvanced, juce::dontSendNotification);

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &tapeDriveLabel, &tapeDriveSlider, &tapeCharacterLabel, &tapeCharacterSlider, &tapeCompLabel, &tapeCompSlider,
             &tapeHfSoftLabel, &tapeHfSoftSlider, &tapeLfBumpLabel, &tapeLfBumpSlider })
        c->setVisible (tapeAdvanced);

    // The mix knob serves both views: a value box only where there is room for one.
    tapeMixSlider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    const auto boxStyle = tapeAdvanced ? juce::Slider::TextBoxBelow : juce::Slider::NoTextBox;
    const int boxWidth = tapeAdvanced ? 68 : 0;
    const int boxHeight = tapeAdvanced ? 18 : 0;
    if (tapeMixSlider.getTextBoxPosition() != boxStyle || tapeMixSlider.getTextBoxWidth() != boxWidth
        || tapeMixSlider.getTextBoxHeight() != boxHeight || tapeMixSlider.isTextBoxEditable() != true)
        tapeMixSlider.setTextBoxStyle (boxStyle, false, boxWidth, boxHeight);
    const auto justification = tapeAdvanced ? juce::Justification::centred : juce::Justification::centredLeft;
    if (tapeMixLabel.getJustificationType() != justification)
        tapeMixLabel.setJustificationType (justification);

    if (tapeAdvanced)
        reelBounds = {};

    for (juce::Component* c : std::initializer_list<juce::Component*> { &tapeSpeedLabel, &tapeSpeed15Button, &tapeSpeed30Button })
        c->setVisible (true);

    for (juce::Component* c : std::initializer_list<juce::Component*> { &compInputLabel, &compInputSlider, &compAttackLabel,
                                                                        &compAttackSlider, &compReleaseLabel, &compReleaseSlider })
        c->setVisible (compAdvanced);

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &compSimpleAttackLabel, &compSimpleReleaseLabel, &attackFastButton, &attackMedButton, &attackSlowButton,
             &releaseFastButton, &releaseMedButton, &releaseSlowButton })
        c->setVisible (! compAdvanced);
}

void VornelAudioProcessorEditor::syncEqBandButtonsFromState()
{
    for (size_t i = 0; i < eqBands.size(); ++i)
    {
        const bool on = isOn (rawValue (vornel::ids::bands[i].on));
        auto& button = eqBands[i].enableButton;
        const bool isFilter = (i == 0 || i == eqBands.size() - 1);
        const juce::String text (isFilter && ! on ? "OUT" : "IN");
        if (button.getButtonText() != text)
            button.setButtonText (text);
        button.setToggleState (on, juce::dontSendNotification);
    }
}

void VornelAudioProcessorEditor::refreshEqPrePostText()
{
    const juce::String text (eqPrePostButton.getToggleState() ? "Post" : "Pre");
    if (eqPrePostButton.getButtonText() != text)
        eqPrePostButton.setButtonText (text);
}

void VornelAudioProcessorEditor::syncCompSimpleTimeButtonsFromState()
{
    const auto attack = nearestTimePreset (rawValue (vornel::ids::compAttackReleaseMs), 1.0f, 10.0f, 30.0f);
    const auto release = nearestTimePreset (rawValue (vornel::ids::compReleaseMs), 50.0f, 150.0f, 500.0f);
    attackFastButton.setToggleState (attack[0], juce::dontSendNotification);
    attackMedButton.setToggleState (attack[1], juce::dontSendNotification);
    attackSlowButton.setToggleState (attack[2], juce::dontSendNotification);
    releaseFastButton.setToggleState (release[0], juce::dontSendNotification);
    releaseMedButton.setToggleState (release[1], juce::dontSendNotification);
    releaseSlowButton.setToggleState (release[2], juce::dontSendNotification);
}

void VornelAudioProcessorEditor::refreshMagicConsoleDescription()
{
    // Mode 0 is the clean strip: no mode button lit.
    const int mode = consoleModeIndex();
    lightOnlyButton ({ &consoleThickButton, &consolePunchButton, &consoleFocusButton }, mode - 1);

    const bool coloured = mode != 0;
    consoleAmountSlider.setEnabled (coloured);
    consoleAmountLabel.setEnabled (coloured);
    consoleAmountSlider.setAlpha (coloured ? 1.0f : 0.45f);
    consoleAmountLabel.setAlpha (coloured ? 1.0f : 0.65f);

    static constexpr const char* descriptions[] { "Clean strip", "Transformer weight, even harmonics",
                                                  "Discrete edge, firmer clip", "Cleaner mids, odd tone" };
    consoleDescriptionLabel.setText (descriptions[mode], juce::dontSendNotification);
}

//==============================================================================
void VornelAudioProcessorEditor::timerCallback()
{
    namespace meters = vornel::ui::meters;

    // Values before this tick, for the meter repaint decision at the end.
    float previousRms[4], previousPeak[4], previousHold[4];
    bool previousClipLit[4];
    for (size_t i = 0; i < 4; ++i)
    {
        previousRms[i] = rmsDisplayDb[i];
        previousPeak[i] = peakDisplayDb[i];
        previousHold[i] = peakHoldDb[i];
        previousClipLit[i] = clipHoldTicks[i] > 0;
    }
    const float previousGr = grDisplayDb;

    const bool active = meters::audioFlowing (isOn (rawValue (vornel::ids::masterBypass)), processorRef.lastProcessTimeMs.load(),
                                              juce::Time::getMillisecondCounterHiRes());

    // Level bars: input left, input right, output left, output right.
    {
        const std::array<std::atomic<float>*, 4> rmsIn { &processorRef.inputRmsDb[0], &processorRef.inputRmsDb[1],
                                                         &processorRef.outputRmsDb[0], &processorRef.outputRmsDb[1] };
        const std::array<std::atomic<float>*, 4> peakIn { &processorRef.inputPeakDb[0], &processorRef.inputPeakDb[1],
                                                          &processorRef.outputPeakDb[0], &processorRef.outputPeakDb[1] };
        const std::array<std::atomic<bool>*, 4> clipIn { &processorRef.inputClipped[0], &processorRef.inputClipped[1],
                                                         &processorRef.outputClipped[0], &processorRef.outputClipped[1] };
        for (size_t i = 0; i < 4; ++i)
        {
            const float rms = active ? rmsIn[i]->load() : meters::kFloorDb;
            const float peak = active ? peakIn[i]->load() : meters::kFloorDb;
            const bool clipped = active && clipIn[i]->load();
            const auto bar = meters::stepLevelBar ({ rmsDisplayDb[i], peakDisplayDb[i], peakHoldDb[i], peakHoldTicks[i], clipHoldTicks[i] },
                                                   rms, peak, clipped, active);
            rmsDisplayDb[i] = bar.rmsDb;
            peakDisplayDb[i] = bar.peakDb;
            peakHoldDb[i] = bar.holdDb;
            peakHoldTicks[i] = bar.holdTicks;
            clipHoldTicks[i] = bar.clipTicks;
        }
    }

    grDisplayDb = meters::stepGainReduction (grDisplayDb, processorRef.compGainReductionDb.load(), active);
    if (auto text = juce::String (grDisplayDb, 1) + " dB"; text != grText)
    {
        grText = text;
        grReadoutLabel.setText (grText, juce::dontSendNotification);
    }

    consoleActivity = meters::stepActivity (consoleActivity, processorRef.consoleLevelDb.load(), active);
    tapeActivity = meters::stepActivity (tapeActivity, processorRef.tapeLevelDb.load(), active);

    // Section signature: any change of the switches, the listen state or the history resyncs.
    bool signatureChanged = false;
    {
        const int band = std::clamp (processorRef.listenBand.load(), 0, 7);
        const int style = std::clamp (roundHalfAway (rawValue (vornel::ids::distStyle)), 0, 3);
        int signature = band | (style << 3);
        auto bit = [&signature] (int index, bool on) { if (on) signature |= 1 << index; };
        bit (6, processorRef.undoManager.canRedo());
        bit (7, processorRef.undoManager.canUndo());
        bit (8, processorRef.listenActive.load());
        bit (9, isOn (rawValue (vornel::ids::eqBypass)));
        bit (10, isOn (rawValue (vornel::ids::deEssDelta)));
        bit (11, isOn (rawValue (vornel::ids::deEssBypass)));
        bit (12, isOn (rawValue (vornel::ids::compBypass)));
        bit (13, isOn (rawValue (vornel::ids::satBypass)));
        bit (14, isOn (rawValue (vornel::ids::distBypass)));
        bit (15, isOn (rawValue (vornel::ids::lpOn)));
        bit (16, isOn (rawValue (vornel::ids::hpOn)));
        bit (17, isOn (rawValue (vornel::ids::outputProtectOn)));

        if (signature != sectionStateSignature)
        {
            sectionStateSignature = signature;
            signatureChanged = true;
            syncSectionControlStates();
        }
    }

    // The preset identity is read as a copy taken under the preset manager's lock: a host thread
    // may replace it at any time.
    refreshPresetNameText();

    // Controls without an attachment follow their parameters.
    syncEqBandButtonsFromState();
    {
        const int machine = roundHalfAway (rawValue (vornel::ids::satMachine));
        tapeMasterButton.setToggleState (machine <= 0, juce::dontSendNotification);
        tapeClassicButton.setToggleState (machine == 1, juce::dontSendNotification);
        tapeVintageButton.setToggleState (machine >= 2, juce::dontSendNotification);
        const int speed = roundHalfAway (rawValue (vornel::ids::satSpeed));
        tapeSpeed15Button.setToggleState (speed == 0, juce::dontSendNotification);
        tapeSpeed30Button.setToggleState (speed == 1, juce::dontSendNotification);
    }
    syncCompSimpleTimeButtonsFromState();
    refreshMagicConsoleDescription();

    // Console mode changes cross-fade to the new palette. The palette does not depend on the
    // amount, so an amount change is only noted: re-applying the theme while the user drags
    // would recolour every control and close open menus for nothing.
    {
        const int mode = consoleModeIndex();
        const float amount = std::clamp (rawValue (vornel::ids::consoleAmount) * 0.01f, 0.0f, 1.0f);
        if (mode != lastConsoleMode)
        {
            fadeFromPalette = currentPalette;
            themeFadeProgress = 0.0f;
            lastConsoleMode = mode;
            lastConsoleAmount = amount;
            applyUxTheme();
        }
        else if (std::abs (amount - lastConsoleAmount) > 0.005f)
        {
            lastConsoleAmount = amount;
        }
    }

    deEssDisplayDb = meters::stepDeEsser (deEssDisplayDb, processorRef.deEssReductionDb.load());
    if (std::abs (deEssDisplayDb - lastDrawnDeEssDb) >= 0.05f)
    {
        lastDrawnDeEssDb = deEssDisplayDb;
        repaint (deEssMeterBounds.expanded (2));
    }

    if (themeFadeProgress < 1.0f)
    {
        themeFadeProgress = std::min (1.0f, themeFadeProgress + kFadeStepPerTick);
        applyUxTheme();
    }

    // A state load may have changed the theme while the window is open.
    if (const bool processorDark = processorRef.uiThemeDark.load(); processorDark != darkTheme)
    {
        darkTheme = processorDark;
        fadeFromPalette = currentPalette;
        themeFadeProgress = 0.0f;
        applyUxTheme();
        syncSectionControlStates();
        repaint();
    }

    bool metersMoved = std::abs (grDisplayDb - previousGr) >= 0.05f;
    for (size_t i = 0; i < 4 && ! metersMoved; ++i)
        metersMoved = std::abs (rmsDisplayDb[i] - previousRms[i]) >= 0.05f || std::abs (peakDisplayDb[i] - previousPeak[i]) >= 0.05f
                      || std::abs (peakHoldDb[i] - previousHold[i]) >= 0.05f || (clipHoldTicks[i] > 0) != previousClipLit[i];
    if (metersMoved)
        repaint (inputBounds);

    if (std::abs (consoleActivity - lastDrawnConsoleActivity) >= 0.02f)
    {
        lastDrawnConsoleActivity = consoleActivity;
        repaint (bottomLeftBounds);
    }
    if (std::abs (tapeActivity - lastDrawnTapeActivity) >= 0.02f)
    {
        lastDrawnTapeActivity = tapeActivity;
        repaint (tapeCompBounds);
    }
}

void VornelAudioProcessorEditor::vblankCallback (double nowSeconds)
{
    const bool flowing = vornel::ui::meters::audioFlowing (isOn (rawValue (vornel::ids::masterBypass)), processorRef.lastProcessTimeMs.load(),
                                                           juce::Time::getMillisecondCounterHiRes());
    const auto reels = vornel::ui::meters::stepReels ({ reelPhase, lastVBlankTime, false }, nowSeconds, tapeAdvanced, flowing,
                                                      isOn (rawValue (vornel::ids::satSpeed)));
    reelPhase = reels.phase;
    lastVBlankTime = reels.lastTime;
    if (reels.moved)
        repaint (reelBounds);
}

//==============================================================================
namespace
{
namespace face = vornel::ui::face;

juce::Colour withAlphaByte (juce::Colour c, int alpha) { return c.withAlpha ((juce::uint8) alpha); }

juce::Colour withAlphaFraction (juce::Colour c, float f)
{
    const int a = f <= 0.0f ? 0 : f >= 1.0f ? 255 : roundHalfAway (f * 255.0);
    return c.withAlpha ((juce::uint8) a);
}

juce::Colour withAlphaMultiplied (juce::Colour c, float m)
{
    return c.withAlpha ((juce::uint8) std::min (255, roundHalfAway (c.getAlpha() * (double) m)));
}

void fillPill (juce::Graphics& g, juce::Rectangle<float> r)
{
    if (r.getWidth() > 0.0f && r.getHeight() > 0.0f)
        g.fillRoundedRectangle (r, r.getHeight() * 0.5f);
}

void horizontalLine (juce::Graphics& g, int y, float left, float right)
{
    if (right > left)
        g.fillRect (left, (float) y, right - left, 1.0f);
}

juce::ColourGradient verticalGradient (juce::Colour top, float x, float yTop, juce::Colour bottom, float yBottom)
{
    return juce::ColourGradient (top, x, yTop, bottom, x, yBottom, false);
}

/** A radial gradient centred on the rectangle's left edge at mid-height, transparent past its radius. */
juce::ColourGradient lensGradient (juce::Rectangle<float> r, std::initializer_list<std::pair<double, juce::Colour>> stops)
{
    const juce::Point<float> centre (r.getX(), r.getCentreY());
    juce::ColourGradient gradient (stops.begin()->second, centre, stops.begin()->second,
                                   centre.translated (std::max (0.001f, r.getWidth() * 0.5f), 0.0f), true);
    gradient.clearColours();
    for (const auto& stop : stops)
        gradient.addColour (stop.first, stop.second);
    gradient.addColour (1.0, juce::Colours::transparentBlack);
    return gradient;
}

/** The software renderer's own blend of a colour over an opaque one, so that two stacked fills
    can be replaced by one opaque fill giving the same pixels. */
juce::Colour composited (juce::Colour below, juce::Colour above)
{
    auto pixel = below.getPixelARGB();
    pixel.blend (above.getPixelARGB());
    return juce::Colour (pixel);
}

/** A section body: flat panel colour in the light theme, a soft top-to-bottom shade in the dark one. */
juce::FillType sectionBodyFill (const ThemePalette& p, bool dark, juce::Rectangle<float> r)
{
    if (! dark)
        return juce::FillType (p.panelFill);
    juce::ColourGradient body (p.panelFill.interpolatedWith (juce::Colours::white, 0.025f), r.getCentreX(), r.getY(),
                               p.panelFill.interpolatedWith (juce::Colours::black, 0.035f), r.getCentreX(), r.getBottom(), false);
    body.addColour (0.48, p.panelFill);
    return juce::FillType (body);
}

/** Fills a pixel-aligned area with a vertical gradient of opaque colours and the `layers` laid
    on it in turn, row by row: each row is one plain fill of the colour the renderer's own
    gradient gives it (same lookup table, same row-to-entry mapping, pixel centres at +0.5) with
    each layer blended in as the renderer blends it. The same pixels as the separate fills,
    without blending each pixel. */
void fillVerticalGradientRows (juce::Graphics& g, juce::Rectangle<int> area, const juce::ColourGradient& gradient,
                               std::initializer_list<juce::Colour> layers)
{
    constexpr int scaleBits = 12;
    juce::HeapBlock<juce::PixelARGB> table;
    const int lastEntry = gradient.createLookupTable (juce::AffineTransform(), table) - 1;
    const int scale = juce::roundToInt ((double) ((juce::int64) lastEntry << scaleBits)
                                        / (double) (gradient.point2.y - gradient.point1.y));
    const int start = juce::roundToInt ((gradient.point1.y - 0.5f) * (float) scale);
    const auto rows = area.getIntersection (g.getClipBounds());
    for (int y = rows.getY(); y < rows.getBottom(); ++y)
    {
        auto colour = juce::Colour (table[juce::jlimit (0, lastEntry, (y * scale - start) >> scaleBits)]);
        for (const auto layer : layers)
            colour = composited (colour, layer);
        g.setColour (colour);
        g.fillRect (rows.getX(), y, rows.getWidth(), 1);
    }
}

/** The part of a section that its opaque body and (when given) its tint cover completely: the
    tint's rectangle less its rounded corners and the dark theme's highlight line. */
struct SectionInterior
{
    juce::Rectangle<int> area;
    juce::Rectangle<int> section;
    std::optional<juce::Colour> tint;
};

/** A rounded rectangle with the given pixel-aligned holes cut out (even-odd), so a fill leaves
    the holes' pixels untouched and gives every other pixel exactly what the plain shape gives.
    Only holes inside the shape's fully covered part (clear of the rounded corners) are cut: a
    hole anywhere else would be filled instead. */
juce::Path roundedWithHoles (juce::Rectangle<float> r, float corner, const std::vector<juce::Rectangle<int>>& holes)
{
    juce::Path shape;
    shape.addRoundedRectangle (r, corner);
    const auto box = r.toNearestIntEdges();
    const int c = (int) std::ceil (corner);
    if (box.toFloat() != r)
        return shape;
    for (const auto& hole : holes)
    {
        if (box.reduced (c, 0).contains (hole) || box.reduced (0, c).contains (hole))
        {
            shape.addRectangle (hole.toFloat());
            shape.setUsingNonZeroWinding (false);
        }
    }
    return shape;
}
} // namespace

void VornelAudioProcessorEditor::paint (juce::Graphics& g)
{
    namespace face = vornel::ui::face;
    const auto& p = currentPalette;
    const auto h = (float) getHeight();

    // Deep inside each section the opaque body hides the window, the outer panel and the shadows
    // below it, and its tint over it gives one fixed colour (or shade) per pixel: those areas are
    // kept out of the layered drawing and filled once with the finished colour. Layering the
    // whole face with translucent fills is what made a full paint slow.
    std::vector<SectionInterior> interiors;
    if (p.panelFill.isOpaque())
    {
        const auto addInterior = [&interiors] (juce::Rectangle<int> covered, juce::Rectangle<int> section,
                                               std::optional<juce::Colour> tint) {
            // 6 clears the 4.8 tint corners and the body's 5.5 ones after the tint's 1-pixel inset.
            if (covered.getWidth() > 12 && covered.getHeight() > 12)
                interiors.push_back ({ covered.reduced (6), section, tint });
        };
        addInterior (headerBounds, headerBounds, std::nullopt);
        addInterior (face::tapeTintHalf (tapeCompBounds), tapeCompBounds, p.tapeTint);
        addInterior (face::compTintHalf (tapeCompBounds), tapeCompBounds, p.compTint);
        addInterior (eqBounds, eqBounds, p.eqTint);
        addInterior (bottomRightBounds, bottomRightBounds, p.outputTint);
        addInterior (inputBounds, inputBounds, p.meterTint);
        addInterior (bottomLeftBounds, bottomLeftBounds, p.tapeTint);
    }

    std::vector<juce::Rectangle<int>> underTints;
    for (const auto& interior : interiors)
        underTints.push_back (interior.area);

    // What lies below the section bodies shows only round their edges: the window, the outer
    // panel and the section shadows leave out the part each opaque body covers completely (all
    // but its 5.5 corners, and a pixel along the edges for screens of fractional scale), cut in
    // three pieces that do not overlap.
    std::vector<juce::Rectangle<int>> underBodies;
    if (p.panelFill.isOpaque())
        for (const auto& area : { headerBounds, inputBounds, tapeCompBounds, bottomLeftBounds, eqBounds, bottomRightBounds })
            if (area.getWidth() > 12 && area.getHeight() > 14)
            {
                const int x = area.getX(), y = area.getY(), w = area.getWidth(), bottom = area.getBottom();
                underBodies.push_back ({ x + 6, y + 1, w - 12, 6 });
                underBodies.push_back ({ x + 1, y + 7, w - 2, bottom - y - 14 });
                underBodies.push_back ({ x + 6, bottom - 7, w - 12, 6 });
            }

    // The window shade is opaque, so it is filled row by row. Between the rounded ends of the
    // outer panel and of its shadow each row is that shade with the shadow and the panel over
    // it, all the way across: one fill per row there, and the panel and its shadow are drawn as
    // shapes only at their ends.
    const auto outer = face::outerPanel (getWidth(), getHeight());
    const auto outerShadowColour = withAlphaByte (juce::Colours::black, 0x0b);
    const auto outerColour = withAlphaByte (p.panelFill, 0x94);
    const juce::ColourGradient background (p.backgroundTop, 0.0f, 0.0f, p.backgroundBottom, 0.0f, h, false);
    std::vector<juce::Rectangle<int>> underOuterMiddle = underBodies;
    {
        juce::Graphics::ScopedSaveState unclipped (g);
        for (const auto& area : underBodies)
            g.excludeClipRegion (area);
        const auto o = outer.toNearestIntEdges();
        if (p.backgroundTop.isOpaque() && p.backgroundBottom.isOpaque() && o.toFloat() == outer && o.getHeight() > 17)
        {
            // Full width from the shadow's top corner end (y + 1 + 8) to the panel's bottom one (y + h - 8).
            const juce::Rectangle<int> middle (o.getX(), o.getY() + 9, o.getWidth(), o.getHeight() - 17);
            {
                juce::Graphics::ScopedSaveState outsideMiddle (g);
                g.excludeClipRegion (middle);
                fillVerticalGradientRows (g, getLocalBounds(), background, {});
            }
            fillVerticalGradientRows (g, middle, background, { outerShadowColour, outerColour });
            underOuterMiddle = { middle };
        }
        else
        {
            g.setGradientFill (background);
            g.fillAll();
        }
    }

    g.setColour (outerShadowColour);
    g.fillPath (roundedWithHoles (outer.translated (0.0f, 1.0f), 8.0f, underOuterMiddle));
    g.setColour (outerColour);
    g.fillPath (roundedWithHoles (outer, 8.0f, underOuterMiddle));
    g.setColour (withAlphaByte (p.panelOutline, 0xd1));
    g.drawRoundedRectangle (outer, 8.0f, 0.8f);

    for (const auto& area : { headerBounds, inputBounds, tapeCompBounds, bottomLeftBounds, eqBounds, bottomRightBounds })
        drawSectionPanel (g, area, underBodies, underTints);

    const std::pair<juce::Rectangle<int>, juce::Colour> tints[] {
        { face::tapeTintHalf (tapeCompBounds), p.tapeTint }, { face::compTintHalf (tapeCompBounds), p.compTint },
        { eqBounds, p.eqTint }, { bottomRightBounds, p.outputTint }, { inputBounds, p.meterTint }, { bottomLeftBounds, p.tapeTint } };
    for (const auto& tint : tints)
    {
        const auto r = face::reducedClamped (tint.first.toFloat(), 1.0f);
        if (r.getWidth() > 0.0f && r.getHeight() > 0.0f)
        {
            g.setColour (withAlphaByte (tint.second, 0x52));
            g.fillPath (roundedWithHoles (r, 4.8f, underTints));
        }
    }

    for (const auto& interior : interiors)
    {
        const auto tint = interior.tint.has_value() ? withAlphaByte (*interior.tint, 0x52) : juce::Colours::transparentBlack;
        const auto body = sectionBodyFill (p, darkTheme, interior.section.toFloat());
        if (body.isGradient())
        {
            fillVerticalGradientRows (g, interior.area, *body.gradient, { tint });
        }
        else
        {
            g.setColour (composited (body.colour, tint));
            g.fillRect (interior.area);
        }
    }

    if (! headerBounds.isEmpty())
    {
        g.setColour (withAlphaByte (p.headerAccent, 0xf5));
        g.fillRoundedRectangle (face::headerUnderline (headerBounds), 0.7f);
    }

    g.setColour (withAlphaByte (p.textPrimary, 0xe6));
    g.setFont (vornel::compat::makeFont (11.0f, true));
    g.drawText ("INPUT", face::sectionTitle (inputBounds), juce::Justification::centredLeft, true);
    g.drawText ("EQ", face::sectionTitle (eqBounds), juce::Justification::centredLeft, true);

    if (! consoleBoxBounds.isEmpty())
    {
        const auto box = consoleBoxBounds.toFloat();
        const float midX = (float) (consoleBoxBounds.getX() + consoleBoxBounds.getWidth() / 2);
        g.setGradientFill (verticalGradient (withAlphaByte (p.accentGlow, 0x38), midX, box.getY(), withAlphaByte (p.baseTint, 0x14),
                                             box.getBottom()));
        g.fillRoundedRectangle (face::reducedClamped (box, 1.0f), 6.0f);
        g.setColour (withAlphaByte (p.edge, 0xb2));
        g.drawRoundedRectangle (box, 6.0f, 1.0f);
    }

    drawActivityLed (g, consoleLedLabel.getBounds(), consoleActivity);
    if (tapeAdvanced)
        drawActivityLed (g, tapeLedLabel.getBounds(), tapeActivity);

    if (! reelBounds.isEmpty())
        drawTapeDeck (g);
    drawLevelMeters (g);
    drawReductionMeter (g, meterBarBounds[4], grDisplayDb);
    if (! deEssMeterBounds.isEmpty())
        drawReductionMeter (g, deEssMeterBounds, deEssDisplayDb);
    const auto& bar0 = meterBarBounds[0];
    drawMeterScale (g, levelScaleBounds, { bar0.getX(), bar0.getY() + 1, bar0.getWidth(), std::max (0, bar0.getHeight() - 2) },
                    { -60.0f, -40.0f, -20.0f, -10.0f, -6.0f, -3.0f, 0.0f }, -60.0f, 0.0f, true, true);
    drawMeterScale (g, grScaleBounds, meterBarBounds[4], { 0.0f, 3.0f, 6.0f, 12.0f, 18.0f, 24.0f }, 0.0f, 24.0f, false, false);

    // Divider between the tape and compressor halves.
    {
        const int x = tapeCompBounds.getX() + tapeCompBounds.getWidth() / 2;
        const int top = tapeCompBounds.getY() + 12;
        const int bottom = tapeCompBounds.getBottom() - 12;
        if (bottom > top)
        {
            g.setColour (withAlphaByte (p.edge, 0x26));
            g.fillRect (x, top, 1, bottom - top);
        }
    }
}

void VornelAudioProcessorEditor::drawSectionPanel (juce::Graphics& g, juce::Rectangle<int> area,
                                                   const std::vector<juce::Rectangle<int>>& underBodies,
                                                   const std::vector<juce::Rectangle<int>>& underTints) const
{
    if (area.isEmpty())
        return;
    const auto& p = currentPalette;
    const auto r = area.toFloat();
    g.setColour (withAlphaByte (juce::Colours::black, 0x0b));
    g.fillPath (roundedWithHoles (r.translated (0.0f, 1.0f), 5.5f, underBodies));
    g.setFillType (sectionBodyFill (p, darkTheme, r));
    g.fillPath (roundedWithHoles (r, 5.5f, underTints));
    g.setColour (withAlphaByte (p.panelOutline, 0xe0));
    g.drawRoundedRectangle (r, 5.5f, 0.8f);
    if (darkTheme)
    {
        g.setColour (withAlphaByte (p.panelOutline.brighter (0.12f), 0x38));
        horizontalLine (g, roundHalfAway (r.getY() + 1.0), r.getX() + 6.0f, r.getRight() - 6.0f);
    }
}

void VornelAudioProcessorEditor::drawActivityLed (juce::Graphics& g, juce::Rectangle<int> area, float activity) const
{
    if (area.isEmpty())
        return;
    const auto& p = currentPalette;
    const auto lamp = face::lampRect (area).toFloat();
    const float t = std::clamp (activity, 0.0f, 1.0f);
    const auto c = t < 0.58f ? p.levelLow.interpolatedWith (p.levelMid, t / 0.58f)
                             : p.levelMid.interpolatedWith (p.levelHigh, (t - 0.58f) / 0.42f);
    const float glow = std::pow (t, 0.75f);

    const std::array<std::array<float, 3>, 4> glowLayers { { { 8.8f, 4.8f, 0.12f }, { 6.6f, 3.6f, 0.095f },
                                                             { 4.4f, 2.4f, 0.07f }, { 2.2f, 1.2f, 0.045f } } };
    for (const auto& layer : glowLayers)
    {
        g.setColour (withAlphaFraction (c, layer[2] * glow));
        fillPill (g, lamp.expanded (layer[0], layer[1]));
    }

    if (lamp.getWidth() > 0.0f && lamp.getHeight() > 0.0f)
    {
        g.setGradientFill (verticalGradient (p.edge.brighter (0.3f), lamp.getCentreX(), lamp.getY(), p.trackBackground.darker (0.3f),
                                             lamp.getBottom()));
        fillPill (g, lamp);
    }

    const auto well = face::reducedClamped (lamp, 1.3f);
    if (well.getWidth() > 0.0f && well.getHeight() > 0.0f)
    {
        const auto wellColour = p.meterTint.darker (0.2f);
        g.setGradientFill (verticalGradient (wellColour.brighter (0.15f), well.getCentreX(), well.getY(), wellColour, well.getBottom()));
        fillPill (g, well);
    }

    const auto lens = face::reducedClamped (well, 1.8f);
    if (lens.getWidth() > 0.0f && lens.getHeight() > 0.0f)
    {
        g.setGradientFill (lensGradient (lens, { { 0.0, withAlphaFraction (c.withMultipliedSaturation (0.72f).withMultipliedBrightness (0.55f + 0.3f * t), 0.2f + 0.4f * t) },
                                                 { 0.72, withAlphaFraction (c, 0.18f + 0.32f * t) },
                                                 { 1.0, withAlphaFraction (c.brighter (0.9f), 0.42f + 0.46f * t) } }));
        fillPill (g, lens);

        const juce::Rectangle<float> highlight (lens.getX() + 0.18f * lens.getWidth(), lens.getY() + 3.5f, 0.64f * lens.getWidth(),
                                                std::max (0.0f, lens.getHeight() - 7.0f));
        if (highlight.getWidth() > 0.0f && highlight.getHeight() > 0.0f)
        {
            g.setGradientFill (lensGradient (highlight, { { 0.0, withAlphaFraction (c.brighter (1.05f), 0.3f + 0.32f * t) },
                                                          { 0.65, withAlphaFraction (c.brighter (0.55f), 0.22f + 0.4f * t) },
                                                          { 1.0, withAlphaFraction (c.brighter (1.4f), 0.74f + 0.18f * t) } }));
            fillPill (g, highlight);
        }

        g.setColour (withAlphaFraction (juce::Colours::white, 0.12f + 0.16f * glow));
        fillPill (g, { lens.getX() + 4.0f, lens.getY() + 1.0f, std::max (0.0f, lens.getWidth() - 8.0f), std::max (2.0f, 0.22f * lens.getHeight()) });
    }

    if (lamp.getWidth() > 0.0f && lamp.getHeight() > 0.0f)
    {
        g.setColour (withAlphaByte (p.edge, 0x8c));
        g.drawRoundedRectangle (lamp, lamp.getHeight() * 0.5f, 1.0f);
    }
}

void VornelAudioProcessorEditor::paintOverChildren (juce::Graphics& g)
{
    const float a = consoleActivity;
    const auto slider = consoleAmountSlider.getBounds();
    // In Clean mode the amount does nothing and its slider is dimmed: a bar drawn over it would
    // hide the value it still shows. The lamp keeps showing the activity.
    if (! (a > 0.02f) || slider.isEmpty() || ! consoleAmountSlider.isEnabled())
        return;
    const auto& p = currentPalette;
    const auto bar = vornel::ui::face::consoleActivityBar (slider, a);
    juce::Colour colour;
    if (a < 0.35f)
        colour = withAlphaFraction (p.levelLow, 0.45f + 0.8f * a);
    else if (a < 0.7f)
        colour = withAlphaFraction (p.levelLow.interpolatedWith (p.levelMid, (a - 0.35f) / 0.35f), 0.55f + 0.3f * a);
    else
        colour = withAlphaFraction (p.levelMid.interpolatedWith (p.levelHigh, (a - 0.7f) / 0.3f), 0.65f + 0.2f * a);
    g.setColour (colour);
    g.fillRoundedRectangle (bar, 3.0f);
    g.setColour (withAlphaByte (colour, 0x1f));
    g.fillRoundedRectangle (bar.withY (bar.getY() - 2.0f).withHeight (10.0f), 4.0f);
}

//==============================================================================
void VornelAudioProcessorEditor::drawTapeDeck (juce::Graphics& g) const
{
    const auto& p = currentPalette;
    const auto d = vornel::ui::face::deckGeometry (reelBounds);
    const float R = d.reelRadius;
    const auto deckInk = darkTheme ? withAlphaByte (p.deckInkDark, 0xe0) : withAlphaByte (p.edge, 0xd1);
    const auto meterInk = darkTheme ? p.meterInkDark : p.edge;

    // Tape from the left reel's rim over the rollers and the head to the right reel.
    {
        const float s = std::sqrt (R * R - (0.48f * R) * (0.48f * R));
        juce::Path tape;
        tape.startNewSubPath (d.leftX + s, d.centreY + 0.48f * R);
        tape.lineTo (d.rollerAX, d.tapeY);
        tape.lineTo (d.middleX - 0.23f * R, d.tapeY - 1.8f);
        tape.lineTo (d.middleX + 0.23f * R, d.tapeY - 1.8f);
        tape.lineTo (d.rollerBX, d.tapeY);
        tape.lineTo (d.rightX - s, d.centreY + 0.48f * R);
        g.setColour (juce::Colour (darkTheme ? 0xff977454u : 0xff30231au));
        g.strokePath (tape, juce::PathStrokeType (1.65f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    drawTapeReel (g, d.leftX, d.centreY, R, (float) (reelPhase * 0.7), true);
    drawTapeReel (g, d.rightX, d.centreY, R, (float) reelPhase, false);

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
        arc.addCentredArc (P.x, P.y, rA, rA, 0.0f, -0.875f, 0.385f, true);
        g.setColour (darkTheme ? withAlphaByte (meterInk, 0xd1) : p.edge);
        g.strokePath (arc, juce::PathStrokeType (1.2f));
        juce::Path red;
        red.addCentredArc (P.x, P.y, rA, rA, 0.0f, 0.385f, 0.875f, true);
        g.setColour (p.levelHigh);
        g.strokePath (red, juce::PathStrokeType (3.0f));
    }
    for (int i = 0; i <= 8; ++i)
    {
        const float t = (float) i / 8.0f;
        const auto u = vornel::ui::face::vuDirection (t);
        const bool even = i % 2 == 0;
        const bool hot = t > 0.72f;
        const float a = even ? 4.0f : 2.0f, b = hot ? 4.0f : 2.0f;
        g.setColour (hot ? withAlphaByte (p.levelHigh, 0xb2) : withAlphaByte (meterInk, darkTheme ? 0xc2 : 0x99));
        g.drawLine ({ P + u * (rA - a), P + u * (rA + b) }, even ? 0.8f : 0.4f);
    }
    g.setFont (vornel::compat::makeFont (7.0f, true));
    const auto labelBox = [&P, rA] (float t) {
        return juce::Rectangle<float> (24.0f, 12.0f).withCentre (P + vornel::ui::face::vuDirection (t) * (rA + 10.0f));
    };
    g.setColour (darkTheme ? withAlphaByte (meterInk, 0xeb) : meterInk);
    g.drawText ("-20", labelBox (0.0f), juce::Justification::centred, true);
    g.setColour (p.levelHigh);
    g.drawText ("+3", labelBox (1.0f), juce::Justification::centred, true);

    g.setColour (withAlphaByte (meterInk, darkTheme ? 0xd1 : 0xb2));
    g.setFont (vornel::compat::makeFont (12.0f, true));
    g.drawText ("VU", juce::Rectangle<float> (d.middleX - 16.0f, P.y - 0.28f * rA - 8.0f, 32.0f, 16.0f), juce::Justification::centred, true);

    const auto lc = d.peakLamp;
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
    g.setColour (withAlphaByte (meterInk, darkTheme ? 0xc2 : 0x99));
    g.setFont (vornel::compat::makeFont (5.5f, true));
    g.drawText ("PEAK", juce::Rectangle<float> (lc.x + 5.0f, lc.y - 4.0f, 24.0f, 8.0f), juce::Justification::centredLeft, true);

    {
        const float t = std::clamp (tapeActivity, 0.0f, 1.0f);
        const auto u = vornel::ui::face::vuDirection (t);
        const auto tip = P + u * (rA - 2.0f);
        g.setColour (withAlphaByte (p.trackBackground, 0x1f));
        g.drawLine ({ P, tip }, 3.0f);
        g.setColour (t > 0.72f ? p.levelHigh : withAlphaByte (p.textPrimary, 0xcc));
        g.drawLine ({ P + u * 6.0f, tip }, 1.0f);
    }

    juce::Path cap;
    cap.addCentredArc (P.x, P.y, 5.0f, 5.0f, 0.0f, -juce::MathConstants<float>::halfPi - juce::MathConstants<float>::pi,
                       -juce::MathConstants<float>::halfPi, true);
    cap.closeSubPath();
    g.setColour (p.meterTint.darker (0.3f));
    g.fillPath (cap);
    g.setColour (withAlphaByte (meterInk, darkTheme ? 0xad : 0x80));
    g.strokePath (cap, juce::PathStrokeType (0.8f));
}

void VornelAudioProcessorEditor::drawTapeReel (juce::Graphics& g, float cx, float cy, float R, float angle, bool full) const
{
    const auto& p = currentPalette;
    const juce::Point<float> C (cx, cy);
    const auto deckInk = darkTheme ? withAlphaByte (p.deckInkDark, 0xe0) : withAlphaByte (p.edge, 0xd1);
    const float packRadius = (full ? 0.69f : 0.27f) * R;
    const auto circle = [&C] (float r) { return juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (C); };
    const auto at = [&C] (float r, float a) { return C + juce::Point<float> (r * std::sin (a), -r * std::cos (a)); };

    g.setColour (withAlphaByte (p.reelFace, darkTheme ? 0x57 : 0x2e));
    g.fillEllipse (circle (R));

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
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (window);
            g.setColour (p.panelFill);
            g.fillPath (window);
            g.setColour (juce::Colour (darkTheme ? 0xff4c392cu : 0xff463428u));
            g.fillEllipse (circle (packRadius));
        }
        g.setColour (withAlphaMultiplied (deckInk, 0.56f));
        g.strokePath (window, juce::PathStrokeType (0.65f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    g.setColour (deckInk);
    g.drawEllipse (circle (R), 1.25f);
    g.setColour (withAlphaMultiplied (deckInk, 0.34f));
    g.drawEllipse (circle (0.9f * R), 0.65f);
    g.setColour (p.panelFill);
    g.fillEllipse (circle (0.16f * R));
    g.setColour (deckInk);
    g.drawEllipse (circle (0.16f * R), 0.9f);
    g.setColour (p.headerAccent);
    g.fillEllipse (circle (2.0f));
}

juce::Colour VornelAudioProcessorEditor::meterDividerColour() const
{
    return darkTheme ? withAlphaByte (currentPalette.meterDividerDark, 0x6b) : withAlphaByte (juce::Colours::black, 0x38);
}

juce::Colour VornelAudioProcessorEditor::meterOutlineColour() const
{
    return darkTheme ? withAlphaByte (currentPalette.meterInkDark, 0xad) : withAlphaByte (currentPalette.edge, 0x80);
}

void VornelAudioProcessorEditor::drawLevelMeters (juce::Graphics& g) const
{
    namespace face = vornel::ui::face;
    const auto& p = currentPalette;
    for (size_t i = 0; i < 4; ++i)
    {
        const auto& bar = meterBarBounds[i];
        const int x = bar.getX(), y = bar.getY(), w = bar.getWidth();
        const int ih = std::max (0, bar.getHeight() - 2);
        const int yB = y + 1 + ih;
        const juce::Rectangle<float> inner ((float) x, (float) y + 1.0f, (float) w, (float) ih);
        const float left = (float) x + 1.0f, right = (float) (x + w - 1);

        g.setColour (p.meterTint);
        g.fillRoundedRectangle (inner, 3.0f);

        if (const int level = face::levelPixels (rmsDisplayDb[i], ih); level > 0)
        {
            juce::ColourGradient fill (p.levelLow, (float) (x + w / 2), (float) yB, p.levelHigh, (float) (x + w / 2), (float) y + 1.0f, false);
            fill.addColour (0.75, p.levelMid);
            g.setGradientFill (fill);
            g.fillRoundedRectangle ((float) x, (float) (yB - level), (float) w, (float) level, 3.0f);
        }

        g.setColour (meterDividerColour());
        for (int k = 1; k <= 11; ++k)
            horizontalLine (g, y + 1 + (k * ih) / 12, left, right);

        g.setColour (p.levelMid.brighter (0.3f));
        horizontalLine (g, yB - face::levelPixels (peakDisplayDb[i], ih), left, right);
        g.setColour (p.levelMid.darker (0.1f));
        horizontalLine (g, yB - face::levelPixels (peakHoldDb[i], ih), left, right);

        const bool clipLit = clipHoldTicks[i] > 0;
        g.setColour (clipLit ? p.levelHigh : withAlphaByte (p.levelHigh, 0x40));
        horizontalLine (g, y + 1, (float) x, (float) (x + w));
        if (clipLit)
            horizontalLine (g, y + 2, (float) x, (float) (x + w));

        g.setColour (meterOutlineColour());
        g.drawRoundedRectangle (inner, 3.0f, 1.0f);
    }
}

void VornelAudioProcessorEditor::drawReductionMeter (juce::Graphics& g, juce::Rectangle<int> area, float reductionDb) const
{
    const auto& p = currentPalette;
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto r = area.toFloat();
    g.setColour (p.meterTint);
    g.fillRoundedRectangle (r, 3.0f);

    if (const int lit = vornel::ui::face::reductionPixels (reductionDb, h); lit > 0)
    {
        juce::ColourGradient fill (p.levelLow, (float) (x + w / 2), (float) (y + h), p.levelHigh, (float) (x + w / 2), (float) y, false);
        fill.addColour (0.65, p.levelMid);
        g.setGradientFill (fill);
        g.fillRoundedRectangle ((float) x, (float) (y + h - lit), (float) w, (float) lit, 3.0f);
    }

    g.setColour (meterDividerColour());
    for (int k = 1; k <= 7; ++k)
        horizontalLine (g, y + (k * h) / 8, (float) x + 1.0f, (float) (x + w - 1));

    g.setColour (meterOutlineColour());
    g.drawRoundedRectangle (r, 3.0f, 1.0f);
}

void VornelAudioProcessorEditor::drawMeterScale (juce::Graphics& g, juce::Rectangle<int> scaleArea, juce::Rectangle<int> barArea,
                                                 std::initializer_list<float> values, float minDb, float maxDb, bool scaleOnLeft,
                                                 bool showPlus) const
{
    const auto& p = currentPalette;
    const int tickLeft = scaleOnLeft ? barArea.getX() - 4 : barArea.getRight() + 1;
    const int tickRight = scaleOnLeft ? barArea.getX() - 1 : barArea.getRight() + 4;
    g.setFont (vornel::compat::makeFont (9.0f, false));
    const auto tickColour = withAlphaByte (darkTheme ? p.meterInkDark : p.edge, darkTheme ? 0xb2 : 0x80);
    const auto labelColour = darkTheme ? withAlphaByte (p.meterInkDark, 0xe6) : withAlphaByte (p.textPrimary, 0xbf);
    for (const float v : values)
    {
        const int y = vornel::ui::face::scaleTickY (v, minDb, maxDb, barArea);
        g.setColour (tickColour);
        horizontalLine (g, y, (float) tickLeft, (float) tickRight);
        const juce::String text = juce::String (showPlus && v > 0.01f ? "+" : "") + juce::String (roundHalfAway (v));
        g.setColour (labelColour);
        g.drawText (text, juce::Rectangle<float> ((float) scaleArea.getX(), (float) y - 7.0f, (float) scaleArea.getWidth(), 14.0f),
                    scaleOnLeft ? juce::Justification::centredRight : juce::Justification::centredLeft, true);
    }
}

void VornelAudioProcessorEditor::resized()
{
    const auto area = getLocalBounds().reduced (14);
    headerBounds = area.withHeight (28);
    const juce::Rectangle<int> topRow (area.getX(), headerBounds.getBottom() + 8, area.getWidth(), 290);
    inputBounds = topRow.withWidth (190);
    tapeCompBounds = topRow.withTrimmedLeft (198);
    const juce::Rectangle<int> bottomRow (area.getX(), topRow.getBottom() + 8, area.getWidth(),
                                          area.getBottom() - topRow.getBottom() - 8);
    bottomLeftBounds = bottomRow.withWidth (220);
    bottomRightBounds = bottomRow.withTrimmedLeft (bottomRow.getWidth() - 250);
    eqBounds = bottomRow.withTrimmedLeft (228).withTrimmedRight (258);

    // Header row, from the left.
    auto row = headerBounds.reduced (2);
    titleLabel.setBounds (row.removeFromLeft (72));
    auto subtitleSlot = row.removeFromLeft (145);
    subtitleLabel.setBounds (subtitleSlot.removeFromLeft (100));
    if (updateIndicator != nullptr)   // JUCE lays out once before the indicator exists
        updateIndicator->setBounds (subtitleSlot);
    row.removeFromLeft (8);
    prevPresetButton.setBounds (row.removeFromLeft (24));
    presetNameButton.setBounds (row.removeFromLeft (176).reduced (0, 1));
    nextPresetButton.setBounds (row.removeFromLeft (24));

    // ... and from the right.
    themeButton.setBounds (row.removeFromRight (50));
    row.removeFromRight (10);
    storeSlotBButton.setBounds (row.removeFromRight (48));
    storeSlotAButton.setBounds (row.removeFromRight (48));
    row.removeFromRight (10);
    slotBButton.setBounds (row.removeFromRight (28));
    slotAButton.setBounds (row.removeFromRight (28));
    row.removeFromRight (10);
    redoButton.setBounds (row.removeFromRight (42));
    undoButton.setBounds (row.removeFromRight (42));
    row.removeFromRight (10);
    os4xButton.setBounds (row.removeFromRight (30).reduced (1, 0));
    os2xButton.setBounds (row.removeFromRight (30).reduced (1, 0));
    os1xButton.setBounds (row.removeFromRight (30).reduced (1, 0));
    qualityLabel.setBounds (row.removeFromRight (48));

    // INPUT column: a painted title, the meter area, then the meter labels.
    auto inputInner = inputBounds.reduced (8);
    inputInner.removeFromTop (24);
    const auto meterLabelRow = inputInner.removeFromBottom (20);
    const auto meterArea = inputInner;
    levelScaleBounds = meterArea.withWidth (24);
    grScaleBounds = meterArea.withTrimmedLeft (meterArea.getWidth() - 24);
    for (int i = 0; i < 5; ++i)
        meterBarBounds[(size_t) i] = juce::Rectangle<int> (meterArea.getX() + 26 + 24 * i, meterArea.getY(), 24, meterArea.getHeight())
                                         .reduced (3, 2);
    const int labelY = meterLabelRow.getY();
    inMeterLabel.setBounds (meterBarBounds[0].getX(), labelY, meterBarBounds[1].getRight() - meterBarBounds[0].getX(), 18);
    outMeterLabel.setBounds (meterBarBounds[2].getX(), labelY, meterBarBounds[3].getRight() - meterBarBounds[2].getX(), 18);
    grMeterLabel.setBounds (meterBarBounds[4].getCentreX() - 12, labelY, 24, 18);
    const int readoutX = std::max (grScaleBounds.getX() - 2, meterBarBounds[4].getCentreX() + 14);
    grReadoutLabel.setBounds (readoutX, labelY, inputBounds.getRight() - readoutX, 18);

    // Tape half: top line from the right, machine row, then the deck or the knob grid.
    tapeAdvancedButton.setBounds (570, 54, 74, 20);
    tapeResetButton.setBounds (522, 54, 44, 20);
    tapeInputSlider.setBounds (476, 53, 20, 22);
    tapeInputLabel.setBounds (495, 54, 22, 20);
    tapeLedLabel.setBounds (tapeAdvanced ? juce::Rectangle<int> (441, 54, 36, 20) : juce::Rectangle<int>());
    tapeTitleLabel.setBounds (212, 54, tapeAdvanced ? 225 : 261, 20);
    {
        const std::array<juce::TextButton*, 3> machines { &tapeMasterButton, &tapeClassicButton, &tapeVintageButton };
        for (int i = 0; i < 3; ++i)
            machines[(size_t) i]->setBounds (216 + 143 * i, 78, 139, 22);
    }
    // The bottom row sits 26 pixels further right in the advanced view, where the mix knob has left it.
    const int speedShift = tapeAdvanced ? 26 : 0;
    tapeSpeedLabel.setBounds (261 + speedShift, 318, 36, 20);
    tapeSpeed15Button.setBounds (300 + speedShift, 318, 44, 20);
    tapeSpeed30Button.setBounds (348 + speedShift, 318, 44, 20);
    tapeLevelMatchButton.setBounds (395 + speedShift, 318, 72, 20);
    tapeOnButton.setBounds (469 + speedShift, 318, 74, 20);
    if (tapeAdvanced)
    {
        const std::array<std::pair<juce::Label*, juce::Slider*>, 6> cells { {
            { &tapeDriveLabel, &tapeDriveSlider }, { &tapeCharacterLabel, &tapeCharacterSlider },
            { &tapeCompLabel, &tapeCompSlider }, { &tapeHfSoftLabel, &tapeHfSoftSlider },
            { &tapeLfBumpLabel, &tapeLfBumpSlider }, { &tapeMixLabel, &tapeMixSlider } } };
        for (size_t i = 0; i < cells.size(); ++i)
        {
            const int x = 216 + 144 * (int) (i % 3);
            const int y = i < 3 ? 107 : 215;
            cells[i].first->setBounds (x, y, 136, 14);
            cells[i].second->setBounds (x, y + 14, 136, 72);
        }
    }
    else
    {
        reelBounds = { 212, 103, 433, 217 };
        tapeMixSlider.setBounds (550, 317, 20, 22);
        tapeMixLabel.setBounds (571, 318, 24, 20);
    }

    // Compressor half.
    compAdvancedButton.setBounds (1011, 54, 74, 20);
    compResetButton.setBounds (963, 54, 44, 20);
    compTitleLabel.setBounds (653, 54, 309, 20);
    {
        const std::array<std::pair<juce::Component*, juce::Rectangle<int>>, 8> simpleRow { {
            { &compSimpleAttackLabel, { 655, 78, 36, 22 } }, { &attackFastButton, { 692, 78, 55, 22 } },
            { &attackMedButton, { 751, 78, 55, 22 } }, { &attackSlowButton, { 810, 78, 56, 22 } },
            { &compSimpleReleaseLabel, { 871, 78, 36, 22 } }, { &releaseFastButton, { 908, 78, 55, 22 } },
            { &releaseMedButton, { 967, 78, 55, 22 } }, { &releaseSlowButton, { 1026, 78, 57, 22 } } } };
        for (const auto& entry : simpleRow)
            entry.first->setBounds (compAdvanced ? juce::Rectangle<int>() : entry.second);
    }
    {
        auto placeCell = [] (juce::Label& label, juce::Slider& slider, int column, int gridRow) {
            const int x = 657 + 144 * column;
            const int y = gridRow == 0 ? 107 : 215;
            label.setBounds (x, y, 136, 14);
            slider.setBounds (x, y + 14, 136, 72);
        };
        if (compAdvanced)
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
            placeCell (compThresholdLabel, compThresholdSlider, 0, 0);
            placeCell (compOutputLabel, compOutputSlider, 1, 0);
            placeCell (compDryMixLabel, compDryMixSlider, 2, 0);
        }
    }
    compOnButton.setBounds (653, 318, 88, 20);

    // Bottom-left column: console rows, the HP and LP bands, distortion.
    consoleBoxBounds = { 22, 356, 204, 48 };
    consoleTitleLabel.setBounds (26, 360, 34, 20);
    consoleThickButton.setBounds (61, 360, 44, 20);
    consolePunchButton.setBounds (109, 360, 44, 20);
    consoleFocusButton.setBounds (157, 360, 46, 20);
    consoleLedLabel.setBounds (206, 360, 16, 20);
    consoleAmountLabel.setBounds (26, 382, 28, 18);
    consoleAmountSlider.setBounds (54, 382, 168, 18);
    for (int i = 0; i < 2; ++i)
    {
        auto& band = eqBands[i == 0 ? 0u : 7u];
        const int x = 26 + 102 * i;
        band.nameLabel.setBounds (x, 410, 94, 16);
        band.freqSlider.setBounds (x, 430, 94, 56);
        band.enableButton.setBounds (x + 23, 490, 48, 20);
        band.gainSlider.setBounds ({});
        band.qSlider.setBounds ({});
    }
    distTitleLabel.setBounds (26, 538, 144, 22);
    distOnButton.setBounds (163, 538, 66, 22);
    distTubeButton.setBounds (27, 562, 45, 20);
    distXfmrButton.setBounds (76, 562, 45, 20);
    distExciteButton.setBounds (125, 562, 45, 20);
    distClipButton.setBounds (174, 562, 47, 20);
    {
        const std::array<std::pair<juce::Slider*, juce::Label*>, 3> knobs { {
            { &distDriveSlider, &distDriveLabel }, { &distToneSlider, &distToneLabel }, { &distMixSlider, &distMixLabel } } };
        for (int i = 0; i < 3; ++i)
        {
            knobs[(size_t) i].first->setBounds (28 + 65 * i, 586, 60, 46);
            knobs[(size_t) i].second->setBounds (26 + 65 * i, 632, 65, 12);
        }
    }

    // Equaliser: switches on the top line, then six band columns.
    eqPrePostButton.setBounds (286, 354, 44, 20);
    eqResetButton.setBounds (332, 354, 46, 20);
    eqOnButton.setBounds (738, 354, 84, 20);
    for (int k = 0; k < 6; ++k)
    {
        auto& band = eqBands[(size_t) k + 1];
        const int x = 251 + 95 * k;
        band.nameLabel.setBounds (x, 379, 89, 16);
        band.freqSlider.setBounds (x, 402, 89, 72);
        band.listenButton.setBounds (x + 75, 440, 20, 20);
        band.listenButton.toFront (false);   // it overlaps the frequency knob's corner
        band.gainSlider.setBounds (x, 485, 89, 72);
        band.qSlider.setBounds (k == 5 ? juce::Rectangle<int>() : juce::Rectangle<int> (x, 569, 89, 72));
        band.enableButton.setBounds ({});
    }

    // Bottom-right column: de-esser, output.
    deEssOnButton.setBounds (846, 354, 84, 20);
    deEssDeltaButton.setBounds (934, 354, 60, 20);
    deEssAmountSlider.setBounds (928, 380, 52, 52);
    deEssAmountLabel.setBounds (846, 432, 216, 14);
    deEssMeterBounds = { 1068, 354, 8, 110 };
    outputTitleLabel.setBounds (842, 468, 238, 16);
    outputGainSlider.setBounds (842, 490, 238, 72);
    protectButton.setBounds (842, 568, 72, 18);
    ceilingLabel.setBounds (842, 588, 40, 18);
    ceilingSlider.setBounds (882, 588, 198, 18);
    magicAirButton.setBounds (843, 610, 115, 22);
    magicWidenButton.setBounds (964, 610, 115, 22);
    masterBypassButton.setBounds (842, 636, 238, 14);

    // Present for their attachments and state, but given no area.
    for (juce::Component* c : std::initializer_list<juce::Component*> { &consoleDescriptionLabel, &hpSlopeLabel, &hpSlopeBox,
                                                                        &lpSlopeLabel, &lpSlopeBox, &magicTitleLabel })
        c->setBounds ({});
}
