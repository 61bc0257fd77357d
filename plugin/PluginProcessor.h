#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "dsp/TapeMachineSnapshot.h"
#include "updates/Service.h"

#include <array>
#include <atomic>
#include <memory>

class VornelAudioProcessor : public juce::AudioProcessor,
                             private juce::AudioProcessorValueTreeState::Listener
{
public:
    /** One equaliser band: its parameter-ID prefix, the display name used in its parameter names
        and its filter type (0 high-pass, 1 low shelf, 2 bell, 3 high shelf, 4 low-pass). */
    struct BandDefinition
    {
        juce::String id;
        juce::String name;
        int filterType = 2;
    };

    /** Tape machine models, the index of the "SAT_MACHINE" choice. */
    enum TapeMachine : int
    {
        Master = 0,
        Classic = 1,
        Vintage = 2
    };

    using TapeMachineSnapshot = ::TapeMachineSnapshot;

    /** The eight bands in parameter order. */
    static const std::array<BandDefinition, 8>& getBandDefinitions();

    VornelAudioProcessor();
    ~VornelAudioProcessor() override;

    /** The 74 host parameters, in host order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Which parameters belong to which section (listener registration, section resets).
    static const juce::StringArray& getEqParameterIds();
    static const juce::StringArray& getTapeParameterIds();
    static const juce::StringArray& getDistortionParameterIds();
    static const juce::StringArray& getCompressorParameterIds();
    static const juce::StringArray& getMagicParameterIds();
    static const juce::StringArray& getDeEssParameterIds();
    static const juce::StringArray& getAllParameterIds();

    const juce::String getName() const override { return "Vornel"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 3.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    std::unique_ptr<hvk::updates::Service> updateService;

    juce::UndoManager undoManager { 30000, 30 };
    juce::AudioProcessorValueTreeState apvts;

private:
    void parameterChanged (const juce::String&, float) override {}

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornelAudioProcessor)
};
