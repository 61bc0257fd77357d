#pragma once

#include "common/Parameters.h"
#include "plugin/PluginProcessor.h"
#include "support/StubProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vornel::test
{
/** A parameter store with the product's real layout, without the processor around it: a stage
    test binds to `apvts` and moves parameters with `set`.

        vornel::test::ParameterFixture params;
        stage.bindParameters (params.parameters);
        params.set ("SAT_DRIVE", 18.0f);
*/
class ParameterFixture : public StubProcessor
{
public:
    ParameterFixture()
        : apvts (*this, &undoManager, "PARAMETERS", VornelAudioProcessor::createParameterLayout())
    {
    }

    /** The parameter with this ID; fails the test run loudly when there is none. */
    juce::RangedAudioParameter& parameter (const juce::String& id)
    {
        auto* p = apvts.getParameter (id);
        jassert (p != nullptr);
        if (p == nullptr)
            throw std::invalid_argument (("no parameter " + id).toStdString());
        return *p;
    }

    /** Writes a plain value through the parameter, as a host or the editor would (snapped to the
        parameter's step grid and range, listeners notified). */
    void set (const juce::String& id, float plainValue)
    {
        auto& p = parameter (id);
        p.beginChangeGesture();
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
        p.endChangeGesture();
    }

    /** The parameter's present plain value. */
    float raw (const juce::String& id) const
    {
        auto* value = apvts.getRawParameterValue (id);
        if (value == nullptr)
            throw std::invalid_argument (("no parameter " + id).toStdString());
        return value->load();
    }

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState apvts;
    const vornel::Parameters parameters { apvts };
};
} // namespace vornel::test
