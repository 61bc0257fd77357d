// The processor's state between threads: a host's thread saving and loading it, the message
// thread running the rules, and what the format wrapper hears while the state is held.

#include "plugin/PluginProcessor.h"
#include "support/ChainSettings.h"
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using vornel::test::setParameter;

float raw (VornelAudioProcessor& processor, const char* id)
{
    return processor.getParameterStore().getRawParameterValue (id)->load();
}

/** A format wrapper's listener: what it heard, and whether the processor's state was free then. */
struct WrapperListener final : public juce::AudioProcessorListener
{
    explicit WrapperListener (VornelAudioProcessor& p) : processor (p) {}

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { heard ("value", index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { heard ("begin", index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { heard ("end", index); }

    void heard (const juce::String& what, int index)
    {
        calls.add (what + " " + juce::String (index));
        freeWhenCalled = freeWhenCalled && VornelProcessorTestAccess (processor).stateIsFree();
    }

    VornelAudioProcessor& processor;
    juce::StringArray calls;
    bool freeWhenCalled = true;
};
} // namespace

TEST (ProcessorStateHold, TheWrapperHearsAChangeOnlyOnceTheStateIsFreeAndInOrder)
{
    VornelAudioProcessor processor;
    WrapperListener wrapper (processor);
    processor.addListener (&wrapper);
    auto& gain = *processor.getParameterStore().getParameter ("INPUT_GAIN");
    const auto index = juce::String (gain.getParameterIndex());

    {
        const VornelAudioProcessor::StateHold outer (processor);
        {
            const VornelAudioProcessor::StateHold nested (processor);
            gain.beginChangeGesture();
            gain.setValueNotifyingHost (0.25f);
            gain.endChangeGesture();
        }
        EXPECT_TRUE (wrapper.calls.isEmpty()) << wrapper.calls.joinIntoString (", ");
        EXPECT_FLOAT_EQ (gain.getValue(), 0.25f); // the parameter itself took it at once
    }
    EXPECT_EQ (wrapper.calls.joinIntoString (", "), "begin " + index + ", value " + index + ", end " + index);
    EXPECT_TRUE (wrapper.freeWhenCalled);

    // The editor's operations hold the state too: a preset and an undo reach the wrapper afterwards.
    wrapper.calls.clear();
    processor.getPresetManager().loadFactoryPreset (4);
    EXPECT_FALSE (wrapper.calls.isEmpty());
    EXPECT_TRUE (processor.undo());
    EXPECT_TRUE (wrapper.freeWhenCalled);
    processor.removeListener (&wrapper);
}

TEST (ProcessorThreaded, StatesLoadedOnAHostThreadWhileTheRulesRunOnTheMessageThread)
{
    // The de-esser out with Delta on: the rule has something to switch at every tick, while a host
    // thread restores that state and saves it again, over and over.
    VornelAudioProcessor processor;
    setParameter (processor, "DEESS_BYPASS", 0.0f);
    setParameter (processor, "DEESS_DELTA", 1.0f);
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    std::atomic<bool> done { false };
    std::thread host ([&] {
        for (int i = 0; i < 400; ++i)
        {
            processor.setStateInformation (state.getData(), (int) state.getSize());
            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
        }
        done.store (true);
    });

    VornelProcessorTestAccess access (processor);
    int ticks = 0;
    while (! done.load())
    {
        access.tickRules();
        ++ticks;
    }
    host.join();

    access.tickRules();
    EXPECT_GT (ticks, 0);
    EXPECT_LT (raw (processor, "DEESS_DELTA"), 0.5f) << "the rule holds once the loads end";
    EXPECT_LT (raw (processor, "DEESS_BYPASS"), 0.5f);
}
