#pragma once

#include "plugin/editor/EditorSection.h"

namespace vornel::editor
{
/** The console row: the three console models (none lit is the clean strip), the amount and the
    activity lamp behind `consoleLedLabel`. It paints the lower left panel it heads, which the
    filters and drive share. */
class ConsoleSection final : public EditorSection
{
public:
    explicit ConsoleSection (const SectionParameters& sectionParameters);
    ~ConsoleSection() override;

    void resized() override;
    void applyPalette (const ThemePalette& palette) override;
    void followParameters() override;
    const std::vector<Binding>& bindings() const override { return attachments.bindings(); }
    void paintPanel (juce::Graphics& g, const ui::face::Style& style) const override;
    void paintFace (juce::Graphics& g, const ui::face::Style& style) const override;
    void paintOverChildren (juce::Graphics& g) override;

    /** The activity the lamp and the bar over the amount show now, 0 .. 1. */
    float shownActivity() const noexcept { return activity; }

    /** The console mode now: 0 clean, 1..3 the models. */
    int modeIndex() const;

    /** Called after a click on a model button has written the mode. */
    std::function<void()> onModeClicked;

    juce::Label consoleTitleLabel, consoleDescriptionLabel;
    juce::TextButton consoleThickButton { "8078" };
    juce::TextButton consolePunchButton { "BX5" };
    juce::TextButton consoleFocusButton { "4000E" };
    juce::Label consoleLedLabel;
    juce::Label consoleAmountLabel;
    juce::Slider consoleAmountSlider;

private:
    void tickMeters (const MeterReadings& readings) override;

    ThemePalette palette {};
    float activity = 0.0f;
    float lastDrawnActivity = -1.0f;
    SectionParameters parameters;
    Attachments attachments { parameters };
};
} // namespace vornel::editor
