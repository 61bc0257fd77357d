#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

VornelAudioProcessorEditor::VornelAudioProcessorEditor (VornelAudioProcessor& p)
    : AudioProcessorEditor (p), audioProcessor (p)
{
    if (audioProcessor.updateService == nullptr)
        audioProcessor.updateService = std::make_unique<hvk::updates::Service> (hvk::updates::makeVornelConfig (audioProcessor.wrapperType));

    setSize (1100, 670);
}

VornelAudioProcessorEditor::~VornelAudioProcessorEditor() = default;

void VornelAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffe8e0cf));
}
