#pragma once

#include "plugin/editor/EditorSection.h"

namespace vornel::editor
{
/** The de-esser: its switch, the delta listen, the amount and the reduction meter in
    `meterArea()`. It paints the right column's panel, which the output below shares. */
class DeEsserSection final : public EditorSection
{
public:
    explicit DeEsserSection (const SectionParameters& sectionParameters);
    ~DeEsserSection() override;

    void resized() override;
    void showSwitchStates (const Dimming& dimming) override;
    const std::vector<Binding>& bindings() const override { return attachments.bindings(); }
    void paintPanel (juce::Graphics& g, const ui::face::Style& style) const override;
    void paintFace (juce::Graphics& g, const ui::face::Style& style) const override;

    /** The reduction meter's bar, in this section's coordinates. */
    static juce::Rectangle<int> meterArea() noexcept { return { 232, 6, 8, 110 }; }

    juce::Slider deEssAmountSlider;
    juce::Label deEssAmountLabel;
    juce::ToggleButton deEssOnButton, deEssDeltaButton;

private:
    juce::uint32 switchStates() const override;
    void tickMeters (const MeterReadings& readings) override;

    float reductionShownDb = 0.0f;
    float lastDrawnDb = -1.0f;
    SectionParameters parameters;
    Attachments attachments { parameters };
};
} // namespace vornel::editor
