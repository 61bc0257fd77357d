#pragma once

#include "plugin/editor/EditorSection.h"
#include "plugin/editor/PresetBar.h"
#include "updates/Indicator.h"

namespace vornel::editor
{
/** The top row: title, update indicator, preset bar, quality, history, A/B and theme. The window
    wires the history and the theme switch, which act on the window too. */
class HeaderSection final : public EditorSection
{
public:
    explicit HeaderSection (VornelAudioProcessor& processor);
    ~HeaderSection() override;

    void resized() override;
    void applyPalette (const ThemePalette& palette) override;
    void showSwitchStates (const Dimming& dimming) override;
    void paintFace (juce::Graphics& g, const ui::face::Style& style) const override;
    const std::vector<Binding>& bindings() const override { return attachments.bindings(); }

    juce::Label titleLabel;
    juce::Label subtitleLabel;
    std::unique_ptr<hvk::updates::Indicator> updateIndicator;
    juce::TextButton themeButton { "LIGHT" };

    PresetBar presetBar;

    // The box is never shown: it only carries "OS_FACTOR" for its attachment.
    juce::Label qualityLabel;
    juce::ComboBox oversamplingBox;
    juce::ToggleButton os1xButton, os2xButton, os4xButton;

    juce::TextButton undoButton { "Undo" };
    juce::TextButton redoButton { "Redo" };
    juce::TextButton slotAButton { "A" };
    juce::TextButton slotBButton { "B" };
    juce::TextButton storeSlotAButton { "Store A" };
    juce::TextButton storeSlotBButton { "Store B" };

private:
    juce::uint32 switchStates() const override;
    void syncOversamplingButtons();

    Attachments attachments { store };
};
} // namespace vornel::editor
