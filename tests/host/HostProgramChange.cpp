// Loads the built VST3 through JUCE's hosting code, changes the program and then parameters as a
// host does, from a host thread and from the message thread, and checks that every parameter the
// host shows equals what the saved state brings back in a second instance, that the values the
// host set last win, and that a program change comes back to the host as no edits.
// Usage: vornel_host_program <Vornel.vst3> [rounds of create, change and delete alone]
//        vornel_host_program <Vornel.vst3> restore <seconds of states restored in a loop>

#include "support/PrivateUserFolders.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <iostream>
#include <random>
#include <thread>
#include <vector>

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
int compareWithSavedState (Host& host, juce::AudioPluginInstance& p, const juce::String& scenario, int program = kProgram)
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
    if (p.getCurrentProgram() != program || reloaded->getCurrentProgram() != program)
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

/** The issue's steps on the message thread, each a separate event as a host's interface sends them. */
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

// The issue's steps: the "Program" parameter set to 0.4 (program 10 of 26) on a host thread, a
// block, two parameters, a block. JUCE's host hands the program to the plug-in's controller only
// when its message thread next runs, after the two values have arrived with the second block.
constexpr float kProgramValue = 0.4f;
constexpr int kIssueProgram = 10;
constexpr int kDefaultProgram = 25;

void programThenParameters (juce::AudioPluginInstance& p)
{
    findParameter (p, "Program")->setValueNotifyingHost (kProgramValue);
    processOneBlock (p);
    setParameters (p);
    processOneBlock (p);
}

int expectLaterValues (juce::AudioPluginInstance& p, const juce::String& scenario)
{
    const auto inputGain = findParameter (p, "Input Gain")->getValue();
    const auto finalTrim = findParameter (p, "Final Trim")->getValue();
    if (std::abs (inputGain - 0.8f) <= 1.0e-4f && std::abs (finalTrim - 0.2f) <= 1.0e-4f)
        return 0;
    std::cerr << scenario << ": the host reads " << inputGain << " and " << finalTrim << ", not 0.8 and 0.2" << std::endl;
    return 1;
}

/** The host thread's steps, then the message loop for 500 ms and one more block. The host's
    message thread is either idle meanwhile or busy with a long task of its own until the host
    thread has run several more blocks. */
int laterValuesWin (Host& host, bool messageThreadBusy)
{
    const juce::String scenario = messageThreadBusy ? "program, then parameters, message thread busy"
                                                    : "program, then parameters, from a host thread";
    auto p = host.load();
    std::atomic<bool> hostDone { false };
    if (messageThreadBusy)
        juce::MessageManager::callAsync ([&hostDone] {
            while (! hostDone.load())
                juce::Thread::sleep (1);
        });

    std::thread hostThread ([&] {
        programThenParameters (*p);
        for (int i = 0; i < 8; ++i)
            processOneBlock (*p);
        hostDone = true;
    });
    if (! messageThreadBusy)
        hostThread.join();
    runMessageLoop (500);
    if (messageThreadBusy)
        hostThread.join();
    processOneBlock (*p);

    return expectLaterValues (*p, scenario) + compareWithSavedState (host, *p, scenario, kIssueProgram);
}

/** As a validator restores a state: random values and a program from a host thread, then the
    state on the message thread (JUCE's host hands the program over first). The state wins. */
int stateAfterProgramWins (Host& host)
{
    const juce::String scenario = "program, then a state";
    auto p = host.load();
    findParameter (*p, "Input Gain")->setValueNotifyingHost (0.621042f);
    processOneBlock (*p);
    runMessageLoop (50);
    juce::MemoryBlock saved;
    p->getStateInformation (saved);

    std::thread hostThread ([&] {
        std::mt19937 random (7);
        std::uniform_real_distribution<float> value (0.0f, 1.0f);
        for (auto* parameter : p->getParameters())
            if (parameter->getName (64) != "Program" && parameter->getName (64) != "Bypass")
                parameter->setValue (value (random));
        findParameter (*p, "Program")->setValueNotifyingHost (kProgramValue);
    });
    hostThread.join();
    p->setStateInformation (saved.getData(), (int) saved.getSize());
    runMessageLoop (500);
    processOneBlock (*p);

    auto failures = compareWithSavedState (host, *p, scenario, kDefaultProgram);
    if (std::abs (findParameter (*p, "Input Gain")->getValue() - 0.621042f) > 1.0e-4f)
    {
        std::cerr << scenario << ": Input Gain " << findParameter (*p, "Input Gain")->getValue() << ", not restored" << std::endl;
        ++failures;
    }
    return failures;
}

/** What the host hears from the plug-in: a program change the host made must come back as no
    edit (no gesture, no value the plug-in pushes); the host learns the values by re-reading all
    of them, on its message thread. */
struct EditCounter final : juce::AudioProcessorListener
{
    const std::thread::id messageThread = std::this_thread::get_id();
    std::atomic<int> gestures { 0 }, pushed { 0 }, reread { 0 };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override
    {
        ++(std::this_thread::get_id() == messageThread ? reread : pushed);
    }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};

int programChangeIsNoEdit (Host& host)
{
    const juce::String scenario = "program change heard by the host";
    auto p = host.load();
    std::thread ([&] {
        findParameter (*p, "Program")->setValueNotifyingHost (kProgramValue);
        processOneBlock (*p);
    }).join();

    EditCounter counter;
    p->addListener (&counter);
    runMessageLoop (500);
    processOneBlock (*p);
    runMessageLoop (50);
    p->removeListener (&counter);

    // A re-read walks every parameter the host knows (the plug-in's, the wrapper's bypass and
    // program); anything else would be the plug-in pushing values.
    const auto hostParameters = p->getParameters().size();
    auto failures = compareWithSavedState (host, *p, scenario, kIssueProgram);
    if (counter.gestures != 0 || counter.pushed != 0 || counter.reread % hostParameters != 0)
    {
        std::cerr << scenario << ": " << counter.gestures << " gestures, " << counter.pushed
                  << " values pushed from the plug-in's threads, " << counter.reread
                  << " on the message thread (" << hostParameters << " a re-read)" << std::endl;
        ++failures;
    }
    return failures;
}
/** A program chosen on the host's message thread: the host reads the program's values through its
    parameters the moment its call returns, with no message loop or block in between. */
int programReadAtOnce (Host& host)
{
    const juce::String scenario = "program read at once";
    auto p = host.load();
    processOneBlock (*p);
    runMessageLoop (50);

    p->setCurrentProgram (kProgram);
    std::vector<float> shown;
    for (auto* parameter : p->getParameters())
        shown.push_back (parameter->getValue());

    juce::MemoryBlock saved;
    p->getStateInformation (saved);
    auto reloaded = host.load();
    reloaded->setStateInformation (saved.getData(), (int) saved.getSize());
    int mismatches = 0;
    const auto& restored = reloaded->getParameters();
    for (int i = 0; i < restored.size(); ++i)
        if (std::abs (shown[(size_t) i] - restored[i]->getValue()) > 1.0e-4f)
            ++mismatches;
    if (mismatches != 0)
        std::cerr << scenario << ": " << mismatches << " values the host read right after choosing differ from the program" << std::endl;
    return mismatches;
}

/** Created, a new latency and a program, deleted at once, again and again: nothing the plug-in asked
    of the host may reach it after the instance is gone (the sanitizers watch). */
int createChooseDelete (Host& host, int rounds)
{
    for (int round = 0; round < rounds; ++round)
    {
        auto p = host.load();
        if (p == nullptr)
        {
            std::cerr << "create, choose, delete: round " << round << " did not load" << std::endl;
            return 1;
        }
        findParameter (*p, "Oversampling")->setValueNotifyingHost (round % 2 == 0 ? 1.0f : 0.5f);
        processOneBlock (*p);
        p->setCurrentProgram (round % p->getNumPrograms());
        if (round % 50 == 0)
            runMessageLoop (120); // the plug-in's latency report, on its way meanwhile
        p.reset();
    }
    runMessageLoop (2500);
    return 0;
}

/** A host restoring a state over and over, its message loop running, while the plug-in's switch
    rule fires on its own thread each time (the state has De-Ess In off and Delta on). */
int restoreWhileRuleFires (Host& host, double seconds)
{
    auto p = host.load();
    findParameter (*p, "De-Ess In")->setValueNotifyingHost (0.0f);
    findParameter (*p, "De-Ess Delta")->setValueNotifyingHost (1.0f);
    processOneBlock (*p);
    juce::MemoryBlock saved;
    p->getStateInformation (saved);

    int rounds = 0;
    for (const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0; juce::Time::getMillisecondCounterHiRes() < end; ++rounds)
    {
        p->setStateInformation (saved.getData(), (int) saved.getSize());
        processOneBlock (*p);
        if (rounds % 10 == 0)
            runMessageLoop (1);
    }
    // The rule did fire: the plug-in's controller hears Delta switched off from the next blocks,
    // and this host's own view (JUCE's hosting reads it only on a re-read) at its next state call.
    runMessageLoop (300);
    processOneBlock (*p);
    runMessageLoop (50);
    juce::MemoryBlock ignored;
    p->getStateInformation (ignored);
    if (findParameter (*p, "De-Ess Delta")->getValue() > 0.5f)
    {
        std::cerr << "restore loop: Delta still on with the de-esser out" << std::endl;
        return 1;
    }
    std::cout << rounds << " states restored in " << seconds << " s while the switch rule fired: OK" << std::endl;
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const vornel::test::ScopedPrivateUserFolders folders;
    juce::ScopedJuceInitialiser_GUI juce;
    if (argc < 2)
    {
        std::cerr << "usage: vornel_host_program <Vornel.vst3>" << std::endl;
        return 1;
    }

    const juce::String mode = argc >= 3 ? argv[2] : "";
    const auto rounds = mode.getIntValue();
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
    if (mode == "restore")
        return restoreWhileRuleFires (host, argc >= 4 ? juce::String (argv[3]).getDoubleValue() : 60.0);
    if (rounds > 0)
    {
        // The sanitizers' run: created, changed and deleted at once, many times.
        if (createChooseDelete (host, rounds) + programReadAtOnce (host) != 0)
            return 1;
        std::cout << rounds << " instances created, changed and deleted at once: OK" << std::endl;
        return 0;
    }

    for (const auto& scenario : std::initializer_list<std::function<int (Host&)>> {
             fromHostThread, programOnMessageThread, stepsOnMessageThread, [] (Host& h) { return laterValuesWin (h, false); },
             [] (Host& h) { return laterValuesWin (h, true); }, stateAfterProgramWins, programChangeIsNoEdit, programReadAtOnce,
             [] (Host& h) { return createChooseDelete (h, 20); } })
        failures += scenario (host);

    if (failures != 0)
    {
        std::cerr << "FAIL: " << failures << " values differ between the host and the saved state" << std::endl;
        return 1;
    }
    std::cout << "host view equals the saved state after program changes: OK" << std::endl;
    return 0;
}
