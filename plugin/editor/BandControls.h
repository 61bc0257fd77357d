#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vornel::editor
{
/** A band's solo-listen switch. */
class BandListenButton : public juce::Button
{
public:
    explicit BandListenButton (const juce::String& name) : juce::Button (name) {}
    ~BandListenButton() override = default;

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
};

/** The controls of one equaliser band or filter. */
struct BandControls
{
    BandControls();
    ~BandControls();

    juce::Label nameLabel;
    juce::Slider freqSlider;
    juce::Slider gainSlider;
    juce::Slider qSlider;
    juce::ToggleButton enableButton;
    BandListenButton listenButton { "S" };
};
} // namespace vornel::editor
