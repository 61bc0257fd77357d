#pragma once

#include "plugin/editor/EditorSection.h"

namespace vornel::editor
{
/** The tape half of the top row: machines, speed, level match and the tape knobs, shown as a reel
    deck (simple view) or a grid of six knobs (advanced view). The window paints the deck into
    `reelArea()` and the activity lamp behind `tapeLedLabel`. The window wires the reset. */
class TapeSection final : public EditorSection
{
public:
    explicit TapeSection (VornelAudioProcessor& processor);
    ~TapeSection() override;

    void resized() override;
    void applyPalette (const ThemePalette& palette) override;
    void showSwitchStates (const Dimming& dimming) override;
    void followParameters() override;
    const std::vector<Binding>& bindings() const override { return attachments.bindings(); }

    bool isAdvanced() const noexcept { return advanced; }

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
    void updateAdvancedVisibility();

    bool advanced = false;
    Attachments attachments { store };
};
} // namespace vornel::editor
