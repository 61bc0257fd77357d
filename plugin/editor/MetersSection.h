#pragma once

#include "plugin/editor/EditorSection.h"

#include <array>

namespace vornel::editor
{
/** The INPUT column: the input, output and gain-reduction bars, their scales and labels. It shows
    meter readings only: no parameter. */
class MetersSection final : public EditorSection
{
public:
    MetersSection();
    ~MetersSection() override;

    void resized() override;

    void paintPanel (juce::Graphics& g, const ui::face::Style& style) const override;
    void paintFace (juce::Graphics& g, const ui::face::Style& style) const override;

    /** What the level bar `index` (input L, R, output L, R) shows now. */
    const ui::meters::LevelBar& shownBar (size_t index) const noexcept { return bars[index]; }

    juce::Label inMeterLabel, outMeterLabel, grMeterLabel;
    juce::Label grReadoutLabel;

    juce::Rectangle<int> levelScaleBounds, grScaleBounds;
    std::array<juce::Rectangle<int>, 5> meterBarBounds {}; // input L, R, output L, R, gain reduction

private:
    void tickMeters (const MeterReadings& readings) override;
    /** Shows the gain reduction in dB, to one decimal. */
    void showReduction (float reductionDb);

    std::array<ui::meters::LevelBar, 4> bars {};
    float reductionShownDb = 0.0f;
    juce::String grText;
};
} // namespace vornel::editor
