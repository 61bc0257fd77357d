#pragma once

#include "plugin/editor/EditorSection.h"

namespace vornel::editor
{
/** Below the console row: the high-pass and low-pass filters with their switches, and the
    distortion with its four styles and three knobs. */
class FiltersDriveSection final : public EditorSection
{
public:
    explicit FiltersDriveSection (const SectionParameters& sectionParameters);
    ~FiltersDriveSection() override;

    void resized() override;
    void showSwitchStates (const Dimming& dimming) override;
    void followParameters() override;
    const std::vector<Binding>& bindings() const override { return attachments.bindings(); }

    BandControls highPass, lowPass;

    // Hidden, but attached, so the slopes keep their values.
    juce::Label hpSlopeLabel;
    juce::ComboBox hpSlopeBox;
    juce::Label lpSlopeLabel;
    juce::ComboBox lpSlopeBox;

    juce::Label distTitleLabel;
    juce::ToggleButton distOnButton { "Drive In" };
    juce::TextButton distTubeButton { "Tube" };
    juce::TextButton distXfmrButton { "Xfmr" };
    juce::TextButton distExciteButton { "Excite" };
    juce::TextButton distClipButton { "Clip" };
    juce::Slider distDriveSlider, distToneSlider, distMixSlider;
    juce::Label distDriveLabel, distToneLabel, distMixLabel;

private:
    juce::uint32 switchStates() const override;
    SectionParameters parameters;
    Attachments attachments { parameters };
};
} // namespace vornel::editor
