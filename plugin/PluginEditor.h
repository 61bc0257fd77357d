#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "presets/PresetManager.h"
#include "ui/ThemePalette.h"
#include "ui/VintageLookAndFeel.h"
#include "updates/Indicator.h"

#include <array>
#include <memory>
#include <vector>

class VornelAudioProcessor;
class DesktopServices;

/** The plug-in's window: a fixed 1100 x 670 face holding every control, bound to the processor's
    parameters. Message thread only. Everything that must outlive a window (theme flag, A/B
    slots, undo history, preset identity, update service) lives in the processor. */
class VornelAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   private juce::Timer
{
public:
    using VintageLookAndFeel = vornel::ui::VintageLookAndFeel;

    /** A band's solo-listen switch. */
    class BandListenButton : public juce::Button
    {
    public:
        explicit BandListenButton (const juce::String& name) : juce::Button (name) {}
        ~BandListenButton() override = default;

    protected:
        void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    };

    /** The controls of one equaliser band. */
    struct BandControls
    {
        BandControls();
        ~BandControls();

        juce::Label nameLabel;
        juce::Slider freqSlider;
        juce::Slider gainSlider;
        juce::Slider qSlider;
        juce::ToggleButton enableButton;
        BandListenButton listenButton { "S" };
    };

    explicit VornelAudioProcessorEditor (VornelAudioProcessor& processor);
    ~VornelAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    /** The clipboard and file manager behind Copy, Paste and Open Presets Folder: the system's
        unless replaced (tests use one without a desktop). The services must outlive the editor. */
    void setDesktopServices (DesktopServices& services) noexcept { desktopServices = &services; }

private:
    void timerCallback() override;
    void vblankCallback (double nowSeconds);

    // Painting of the face: panels, lamps, tape deck and meters.
    /** The pixel-aligned areas that later opaque fills cover: the panel's shadow leaves out
        `underBodies`, its body `underTints`. */
    void drawSectionPanel (juce::Graphics& g, juce::Rectangle<int> area, const std::vector<juce::Rectangle<int>>& underBodies,
                           const std::vector<juce::Rectangle<int>>& underTints) const;
    void drawActivityLed (juce::Graphics& g, juce::Rectangle<int> area, float activity) const;
    void drawTapeDeck (juce::Graphics& g) const;
    void drawTapeReel (juce::Graphics& g, float centreX, float centreY, float radius, float angle, bool full) const;
    void drawLevelMeters (juce::Graphics& g) const;
    void drawReductionMeter (juce::Graphics& g, juce::Rectangle<int> area, float reductionDb) const;
    void drawMeterScale (juce::Graphics& g, juce::Rectangle<int> scaleArea, juce::Rectangle<int> barArea,
                         std::initializer_list<float> values, float minDb, float maxDb, bool scaleOnLeft, bool showPlus) const;
    juce::Colour meterDividerColour() const;
    juce::Colour meterOutlineColour() const;

    void configureLabel (juce::Label& label, float height, juce::Justification justification);
    void keepKeyboardFocusOffControls();
    void applyUxTheme();
    void refreshUxSwitchText();
    void syncSectionControlStates();
    void updateAdvancedVisibility();
    void syncEqBandButtonsFromState();
    void refreshEqPrePostText();
    void syncCompSimpleTimeButtonsFromState();
    void refreshMagicConsoleDescription();

    void configureKnob (juce::Slider& slider, const juce::String& suffix);
    static void usePercentText (juce::Slider& slider);
    void beginUserGesture();
    void writeParameterPlain (const juce::String& parameterId, float plainValue);
    void writeParameterNormalised (const juce::String& parameterId, float normalisedValue);
    void writeInOneGesture (juce::RangedAudioParameter& parameter, float normalisedValue);

    // Set-up steps the sections share.
    struct KnobRowEntry
    {
        juce::Slider* knob;
        juce::Label* label;
        const char* suffix;
        const char* text;
    };
    void addTextLabel (juce::Label& label, float height, juce::Justification justification, const juce::String& text);
    void setUpKnobRow (std::initializer_list<KnobRowEntry> row);
    void setUpAdvancedButton (juce::TextButton& button, bool& advancedFlag);
    static void configureOnSwitch (juce::Button& button, const juce::String& text);
    static void lightOnlyButton (std::initializer_list<juce::Button*> buttons, int litIndex);

    float rawValue (const char* parameterId) const;
    int consoleModeIndex() const;

    // Preset bar: browser and dialogs.
    PresetManager& presets() const noexcept;
    void refreshPresetNameText();
    void showPresetPopupMenu();
    juce::PopupMenu buildPresetMenu();
    void copyPreset();
    PresetManager::TextProblem pastePreset();
    void revealPresetFolder();
    void showSaveAsDialog();
    void showRenameDialog();
    void showDeleteConfirmation();
    void saveAsAndReport (const juce::String& name);
    void renameAndReport (const juce::String& oldName, const juce::String& newName);
    void deletePresetNamed (const juce::String& name);
    void showPresetFailure (const juce::String& title, const juce::String& message);

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    //==============================================================================
    // Links and look. The look and feel is declared before every component so it outlives them.
    VornelAudioProcessor& processorRef;
    juce::AudioProcessorValueTreeState& valueTreeState;
    VintageLookAndFeel vintageLookAndFeel;

    // Shows the tooltips of the controls on hover. A child of the editor rather than a desktop
    // window, so that it lives and dies with the editor inside any host.
    juce::TooltipWindow tooltipWindow { this, 700 };

    // Header.
    juce::Label titleLabel;
    juce::Label subtitleLabel;
    std::unique_ptr<hvk::updates::Indicator> updateIndicator;
    juce::TextButton themeButton { "LIGHT" };
    bool darkTheme = false;

    // Meters.
    juce::Label inMeterLabel, outMeterLabel, grMeterLabel;
    juce::Label grReadoutLabel;
    juce::Rectangle<int> levelScaleBounds, grScaleBounds;
    std::array<juce::Rectangle<int>, 5> meterBarBounds {};
    float rmsDisplayDb[4] { -100.0f, -100.0f, -100.0f, -100.0f };
    float peakDisplayDb[4] { -100.0f, -100.0f, -100.0f, -100.0f };
    float peakHoldDb[4] { -100.0f, -100.0f, -100.0f, -100.0f };
    int peakHoldTicks[4] {};
    int clipHoldTicks[4] {};
    float grDisplayDb = 0.0f;
    float lastDrawnDeEssDb = -1.0f;
    float lastDrawnConsoleActivity = -1.0f;
    float lastDrawnTapeActivity = -1.0f;
    int sectionStateSignature = -1;
    juce::String grText;

    // Preset bar.
    juce::TextButton prevPresetButton { "<" };
    juce::TextButton presetNameButton;
    juce::TextButton nextPresetButton { ">" };
    DesktopServices* desktopServices = nullptr;

    // History and A/B.
    juce::TextButton undoButton { "Undo" };
    juce::TextButton redoButton { "Redo" };
    juce::TextButton slotAButton { "A" };
    juce::TextButton slotBButton { "B" };
    juce::TextButton storeSlotAButton { "Store A" };
    juce::TextButton storeSlotBButton { "Store B" };

    // Section reset buttons.
    juce::TextButton eqResetButton { "Reset" };
    juce::TextButton tapeResetButton { "Reset" };
    juce::TextButton compResetButton { "Reset" };

    // Console.
    juce::Label consoleTitleLabel, consoleDescriptionLabel;
    juce::TextButton consoleThickButton { "8078" };
    juce::TextButton magicAirButton { "Air" };
    juce::TextButton consolePunchButton { "BX5" };
    juce::TextButton consoleFocusButton { "4000E" };
    juce::TextButton magicWidenButton { "Wide" };
    juce::Label consoleLedLabel;
    float consoleActivity = 0.0f;
    juce::Label consoleAmountLabel;
    juce::Slider consoleAmountSlider;

    // De-esser.
    juce::Slider deEssAmountSlider;
    juce::Label deEssAmountLabel;
    juce::ToggleButton deEssOnButton, deEssDeltaButton;
    juce::Rectangle<int> deEssMeterBounds;
    float deEssDisplayDb = 0.0f;

    // Distortion.
    juce::Label distTitleLabel;
    juce::ToggleButton distOnButton { "Drive In" };
    juce::TextButton distTubeButton { "Tube" };
    juce::TextButton distXfmrButton { "Xfmr" };
    juce::TextButton distExciteButton { "Excite" };
    juce::TextButton distClipButton { "Clip" };
    juce::Slider distDriveSlider, distToneSlider, distMixSlider;
    juce::Label distDriveLabel, distToneLabel, distMixLabel;

    // Equaliser.
    std::array<BandControls, 8> eqBands;
    juce::Label hpSlopeLabel;
    juce::ComboBox hpSlopeBox;
    juce::Label lpSlopeLabel;
    juce::ComboBox lpSlopeBox;

    // Quality selector. The box is never shown: it only carries "OS_FACTOR" for its attachment.
    juce::Label qualityLabel;
    juce::ComboBox oversamplingBox;
    juce::ToggleButton os1xButton, os2xButton, os4xButton;

    // Equaliser switches.
    juce::TextButton eqPrePostButton { "Pre" };
    juce::ToggleButton eqOnButton;

    // Output.
    juce::Slider outputGainSlider;
    juce::Label outputTitleLabel;
    juce::ToggleButton protectButton;
    juce::TextButton masterBypassButton { "Bypass" };
    juce::Label ceilingLabel;
    juce::Slider ceilingSlider;
    juce::Label magicTitleLabel;

    // Tape.
    juce::Label tapeTitleLabel;
    juce::Slider tapeDriveSlider, tapeCharacterSlider, tapeCompSlider, tapeHfSoftSlider, tapeLfBumpSlider, tapeMixSlider;
    juce::ToggleButton tapeOnButton;
    juce::Label tapeSpeedLabel;
    juce::ToggleButton tapeSpeed15Button { "15 ips" };
    juce::ToggleButton tapeSpeed30Button { "30 ips" };
    juce::TextButton tapeMasterButton { "Master" };
    juce::TextButton tapeClassicButton { "Classic" };
    juce::TextButton tapeVintageButton { "Vintage" };
    juce::TextButton tapeAdvancedButton { "Advanced" };
    juce::ToggleButton tapeLevelMatchButton;
    juce::Slider tapeInputSlider;
    juce::Label tapeInputLabel, tapeLedLabel;
    float tapeActivity = 0.0f;
    juce::Label tapeDriveLabel, tapeCharacterLabel, tapeCompLabel, tapeHfSoftLabel, tapeLfBumpLabel, tapeMixLabel;

    // Compressor.
    juce::Label compTitleLabel;
    juce::Slider compInputSlider, compThresholdSlider, compAttackSlider, compReleaseSlider, compOutputSlider, compDryMixSlider;
    juce::ToggleButton compOnButton;
    juce::TextButton compAdvancedButton { "Advanced" };
    juce::Label compSimpleAttackLabel, compSimpleReleaseLabel;
    juce::TextButton attackFastButton { "Fast" };
    juce::TextButton attackMedButton { "Med" };
    juce::TextButton attackSlowButton { "Slow" };
    juce::TextButton releaseFastButton { "Fast" };
    juce::TextButton releaseMedButton { "Med" };
    juce::TextButton releaseSlowButton { "Slow" };
    juce::Label compInputLabel, compThresholdLabel, compAttackLabel, compReleaseLabel, compOutputLabel, compDryMixLabel;

    // Layout rectangles.
    juce::Rectangle<int> inputBounds, tapeCompBounds, headerBounds, consoleBoxBounds, bottomLeftBounds, eqBounds,
        bottomRightBounds, reelBounds;

    // Reel animation.
    double reelPhase = 0.0;
    double lastVBlankTime = -1.0;
    juce::VBlankAttachment vblankAttachment;

    // Attachments: declared after every control, so each is destroyed before the control it serves.
    std::unique_ptr<SliderAttachment> outputGainAttachment;
    std::unique_ptr<ButtonAttachment> protectAttachment;
    std::unique_ptr<SliderAttachment> ceilingAttachment;
    std::unique_ptr<ComboBoxAttachment> hpSlopeAttachment;
    std::unique_ptr<ComboBoxAttachment> lpSlopeAttachment;
    std::unique_ptr<ComboBoxAttachment> oversamplingAttachment;
    std::unique_ptr<ButtonAttachment> eqPostAttachment;
    std::vector<std::unique_ptr<SliderAttachment>> bandSliderAttachments;
    std::unique_ptr<ButtonAttachment> eqOnAttachment;
    std::unique_ptr<SliderAttachment> tapeDriveAttachment;
    std::unique_ptr<SliderAttachment> tapeCharacterAttachment;
    std::unique_ptr<SliderAttachment> tapeCompAttachment;
    std::unique_ptr<SliderAttachment> tapeHfSoftAttachment;
    std::unique_ptr<SliderAttachment> tapeLfBumpAttachment;
    std::unique_ptr<SliderAttachment> tapeMixAttachment;
    std::unique_ptr<ButtonAttachment> tapeOnAttachment;
    std::unique_ptr<ButtonAttachment> tapeLevelMatchAttachment;
    std::unique_ptr<SliderAttachment> compInputAttachment;
    std::unique_ptr<SliderAttachment> compThresholdAttachment;
    std::unique_ptr<SliderAttachment> compAttackAttachment;
    std::unique_ptr<SliderAttachment> compReleaseAttachment;
    std::unique_ptr<SliderAttachment> compOutputAttachment;
    std::unique_ptr<SliderAttachment> compDryMixAttachment;
    std::unique_ptr<ButtonAttachment> compOnAttachment;
    std::unique_ptr<ButtonAttachment> magicAirAttachment;
    std::unique_ptr<ButtonAttachment> magicWidenAttachment;
    std::unique_ptr<ButtonAttachment> masterBypassAttachment;
    std::unique_ptr<SliderAttachment> consoleAmountAttachment;
    std::unique_ptr<SliderAttachment> deEssAmountAttachment;
    std::unique_ptr<ButtonAttachment> deEssOnAttachment;
    std::unique_ptr<ButtonAttachment> deEssDeltaAttachment;
    std::unique_ptr<SliderAttachment> distDriveAttachment;
    std::unique_ptr<SliderAttachment> distToneAttachment;
    std::unique_ptr<SliderAttachment> distMixAttachment;
    std::unique_ptr<ButtonAttachment> distOnAttachment;
    std::unique_ptr<SliderAttachment> tapeInputAttachment;

    // View and theme state.
    bool tapeAdvanced = false;
    bool compAdvanced = false;
    int lastConsoleMode = 0;
    float lastConsoleAmount = -1.0f;
    ThemePalette fadeFromPalette {};
    ThemePalette currentPalette {};
    float themeFadeProgress = 1.0f;

    friend struct VornelEditorTestAccess;
    friend struct VornelPresetBrowserTestAccess;
    friend struct VornelEditorUserTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornelAudioProcessorEditor)
};
