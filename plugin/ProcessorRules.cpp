#include "plugin/PluginProcessor.h"
#include "common/JuceCompat.h"
#include "common/ParameterIds.h"
#include "common/RequiredParameter.h"
#include "plugin/ProcessorHelpers.h"
#include "plugin/StateKeys.h"
#include "plugin/Vst3HostLink.h"

#include <algorithm>

// The product's rules: they run on the message thread and hold whether or not an editor is open;
// and the ways the processor writes parameters for them.

bool VornelAudioProcessor::undo()
{
    const StateHold hold (*this);
    if (! undoManager.canUndo())
        return false;
    undoManager.undo();
    historyStepped();
    return true;
}

bool VornelAudioProcessor::redo()
{
    const StateHold hold (*this);
    if (! undoManager.canRedo())
        return false;
    undoManager.redo();
    historyStepped();
    return true;
}

void VornelAudioProcessor::historyStepped()
{
    // The history replays tape parameters in its own order, so nothing was filed into the machine
    // snapshots meanwhile: the machine now selected takes the restored values.
    auto snapshots = tapeMemory.getAll();
    snapshots[(size_t) selectedTapeMachine()] = readLiveTapeSnapshot();
    tapeMemory.setAll (snapshots);

    // Whatever the step touched, every stage recomputes and the latency is reported again.
    chain.markAllDirty();
    latencyDirty.store (true);
}

void VornelAudioProcessor::resetTape()
{
    const StateHold hold (*this);
    resetParameterGroup (getTapeParameterIds(), "Reset Tape");
    auto snapshots = defaultTapeMachineSnapshots();
    snapshots[(size_t) selectedTapeMachine()] = readLiveTapeSnapshot();
    tapeMemory.setAll (snapshots);
    // The next block with the tape on crossfades into the fresh machine.
    requestTapeRestart();
}

int VornelAudioProcessor::selectedTapeMachine() const noexcept
{
    return parameters.tape.machine.index();
}

int VornelAudioProcessor::applySwitchRules()
{
    // Delta plays what the de-esser removes: with the de-esser out it would play silence.
    if (parameters.deEsser.on.isOn() || ! parameters.deEsser.delta.isOn())
        return -1;
    writeParameterOutsideHistory (vornel::ids::deEssDelta, 0.0f);
    return vornel::params::requireParameter (apvts, vornel::ids::deEssDelta).getParameterIndex();
}

void VornelAudioProcessor::SwitchRuleTimer::timerCallback()
{
    owner.messageThreadTick();
}

void VornelAudioProcessor::messageThreadTick()
{
    // The rules run here only, on the thread that also flushes the store's tree, whatever thread
    // the host changed the master on: while the de-esser is out Delta changes nothing in the sound,
    // so a few milliseconds cost nothing.
    const StateHold hold (*this);
    fileHostProgramUndoStep();
    applySwitchRules();
}

void VornelAudioProcessor::resetParameterGroup (const juce::StringArray& ids, const juce::String& undoName)
{
    // A misspelled ID is a programming error: say so before anything changes.
    for (const auto& id : ids)
        vornel::params::requireParameter (apvts, id);

    const StateHold hold (*this);
    if (undoName.isNotEmpty())
    {
        flushParameterUndo();
        undoManager.beginNewTransaction (undoName);
    }

    for (const auto& id : ids)
    {
        auto& parameter = vornel::params::requireParameter (apvts, id);
        parameter.beginChangeGesture();
        parameter.setValueNotifyingHost (parameter.getDefaultValue());
        parameter.endChangeGesture();
    }

    flushParameterUndo();
}

void VornelAudioProcessor::writeParameter (const juce::String& id, float plainValue)
{
    auto& parameter = vornel::params::requireParameter (apvts, id);
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plainValue));
    parameter.endChangeGesture();
}

void VornelAudioProcessor::flushParameterUndo()
{
    apvts.copyState();
}
