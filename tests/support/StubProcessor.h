/*
 * A do-nothing stereo JUCE processor: each callback is empty or returns a fixed value, with no
 * MIDI, no editor, one unnamed program and no saved state, so tests can hang a parameter store on
 * it.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vornel::test
{
/** A stereo processor that does nothing: a home for a parameter store in tests that need one
    without the product's processor around it. */
class StubProcessor : public juce::AudioProcessor
{
public:
    // Both buses are stereo and enabled from the start, so the stub has two channels in and two
    // out without any layout negotiation.
    StubProcessor()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    const juce::String getName() const override { return "Stub"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    // The using line below keeps the base class's double-precision processBlock overload visible,
    // which this override would otherwise hide.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    using AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace vornel::test
