#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class VornelAudioProcessor;

class VornelAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VornelAudioProcessorEditor (VornelAudioProcessor&);
    ~VornelAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;

private:
    VornelAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornelAudioProcessorEditor)
};
