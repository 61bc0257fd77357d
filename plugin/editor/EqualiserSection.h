#pragma once

#include "plugin/editor/EditorSection.h"

#include <array>
#include <atomic>

namespace vornel::editor
{
/** The equaliser's solo listen, shared with the audio thread: whether one band sounds alone, and
    which (the chain's band 1..6). */
struct BandListen
{
    std::function<bool()> isActive;
    std::function<void (bool)> setActive;
    std::function<int()> band;
    std::function<void (int)> setBand;
};

/** The equaliser's six bands (low shelf, four bells, lift), each with a solo-listen switch, and
    the section's in, pre/post and reset switches. The reset ends the listen and asks for `reset`
    (the equaliser's parameters back to their defaults as one undo step). */
class EqualiserSection final : public EditorSection
{
public:
    EqualiserSection (const SectionParameters& sectionParameters, BandListen listen, std::function<void()> reset);
    ~EqualiserSection() override;

    void resized() override;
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

    SectionParameters parameters;
    BandListen bandListen;
    Attachments attachments { parameters };
};
} // namespace vornel::editor
