#pragma once

#include "plugin/editor/EditorSection.h"

namespace vornel::editor
{
/** The tape half of the top row: machines, speed, level match and the tape knobs, shown as a reel
    deck (simple view) or a grid of six knobs (advanced view), and the activity lamp behind
    `tapeLedLabel` in the advanced view. It paints the top row's panel, which it shares with the
    compressor. */
class TapeSection final : public EditorSection
{
public:
    /** What the tape's buttons ask for, beyond their parameters. */
    struct Actions
    {
        /** Switches to a machine (the "SAT_MACHINE" index: 0 Master, 1 Classic, 2 Vintage) and
            loads its stored settings, as one undo step. */
        std::function<void (int machine)> selectMachine;
        /** Resets the tape's parameters as one undo step and restarts the tape. */
        std::function<void()> reset;
    };

    TapeSection (const SectionParameters& sectionParameters, Actions actions);
    ~TapeSection() override;

    void resized() override;
    void showSwitchStates (const Dimming& dimming) override;
    void followParameters() override;
    const std::vector<Binding>& bindings() const override { return attachments.bindings(); }

    void paintPanel (juce::Graphics& g, const ui::face::Style& style) const override;
    void paintFace (juce::Graphics& g, const ui::face::Style& style) const override;

    bool isAdvanced() const noexcept { return advanced; }

    /** Turns the reels of the simple view by the time since the last display refresh while audio
        flows, at the speed chosen. */
    void turnReels (double nowSeconds, bool audioFlowing);

    /** The activity the lamp and the VU needle show now, 0 .. 1. */
    float shownActivity() const noexcept { return activity; }

    /** Where the reel deck is painted, in this section's coordinates; empty in the advanced view. */
    juce::Rectangle<int> reelArea() const;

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
    juce::TextButton tapeResetButton { "Reset" };
    juce::ToggleButton tapeLevelMatchButton;
    juce::Slider tapeInputSlider;
    juce::Label tapeInputLabel, tapeLedLabel;
    juce::Label tapeDriveLabel, tapeCharacterLabel, tapeCompLabel, tapeHfSoftLabel, tapeLfBumpLabel, tapeMixLabel;

private:
    void tickMeters (const MeterReadings& readings) override;
    juce::uint32 switchStates() const override;
    void updateAdvancedVisibility();

    bool advanced = false;
    float activity = 0.0f;
    float lastDrawnActivity = -1.0f;
    double reelPhase = 0.0;
    double lastReelTime = -1.0;
    SectionParameters parameters;
    Attachments attachments { parameters };
};
} // namespace vornel::editor
