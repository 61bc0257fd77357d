#include "plugin/PluginProcessor.h"
#include "plugin/PluginEditor.h"

VornelAudioProcessor::VornelAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

VornelAudioProcessor::~VornelAudioProcessor() = default;

juce::AudioProcessorEditor* VornelAudioProcessor::createEditor()
{
    return new VornelAudioProcessorEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VornelAudioProcessor();
}
