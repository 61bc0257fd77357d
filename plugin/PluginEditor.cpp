#include "plugin/PluginEditor.h"

#include "plugin/JuceCompat.h"
#include "plugin/PluginProcessor.h"

#include <algorithm>

namespace
{
using vornel::compat::roundHalfAway;

constexpr int kSlotRadioGroup = 48001;
constexpr float kFadeStepPerTick = 1.0f / 22.0f;   // a theme cross-fade takes 22 timer ticks

constexpr const char* kBandPrefixes[8] { "HP", "LS", "B1", "B2", "B3", "B4", "HS", "LP" };

bool isOn (float rawValue) noexcept
{
    return rawValue > 0.5f;
}
} // namespace

//==============================================================================
void VornelAudioProcessorEditor::BandListenButton::paintButton (juce::Graphics&, bool, bool)
{
    // Drawn by the equaliser section once its listen buttons are shown.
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

    // Title and subtitle.
    configureLabel (titleLabel, 17.0f, juce::Justification::centredLeft);
    titleLabel.setText ("VORNEL", juce::dontSendNotification);
    addAndMakeVisible (titleLabel);
    configureLabel (subtitleLabel, 8.5f, juce::Justification::centredLeft);
    subtitleLabel.setText ("CHANNEL ARCHITECTURE", juce::dontSendNotification);
    addAndMakeVisible (subtitleLabel);

    // Update notifier: the first editor a processor ever has creates its service.
    if (processorRef.updateService == nullptr)
        processorRef.updateService = std::make_unique<hvk::updates::Service> (
            hvk::updates::makeVornelConfig (processorRef.wrapperType));
    updateIndicator = std::make_unique<hvk::updates::Indicator> (*processorRef.updateService);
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

    undoButton.onClick = [this] {
        auto& history = processorRef.undoManager;
        if (! history.canUndo())
            return;
        history.undo();
        markEverythingDirty();
    };
    redoButton.onClick = [this] {
        auto& history = processorRef.undoManager;
        if (! history.canRedo())
            return;
        history.redo();
        markEverythingDirty();
    };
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

    // Sections whose controls bind through clicks rather than handlers need their buttons to
    // toggle; their own handlers and looks come with the section controls.
    for (auto* b : { &eqPrePostButton, &magicAirButton, &magicWidenButton, &masterBypassButton })
        b->setClickingTogglesState (true);

    // Slope boxes: hidden, but attached, so the slopes keep their values.
    for (auto* box : { &hpSlopeBox, &lpSlopeBox })
        box->addItemList ({ "12 dB/Oct", "18 dB/Oct", "24 dB/Oct" }, 1);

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
        const auto id = oversamplingBox.getSelectedId();
        os1xButton.setToggleState (id == 1, juce::dontSendNotification);
        os2xButton.setToggleState (id == 2, juce::dontSendNotification);
        os4xButton.setToggleState (id == 3, juce::dontSendNotification);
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

    // Band sliders and their attachments, per band: frequency, gain, Q.
    for (size_t i = 0; i < eqBands.size(); ++i)
    {
        const juce::String prefix (kBandPrefixes[i]);
        auto& band = eqBands[i];
        bandSliderAttachments.push_back (std::make_unique<SliderAttachment> (valueTreeState, prefix + "_FREQ", band.freqSlider));
        bandSliderAttachments.push_back (std::make_unique<SliderAttachment> (valueTreeState, prefix + "_GAIN", band.gainSlider));
        bandSliderAttachments.push_back (std::make_unique<SliderAttachment> (valueTreeState, prefix + "_Q", band.qSlider));
    }

    tapeInputAttachment = std::make_unique<SliderAttachment> (valueTreeState, "SAT_INPUT_DB", tapeInputSlider);

    // Attachments, in this order; each brings its control to the parameter's value.
    outputGainAttachment = std::make_unique<SliderAttachment> (valueTreeState, "OUTPUT_GAIN", outputGainSlider);
    protectAttachment = std::make_unique<ButtonAttachment> (valueTreeState, "OUTPUT_PROTECT_ON", protectButton);
    ceilingAttachment = std::make_unique<SliderAttachment> (valueTreeState, "OUTPUT_CEILING_DB", ceilingSlider);
    hpSlopeAttachment = std::make_unique<ComboBoxAttachment> (valueTreeState, "HP_SLOPE", hpSlopeBox);
    lpSlopeAttachment = std::make_unique<ComboBoxAttachment> (valueTreeState, "LP_SLOPE", lpSlopeBox);
    oversamplingAttachment = std::make_unique<ComboBoxAttachment> (valueTreeState, "OS_FACTOR", oversamplingBox);
    eqPostAttachment = std::make_unique<ButtonAttachment> (valueTreeState, "EQ_POST", eqPrePostButton);
    eqPrePostButton.setButtonText (eqPrePostButton.getToggleState() ? "Post" : "Pre");
    eqOnAttachment = std::make_unique<ButtonAttachment> (valueTreeState, "EQ_BYPASS", eqOnButton);
    tapeDriveAttachment = std::make_unique<SliderAttachment> (valueTreeState, "SAT_DRIVE", tapeDriveSlider);
    tapeCharacterAttachment = std::make_unique<SliderAttachment> (valueTreeState, "SAT_CHAR", tapeCharacterSlider);
    tapeCompAttachment = std::make_unique<SliderAttachment> (valueTreeState, "SAT_COMP", tapeCompSlider);
    tapeHfSoftAttachment = std::make_unique<SliderAttachment> (valueTreeState, "SAT_HFSOFT", tapeHfSoftSlider);
    tapeLfBumpAttachment = std::make_unique<SliderAttachment> (valueTreeState, "SAT_LFBUMP", tapeLfBumpSlider);
    tapeMixAttachment = std::make_unique<SliderAttachment> (valueTreeState, "SAT_MIX", tapeMixSlider);
    tapeOnAttachment = std::make_unique<ButtonAttachment> (valueTreeState, "SAT_BYPASS", tapeOnButton);
    tapeLevelMatchAttachment = std::make_unique<ButtonAttachment> (valueTreeState, "SAT_LEVEL_MATCH_ON", tapeLevelMatchButton);
    compInputAttachment = std::make_unique<SliderAttachment> (valueTreeState, "COMP_INPUT_GAIN_DB", compInputSlider);
    compThresholdAttachment = std::make_unique<SliderAttachment> (valueTreeState, "COMP_CEILING_DB", compThresholdSlider);
    compAttackAttachment = std::make_unique<SliderAttachment> (valueTreeState, "COMP_ATTACK_RELEASE_MS", compAttackSlider);
    compReleaseAttachment = std::make_unique<SliderAttachment> (valueTreeState, "COMP_RELEASE_MS", compReleaseSlider);
    compOutputAttachment = std::make_unique<SliderAttachment> (valueTreeState, "COMP_OUTPUT_GAIN_DB", compOutputSlider);
    compDryMixAttachment = std::make_unique<SliderAttachment> (valueTreeState, "COMP_DRY_MIX", compDryMixSlider);
    compOnAttachment = std::make_unique<ButtonAttachment> (valueTreeState, "COMP_BYPASS", compOnButton);
    magicAirAttachment = std::make_unique<ButtonAttachment> (valueTreeState, "MAGIC_AIR", magicAirButton);
    magicWidenAttachment = std::make_unique<ButtonAttachment> (valueTreeState, "MAGIC_WIDEN", magicWidenButton);
    masterBypassAttachment = std::make_unique<ButtonAttachment> (valueTreeState, "MASTER_BYPASS", masterBypassButton);
    consoleAmountAttachment = std::make_unique<SliderAttachment> (valueTreeState, "CONSOLE_AMOUNT", consoleAmountSlider);

    // De-esser and distortion attachments.
    deEssAmountAttachment = std::make_unique<SliderAttachment> (valueTreeState, "DEESS_AMOUNT", deEssAmountSlider);
    deEssOnAttachment = std::make_unique<ButtonAttachment> (valueTreeState, "DEESS_BYPASS", deEssOnButton);
    deEssDeltaAttachment = std::make_unique<ButtonAttachment> (valueTreeState, "DEESS_DELTA", deEssDeltaButton);
    distDriveAttachment = std::make_unique<SliderAttachment> (valueTreeState, "DIST_DRIVE", distDriveSlider);
    distToneAttachment = std::make_unique<SliderAttachment> (valueTreeState, "DIST_TONE", distToneSlider);
    distMixAttachment = std::make_unique<SliderAttachment> (valueTreeState, "DIST_MIX", distMixSlider);
    distOnAttachment = std::make_unique<ButtonAttachment> (valueTreeState, "DIST_BYPASS", distOnButton);

    syncEqBandButtonsFromState();
    syncCompSimpleTimeButtonsFromState();
    refreshMagicConsoleDescription();
    updateAdvancedVisibility();

    lastConsoleMode = consoleModeIndex();
    lastConsoleAmount = std::clamp (rawValue ("CONSOLE_AMOUNT") * 0.01f, 0.0f, 1.0f);

    currentPalette = fadeFromPalette = vornel::ui::themePaletteFor (darkTheme, lastConsoleMode);
    applyUxTheme();
    resized();
    syncSectionControlStates();
    resized();
    startTimer (13);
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

float VornelAudioProcessorEditor::rawValue (const char* parameterId) const
{
    auto* value = valueTreeState.getRawParameterValue (parameterId);
    return value != nullptr ? value->load() : 0.0f;
}

int VornelAudioProcessorEditor::consoleModeIndex() const
{
    return std::clamp (roundHalfAway (rawValue ("CONSOLE_MODE")), 0, 3);
}

void VornelAudioProcessorEditor::markEverythingDirty()
{
    // Whatever the undone or redone step touched, every stage recomputes and the latency is
    // reported again at the next block.
    processorRef.coeffsInitialised.store (false);
    processorRef.coeffsSmoothing.store (true);
    processorRef.eqDirty.store (true);
    processorRef.tapeSatDirty.store (true);
    processorRef.tapeToneDirty.store (true);
    processorRef.compDirty.store (true);
    processorRef.magicDirty.store (true);
    processorRef.latencyDirty.store (true);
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
    undoButton.setEnabled (processorRef.undoManager.canUndo());
    redoButton.setEnabled (processorRef.undoManager.canRedo());
}

void VornelAudioProcessorEditor::updateAdvancedVisibility() {}
void VornelAudioProcessorEditor::syncEqBandButtonsFromState() {}
void VornelAudioProcessorEditor::syncCompSimpleTimeButtonsFromState() {}
void VornelAudioProcessorEditor::refreshMagicConsoleDescription() {}

//==============================================================================
void VornelAudioProcessorEditor::timerCallback()
{
    // Section signature: any change of the switches, the listen state or the history resyncs.
    {
        const int band = std::clamp (processorRef.listenBand.load(), 0, 7);
        const int style = std::clamp (roundHalfAway (rawValue ("DIST_STYLE")), 0, 3);
        int signature = band | (style << 3);
        auto bit = [&signature] (int index, bool on) { if (on) signature |= 1 << index; };
        bit (6, processorRef.undoManager.canRedo());
        bit (7, processorRef.undoManager.canUndo());
        bit (8, processorRef.listenActive.load());
        bit (9, isOn (rawValue ("EQ_BYPASS")));
        bit (10, isOn (rawValue ("DEESS_DELTA")));
        bit (11, isOn (rawValue ("DEESS_BYPASS")));
        bit (12, isOn (rawValue ("COMP_BYPASS")));
        bit (13, isOn (rawValue ("SAT_BYPASS")));
        bit (14, isOn (rawValue ("DIST_BYPASS")));
        bit (15, isOn (rawValue ("LP_ON")));
        bit (16, isOn (rawValue ("HP_ON")));
        bit (17, isOn (rawValue ("OUTPUT_PROTECT_ON")));

        if (signature != sectionStateSignature)
        {
            sectionStateSignature = signature;
            syncSectionControlStates();
        }
    }

    // Console mode changes cross-fade to the new palette; amount changes only recolour.
    {
        const int mode = consoleModeIndex();
        const float amount = std::clamp (rawValue ("CONSOLE_AMOUNT") * 0.01f, 0.0f, 1.0f);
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
            lastConsoleMode = mode;
            lastConsoleAmount = amount;
            applyUxTheme();
        }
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
}

//==============================================================================
void VornelAudioProcessorEditor::paint (juce::Graphics& g)
{
    const auto& p = currentPalette;
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    g.setGradientFill (juce::ColourGradient (p.backgroundTop, 0.0f, 0.0f, p.backgroundBottom, 0.0f, h, false));
    g.fillAll();

    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x0b));
    g.fillRoundedRectangle (6.0f, 7.0f, w - 12.0f, h - 12.0f, 8.0f);
    g.setColour (p.panelFill.withAlpha ((juce::uint8) 0x94));
    g.fillRoundedRectangle (6.0f, 6.0f, w - 12.0f, h - 12.0f, 8.0f);
    g.setColour (p.panelOutline.withAlpha ((juce::uint8) 0xd1));
    g.drawRoundedRectangle (6.0f, 6.0f, w - 12.0f, h - 12.0f, 8.0f, 0.8f);

    if (! headerBounds.isEmpty())
    {
        const auto header = headerBounds.toFloat();
        g.setColour (p.headerAccent.withAlpha ((juce::uint8) 0xf5));
        g.fillRoundedRectangle (header.getX() + 9.0f, header.getBottom() - 2.3f, 195.0f, 1.4f, 0.7f);
    }
}

void VornelAudioProcessorEditor::paintOverChildren (juce::Graphics&) {}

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
}
