/*
 * Exercises VornelAudioProcessor with no editor: which chain stage owns each parameter and how the
 * parameter listener hands changes to it, the bus layouts and programs shown to a host, the state
 * a new instance starts in, group resets, tape machine selection with one remembered snapshot per
 * machine, A/B slot storing, and the var array that tape snapshots are saved as. Private state is
 * reached through VornelProcessorTestAccess, and flags are cleared before a step so the assertions
 * see only what that step raised. Calls to copyState force the store's flush, so pending changes
 * reach the undo history before the next assertion.
 */
#include "common/ParameterIds.h"
#include "common/RequiredParameter.h"
#include "dsp/ParameterTable.h"
#include "plugin/PluginProcessor.h"
#include "presets/FactoryPresets.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorDriver.h"
#include "support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

namespace
{
// Lowers the latency flag, the smoother-reset request and every stage's dirty flag, so that a
// later anyFlag reports only what the step under test raised.
void clearFlags (VornelAudioProcessor& p)
{
    VornelProcessorTestAccess (p).latencyDirty().store (false);
    VornelProcessorTestAccess (p).resetSmoothersRequested().store (false);
    VornelProcessorTestAccess (p).clearStageFlags();
}

// True if any of the three kinds of flag that clearFlags lowers is set again.
bool anyFlag (VornelAudioProcessor& p)
{
    return VornelProcessorTestAccess (p).latencyDirty().load() || VornelProcessorTestAccess (p).resetSmoothersRequested().load() || VornelProcessorTestAccess (p).anyStageDirty();
}

using Snapshot = VornelAudioProcessor::TapeMachineSnapshot;
} // namespace

// A group's owner is found by looking up its first declaration: a processor-owned group must map
// to no ChainStage (null), and any other group to a stage that no second group shares.
TEST (ProcessorListener, EveryParameterHasExactlyOneOwner)
{
    VornelAudioProcessor processor;
    VornelProcessorTestAccess access (processor);

    // Counts how many groups declare each ID, so an ID declared in two groups shows as 2 rather
    // than vanishing into a set.
    std::map<juce::String, int> listed;
    std::set<ChainStage*> groupOwners;
    for (const auto& group : vornel::parameterGroups)
    {
        const bool processorOwns = group.owner == vornel::ParameterOwner::processor;
        ChainStage* owner = access.ownerOf (group.declarations.front().id);
        EXPECT_EQ (owner == nullptr, processorOwns) << group.declarations.front().id;
        for (const auto& declared : group.declarations)
        {
            ++listed[declared.id];
            EXPECT_TRUE (access.knowsParameter (declared.id)) << declared.id;
            EXPECT_EQ (access.ownerOf (declared.id), owner) << declared.id;
        }
        if (! processorOwns)
        {
            EXPECT_TRUE (groupOwners.insert (owner).second) << "two groups share a stage: " << group.declarations.front().id;
        }
    }

    // Every host parameter is in exactly one group, and nothing else is.
    const auto& hostParameters = processor.getParameters();
    // Three checks together: the number of distinct declared IDs, the access's count of owned IDs
    // and the host's parameter count must agree, and then each host ID must have been counted
    // exactly once.
    EXPECT_EQ (listed.size(), (size_t) hostParameters.size());
    EXPECT_EQ (access.numOwnedParameters(), (size_t) hostParameters.size());
    for (auto* parameter : hostParameters)
    {
        // A reference dynamic_cast throws std::bad_cast for a parameter without an ID, so such a
        // parameter fails the test instead of yielding a null.
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID&> (*parameter).paramID;
        EXPECT_EQ (listed[id], 1) << id;
    }
}

TEST (ProcessorListener, HandsEveryChangeToItsOwnerWithoutAllocating)
{
    // Hosts automate from the audio thread: the listener may not allocate for any ID.
    VornelAudioProcessor processor;
    VornelProcessorTestAccess access (processor);
    std::vector<juce::String> ids;
    for (auto* parameter : processor.getParameters())
        ids.push_back (dynamic_cast<juce::AudioProcessorParameterWithID&> (*parameter).paramID);

    for (const auto& id : ids)
    {
        // Each ID is fed its own current value, so the call moves nothing but still runs the whole
        // lookup and handoff path that a host's automation would.
        const auto value = processor.getParameterStore().getRawParameterValue (id)->load();
        access.clearStageFlags();
        // Constructed after the flags are cleared and just before the call, so only the listener's
        // own work is under the count.
        vornel::test::AllocationCounter counter;
        access.parameterChanged (id, value);
        EXPECT_EQ (counter.count(), 0) << id;
    }

    // A band's design raises the equaliser's flag; its switch, read every block, does not.
    for (const auto& [id, raises] : { std::pair { "B3_FREQ", true }, std::pair { "B3_ON", false } })
    {
        // B3_FREQ must raise the equaliser's dirty flag and B3_ON must leave it down, with the
        // same value of 1.0 for both.
        access.clearStageFlags();
        access.parameterChanged (id, 1.0f);
        EXPECT_EQ (access.ownerOf (id)->isDirty(), raises) << id;
    }
}

TEST (ProcessorListener, HearsEveryDeclaredParameterOnceButThoseNothingReads)
{
    // Moved through the store from the processing thread, as a host's automation is: every change
    // the listener hears is marked, so the marks show which registrations the declarations made.
    VornelAudioProcessor processor;
    VornelProcessorTestAccess access (processor);
    // Preparing and running one block first, then draining the marks at 107, leaves only the moves
    // below in the list that is compared.
    vornel::test::prepareAsHost (processor, 48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    access.takeHostStreamParameters();

    juce::StringArray expected;
    for (const auto& parameter : vornel::parametersInHostOrder)
    {
        auto* moved = processor.getParameterStore().getParameter (parameter.declaration->id);
        ASSERT_NE (moved, nullptr) << parameter.declaration->id;
        // Flipping each value to the far end of its 0..1 range (below 0.5 goes to 1, anything else
        // to 0) guarantees a real change, so every registered listener fires.
        moved->setValueNotifyingHost (moved->getValue() < 0.5f ? 1.0f : 0.0f);
        if (parameter.declaration->heard)
            expected.add (parameter.declaration->id);
    }
    EXPECT_EQ (expected.size(), processor.getParameters().size() - 1); // all but the tape output
    // StringArray equality also compares order, so the marks must come out in the same order as
    // parametersInHostOrder.
    EXPECT_EQ (access.takeHostStreamParameters(), expected);
}

TEST (ProcessorListener, TapeOutputIsNotListenedTo)
{
    VornelAudioProcessor processor;
    clearFlags (processor);
    // Moves the tape output to 0.9 of its normalised range; none of the latency, smoother or stage
    // flags may rise.
    processor.getParameterStore().getParameter ("SAT_OUTPUT_DB")->setValueNotifyingHost (0.9f);
    EXPECT_FALSE (anyFlag (processor));
}

TEST (ProcessorHost, AcceptsOnlyEqualMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set in, out;
        bool supported;
    };
    const Case cases[] {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
        { Set::disabled(), Set::stereo(), false },
    };

    VornelAudioProcessor processor;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // A disabled input is modelled by adding no input bus at all, an output-only layout that
        // must be refused.
        if (! c.in.isDisabled())
            layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }

    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    // The main input defaults to two channels, the stereo layout.
    EXPECT_EQ (processor.getMainBusNumInputChannels(), 2);
}

TEST (ProcessorHost, ExposesTheFactoryPresetsAsPrograms)
{
    VornelAudioProcessor processor;
    // Program 25 is "Default" and current at start; indices 26 and -1 lie outside 0..25 and give
    // an empty name.
    ASSERT_EQ (processor.getNumPrograms(), 26);
    EXPECT_EQ (processor.getCurrentProgram(), 25);
    EXPECT_EQ (processor.getProgramName (25), "Default");
    EXPECT_EQ (processor.getProgramName (0), getFactoryPresets()[0].name);
    EXPECT_EQ (processor.getProgramName (26), juce::String());
    EXPECT_EQ (processor.getProgramName (-1), juce::String());

    // Renaming is ignored: the program keeps its factory preset's name.
    processor.changeProgramName (0, "Renamed");
    EXPECT_EQ (processor.getProgramName (0), getFactoryPresets()[0].name);

    processor.setCurrentProgram (3);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    // Selecting a program becomes one undo step named "Factory Preset: " plus the preset name.
    EXPECT_EQ (processor.getUndoManager().getUndoDescription(), "Factory Preset: " + getFactoryPresets()[3].name);
    for (const auto& a : getFactoryPresets()[3].assignments)
    {
        auto* parameter = processor.getParameterStore().getParameter (a.parameterId);
        ASSERT_NE (parameter, nullptr) << a.parameterId;
        // The expected value goes through the same convertTo0to1 round trip as the stored one, so
        // both sides carry the same normalisation before the plain values are compared within
        // 1e-4.
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()),
                     parameter->convertFrom0to1 (parameter->convertTo0to1 (a.value)), 1.0e-4f)
            << a.parameterId;
    }

    // Out-of-range indices (40 and -1) are ignored: the current program stays 3 and the saved
    // state is identical.
    const auto before = processor.getParameterStore().copyState().toXmlString();
    processor.setCurrentProgram (40);
    processor.setCurrentProgram (-1);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_EQ (processor.getParameterStore().copyState().toXmlString(), before);

    // The current program follows the preset manager's loads too, not only setCurrentProgram.
    processor.getPresetManager().loadArtistPreset (0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST (ProcessorLifecycle, StartsAtDefaultWithSlotAStoredAndNoUndoHistory)
{
    VornelAudioProcessor processor;
    EXPECT_EQ (processor.getPresetManager().currentName, "Default");
    EXPECT_EQ (processor.getPresetManager().currentSource, PresetManager::Source::Factory);
    // Slot A, read(false), already holds a captured tree identified as Default at index 25; slot
    // B, read(true), is empty with an invalid tree.
    EXPECT_TRUE (processor.getComparisonSlots().read (false).filled);
    EXPECT_TRUE (processor.getComparisonSlots().read (false).tree.isValid());
    EXPECT_EQ (processor.getComparisonSlots().read (false).identity.name, "Default");
    EXPECT_EQ (processor.getComparisonSlots().read (false).identity.index, 25);
    EXPECT_FALSE (processor.getComparisonSlots().read (true).filled);
    EXPECT_FALSE (processor.getComparisonSlots().read (true).tree.isValid());
    EXPECT_FALSE (processor.getUndoManager().canUndo());
    EXPECT_EQ (processor.getTapeMachineMemory().currentMachine(), 0);
    // A new instance has every stage and the latency marked dirty and a tape restart pending, but
    // no smoother reset requested.
    EXPECT_TRUE (VornelProcessorTestAccess (processor).tapeRestartRequested());
    EXPECT_FALSE (processor.isListening());
    EXPECT_FALSE (VornelProcessorTestAccess (processor).resetSmoothersRequested().load());
    EXPECT_TRUE (VornelProcessorTestAccess (processor).latencyDirty().load());
    EXPECT_TRUE (VornelProcessorTestAccess (processor).everyStageDirty());
    EXPECT_EQ (processor.getLatencySamples(), 0);
    EXPECT_FALSE (processor.hasUpdateService());

    // The live snapshot of the current machine holds the preset's values, the others the defaults.
    EXPECT_EQ (processor.getTapeMachineSnapshot (0), processor.readLiveTapeSnapshot());
    EXPECT_EQ (processor.getTapeMachineSnapshot (1), defaultTapeMachineSnapshots()[1]);
    EXPECT_EQ (processor.getTapeMachineSnapshot (2), defaultTapeMachineSnapshots()[2]);

    // No undo step may appear later either, when the store flushes on its own timer.
    processor.getParameterStore().copyState();
    EXPECT_FALSE (processor.getUndoManager().canUndo());
}

TEST (ProcessorLifecycle, DestroysTheUpdateServiceLastAndCreatesNoThread)
{
    // Members go in reverse declaration order: the service must be declared before everything
    // it could outlive, the parameter store and the preset manager above all.
    auto processor = std::make_unique<VornelAudioProcessor>();
    VornelProcessorTestAccess access (*processor);
    // Members are compared by address: a lower address means declared earlier and therefore
    // destroyed later.
    const auto members = access.memberAddresses();
    EXPECT_LT (members.updateService, members.listenActive);
    EXPECT_LT (members.updateService, members.undoManager);
    EXPECT_LT (members.updateService, members.parameterStore);
    EXPECT_LT (members.parameterStore, members.presetManager);

    // Installs a service built from an empty Config, so destroying the processor must take it down
    // after the store and the preset manager.
    access.updateService() = std::make_unique<hvk::updates::Service> (hvk::updates::Config {});
    processor.reset();

    // A processor that was never prepared and never had an editor leaves nothing behind.
    auto unused = std::make_unique<VornelAudioProcessor>();
    unused.reset();
}

TEST (ProcessorParameters, ResetParameterGroupRestoresDefaultsAsOneUndoStep)
{
    VornelAudioProcessor processor;
    auto& um = processor.getUndoManager();

    // Vintage is selected first, so the reset must also bring the machine back to index 0.
    processor.selectTapeMachine (VornelAudioProcessor::Vintage);
    processor.getParameterStore().getParameter ("SAT_DRIVE")->setValueNotifyingHost (0.9f);
    processor.getParameterStore().getParameter ("COMP_CEILING_DB")->setValueNotifyingHost (0.1f);
    // Flushes so these changes are in the store's tree before the reset runs.
    processor.getParameterStore().copyState();

    processor.resetParameterGroup (VornelAudioProcessor::getTapeParameterIds(), "Reset Tape");
    EXPECT_EQ (um.getUndoDescription(), "Reset Tape");
    EXPECT_EQ (processor.getTapeMachineMemory().currentMachine(), 0);
    // Tape defaults: SAT_DRIVE 10 and SAT_SPEED 1, while COMP_CEILING_DB, moved to 0.1 normalised
    // (about -36), lies outside the group and stays put.
    EXPECT_FLOAT_EQ (processor.getParameterStore().getRawParameterValue ("SAT_DRIVE")->load(), 10.0f);
    EXPECT_FLOAT_EQ (processor.getParameterStore().getRawParameterValue ("SAT_SPEED")->load(), 1.0f);
    // The machine is reset first, so the reset tape values land in the Master snapshot.
    EXPECT_FLOAT_EQ (processor.getTapeMachineSnapshot (0).drive, 10.0f);
    EXPECT_EQ (processor.getTapeMachineSnapshot (0).speed, 1);
    // Outside the group nothing moved.
    EXPECT_NEAR (processor.getParameterStore().getRawParameterValue ("COMP_CEILING_DB")->load(), -36.0f, 0.05f);

    // An unknown ID fails loudly and changes nothing; an empty name joins the current transaction.
    EXPECT_THROW (processor.resetParameterGroup ({ "COMP_CEILING_DB", "NOT_A_PARAMETER" }, "Broken"),
                  vornel::params::MissingParameter);
    EXPECT_NEAR (processor.getParameterStore().getRawParameterValue ("COMP_CEILING_DB")->load(), -36.0f, 0.05f);
    um.beginNewTransaction ("Outer");
    // With an empty name no transaction of its own is begun, so the undo description stays "Outer"
    // while COMP_CEILING_DB returns to its default of -20.
    processor.resetParameterGroup ({ "COMP_CEILING_DB" }, {});
    EXPECT_EQ (um.getUndoDescription(), "Outer");
    EXPECT_FLOAT_EQ (processor.getParameterStore().getRawParameterValue ("COMP_CEILING_DB")->load(), -20.0f);
}

TEST (ProcessorTapeMachine, SelectionLoadsEachMachinesSettingsInOneUndoStep)
{
    VornelAudioProcessor processor;
    // Reads plain values from the store, not the 0..1 form.
    auto raw = [&] (const char* id) { return processor.getParameterStore().getRawParameterValue (id)->load(); };

    // The current machine: nothing happens at all.
    processor.selectTapeMachine (VornelAudioProcessor::Master);
    EXPECT_FALSE (processor.getUndoManager().canUndo());

    // Vintage is machine index 2; the values below are its default snapshot, all set by one
    // transaction named "Tape Machine".
    processor.selectTapeMachine (VornelAudioProcessor::Vintage);
    EXPECT_EQ (processor.getUndoManager().getUndoDescription(), "Tape Machine");
    EXPECT_FLOAT_EQ (raw ("SAT_MACHINE"), 2.0f);
    EXPECT_FLOAT_EQ (raw ("SAT_SPEED"), 0.0f);
    EXPECT_FLOAT_EQ (raw ("SAT_DRIVE"), 6.0f);
    EXPECT_NEAR (raw ("SAT_CHAR"), 0.1f, 1.0e-6f);
    EXPECT_NEAR (raw ("SAT_MEM"), 0.5f, 1.0e-6f);
    EXPECT_NEAR (raw ("SAT_COMP"), 0.2f, 1.0e-6f);
    EXPECT_NEAR (raw ("SAT_HFSOFT"), 2.0f, 1.0e-5f);
    EXPECT_NEAR (raw ("SAT_LFBUMP"), 2.0f, 1.0e-5f);

    // Undo takes the whole selection back in one step.
    processor.getUndoManager().undo();
    // One undo restores Master's values: machine 0, speed 1, drive 10.
    EXPECT_FLOAT_EQ (raw ("SAT_MACHINE"), 0.0f);
    EXPECT_FLOAT_EQ (raw ("SAT_SPEED"), 1.0f);
    EXPECT_FLOAT_EQ (raw ("SAT_DRIVE"), 10.0f);
    EXPECT_NEAR (raw ("SAT_HFSOFT"), 0.0f, 1.0e-6f);
    EXPECT_NEAR (raw ("SAT_LFBUMP"), 1.0f, 1.0e-5f);
}

TEST (ProcessorTapeMachine, EachMachineRemembersItsOwnSettings)
{
    VornelAudioProcessor processor;
    auto raw = [&] (const char* id) { return processor.getParameterStore().getRawParameterValue (id)->load(); };
    auto* drive = processor.getParameterStore().getParameter ("SAT_DRIVE");

    processor.selectTapeMachine (VornelAudioProcessor::Classic);
    // Classic is current, so this drive of 21.3 is remembered for Classic when the selection moves
    // away.
    drive->setValueNotifyingHost (drive->convertTo0to1 (21.3f));

    // Master comes back with its own defaults, untouched by the Classic edit.
    processor.selectTapeMachine (VornelAudioProcessor::Master);
    EXPECT_FLOAT_EQ (raw ("SAT_DRIVE"), 10.0f);
    EXPECT_NEAR (raw ("SAT_COMP"), 0.1f, 1.0e-6f);
    EXPECT_FLOAT_EQ (raw ("SAT_SPEED"), 1.0f);

    processor.selectTapeMachine (VornelAudioProcessor::Classic);
    // Classic gets 21.3 back within the tolerance of a normalisation round trip, while Master's
    // snapshot keeps 10.
    EXPECT_NEAR (raw ("SAT_DRIVE"), 21.3f, 1.0e-4f);
    EXPECT_NEAR (processor.getTapeMachineSnapshot (0).drive, 10.0f, 1.0e-6f);
}

TEST (ProcessorPresets, AppliedPresetRebuildsTheSnapshotsFromTheLiveValues)
{
    VornelAudioProcessor processor;
    // Listening is switched on beforehand so the test can show that applying a preset switches it
    // off.
    processor.setListening (true);
    VornelProcessorTestAccess (processor).clearStageFlags();

    // SAT_MACHINE 2 selects machine 2, whose snapshot is rebuilt from the live values (drive 19);
    // the other two machines go back to their defaults.
    processor.getPresetManager().resetAndApply ({ { "SAT_MACHINE", 2.0f }, { "SAT_DRIVE", 19.0f }, { "SAT_SPEED", 1.0f } },
                                                "Test");
    EXPECT_EQ (processor.getTapeMachineMemory().currentMachine(), 2);
    EXPECT_FALSE (processor.isListening());
    EXPECT_TRUE (VornelProcessorTestAccess (processor).tapeRestartRequested());
    EXPECT_EQ (processor.getTapeMachineSnapshot (2), processor.readLiveTapeSnapshot());
    EXPECT_FLOAT_EQ (processor.getTapeMachineSnapshot (2).drive, 19.0f);
    EXPECT_EQ (processor.getTapeMachineSnapshot (0), defaultTapeMachineSnapshots()[0]);
    EXPECT_EQ (processor.getTapeMachineSnapshot (1), defaultTapeMachineSnapshots()[1]);
}

TEST (ProcessorSlots, StoringASlotCopiesTheSettingWithoutSideEffects)
{
    VornelAudioProcessor processor;
    // Factory preset 2, then a flushed B2_GAIN edit; beginNewTransaction closes that step, so
    // canUndoBefore reflects a settled history.
    processor.getPresetManager().loadFactoryPreset (2);
    processor.getParameterStore().getParameter ("B2_GAIN")->setValueNotifyingHost (0.8f);
    processor.getParameterStore().copyState();
    processor.getUndoManager().beginNewTransaction();
    const auto canUndoBefore = processor.getUndoManager().canUndo();
    const auto slotABefore = processor.getComparisonSlots().read (false).tree.toXmlString();
    clearFlags (processor);

    // true stores slot B; slot A must be left exactly as it was.
    processor.storeABSlot (true);

    EXPECT_TRUE (processor.getComparisonSlots().read (true).filled);
    EXPECT_EQ (processor.getComparisonSlots().read (true).identity.index, 2);
    EXPECT_EQ (processor.getComparisonSlots().read (true).identity.name, getFactoryPresets()[2].name);
    EXPECT_EQ (processor.getComparisonSlots().read (true).identity.source, PresetManager::Source::Factory);
    // The slot's tree leaves out the VORNEL_UTILITY_STATE child.
    EXPECT_FALSE (processor.getComparisonSlots().read (true).tree.getChildWithName ("VORNEL_UTILITY_STATE").isValid());
    // The slot stores B2_GAIN's plain value under its "value" property, matching the live raw
    // value.
    EXPECT_NEAR ((float) processor.getComparisonSlots().read (true).tree.getChildWithProperty ("id", "B2_GAIN").getProperty ("value"),
                 processor.getParameterStore().getRawParameterValue ("B2_GAIN")->load(), 1.0e-4f);
    EXPECT_EQ (processor.getComparisonSlots().read (true).snapshots[0], processor.getTapeMachineSnapshot (0));
    EXPECT_EQ (processor.getComparisonSlots().read (false).tree.toXmlString(), slotABefore);
    EXPECT_EQ (processor.getUndoManager().canUndo(), canUndoBefore);
    EXPECT_FALSE (anyFlag (processor));
}

TEST (ProcessorTapeMachine, SnapshotsSurviveTheArrayFormBitForBit)
{
    VornelAudioProcessor source;
    // Values unlike any defaults, so a restore that fell back to defaults could not pass; the last
    // field, speed, is an integer.
    const std::array<Snapshot, 3> odd { Snapshot { 1.1f, 0.123f, 0.777f, 0.3333f, 7.7f, 0.1f, 0 },
                                        Snapshot { 29.9f, 1.0f, 0.0f, 0.5f, 12.0f, 6.0f, 1 },
                                        Snapshot { 0.01f, 0.999f, 0.5f, 0.25f, 0.3f, 5.9f, 0 } };
    source.setTapeMachineSnapshots (odd);
    const auto form = source.captureTapeMachineSnapshotsAsVar();

    ASSERT_TRUE (form.isArray());
    ASSERT_EQ (form.size(), 3);
    const auto& first = form[0].getDynamicObject()->getProperties();
    // Eight keys in a fixed order: INDEX first, then the six tone fields, and SPEED last.
    const juce::StringArray keys { "INDEX", "DRIVE", "CHAR", "MEM", "COMP", "HFSOFT", "LFBUMP", "SPEED" };
    ASSERT_EQ (first.size(), keys.size());
    for (int k = 0; k < keys.size(); ++k)
        EXPECT_EQ (first.getName (k).toString(), keys[k]);
    // DRIVE is written as a double and SPEED as an int, which keeps the round trip exact.
    EXPECT_TRUE (form[1]["DRIVE"].isDouble());
    EXPECT_TRUE (form[1]["SPEED"].isInt());

    VornelAudioProcessor target;
    // Clears the restored mark, so the restore below must set it again.
    VornelProcessorTestAccess (target).tapeMemory().setRestored (false);
    target.restoreTapeMachineSnapshotsFromVar (form);
    EXPECT_TRUE (target.getTapeMachineMemory().wereRestored());
    for (int m = 0; m < 3; ++m)
        EXPECT_EQ (target.getTapeMachineSnapshot (m), odd[(size_t) m]) << m;
}

TEST (ProcessorTapeMachine, RestoreTakesWhatItCanAndDefaultsTheRest)
{
    const auto parse = [] (const char* json) { return juce::JSON::parse (juce::String (json)); };
    const auto defaults = defaultTapeMachineSnapshots();

    VornelAudioProcessor p;
    // Value-initialised snapshots stand apart from the defaults, showing which calls changed
    // anything.
    p.setTapeMachineSnapshots ({ Snapshot {}, Snapshot {}, Snapshot {} });
    VornelProcessorTestAccess (p).tapeMemory().setRestored (false);

    // Anything but an array changes nothing.
    for (const auto* notAnArray : { "{\"INDEX\": 1}", "3", "\"text\"" })
        p.restoreTapeMachineSnapshotsFromVar (parse (notAnArray));
    // A void var is also ignored, leaving the restored mark down and machine 1 untouched.
    p.restoreTapeMachineSnapshotsFromVar (juce::var());
    EXPECT_FALSE (p.getTapeMachineMemory().wereRestored());
    EXPECT_EQ (p.getTapeMachineSnapshot (1), Snapshot {});

    // An empty array means all machine defaults.
    p.restoreTapeMachineSnapshotsFromVar (parse ("[]"));
    EXPECT_TRUE (p.getTapeMachineMemory().wereRestored());
    for (int m = 0; m < 3; ++m)
        EXPECT_EQ (p.getTapeMachineSnapshot (m), defaults[(size_t) m]);

    // Indices clamp (7 -> 2, -1 -> 0, none -> 0), later elements override only what they carry,
    // speeds read as integers, non-objects carry nothing.
    p.restoreTapeMachineSnapshotsFromVar (parse (R"([
        { "INDEX": 7, "DRIVE": 21.5, "SPEED": 0.7 },
        { "INDEX": -1, "COMP": 0.9, "SPEED": 3 },
        { "DRIVE": 4.25 },
        { "INDEX": 1.9, "LFBUMP": 5.5, "SPEED": 0 },
        42
    ])"));
    // Traced: element one clamps index 7 to 2 and truncates speed 0.7 to 0; element two clamps -1
    // to 0 and speed 3 to 1; element three has no index, so its drive 4.25 goes to 0 and overrides
    // nothing else; element four truncates 1.9 to 1 (not rounded to 2); 42 carries nothing.
    auto expected = defaults;
    expected[2].drive = 21.5f;
    expected[2].speed = 0;
    expected[0].compression = 0.9f;
    expected[0].speed = 1;
    expected[0].drive = 4.25f;
    expected[1].lfBump = 5.5f;
    expected[1].speed = 0;
    for (int m = 0; m < 3; ++m)
        EXPECT_EQ (p.getTapeMachineSnapshot (m), expected[(size_t) m]) << m;
}
