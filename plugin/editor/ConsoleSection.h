#pragma once

#include "plugin/editor/EditorSection.h"

namespace vornel::editor
{
/** The console row: the three console models (none lit is the clean strip), the amount and the
    activity lamp the window paints behind `consoleLedLabel`. */
class ConsoleSection final : public EditorSection
{
public:
    explicit ConsoleSection (VornelAudioProcessor& processor);
    ~ConsoleSection() override;

    void resized() override;
    void applyPalette (const ThemePalette& palette) override;
    void followParameters() override;
    const std::vector<Binding>& bindings() const override { return attachments.bindings(); }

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
    Attachments attachments { store };
};
} // namespace vornel::editor
