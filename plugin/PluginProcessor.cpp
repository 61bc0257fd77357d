#include "plugin/PluginProcessor.h"
#include "common/JuceCompat.h"
#include "common/ParameterIds.h"
#include "common/RequiredParameter.h"
#include "common/UnitText.h"
#include "plugin/PluginEditor.h"
#include "plugin/StateKeys.h"
#include "presets/FactoryPresets.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>

#include "plugin/ProcessorHelpers.h"

using namespace vornel::processor;

//==============================================================================
VornelAudioProcessor::VornelAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, vornel::state::keys::parametersType, createParameterLayout())
{
    setTapeMachineSnapshots (defaultTapeMachineSnapshots());
    bindParameterValues();
    hostStreamMarks = std::make_unique<std::atomic<juce::int64>[]> ((size_t) getParameters().size());
    clearHostStreamMarks();

    apvts.addParameterListener (vornel::ids::masterBypass, this);
    for (const auto& id : getAllParameterIds())
        apvts.addParameterListener (id, this);

    latencyPollTimer.startTimer (100);
    switchRuleTimer.startTimer (50);

    const auto& factory = getFactoryPresets();
    const auto& artist = getArtistPresets();
    presetManager = std::make_unique<PresetManager> (apvts, &undoManager, factory, artist,
                                                     static_cast<PresetHost&> (*this));

    for (size_t i = 0; i < factory.size(); ++i)
    {
        if (factory[i].name == "Default")
        {
            presetManager->loadFactoryPreset ((int) i);
            break;
        }
    }

    storeABSlot (false);
    undoManager.clearUndoHistory();
    // Clearing keeps the pending transaction name: without a fresh one, the next unbracketed
    // change would be filed under "Factory Preset: Default".
    undoManager.beginNewTransaction();
}

VornelAudioProcessor::~VornelAudioProcessor()
{
    // No listener call may reach a half-destroyed processor: unregister before any member goes.
    switchRuleTimer.stopTimer();
    removeHostListenerGates();
    apvts.removeParameterListener (vornel::ids::masterBypass, this);
    for (const auto& id : getAllParameterIds())
        apvts.removeParameterListener (id, this);
}

void VornelAudioProcessor::bindParameterValues()
{
    inputTrim.bindParameters (parameters);
    equaliser.bindParameters (parameters);
    consoleStage.bindParameters (parameters);
    deEsserStage.bindParameters (parameters);
    distortionStage.bindParameters (parameters);
    tapeStage.bindParameters (parameters);
    compressorStage.bindParameters (parameters);
    enhancerStage.bindParameters (parameters);
    outputTrim.bindParameters (parameters);
}

//==============================================================================
// Host-facing operations

juce::AudioProcessorEditor* VornelAudioProcessor::createEditor()
{
    return new VornelAudioProcessorEditor (*this);
}

bool VornelAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    if (in != out)
        return false;
    return in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
}

int VornelAudioProcessor::getNumPrograms()
{
    return (int) getFactoryPresets().size();
}

int VornelAudioProcessor::getCurrentProgram()
{
    if (presetManager == nullptr)
        return 0;
    // A host asks from its own threads while another may be changing the preset.
    const auto identity = presetManager->getCurrentIdentity();
    if (identity.source != PresetManager::Source::Factory || identity.index < 0)
        return 0;
    const auto count = (int) getFactoryPresets().size();
    return count > 0 ? std::min (identity.index, count - 1) : 0;
}

const juce::String VornelAudioProcessor::getProgramName (int index)
{
    const auto& table = getFactoryPresets();
    if (index >= 0 && index < (int) table.size())
        return table[(size_t) index].name;
    return {};
}

void VornelAudioProcessor::LatencyPollTimer::timerCallback()
{
    const auto pending = owner.pendingLatency.load();
    if (pending >= 0 && pending != owner.reportedLatency)
    {
        owner.setLatencySamples (pending);
        owner.reportedLatency = pending;
    }

    if (owner.latencyChanged.exchange (false))
        owner.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withLatencyChanged (true));
}

//==============================================================================
// Parameter listener and group reset

void VornelAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    noteParameterSource (parameterID);

    if ((parameterID == vornel::ids::eqBypass && newValue <= 0.5f) || (parameterID == vornel::ids::masterBypass && newValue > 0.5f))
        listenActive.store (false);

    const auto owner = parameterOwners.find (parameterID);
    if (owner == parameterOwners.end())
        return;

    if (parameterID == vornel::ids::osFactor)
    {
        markAllDirty();
        latencyDirty.store (true);
        return;
    }

    if (parameterID == vornel::ids::satMachine)
        currentTapeMachine.store (std::clamp (vornel::compat::roundHalfAway (newValue), 0, 2));
    else if (parameterID.startsWith ("SAT_"))
        recordTapeSetting (parameterID, newValue);

    if (owner->second != nullptr)
        owner->second->parameterChanged (parameterID);
}

void VornelAudioProcessor::recordTapeSetting (const juce::String& parameterID, float newValue)
{
    // The history replays a machine switch in its own order, which would file one machine's
    // values under another: nothing is recorded meanwhile, and the machine selected once the
    // undo or redo is done takes the restored values.
    if (juce::MessageManager::existsAndIsCurrentThread() && undoManager.isPerformingUndoRedo())
        return;

    auto& snapshot = tapeMachineSnapshots[(size_t) std::clamp (currentTapeMachine.load(), 0, 2)];
    if (parameterID == vornel::ids::satDrive)
        storeRelaxed (snapshot.drive, newValue);
    else if (parameterID == vornel::ids::satChar)
        storeRelaxed (snapshot.character, newValue);
    else if (parameterID == vornel::ids::satMem)
        storeRelaxed (snapshot.memory, newValue);
    else if (parameterID == vornel::ids::satComp)
        storeRelaxed (snapshot.compression, newValue);
    else if (parameterID == vornel::ids::satHfSoft)
        storeRelaxed (snapshot.hfSoft, newValue);
    else if (parameterID == vornel::ids::satLfBump)
        storeRelaxed (snapshot.lfBump, newValue);
    else if (parameterID == vornel::ids::satSpeed)
        storeRelaxed (snapshot.speed, vornel::compat::roundHalfAway (newValue) > 0 ? 1 : 0);
}

void VornelAudioProcessor::resetParameterGroup (const juce::StringArray& ids, const juce::String& undoName)
{
    // A misspelled ID is a programming error: say so before anything changes.
    for (const auto& id : ids)
        vornel::params::requireParameter (apvts, id);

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

void VornelAudioProcessor::announceValuesToLv2Host()
{
    if (wrapperType != wrapperType_LV2)
        return;

    // The wrapper flags a parameter for its notify port when the processor's listeners hear of it;
    // the store's own adapters ignore a value they already hold, so nothing else reacts.
    for (auto* parameter : getParameters())
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void VornelAudioProcessor::writeParameterOutsideHistory (const juce::String& id, float plainValue)
{
    writeParameter (id, plainValue);
    settleStoreTreeOutsideHistory (id);
}

void VornelAudioProcessor::settleStoreTreeOutsideHistory (const juce::String& id)
{
    // The store records a step when its timer or copyState finds a parameter differing from its
    // tree, into whatever transaction is open then: a later user action, or a nameless step of
    // its own. Writing the tree first, with no undo manager, leaves that flush nothing to record.
    // Only this parameter: a user's change still pending elsewhere must reach the history.
    using namespace vornel::state::keys;
    auto child = apvts.state.getChildWithProperty (idProperty, id);
    auto* value = apvts.getRawParameterValue (id);
    if (! child.isValid() || value == nullptr)
        return;
    const auto* held = child.getPropertyPointer (valueProperty);
    if (held == nullptr || (float) *held != value->load())
        child.setProperty (valueProperty, value->load(), nullptr);
}

//==============================================================================
// Preparation, release and reset

void VornelAudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    hostStreamWindow.store ((juce::int64) sampleRate);
    prepared = true;
    lastProcessTimeMs.store (juce::Time::getMillisecondCounterHiRes());
    latencyDirty.store (true);
    reportedLatency = -1;

    osIndex = parameters.frame.osFactor.index();
    blockSize = std::max (8192, samplesPerBlock);
    const auto lookahead = vornel::compat::roundHalfAway (0.005 * sampleRate);

    oversamplers[0].reset();
    for (int choice = 1; choice <= 2; ++choice)
    {
        oversamplers[(size_t) choice].reset();
        // Room for two channels, whatever the bus layout: a mono instance hands it one.
        auto os = std::make_unique<Oversampler>();
        os->prepare (choice, blockSize);
        oversamplers[(size_t) choice] = std::move (os);
    }

    const auto latencyOf = [this, lookahead] (int choice) {
        return std::max (0, vornel::compat::roundHalfAway (oversamplers[(size_t) choice]->getLatencyInSamples())) + lookahead;
    };
    const auto longestDelay = std::max (latencyOf (1), latencyOf (2));
    dryDelayLeft.assign ((size_t) longestDelay + 1, 0.0f);
    dryDelayRight.assign ((size_t) longestDelay + 1, 0.0f);

    const auto setup = chainSetup();
    for (auto* stage : equaliserPreOrder)
        stage->prepare (setup);

    const auto latency = computeLatencySamples();
    dryDelayLength = latency;
    dryDelayWriteIndex = 0;
    if (latency != reportedLatency)
    {
        setLatencySamples (latency);
        reportedLatency = latency;
    }
    // The latency timer must never report a latency from before this preparation.
    pendingLatency.store (latency);

    bypassFadeLength = std::max (1, (int) (0.005 * sampleRate));
    for (auto& scratch : bypassReleaseScratch)
        scratch.assign ((size_t) longestDelay + (size_t) bypassFadeLength, 0.0f);
    restMeters();

    // The LV2 wrapper prepares once, as soon as it listens: the values the constructor set reach
    // the host with the first block.
    announceValuesToLv2Host();
}

void VornelAudioProcessor::releaseResources()
{
    prepared = false;
    restMeters();
    lastProcessTimeMs.store (0.0);
}

void VornelAudioProcessor::reset()
{
    if (! prepared)
        return;

    for (auto* stage : equaliserPreOrder)
        stage->reset();

    for (auto& os : oversamplers)
        if (os != nullptr)
            os->reset();
    std::fill (dryDelayLeft.begin(), dryDelayLeft.end(), 0.0f);
    std::fill (dryDelayRight.begin(), dryDelayRight.end(), 0.0f);
    dryDelayWriteIndex = 0;

    bypassFadeState = 0;
    bypassWetGain = 1.0f;
    bypassDryGain = 1.0f;
    bypassFadeInRequested = false;
    bypassReleaseGain = 0.0f;
    bypassReleaseHold = 0;

    restMeters();
}

int VornelAudioProcessor::computeLatencySamples() const noexcept
{
    int oversamplerLatency = 0;
    if (osIndex > 0 && oversamplers[(size_t) osIndex] != nullptr)
        oversamplerLatency = std::max (0, vornel::compat::roundHalfAway (oversamplers[(size_t) osIndex]->getLatencyInSamples()));
    return oversamplerLatency + vornel::compat::roundHalfAway (0.005 * sampleRate);
}

//==============================================================================
// Block processing and master bypass

void VornelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    processingThread.store (std::this_thread::get_id(), std::memory_order_relaxed);
    samplesRun.fetch_add (buffer.getNumSamples(), std::memory_order_relaxed);
    lastProcessTimeMs.store (juce::Time::getMillisecondCounterHiRes());

    const auto numSamples = buffer.getNumSamples();

    if (isNonRealtime())
    {
        listenActive.store (false);
        equaliser.clearListenProbe();
    }

    if (bypassFadeInRequested)
    {
        bypassFadeInRequested = false;
        bypassFadeState = 3;
        bypassWetGain = 0.0f;
    }

    const auto totalIn = getTotalNumInputChannels();
    for (auto ch = totalIn; ch < std::min (getTotalNumOutputChannels(), buffer.getNumChannels()); ++ch)
        buffer.clear (ch, 0, numSamples);

    sanitiseInput (buffer, totalIn);
    updateInputMeters (buffer);

    if (totalIn <= 0 || buffer.getNumChannels() <= 0)
    {
        for (size_t side = 0; side < 2; ++side)
        {
            outputPeakDb[side].store (-100.0f);
            outputRmsDb[side].store (-100.0f);
            outputClipped[side].store (false);
        }
        consoleLevelDb.store (-100.0f);
        tapeLevelDb.store (-100.0f);
        compGainReductionDb.store (0.0f);
        deEssReductionDb.store (0.0f);
        return;
    }

    // Nothing is sized before preparation (or after a release): leave the audio as it came.
    if (! prepared || dryDelayLeft.empty())
        return;

    const auto numChannels = std::min ({ totalIn, 2, buffer.getNumChannels() });

    // Master bypass: the switch is read once per block.
    const auto bypassOn = parameters.frame.masterBypass.isOn();
    if (bypassFadeState == 0 && bypassOn)
    {
        bypassFadeState = 1;
    }
    else if (bypassFadeState == 1 && ! bypassOn)
    {
        bypassFadeState = 3;
    }
    else if (bypassFadeState == 2 && ! bypassOn)
    {
        bypassFadeState = 3;
        bypassReleaseGain = bypassDryGain;
        releaseDryPath();
    }
    else if (bypassFadeState == 3 && bypassOn)
    {
        bypassFadeState = 1;
    }

    if (bypassFadeState == 2)
    {
        passThroughDryDelay (buffer, numChannels, numSamples);

        if (bypassDryGain < 1.0f)
        {
            const auto step = 1.0f / (float) bypassFadeLength;
            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto g = bypassDryGain;
                auto* samples = buffer.getWritePointer (ch);
                for (int i = 0; i < numSamples; ++i)
                {
                    g = std::clamp (g + step, 0.0f, 1.0f);
                    samples[i] *= g;
                }
            }
            bypassDryGain = std::clamp (bypassDryGain + step * (float) numSamples, 0.0f, 1.0f);
        }

        updateBypassedMeters (buffer);
        return;
    }

    // The dry ring sees every input sample, bypassed or not, so the dry path never starts on
    // stale audio. A dry signal still fading out is taken from it before this block goes in.
    const auto releasedDrySamples = captureReleasedDry (buffer, numChannels, numSamples);
    writeDryDelay (buffer, numChannels, numSamples);

    const auto newIndex = parameters.frame.osFactor.index();
    if (newIndex != osIndex)
        applyOversamplingChange (newIndex);

    BlockContext context;
    context.numSamples = numSamples;
    context.snapSmoothers = resetSmoothersRequested.exchange (false);
    context.listenOn = listenActive.load();
    const auto band = (size_t) std::clamp (listenBand.load(), 1, 6);
    context.listenFrequency = parameters.equaliser.bands[band].freq.get();

    const auto& chain = parameters.equaliser.post.isOn() ? equaliserPostOrder : equaliserPreOrder;
    for (auto* stage : chain)
        stage->update (context);

    if (latencyDirty.exchange (false))
    {
        pendingLatency.store (computeLatencySamples());
        latencyChanged.store (true);
    }

    processSubBlocks (buffer, numChannels, numSamples, chain);

    if (parameters.frame.outputProtectOn.isOn())
        applyOutputProtection (buffer, numChannels, numSamples);

    applyBypassFade (buffer, numChannels, numSamples, releasedDrySamples);

    updateOutputMeters (buffer);
    if (numSamples > 0)
        publishStageMeters();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VornelAudioProcessor();
}
