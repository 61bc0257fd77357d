#include "plugin/PluginProcessor.h"
#include "common/JuceCompat.h"
#include "common/ParameterIds.h"
#include "common/RequiredParameter.h"
#include "plugin/ProcessorHelpers.h"

#include <algorithm>

// The product's rules: they run on the message thread and hold whether or not an editor is open.

bool VornelAudioProcessor::undo()
{
    if (! undoManager.canUndo())
        return false;
    undoManager.undo();
    historyStepped();
    return true;
}

bool VornelAudioProcessor::redo()
{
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
    auto snapshots = getTapeMachineSnapshots();
    snapshots[(size_t) selectedTapeMachine()] = readLiveTapeSnapshot();
    setTapeMachineSnapshots (snapshots);

    // Whatever the step touched, every stage recomputes and the latency is reported again.
    markAllDirty();
    latencyDirty.store (true);
}

void VornelAudioProcessor::resetTape()
{
    resetParameterGroup (getTapeParameterIds(), "Reset Tape");
    auto snapshots = defaultTapeMachineSnapshots();
    snapshots[(size_t) selectedTapeMachine()] = readLiveTapeSnapshot();
    setTapeMachineSnapshots (snapshots);
    // The next block with the tape on crossfades into the fresh machine.
    requestTapeRestart();
}

int VornelAudioProcessor::selectedTapeMachine() const noexcept
{
    return parameters.tape.machine.index();
}

void VornelAudioProcessor::applySwitchRules()
{
    // Delta plays what the de-esser removes: with the de-esser out it would play silence.
    if (! parameters.deEsser.on.isOn() && parameters.deEsser.delta.isOn())
        writeParameterOutsideHistory (vornel::ids::deEssDelta, 0.0f);
}

void VornelAudioProcessor::SwitchRuleTimer::timerCallback()
{
    owner.applySwitchRules();
    owner.fileHostProgramUndoStep();
}
