#pragma once

#include "plugin/editor/EditorSection.h"

#include <array>

namespace vornel::editor
{
/** The equaliser's six bands (low shelf, four bells, lift), each with a solo-listen switch, and
    the section's in, pre/post and reset switches. */
class EqualiserSection final : public EditorSection
{
public:
    explicit EqualiserSection (VornelAudioProcessor& processor);
    ~EqualiserSection() override;

    void resized() override;
    void applyPalette (const ThemePalette& palette) override;
    void showSwitchStates (const Dimming& dimming) override;
    void followParameters() override;
    void paintPanel (juce::Graphics& g, const ui::face::Style& style) const override;
    void paintFace (juce::Graphics& g, const ui::face::Style& style) const override;
    const std::vector<Binding>& bindings() const override { return attachments.bindings(); }

    /** Called after a listen switch has moved the listen. */
    std::function<void()> onListenChanged;

    std::array<BandControls, 6> bands; // equaliser bands 1..6 of the chain's eight
    juce::TextButton eqPrePostButton { "Pre" };
    juce::ToggleButton eqOnButton;
    juce::TextButton eqResetButton { "Reset" };

private:
    juce::uint32 switchStates() const override;
    void refreshPrePostText();

    Attachments attachments { store };
};
} // namespace vornel::editor
