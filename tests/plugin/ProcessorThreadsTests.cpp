// The processor's state between threads: a host's thread saving and loading it, the message
// thread running the rules, and what the format wrapper hears while the state is held.

#include "plugin/PluginProcessor.h"
#include "support/ChainSettings.h"
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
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

// What a wrapper hears after a hold is the parameter as it stands: a write from another thread
// meanwhile, or one the wrapper itself makes while the held calls reach it, is never overtaken
// by an older held value.
TEST (ProcessorStateHold, TheWrapperEndsOnTheParametersValue)
{
    struct LastValues final : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            {
                const std::lock_guard<std::mutex> hold (lock);
                last[index] = value;
            }
            if (onValue)
                onValue();
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::mutex lock;
        std::map<int, float> last;
        std::function<void()> onValue;
    };

    VornelAudioProcessor processor;
    LastValues wrapper;
    processor.addListener (&wrapper);
    auto& gain = *processor.getParameterStore().getParameter ("INPUT_GAIN");
    const auto index = gain.getParameterIndex();

    // Another thread writes while this one holds the state.
    {
        const VornelAudioProcessor::StateHold hold (processor);
        gain.setValueNotifyingHost (0.25f);
        std::thread other ([&] { gain.setValueNotifyingHost (0.75f); });
        other.join();
    }
    EXPECT_FLOAT_EQ (gain.getValue(), 0.75f);
    EXPECT_FLOAT_EQ (wrapper.last.at (index), 0.75f);

    // The wrapper, hearing the first held value, writes the parameter itself (a host answering).
    bool answered = false;
    wrapper.onValue = [&] {
        if (std::exchange (answered, true))
            return;
        const VornelAudioProcessor::StateHold again (processor);
        gain.setValueNotifyingHost (0.9f);
    };
    {
        const VornelAudioProcessor::StateHold hold (processor);
        gain.setValueNotifyingHost (0.10f);
        gain.setValueNotifyingHost (0.20f);
    }
    EXPECT_TRUE (answered);
    EXPECT_FLOAT_EQ (gain.getValue(), 0.9f);
    EXPECT_FLOAT_EQ (wrapper.last.at (index), 0.9f);
    processor.removeListener (&wrapper);
}

// A wrapper that removes its listener while a hold keeps calls for it hears nothing after.
TEST (ProcessorStateHold, AWrapperThatLeftHearsNothingHeldForIt)
{
    VornelAudioProcessor processor;
    WrapperListener wrapper (processor);
    processor.addListener (&wrapper);
    {
        const VornelAudioProcessor::StateHold hold (processor);
        setParameter (processor, "INPUT_GAIN", 3.0f);
        processor.removeListener (&wrapper);
    }
    EXPECT_TRUE (wrapper.calls.isEmpty()) << wrapper.calls.joinIntoString (", ");
}

// A VST3 instance: a host thread switches the de-esser out with Delta on, saves and restores
// states, while the message thread runs the real timers (the rules, the store's flush). The rule
// writes the store's tree on the message thread only, which also flushes it: never on the host's
// thread, where it would race the store's own flush. It holds once the host stops, by the timer.
TEST (ProcessorThreaded, AHostThreadSwitchesTheDeEsserWhileTheRulesAndTheStoreRunOnTheMessageThread)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    VornelAudioProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    setParameter (processor, "DEESS_BYPASS", 0.0f);
    setParameter (processor, "DEESS_DELTA", 1.0f);
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    // Only the rule switches Delta off here: where its write reaches the tree.
    struct RuleWrites final : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override
        {
            if (tree.getProperty ("id").toString() == "DEESS_DELTA" && property.toString() == "value"
                && (float) tree.getProperty (property) < 0.5f)
                (juce::MessageManager::existsAndIsCurrentThread() ? onMessageThread : elsewhere)++;
        }
        std::atomic<int> onMessageThread { 0 }, elsewhere { 0 };
    } writes;
    auto& tree = processor.getParameterStore().state;
    tree.addListener (&writes);

    std::atomic<bool> done { false };
    std::thread host ([&] {
        for (int i = 0; i < 400; ++i)
        {
            setParameter (processor, "DEESS_DELTA", 1.0f);
            setParameter (processor, "DEESS_BYPASS", (float) (i % 2));
            if (i % 20 == 0)
                processor.setStateInformation (state.getData(), (int) state.getSize());
            if (i % 5 == 0)
            {
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
            }
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
        setParameter (processor, "DEESS_BYPASS", 0.0f);
        setParameter (processor, "DEESS_DELTA", 1.0f);
        done.store (true);
    });

    while (! done.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    host.join();

    for (int i = 0; i < 100 && raw (processor, "DEESS_DELTA") > 0.5f; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    tree.removeListener (&writes);
    EXPECT_LT (raw (processor, "DEESS_DELTA"), 0.5f) << "the rule's timer switched Delta off";
    EXPECT_LT (raw (processor, "DEESS_BYPASS"), 0.5f);
    EXPECT_GT (writes.onMessageThread.load(), 0);
    EXPECT_EQ (writes.elsewhere.load(), 0) << "the rule wrote the store's tree on the host's thread";
}
