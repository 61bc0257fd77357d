// Loads the built VST3 through JUCE's hosting code, changes the program and then parameters as a
// host does, from a host thread and from the message thread, and checks that every parameter the
// host shows equals what the saved state brings back in a second instance.
// Usage: vornel_host_program <Vornel.vst3>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <iostream>
#include <thread>

namespace
{
constexpr int kProgram = 3;

struct Host
{
    juce::VST3PluginFormat format;
    juce::PluginDescription description;

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = format.createInstanceFromDescription (description, 48000.0, 256, error);
        if (instance != nullptr)
        {
            instance->setPlayConfigDetails (2, 2, 48000.0, 256);
            instance->prepareToPlay (48000.0, 256);
        }
        return instance;
    }
};

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& p, const juce::String& name)
{
    for (auto* parameter : p.getParameters())
        if (parameter->getName (64) == name)
            return parameter;
    return nullptr;
}

void processOneBlock (juce::AudioPluginInstance& p)
{
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void setParameters (juce::AudioPluginInstance& p)
{
    findParameter (p, "Input Gain")->setValueNotifyingHost (0.8f);
    findParameter (p, "Final Trim")->setValueNotifyingHost (0.2f);
}

/** Compares what the host shows with what the saved state restores; returns the mismatches. */
int compareWithSavedState (Host& host, juce::AudioPluginInstance& p, const juce::String& scenario)
{
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    runMessageLoop (50);

    auto reloaded = host.load();
    if (reloaded == nullptr)
    {
        std::cerr << scenario << ": second instance failed to load" << std::endl;
        return 1;
    }
    reloaded->setStateInformation (saved.getData(), (int) saved.getSize());
    runMessageLoop (50);

    int mismatches = 0;
    const auto& shown = p.getParameters();
    const auto& restored = reloaded->getParameters();
    for (int i = 0; i < shown.size(); ++i)
    {
        if (std::abs (shown[i]->getValue() - restored[i]->getValue()) > 1.0e-4f)
        {
            ++mismatches;
            std::cerr << scenario << ": " << shown[i]->getName (64) << " shown " << shown[i]->getValue()
                      << ", saved " << restored[i]->getValue() << std::endl;
        }
    }
    if (p.getCurrentProgram() != kProgram || reloaded->getCurrentProgram() != kProgram)
    {
        ++mismatches;
        std::cerr << scenario << ": program " << p.getCurrentProgram() << " / " << reloaded->getCurrentProgram() << std::endl;
    }
    return mismatches;
}

/** The host's steps on a thread of its own (automation, validators), the message loop running;
    the state is saved as soon as they finish, before the host's queue of controller calls has
    necessarily been delivered. */
int fromHostThread (Host& host)
{
    auto p = host.load();
    std::atomic<bool> done { false };
    std::thread hostThread ([&] {
        p->setCurrentProgram (kProgram);
        processOneBlock (*p);
        setParameters (*p);
        processOneBlock (*p);
        done = true;
    });
    while (! done.load())
        runMessageLoop (2);
    hostThread.join();
    return compareWithSavedState (host, *p, "host thread");
}

/** A program picked on the message thread, as from a host's program menu. */
int programOnMessageThread (Host& host)
{
    auto p = host.load();
    setParameters (*p);
    processOneBlock (*p);
    runMessageLoop (50);
    p->setCurrentProgram (kProgram);
    processOneBlock (*p);
    runMessageLoop (50);
    return compareWithSavedState (host, *p, "program on the message thread");
}

/** The steps on the message thread, each a separate event as a host's interface sends them. */
int stepsOnMessageThread (Host& host)
{
    auto p = host.load();
    p->setCurrentProgram (kProgram);
    processOneBlock (*p);
    runMessageLoop (50);
    setParameters (*p);
    processOneBlock (*p);
    runMessageLoop (50);
    const auto failures = compareWithSavedState (host, *p, "message thread");
    if (std::abs (findParameter (*p, "Input Gain")->getValue() - 0.8f) > 1.0e-4f
        || std::abs (findParameter (*p, "Final Trim")->getValue() - 0.2f) > 1.0e-4f)
    {
        std::cerr << "message thread: later parameter values lost" << std::endl;
        return failures + 1;
    }
    return failures;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc < 2)
    {
        std::cerr << "usage: vornel_host_program <Vornel.vst3>" << std::endl;
        return 1;
    }

    Host host;
    juce::OwnedArray<juce::PluginDescription> found;
    host.format.findAllTypesForFile (found, argv[1]);
    if (found.isEmpty())
    {
        std::cerr << "no plug-in found in " << argv[1] << std::endl;
        return 1;
    }
    host.description = *found[0];

    int failures = 0;
    for (const auto& scenario : std::initializer_list<std::function<int (Host&)>> { fromHostThread,
                                                                                    programOnMessageThread,
                                                                                    stepsOnMessageThread })
        failures += scenario (host);

    if (failures != 0)
    {
        std::cerr << "FAIL: " << failures << " values differ between the host and the saved state" << std::endl;
        return 1;
    }
    std::cout << "host view equals the saved state after program changes: OK" << std::endl;
    return 0;
}
