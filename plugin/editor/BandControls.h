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

/** A knob that can fade with its value box while the box, opened for typing, shows at full
    strength over the faded knob: what is typed stays readable. */
class FadingKnob : public juce::Slider, private juce::Label::Listener
{
public:
    FadingKnob() = default;
    ~FadingKnob() override;

    /** Fades the knob and its value box to `alpha`; 1 shows them fully. */
    void setFade (float alpha);

    void paint (juce::Graphics& g) override;

private:
    void childrenChanged() override;
    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor&) override { showFade(); }
    void editorHidden (juce::Label*, juce::TextEditor&) override { showFade(); }

    bool typing() const;
    void showFade();

    float fade = 1.0f;
};

/** The controls of one equaliser band or filter. */
struct BandControls
{
    BandControls();
    ~BandControls();

    juce::Label nameLabel;
    FadingKnob freqSlider;
    juce::Slider gainSlider;
    juce::Slider qSlider;
    juce::ToggleButton enableButton;
    BandListenButton listenButton { "S" };
};
} // namespace vornel::editor
