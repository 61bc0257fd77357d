#include "plugin/PluginProcessor.h"
#include "common/JuceCompat.h"
#include "common/ParameterIds.h"
#include "common/RequiredParameter.h"
#include "common/UnitText.h"
#include "plugin/Vst3HostLink.h"
#include "plugin/PluginEditor.h"
#include "plugin/StateKeys.h"
#include "presets/FactoryPresets.h"
#include "updates/Config.h"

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
      apvts (*this, &undoManager, vornel::state::keys::parametersType, createParameterLayout()),
      vst3Host (std::make_unique<vornel::vst3::Vst3HostLink>())
{
    hostStreamMarks = std::make_unique<std::atomic<juce::int64>[]> ((size_t) getParameters().size());
    clearHostStreamMarks();

    for (const auto& id : getHeardParameterIds())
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
    latencyPollTimer.stopTimer();
    {
        // A tick already under way on the message thread ends first.
        const StateHold hold (*this);
    }
    removeHostListenerGates();
    for (const auto& id : getHeardParameterIds())
        apvts.removeParameterListener (id, this);
}

//==============================================================================
// Host-facing operations

juce::AudioProcessorEditor* VornelAudioProcessor::createEditor()
{
    return new VornelAudioProcessorEditor (*this);
}

hvk::updates::Service& VornelAudioProcessor::getUpdateService()
{
    if (updateService == nullptr)
        updateService = std::make_unique<hvk::updates::Service> (hvk::updates::makeVornelConfig (wrapperType));
    return *updateService;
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
    // JUCE's VST3 controller asks for the program as it takes a host's state, just before it asks
    // the host's handler to re-read: the guard must stand in front of the handler by then. Only on
    // the host's controller thread: elsewhere the host may be replacing its handler this moment.
    if (wrapperType == wrapperType_VST3)
        vst3Host->adoptHandlerOnControllerThread();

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
    {
        // A VST3 host prepares the plug-in on its own thread while this runs on JUCE's.
        const std::lock_guard<std::mutex> hold (owner.latencyLock);
        const auto pending = owner.pendingLatency.load();
        if (pending >= 0 && pending != owner.reportedLatency)
        {
            owner.setLatencySamples (pending);
            owner.reportedLatency = pending;
        }
    }

    if (owner.latencyChanged.exchange (false))
        owner.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withLatencyChanged (true));

    // A VST3 host hears a new latency from here, whatever thread this is (as JUCE's own controller
    // would tell it), outside its calls and with nothing of ours held; never a latency it knows.
    if (owner.wrapperType == wrapperType_VST3)
    {
        bool tell = false;
        {
            const std::lock_guard<std::mutex> hold (owner.latencyLock);
            tell = owner.getLatencySamples() != owner.toldLatency;
            owner.toldLatency = owner.getLatencySamples();
        }
        if (tell)
            owner.vst3Host->latencyChanged();
    }
}

//==============================================================================
// Parameter listener and group reset

void VornelAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    noteParameterSource (parameterID);

    if ((parameterID == vornel::ids::eqBypass && newValue <= 0.5f) || (parameterID == vornel::ids::masterBypass && newValue > 0.5f))
        listenActive.store (false);

    if (! chain.ownsParameter (parameterID))
        return;

    if (parameterID == vornel::ids::osFactor)
    {
        chain.markAllDirty();
        latencyDirty.store (true);
        return;
    }

    if (parameterID == vornel::ids::satMachine)
        tapeMemory.setCurrentMachine (std::clamp (vornel::compat::roundHalfAway (newValue), 0, 2));
    else if (parameterID.startsWith ("SAT_"))
        recordTapeSetting (parameterID, newValue);

    chain.parameterChanged (parameterID);
}

void VornelAudioProcessor::recordTapeSetting (const juce::String& parameterID, float newValue)
{
    // The history replays a machine switch in its own order, which would file one machine's
    // values under another: nothing is recorded meanwhile, and the machine selected once the
    // undo or redo is done takes the restored values. The history steps on the message thread,
    // never on the audio thread, which must take no lock (asking for the message thread takes one).
    if (! onProcessingThread() && juce::MessageManager::existsAndIsCurrentThread() && undoManager.isPerformingUndoRedo())
        return;

    tapeMemory.record (parameterID, newValue);
}

//==============================================================================
// Preparation, release and reset

void VornelAudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    hostStreamWindow.store ((juce::int64) sampleRate);
    prepared = true;
    meters.stampBlock (juce::Time::getMillisecondCounterHiRes());
    latencyDirty.store (true);

    chain.prepare (sampleRate, samplesPerBlock, getTotalNumInputChannels(), parameters.frame.osFactor.index());
    const auto latency = chain.latencySamples();
    bypass.prepare (sampleRate, chain.longestLatencySamples(), latency);

    {
        const std::lock_guard<std::mutex> hold (latencyLock);
        setLatencySamples (latency);
        reportedLatency = latency;
        toldLatency = latency; // the host reads it as it activates the plug-in
        // The latency timer must never report a latency from before this preparation.
        pendingLatency.store (latency);
    }
    meters.rest();

    // The LV2 wrapper prepares once, as soon as it listens: the values the constructor set reach
    // the host with the first blocks.
    if (wrapperType == wrapperType_LV2)
        announceValuesToHost();
}

void VornelAudioProcessor::releaseResources()
{
    prepared = false;
    bypass.release();
    meters.rest();
    meters.stampBlock (0.0);
}

void VornelAudioProcessor::reset()
{
    if (! prepared)
        return;

    chain.reset();
    bypass.reset();
    meters.rest();
}

//==============================================================================
// Block processing

void VornelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    processingThread.store (std::this_thread::get_id(), std::memory_order_relaxed);
    samplesRun.fetch_add (buffer.getNumSamples(), std::memory_order_relaxed);
    announcePendingValuesToHost();
    meters.stampBlock (juce::Time::getMillisecondCounterHiRes());

    const auto numSamples = buffer.getNumSamples();

    if (isNonRealtime())
    {
        listenActive.store (false);
        chain.clearListenProbe();
    }

    bypass.beginBlock();

    const auto totalIn = getTotalNumInputChannels();
    for (auto ch = totalIn; ch < std::min (getTotalNumOutputChannels(), buffer.getNumChannels()); ++ch)
        buffer.clear (ch, 0, numSamples);

    sanitiseInput (buffer, totalIn);
    meters.measureInput (buffer, totalIn);

    if (totalIn <= 0 || buffer.getNumChannels() <= 0)
    {
        meters.restOutput();
        meters.restStages();
        return;
    }

    // Nothing is sized before preparation (or after a release): leave the audio as it came.
    if (! prepared || ! bypass.isPrepared())
        return;

    const auto numChannels = std::min ({ totalIn, 2, buffer.getNumChannels() });

    // Master bypass: the switch is read once per block.
    if (bypass.followSwitch (parameters.frame.masterBypass.isOn()))
    {
        bypass.playDry (buffer, numChannels, numSamples);
        meters.measureOutput (buffer, totalIn);
        meters.restStages();
        return;
    }

    const auto releasedDrySamples = bypass.takeInput (buffer, numChannels, numSamples);

    if (chain.followOversampling (parameters.frame.osFactor.index(), totalIn))
    {
        bypass.setLatency (chain.latencySamples());
        pendingLatency.store (bypass.latency());
        latencyDirty.store (true);
    }

    BlockContext context;
    context.numSamples = numSamples;
    context.snapSmoothers = resetSmoothersRequested.exchange (false);
    context.listenOn = listenActive.load();
    const auto band = (size_t) std::clamp (listenBand.load(), 1, 6);
    context.listenFrequency = parameters.equaliser.bands[band].freq.get();

    const auto equaliserPost = parameters.equaliser.post.isOn();
    chain.update (context, equaliserPost);

    if (latencyDirty.exchange (false))
        noteLatency();

    chain.process (buffer, numChannels, numSamples, equaliserPost);

    if (parameters.frame.outputProtectOn.isOn())
        applyOutputProtection (buffer, numChannels, numSamples);

    bypass.mixOutput (buffer, numChannels, numSamples, releasedDrySamples);

    meters.measureOutput (buffer, totalIn);
    if (numSamples > 0)
        publishStageMeters();
}

void VornelAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processingThread.store (std::this_thread::get_id(), std::memory_order_relaxed);
    samplesRun.fetch_add (buffer.getNumSamples(), std::memory_order_relaxed);
    announcePendingValuesToHost();
    listenActive.store (false);
    chain.clearListenProbe();

    sanitiseInput (buffer, getTotalNumInputChannels());
    const auto numChannels = std::min ({ getTotalNumInputChannels(), 2, buffer.getNumChannels() });
    bypass.playHostBypassed (buffer, numChannels, buffer.getNumSamples());
}

void VornelAudioProcessor::noteLatency() noexcept
{
    pendingLatency.store (chain.latencySamples());
    latencyChanged.store (true);
}

void VornelAudioProcessor::applyOutputProtection (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    const auto ceiling = trimGainFromDb (parameters.frame.outputCeilingDb.get());
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = clampToCeiling (samples[i], ceiling);
    }
}

void VornelAudioProcessor::publishStageMeters() noexcept
{
    meters.publishStages (chain.consoleMeter(), chain.tapeMeter(), chain.deEsserMeter(),
                          parameters.compressor.on.isOn() ? chain.compressorMeter() : 0.0f);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VornelAudioProcessor();
}
