#pragma once

#include "plugin/editor/EditorSection.h"

namespace vornel::editor
{
/** The de-esser: its switch, the delta listen, the amount and the reduction meter the window
    paints into `meterArea()`. */
class DeEsserSection final : public EditorSection
{
public:
    explicit DeEsserSection (VornelAudioProcessor& processor);
    ~DeEsserSection() override;

    void resized() override;
    void applyPalette (const ThemePalette& palette) override;
    void showSwitchStates (const Dimming& dimming) override;
    const std::vector<Binding>& bindings() const override { return attachments.bindings(); }

    /** The reduction meter's bar, in this section's coordinates. */
    static juce::Rectangle<int> meterArea() noexcept { return { 232, 6, 8, 110 }; }

    juce::Slider deEssAmountSlider;
    juce::Label deEssAmountLabel;
    juce::ToggleButton deEssOnButton, deEssDeltaButton;

private:
    Attachments attachments { store };
};
} // namespace vornel::editor
