#pragma once

#include "plugin/editor/EditorSection.h"

#include <array>

namespace vornel::editor
{
/** The INPUT column: the level meters' labels and the areas the window paints the input, output
    and gain-reduction bars and their scales into (in this section's coordinates). */
class MetersSection final : public EditorSection
{
public:
    explicit MetersSection (VornelAudioProcessor& processor);
    ~MetersSection() override;

    void resized() override;

    /** Shows the gain reduction in dB, to one decimal. */
    void showReduction (float reductionDb);

    juce::Label inMeterLabel, outMeterLabel, grMeterLabel;
    juce::Label grReadoutLabel;

    juce::Rectangle<int> levelScaleBounds, grScaleBounds;
    std::array<juce::Rectangle<int>, 5> meterBarBounds {}; // input L, R, output L, R, gain reduction

private:
    juce::String grText;
};
} // namespace vornel::editor
