#pragma once

#include "plugin/editor/EditorSection.h"

namespace vornel::editor
{
/** The compressor half of the top row: threshold, output and mix knobs with Fast/Med/Slow time
    buttons (simple view), or six knobs (advanced view), its switch and its reset, which asks for
    `reset` (the compressor's parameters back to their defaults as one undo step). */
class CompressorSection final : public EditorSection
{
public:
    CompressorSection (const SectionParameters& sectionParameters, std::function<void()> reset);
    ~CompressorSection() override;

    void resized() override;
    void showSwitchStates (const Dimming& dimming) override;
    void followParameters() override;
    const std::vector<Binding>& bindings() const override { return attachments.bindings(); }

    bool isAdvanced() const noexcept { return advanced; }

    juce::Label compTitleLabel;
    juce::Slider compInputSlider, compThresholdSlider, compAttackSlider, compReleaseSlider, compOutputSlider, compDryMixSlider;
    juce::ToggleButton compOnButton;
    juce::TextButton compAdvancedButton { "Advanced" };
    juce::TextButton compResetButton { "Reset" };
    juce::Label compSimpleAttackLabel, compSimpleReleaseLabel;
    juce::TextButton attackFastButton { "Fast" };
    juce::TextButton attackMedButton { "Med" };
    juce::TextButton attackSlowButton { "Slow" };
    juce::TextButton releaseFastButton { "Fast" };
    juce::TextButton releaseMedButton { "Med" };
    juce::TextButton releaseSlowButton { "Slow" };
    juce::Label compInputLabel, compThresholdLabel, compAttackLabel, compReleaseLabel, compOutputLabel, compDryMixLabel;

private:
    juce::uint32 switchStates() const override;
    void updateAdvancedVisibility();

    bool advanced = false;
    SectionParameters parameters;
    Attachments attachments { parameters };
};
} // namespace vornel::editor
