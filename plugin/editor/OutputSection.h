/*
 * Declares the output column section: public controls that the constructor binds to parameters,
 * plus a private copy of the section parameters that the attachments and the switch checks read.
 */
#pragma once

#include "plugin/editor/EditorSection.h"

namespace vornel::editor
{
/** The output: trim, protect and ceiling, the air and width switches, and the master bypass. */
class OutputSection final : public EditorSection
{
public:
    explicit OutputSection (const SectionParameters& sectionParameters);
    ~OutputSection() override;

    void resized() override;
    void applyPalette (const ThemePalette& palette) override;
    void showSwitchStates (const Dimming& dimming) override;
    const std::vector<Binding>& bindings() const override { return attachments.bindings(); }

    juce::Label outputTitleLabel;
    juce::Slider outputGainSlider;
    juce::ToggleButton protectButton;
    juce::Label ceilingLabel;
    juce::Slider ceilingSlider;
    juce::Label magicTitleLabel;
    juce::TextButton magicAirButton { "Air" };
    juce::TextButton magicWidenButton { "Wide" };
    juce::TextButton masterBypassButton { "Bypass" };

private:
    juce::uint32 switchStates() const override;
    SectionParameters parameters;
    // Declared after parameters on purpose: members initialise in order, and attachments reads
    // parameters at construction.
    Attachments attachments { parameters };
};
} // namespace vornel::editor
