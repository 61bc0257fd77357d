#pragma once

#include "plugin/editor/EditorSection.h"
#include "plugin/editor/PresetBar.h"
#include "updates/Indicator.h"

namespace vornel::editor
{
/** The top row: title, update indicator, preset bar, quality, history, A/B and theme. The window
    wires the theme switch, which acts on the window. */
class HeaderSection final : public EditorSection
{
public:
    /** What the history and A/B buttons ask for. */
    struct Actions
    {
        /** A step back or forward through the history (the buttons are enabled only when there is one). */
        std::function<void()> undo, redo;
        /** Stores the current setting in slot A (false) or B (true). */
        std::function<void (bool slotB)> storeSlot;
        /** Recalls slot A (false) or B (true); false when the slot holds nothing. */
        std::function<bool (bool slotB)> recallSlot;
    };

    /** The update indicator talks to `updates`, the preset bar to `presets`; both must outlive
        the section. The history buttons follow the parameters' history. */
    HeaderSection (const SectionParameters& sectionParameters, PresetManager& presets, hvk::updates::Service& updates,
                   Actions actions);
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

    SectionParameters parameters;
    Attachments attachments { parameters };
};
} // namespace vornel::editor
