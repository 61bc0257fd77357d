#include "plugin/PluginProcessor.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorDriver.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

// An LV2 host learns the parameters' values only from the plug-in's notify port, and some hosts
// throw away the output of the first runs after instantiation or a state load unread. So every
// value goes out with each of the next few blocks after the events that set them, from the audio
// thread, to the LV2 wrapper's own listener alone.

namespace juce::lv2_client
{
/** Stands in for JUCE's LV2 wrapper's listener under its class name: it counts the values it is
    handed and keeps the last of each, as the wrapper flags them for its notify port. */
class ParameterStorage final : public juce::AudioProcessorListener
{
public:
    static constexpr int capacity = 128;
    int values = 0;
    std::array<float, capacity> last {};

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        ++values;
        if (index >= 0 && index < capacity)
            last[(size_t) index] = value;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};
} // namespace juce::lv2_client

namespace
{
constexpr int hostParameters = 74;

/** Any other listener of the processor: a host's, or the wrapper's instance. */
struct OtherListener final : juce::AudioProcessorListener
{
    int values = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++values; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

/** An editor control's view of one parameter. */
struct KnobListener final : juce::AudioProcessorParameter::Listener
{
    int values = 0;
    void parameterValueChanged (int, float) override { ++values; }
    void parameterGestureChanged (int, bool) override {}
};

/** A processor of one wrapper type, listened to as that wrapper listens, prepared. */
struct Wrapped
{
    explicit Wrapped (juce::AudioProcessor::WrapperType type)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        processor = std::make_unique<VornelAudioProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor->addListener (&storage);
        processor->addListener (&other);
        knobParameter().addListener (&knob);
        vornel::test::prepareAsHost (*processor, 48000.0, 256);
    }

    ~Wrapped()
    {
        knobParameter().removeListener (&knob);
        processor->removeListener (&other);
        processor->removeListener (&storage);
    }

    juce::AudioProcessorParameter& knobParameter() { return *processor->getParameterStore().getParameter ("INPUT_GAIN"); }

    juce::lv2_client::ParameterStorage storage;
    OtherListener other;
    KnobListener knob;
    std::unique_ptr<VornelAudioProcessor> processor;
};

/** Runs `blocks` blocks, plain or host-bypassed, and returns the values the wrapper's listener
    heard in each; every value it heard is the parameter's own, and nobody else heard anything. */
std::vector<int> valuesPerBlock (Wrapped& w, bool hostBypassed, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    std::vector<int> heard ((size_t) blocks, 0);
    const auto& parameters = w.processor->getParameters();
    w.other.values = w.knob.values = 0;

    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        w.storage.values = 0;
        w.storage.last.fill (-1.0f);
        {
            vornel::test::AllocationCounter counter;
            if (hostBypassed)
                w.processor->processBlockBypassed (buffer, midi);
            else
                w.processor->processBlock (buffer, midi);
            EXPECT_EQ (counter.count(), 0) << "block " << b;
        }
        heard[(size_t) b] = w.storage.values;
        for (auto* parameter : parameters)
        {
            if (w.storage.values > 0)
            {
                EXPECT_EQ (w.storage.last[(size_t) parameter->getParameterIndex()], parameter->getValue())
                    << "block " << b << ", parameter " << parameter->getParameterIndex();
            }
        }
    }
    EXPECT_EQ (w.other.values, 0);
    EXPECT_EQ (w.knob.values, 0);
    return heard;
}

juce::MemoryBlock stateWithOtherValues()
{
    VornelAudioProcessor source;
    source.getParameterStore().getParameter ("INPUT_GAIN")->setValueNotifyingHost (0.8f);
    source.getParameterStore().getParameter ("SAT_DRIVE")->setValueNotifyingHost (0.3f);
    juce::MemoryBlock saved;
    source.getStateInformation (saved);
    return saved;
}
} // namespace

// Each event is followed by the same blocks: the announcement with each of the next three, then
// nothing; on the host-bypass path too, never allocating; in other formats never.
TEST (Lv2ValueAnnouncement, EveryValueGoesWithTheThreeBlocksAfterEachEventThenNothing)
{
    const auto saved = stateWithOtherValues();
    struct Event
    {
        const char* name;
        std::function<void (VornelAudioProcessor&)> happen; // none: the instantiation itself
    };
    const Event events[] = {
        { "instantiation", nullptr },
        { "state restore", [&] (VornelAudioProcessor& p) { p.setStateInformation (saved.getData(), (int) saved.getSize()); } },
        { "program change", [] (VornelAudioProcessor& p) { p.setCurrentProgram (3); } },
    };
    struct Format
    {
        const char* name;
        juce::AudioProcessor::WrapperType type;
        std::vector<int> expected;
    };
    constexpr auto all = hostParameters;
    const Format formats[] = {
        { "LV2", juce::AudioProcessor::wrapperType_LV2, { all, all, all, 0, 0 } },
        { "VST3", juce::AudioProcessor::wrapperType_VST3, { 0, 0, 0, 0, 0 } },
    };

    for (const auto& format : formats)
        for (const auto& event : events)
            for (const auto hostBypassed : { false, true })
            {
                SCOPED_TRACE (std::string (format.name) + ", " + event.name + (hostBypassed ? ", host-bypassed" : ""));
                Wrapped w (format.type);
                if (event.happen)
                {
                    valuesPerBlock (w, hostBypassed, 5);
                    event.happen (*w.processor);
                }
                EXPECT_EQ (valuesPerBlock (w, hostBypassed, 5), format.expected);
            }
}

// An event while the announcement is still going out starts the three blocks again.
TEST (Lv2ValueAnnouncement, AnEventDuringTheRepeatsStartsThemAgain)
{
    Wrapped w (juce::AudioProcessor::wrapperType_LV2);
    constexpr auto all = hostParameters;
    EXPECT_EQ (valuesPerBlock (w, false, 2), (std::vector<int> { all, all }));
    w.processor->setCurrentProgram (5);
    EXPECT_EQ (valuesPerBlock (w, false, 4), (std::vector<int> { all, all, all, 0 }));
}
