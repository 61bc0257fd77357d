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

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;
using ParameterList = std::vector<std::unique_ptr<juce::RangedAudioParameter>>;

void addFloat (ParameterList& list, const juce::String& id, const juce::String& name,
               float start, float end, float step, float skew, float defaultValue)
{
    // Typed values may carry a unit with a prefix: "2k" is 2000 Hz, "1.5 s" is 1500 ms.
    juce::AudioParameterFloatAttributes attributes;
    if (id.endsWith ("_FREQ"))
        attributes = attributes.withValueFromStringFunction ([] (const juce::String& text) { return (float) vornel::hertzFromText (text); });
    else if (id.endsWith ("_MS"))
        attributes = attributes.withValueFromStringFunction ([] (const juce::String& text) {
            return (float) vornel::millisecondsFromText (text);
        });

    list.push_back (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name,
                                                                 juce::NormalisableRange<float> (start, end, step, skew),
                                                                 defaultValue, attributes));
}

void addBool (ParameterList& list, const juce::String& id, const juce::String& name, bool defaultValue)
{
    list.push_back (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { id, 1 }, name, defaultValue));
}

void addChoice (ParameterList& list, const juce::String& id, const juce::String& name,
                const juce::StringArray& choices, int defaultIndex)
{
    list.push_back (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { id, 1 }, name, choices, defaultIndex));
}

float defaultBandFrequency (const juce::String& id)
{
    if (id == "HP") return 30.0f;
    if (id == "LS") return 120.0f;
    if (id == "B1") return 300.0f;
    if (id == "B2") return 1000.0f;
    if (id == "B3") return 3200.0f;
    if (id == "B4") return 6400.0f;
    if (id == "HS") return 10000.0f;
    return 18000.0f;
}
} // namespace

const std::array<VornelAudioProcessor::BandDefinition, 8>& VornelAudioProcessor::getBandDefinitions()
{
    static const std::array<BandDefinition, 8> bands {
        BandDefinition { "HP", "High Pass", 0 },
        BandDefinition { "LS", "Low Shelf", 1 },
        BandDefinition { "B1", "Bell 1", 2 },
        BandDefinition { "B2", "Bell 2", 2 },
        BandDefinition { "B3", "Bell 3", 2 },
        BandDefinition { "B4", "Bell 4", 2 },
        BandDefinition { "HS", "Lift", 3 },
        BandDefinition { "LP", "Low Pass", 4 },
    };
    return bands;
}

juce::AudioProcessorValueTreeState::ParameterLayout VornelAudioProcessor::createParameterLayout()
{
    ParameterList params;
    const juce::StringArray slopes { "12 dB/Oct", "18 dB/Oct", "24 dB/Oct" };

    addFloat (params, vornel::ids::inputGain, "Input Gain", -24.0f, 24.0f, 0.01f, 1.0f, 0.0f);
    addFloat (params, vornel::ids::outputGain, "Final Trim", -24.0f, 24.0f, 0.01f, 1.0f, 0.0f);
    addBool (params, vornel::ids::outputProtectOn, "Output Protect", true);
    addFloat (params, vornel::ids::outputCeilingDb, "Output Ceiling", -18.0f, 0.0f, 0.01f, 1.0f, -0.1f);
    addBool (params, vornel::ids::eqBypass, "EQ ON", true);
    addBool (params, vornel::ids::masterBypass, "Master Bypass", false);
    addChoice (params, vornel::ids::osFactor, "Oversampling", { "1x", "2x", "4x" }, 1);
    addBool (params, vornel::ids::eqPost, "EQ Post Compression", false);
    addChoice (params, vornel::ids::hpSlope, "High Pass Slope", slopes, 0);
    addChoice (params, vornel::ids::lpSlope, "Low Pass Slope", slopes, 0);

    for (size_t b = 0; b < getBandDefinitions().size(); ++b)
    {
        const auto& band = getBandDefinitions()[b];
        const auto& ids = vornel::ids::bands[b];
        const bool isPass = band.filterType == 0 || band.filterType == 4;
        const bool isLift = band.id == "HS";
        addBool (params, ids.on, band.name + " Enabled", ! (band.id == "HP" || band.id == "LP"));
        addFloat (params, ids.freq, band.name + " Frequency", 20.0f, 20000.0f, 1.0f, 0.25f,
                  defaultBandFrequency (band.id));
        addFloat (params, ids.q, band.name + " Q", 0.1f, 10.0f, 0.001f, 0.4f,
                  isLift ? 0.62f : (isPass ? 0.707f : 1.0f));
        addFloat (params, ids.gain, band.name + " Gain", isLift ? 0.0f : -18.0f, 18.0f, 0.1f, 1.0f, 0.0f);
    }

    addChoice (params, vornel::ids::satMachine, "Tape Machine", { "Master", "Classic", "Vintage" }, 0);
    addFloat (params, vornel::ids::satInputDb, "Tape HR", -12.0f, 12.0f, 0.1f, 1.0f, 0.0f);
    addFloat (params, vornel::ids::satDrive, "Tape Drive", 0.0f, 30.0f, 0.1f, 1.0f, 10.0f);
    addFloat (params, vornel::ids::satChar, "Tape Character", 0.0f, 1.0f, 0.001f, 1.0f, 0.1f);
    addFloat (params, vornel::ids::satMem, "Tape Memory", 0.0f, 1.0f, 0.001f, 1.0f, 0.5f);
    addFloat (params, vornel::ids::satComp, "Tape Compression", 0.0f, 1.0f, 0.001f, 1.0f, 0.1f);
    addChoice (params, vornel::ids::satSpeed, "Tape Speed", { "15 ips", "30 ips" }, 1);
    addFloat (params, vornel::ids::satHfSoft, "Tape HF Softening", 0.0f, 12.0f, 0.1f, 1.0f, 0.0f);
    addFloat (params, vornel::ids::satLfBump, "Tape LF Bump", 0.0f, 6.0f, 0.1f, 1.0f, 1.0f);
    addFloat (params, vornel::ids::satMix, "Tape Mix", 0.0f, 100.0f, 0.1f, 1.0f, 50.0f);
    addBool (params, vornel::ids::satLevelMatchOn, "Tape Level Match", true);
    addFloat (params, vornel::ids::satOutputDb, "Tape Output", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f);
    addBool (params, vornel::ids::satBypass, "Tape In", true);

    addChoice (params, vornel::ids::distStyle, "Distortion Style", { "Tube", "Iron", "Excite", "Clip" }, 0);
    addFloat (params, vornel::ids::distDrive, "Distortion Drive", 0.0f, 36.0f, 0.1f, 1.0f, 3.0f);
    addFloat (params, vornel::ids::distTone, "Distortion Tone", -6.0f, 6.0f, 0.1f, 1.0f, 0.0f);
    addFloat (params, vornel::ids::distMix, "Distortion Mix", 0.0f, 100.0f, 0.1f, 1.0f, 100.0f);
    addBool (params, vornel::ids::distBypass, "Distortion In", true);

    addFloat (params, vornel::ids::compInputGainDb, "Compressor Input", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f);
    addFloat (params, vornel::ids::compCeilingDb, "Compressor Ceiling", -40.0f, 0.0f, 0.1f, 1.0f, -20.0f);
    addFloat (params, vornel::ids::compAttackReleaseMs, "Compressor AttackToRelease", 1.0f, 300.0f, 1.0f, 1.0f, 10.0f);
    addFloat (params, vornel::ids::compReleaseMs, "Compressor Release", 10.0f, 2000.0f, 1.0f, 1.0f, 150.0f);
    addFloat (params, vornel::ids::compOutputGainDb, "Compressor Output", -24.0f, 24.0f, 0.1f, 1.0f, 0.0f);
    addFloat (params, vornel::ids::compDryMix, "Compression Dry/Wet", 0.0f, 100.0f, 1.0f, 1.0f, 50.0f);
    addBool (params, vornel::ids::compBypass, "Comp In", true);

    addChoice (params, vornel::ids::consoleMode, "Console Mode", { "Clean", "Thick", "Punch", "Focus" }, 3);
    addFloat (params, vornel::ids::consoleAmount, "Console Amount", 0.0f, 100.0f, 1.0f, 1.0f, 30.0f);
    addBool (params, vornel::ids::magicAir, "Magic Air", false);
    addBool (params, vornel::ids::magicWiden, "Magic Widen", false);

    addFloat (params, vornel::ids::deEssAmount, "De-Ess Amount", 0.0f, 100.0f, 0.1f, 1.0f, 0.0f);
    addBool (params, vornel::ids::deEssBypass, "De-Ess In", false);
    addBool (params, vornel::ids::deEssDelta, "De-Ess Delta", false);

    return { params.begin(), params.end() };
}

const juce::StringArray& VornelAudioProcessor::getEqParameterIds()
{
    static const juce::StringArray ids = []
    {
        juce::StringArray list { vornel::ids::inputGain, vornel::ids::eqBypass, vornel::ids::eqPost, vornel::ids::hpSlope, vornel::ids::lpSlope };
        for (const auto& band : vornel::ids::bands)
            list.addArray ({ band.on, band.freq, band.q, band.gain });
        return list;
    }();
    return ids;
}

const juce::StringArray& VornelAudioProcessor::getTapeParameterIds()
{
    static const juce::StringArray ids { vornel::ids::satMachine, vornel::ids::satInputDb, vornel::ids::satDrive, vornel::ids::satChar,
                                         vornel::ids::satMem, vornel::ids::satComp, vornel::ids::satSpeed, vornel::ids::satHfSoft,
                                         vornel::ids::satLfBump, vornel::ids::satMix, vornel::ids::satLevelMatchOn, vornel::ids::satBypass };
    return ids;
}

const juce::StringArray& VornelAudioProcessor::getDistortionParameterIds()
{
    static const juce::StringArray ids { vornel::ids::distStyle, vornel::ids::distDrive, vornel::ids::distTone, vornel::ids::distMix, vornel::ids::distBypass };
    return ids;
}

const juce::StringArray& VornelAudioProcessor::getCompressorParameterIds()
{
    static const juce::StringArray ids { vornel::ids::compInputGainDb, vornel::ids::compCeilingDb, vornel::ids::compAttackReleaseMs,
                                         vornel::ids::compReleaseMs, vornel::ids::compOutputGainDb, vornel::ids::compDryMix,
                                         vornel::ids::compBypass };
    return ids;
}

const juce::StringArray& VornelAudioProcessor::getMagicParameterIds()
{
    static const juce::StringArray ids { vornel::ids::consoleMode, vornel::ids::consoleAmount, vornel::ids::magicAir, vornel::ids::magicWiden };
    return ids;
}

const juce::StringArray& VornelAudioProcessor::getDeEssParameterIds()
{
    static const juce::StringArray ids { vornel::ids::deEssAmount, vornel::ids::deEssBypass, vornel::ids::deEssDelta };
    return ids;
}

const juce::StringArray& VornelAudioProcessor::getAllParameterIds()
{
    static const juce::StringArray ids = []
    {
        juce::StringArray list;
        list.addArray (getEqParameterIds());
        list.addArray (getTapeParameterIds());
        list.addArray (getDistortionParameterIds());
        list.addArray (getCompressorParameterIds());
        list.addArray (getMagicParameterIds());
        list.addArray (getDeEssParameterIds());
        list.addArray (juce::StringArray { vornel::ids::outputGain, vornel::ids::outputProtectOn, vornel::ids::outputCeilingDb, vornel::ids::osFactor });
        return list;
    }();
    return ids;
}

namespace
{
/** Gain of a level in dB; nothing at or below -100 dB. Multiplies by 0.05f, which rounds
    differently from vornel::decibels' division by 20: the output gains stay bit for bit. */
float gainFromDb (float db) noexcept
{
    return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f;
}

bool isOn (const std::atomic<float>* value) noexcept
{
    return value != nullptr && value->load() > 0.5f;
}

int choiceIndex (const std::atomic<float>* value, int maxIndex) noexcept
{
    const auto v = value != nullptr ? value->load() : 0.0f;
    return std::clamp (vornel::compat::roundHalfAway (v), 0, maxIndex);
}

float levelDb (float level) noexcept
{
    return level > 0.0f ? std::max (-100.0f, 20.0f * std::log10 (level)) : -100.0f;
}

/** Host input as the chain may take it: a NaN or an infinity becomes silence, sample by sample
    (a broken plug-in upstream or an uninitialised buffer must not poison every filter and
    envelope for good), and a finite sample beyond +80 dBFS is held there, so no gain, square or
    recurrence in any stage can overflow and a 20 Hz bell rings out in well under a second. The
    select is branch-free: the loop vectorises to a few instructions per four samples. */
void sanitiseInput (juce::AudioBuffer<float>& buffer, int numChannels) noexcept
{
    constexpr auto infinity = std::numeric_limits<float>::infinity();
    constexpr auto limit = 10000.0f;
    for (int ch = 0; ch < std::min (numChannels, buffer.getNumChannels()); ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto x = samples[i];
            samples[i] = std::abs (x) < infinity ? std::clamp (x, -limit, limit) : 0.0f;
        }
    }
}

bool anySampleClips (const float* samples, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (std::abs (samples[i]) >= 1.0f)
            return true;
    return false;
}

/** The 24 band design IDs ("_FREQ", "_Q", "_GAIN" of every band): the ones that make the
    equaliser redesign. Built before the listener is registered, so parameterChanged only reads it. */
const juce::StringArray& bandDesignParameterIds()
{
    static const juce::StringArray ids = []
    {
        juce::StringArray list;
        for (const auto& band : vornel::ids::bands)
            list.addArray ({ band.freq, band.q, band.gain });
        return list;
    }();
    return ids;
}

template <typename T>
void storeRelaxed (T& field, T value) noexcept
{
    std::atomic_ref<T> (field).store (value, std::memory_order_relaxed);
}
} // namespace

//==============================================================================
VornelAudioProcessor::VornelAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, &undoManager, vornel::state::keys::parametersType, createParameterLayout())
{
    setTapeMachineSnapshots (defaultTapeMachineSnapshots());
    bindParameterValues();

    apvts.addParameterListener (vornel::ids::masterBypass, this);
    for (const auto& id : getAllParameterIds())
        apvts.addParameterListener (id, this);

    markAllDirty();
    resetSmoothedStageValues (sampleRate);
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
    apvts.removeParameterListener (vornel::ids::masterBypass, this);
    for (const auto& id : getAllParameterIds())
        apvts.removeParameterListener (id, this);
}

void VornelAudioProcessor::bindParameterValues()
{
    compressorStage.bindParameters (parameters);
    deEsserStage.bindParameters (parameters, &deEssReductionDb);
    equaliser.bindParameters (parameters);
    equaliser.bindDirtyFlags (&eqDirty, &coeffsSmoothing);
    consoleStage.bindParameters (parameters, &consoleLevelDb);
    distortionStage.bindParameters (parameters);
    tapeStage.bindParameters (parameters);
    tapeStage.bindProcessorState (&tapeLevelDb, &tapeSatDirty, &tapeToneDirty);
    bandDesignParameterIds();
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

void VornelAudioProcessor::setCurrentProgram (int index)
{
    if (presetManager == nullptr)
        return;

    // The VST3 wrapper tells the host about a parameter change (performEdit) only when it happens
    // on the message thread; elsewhere the change waits for the next block's output queue, which
    // JUCE's own hosts never show. On Linux the plug-in's message thread is its own until an
    // editor opens, so a program change from the host would leave the host showing the old values
    // while the saved state holds the preset's. Load the preset there and wait for it.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (wrapperType != wrapperType_VST3 || messageManager == nullptr || messageManager->isThisTheMessageThread()
        || messageManager->currentThreadHasLockedMessageManager())
    {
        presetManager->loadFactoryPreset (index);
        return;
    }

    // Whoever claims the load runs it: the message thread, or this thread if the message thread
    // stays busy (a host blocking it on this very call would otherwise deadlock).
    enum : int { pending, claimed, abandoned };
    struct Handoff
    {
        std::atomic<int> state { pending };
        juce::WaitableEvent done;
    };
    auto handoff = std::make_shared<Handoff>();

    const auto posted = juce::MessageManager::callAsync ([handoff, manager = presetManager.get(), index]
    {
        auto expected = (int) pending;
        if (! handoff->state.compare_exchange_strong (expected, claimed))
            return;
        manager->loadFactoryPreset (index);
        handoff->done.signal();
    });

    constexpr int patienceMs = 2000;
    if (posted && handoff->done.wait (patienceMs))
        return;

    auto expected = (int) pending;
    if (handoff->state.compare_exchange_strong (expected, abandoned))
    {
        presetManager->loadFactoryPreset (index);
        return;
    }
    handoff->done.wait(); // the message thread is loading it now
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
    if ((parameterID == vornel::ids::eqBypass && newValue <= 0.5f) || (parameterID == vornel::ids::masterBypass && newValue > 0.5f))
        listenActive.store (false);

    if (parameterID == vornel::ids::osFactor)
    {
        markAllDirty();
        latencyDirty.store (true);
        return;
    }

    if (parameterID == vornel::ids::satMachine)
    {
        currentTapeMachine.store (std::clamp (vornel::compat::roundHalfAway (newValue), 0, 2));
        tapeSatDirty.store (true);
        tapeToneDirty.store (true);
        return;
    }

    if (parameterID.startsWith ("SAT_"))
    {
        // The history replays a machine switch in its own order, which would file one machine's
        // values under another: nothing is recorded meanwhile, and the editor records the
        // restored machine once the undo or redo is done.
        TapeMachineSnapshot replayedValues;
        const bool replaying = juce::MessageManager::existsAndIsCurrentThread() && undoManager.isPerformingUndoRedo();
        auto& snapshot = replaying ? replayedValues
                                   : tapeMachineSnapshots[(size_t) std::clamp (currentTapeMachine.load(), 0, 2)];
        bool toneChanged = false;

        if (parameterID == vornel::ids::satDrive)
            storeRelaxed (snapshot.drive, newValue);
        else if (parameterID == vornel::ids::satChar)
            storeRelaxed (snapshot.character, newValue);
        else if (parameterID == vornel::ids::satMem)
            storeRelaxed (snapshot.memory, newValue);
        else if (parameterID == vornel::ids::satComp)
            storeRelaxed (snapshot.compression, newValue);
        else if (parameterID == vornel::ids::satHfSoft)
            storeRelaxed (snapshot.hfSoft, newValue), toneChanged = true;
        else if (parameterID == vornel::ids::satLfBump)
            storeRelaxed (snapshot.lfBump, newValue), toneChanged = true;
        else if (parameterID == vornel::ids::satSpeed)
            storeRelaxed (snapshot.speed, vornel::compat::roundHalfAway (newValue) > 0 ? 1 : 0), toneChanged = true;

        tapeSatDirty.store (true);
        if (toneChanged)
            tapeToneDirty.store (true);
        return;
    }

    if (parameterID.startsWith ("COMP_"))
    {
        compDirty.store (true);
        return;
    }

    if (bandDesignParameterIds().contains (parameterID))
        eqDirty.store (true);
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

//==============================================================================
// Preparation, release and reset

void VornelAudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    prepared = true;
    lastProcessTimeMs.store (juce::Time::getMillisecondCounterHiRes());
    latencyDirty.store (true);
    reportedLatency = -1;

    osIndex = choiceIndex (parameters.frame.osFactor, 2);
    blockSize = std::max (8192, samplesPerBlock);
    const auto channels = std::clamp (getTotalNumInputChannels(), 1, 2);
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

    const auto latencyOf = [this, lookahead] (int choice)
    {
        return std::max (0, vornel::compat::roundHalfAway (oversamplers[(size_t) choice]->getLatencyInSamples())) + lookahead;
    };
    const auto longestDelay = std::max (latencyOf (1), latencyOf (2));
    dryDelayLeft.assign ((size_t) longestDelay + 1, 0.0f);
    dryDelayRight.assign ((size_t) longestDelay + 1, 0.0f);

    prepareStages (sampleRate, blockSize, channels);
    updateDcBlockFilters (chainRate());

    resetSmoothedStageValues (chainRate());
    markAllDirty();

    updateCoefficients (samplesPerBlock, true);
    updateTapeSaturationParams();
    updateTapeToneFiltersIfNeeded();
    updateMagicProcessors();
    applyCompressorParameters();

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

    tapeStage.rememberMachine (choiceIndex (parameters.tape.machine, 2), readLiveTapeSnapshot());
    cancelTapeCrossfade();
    tapeStateResetRequested.store (false);

    bypassFadeLength = std::max (1, (int) (0.005 * sampleRate));
    for (auto& scratch : bypassReleaseScratch)
        scratch.assign ((size_t) (longestDelay + bypassFadeLength), 0.0f);
    restMeters();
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

    clearListenProbe();
    resetStages();

    tapeStage.rememberMachine (choiceIndex (parameters.tape.machine, 2), readLiveTapeSnapshot());
    cancelTapeCrossfade();
    tapeStateResetRequested.store (false);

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

    resetSmoothedStageValues (chainRate());
    markAllDirty();
    restMeters();
}

void VornelAudioProcessor::restMeters() noexcept
{
    compGainReductionDb.store (0.0f);
    for (size_t side = 0; side < 2; ++side)
    {
        inputPeakDb[side].store (-100.0f);
        inputRmsDb[side].store (-100.0f);
        outputPeakDb[side].store (-100.0f);
        outputRmsDb[side].store (-100.0f);
        inputClipped[side].store (false);
        outputClipped[side].store (false);
    }
    consoleLevelDb.store (-100.0f);
    tapeLevelDb.store (-100.0f);
}

int VornelAudioProcessor::computeLatencySamples() const noexcept
{
    int oversamplerLatency = 0;
    if (osIndex > 0 && oversamplers[(size_t) osIndex] != nullptr)
        oversamplerLatency = std::max (0, vornel::compat::roundHalfAway (oversamplers[(size_t) osIndex]->getLatencyInSamples()));
    return oversamplerLatency + vornel::compat::roundHalfAway (0.005 * sampleRate);
}

//==============================================================================
// Stage smoothers

void VornelAudioProcessor::resetSmoothedStageValues (double rate) noexcept
{
    const auto snap = [rate] (StageSmoother& smoother, float value)
    {
        smoother.reset (rate, 0.02);
        smoother.setCurrentAndTargetValue (value);
    };
    snap (inputGainSmoother, gainFromDb (parameters.frame.inputGain->load()));
    snap (outputGainSmoother, gainFromDb (parameters.frame.outputGain->load()));
    snap (ceilingSmoother, gainFromDb (parameters.frame.outputCeilingDb->load()));

    // Each stage snaps its own smoothers, in chain order:
    // tape.resetSmoothers (rate); compressor.resetSmoothers (rate); distortion.resetSmoothers (rate);
    tapeStage.resetSmoothers (rate);
    compressorStage.resetSmoothers (rate);
    distortionStage.resetSmoothers (rate);
}

void VornelAudioProcessor::setSmootherTargets() noexcept
{
    inputGainSmoother.setTargetValue (gainFromDb (parameters.frame.inputGain->load()));
    outputGainSmoother.setTargetValue (gainFromDb (parameters.frame.outputGain->load()));
    ceilingSmoother.setTargetValue (gainFromDb (parameters.frame.outputCeilingDb->load()));

    // Each stage sets its own targets, in the driver's order (tape, compressor, distortion):
    // tape.setSmootherTargets(); compressor.setSmootherTargets(); distortion.setSmootherTargets();
    tapeStage.setSmootherTargets();
    compressorStage.setSmootherTargets();
    distortionStage.setSmootherTargets();
}

//==============================================================================
// Block processing and master bypass

void VornelAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    lastProcessTimeMs.store (juce::Time::getMillisecondCounterHiRes());

    const auto numSamples = buffer.getNumSamples();

    if (isNonRealtime())
    {
        listenActive.store (false);
        clearListenProbe();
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
    const auto bypassOn = isOn (parameters.frame.masterBypass);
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

    const auto newIndex = choiceIndex (parameters.frame.osFactor, 2);
    if (newIndex != osIndex)
        applyOversamplingChange (newIndex);

    ChainContext context;
    context.eqOn = isOn (parameters.equaliser.on);
    context.eqPost = isOn (parameters.equaliser.post);
    context.listenOn = context.eqOn && listenActive.load();
    const auto band = (size_t) std::clamp (listenBand.load(), 1, 6);
    context.listenFrequency = parameters.equaliser.bands[band].freq->load();

    if (! context.eqOn)
    {
        clearListenProbe();
    }
    else
    {
        const auto designNow = eqDirty.exchange (false);
        if (designNow || coeffsSmoothing.load())
            updateCoefficients (numSamples, designNow);
    }

    consumeTapeFlags (context);

    if (compDirty.exchange (false))
        applyCompressorParameters();
    if (magicDirty.exchange (false))
        updateMagicProcessors();
    if (resetSmoothersRequested.exchange (false))
        resetSmoothedStageValues (chainRate());

    setSmootherTargets();

    if (latencyDirty.exchange (false))
    {
        pendingLatency.store (computeLatencySamples());
        latencyChanged.store (true);
    }

    context.numChannels = numChannels;
    context.oversamplingFactor = 1 << osIndex;
    processSubBlocks (buffer, numSamples, context);

    if (isOn (parameters.frame.outputProtectOn))
        applyOutputProtection (buffer, numChannels, numSamples);

    applyBypassFade (buffer, numChannels, numSamples, releasedDrySamples);

    updateOutputMeters (buffer);
    compGainReductionDb.store (isOn (parameters.compressor.on) ? compressorGainReductionDb() : 0.0f);
}

void VornelAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    listenActive.store (false);
    clearListenProbe();

    const auto numSamples = buffer.getNumSamples();
    sanitiseInput (buffer, getTotalNumInputChannels());
    if (prepared && dryDelayLength > 0 && ! dryDelayLeft.empty() && numSamples > 0)
    {
        const auto numChannels = std::min ({ getTotalNumInputChannels(), 2, buffer.getNumChannels() });
        if (numChannels <= 0)
            dryDelayWriteIndex = (int) (((std::int64_t) dryDelayWriteIndex + numSamples) % (std::int64_t) dryDelayLeft.size());
        else
            passThroughDryDelay (buffer, numChannels, numSamples);
    }

    bypassFadeInRequested = true;
    bypassReleaseGain = 1.0f;
    releaseDryPath();
}

void VornelAudioProcessor::applyOversamplingChange (int newIndex)
{
    osIndex = newIndex;
    if (auto& os = oversamplers[(size_t) osIndex])
        os->reset();

    resetStagesForOversamplingChange (osIndex);
    updateDcBlockFilters (chainRate());
    resetSmoothedStageValues (chainRate());
    markAllDirty();

    // The dry ring keeps its history: it always holds the input, so reading it with the new
    // delay stays aligned with the new latency.
    dryDelayLength = computeLatencySamples();

    pendingLatency.store (dryDelayLength);
    latencyDirty.store (true);
}

void VornelAudioProcessor::consumeTapeFlags (ChainContext& context)
{
    context.tapeOn = isOn (parameters.tape.on);
    context.tapeMachine = choiceIndex (parameters.tape.machine, 2);
    context.liveTapeSnapshot = readLiveTapeSnapshot();

    const auto saturationDirty = tapeSatDirty.exchange (false);
    const auto toneDirty = tapeToneDirty.exchange (false);
    const auto resetRequested = tapeStateResetRequested.exchange (false);

    tapeStage.stepBlock (context.tapeOn, context.tapeMachine, context.liveTapeSnapshot, saturationDirty,
                         toneDirty, resetRequested);
}

void VornelAudioProcessor::processSubBlocks (juce::AudioBuffer<float>& buffer, int numSamples, const ChainContext& context)
{
    if (numSamples <= 0)
        return;

    juce::dsp::AudioBlock<float> hostBlock (buffer.getArrayOfWritePointers(), (size_t) context.numChannels,
                                            (size_t) numSamples);
    auto* oversampler = osIndex > 0 ? oversamplers[(size_t) osIndex].get() : nullptr;

    if (osIndex > 0 && oversampler == nullptr)
    {
        processChainBlock (hostBlock, numSamples, context);
        return;
    }

    const auto capacity = std::max (1, blockSize);
    for (int start = 0; start < numSamples; start += capacity)
    {
        const auto n = std::min (capacity, numSamples - start);
        auto subBlock = hostBlock.getSubBlock ((size_t) start, (size_t) n);

        if (oversampler == nullptr)
        {
            processChainBlock (subBlock, n, context);
            continue;
        }

        auto up = oversampler->processSamplesUp (subBlock);
        processChainBlock (up, n * context.oversamplingFactor, context);
        oversampler->processSamplesDown (subBlock);
    }
}

void VornelAudioProcessor::writeDryDelay (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    const auto size = (int) dryDelayLeft.size();
    if (size == 0 || numSamples <= 0)
        return;

    const auto* left = buffer.getReadPointer (0);
    const auto* right = numChannels > 1 ? buffer.getReadPointer (1) : nullptr;
    auto w = dryDelayWriteIndex;
    for (int i = 0; i < numSamples; ++i)
    {
        dryDelayLeft[(size_t) w] = left[i];
        if (right != nullptr)
            dryDelayRight[(size_t) w] = right[i];
        if (++w == size)
            w = 0;
    }
    dryDelayWriteIndex = w;
}

void VornelAudioProcessor::passThroughDryDelay (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    const auto size = (int) dryDelayLeft.size();
    if (size == 0 || numSamples <= 0)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    const auto delay = std::clamp (dryDelayLength, 0, size - 1);
    auto w = dryDelayWriteIndex;
    for (int i = 0; i < numSamples; ++i)
    {
        auto r = w - delay;
        if (r < 0)
            r += size;

        dryDelayLeft[(size_t) w] = left[i];
        left[i] = dryDelayLeft[(size_t) r];
        if (right != nullptr)
        {
            dryDelayRight[(size_t) w] = right[i];
            right[i] = dryDelayRight[(size_t) r];
        }
        if (++w == size)
            w = 0;
    }
    dryDelayWriteIndex = w;
}

void VornelAudioProcessor::applyOutputProtection (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    const auto ceiling = gainFromDb (parameters.frame.outputCeilingDb->load());
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* samples = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = samples[i] < -ceiling ? -ceiling : std::min (samples[i], ceiling);
    }
}

void VornelAudioProcessor::releaseDryPath() noexcept
{
    // The chain skipped the bypassed blocks: what it holds inside (lookahead, oversampling
    // filters) is stale for one latency. The processed signal fades in only after that.
    bypassReleaseHold = bypassReleaseGain > 0.0f ? dryDelayLength : 0;
}

int VornelAudioProcessor::captureReleasedDry (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    if (bypassReleaseGain <= 0.0f || numSamples <= 0 || dryDelayLeft.empty())
        return 0;

    // The dry signal of this block as the dry path would have played it: the ring for the first
    // samples, then this block's own input, taken before the chain overwrites it.
    const auto size = (int) dryDelayLeft.size();
    const auto delay = std::clamp (dryDelayLength, 0, size - 1);
    const auto count = std::min ({ numSamples, (int) bypassReleaseScratch[0].size(),
                                   bypassReleaseHold + (int) std::ceil (bypassReleaseGain * (float) bypassFadeLength) });
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto& ring = ch == 0 ? dryDelayLeft : dryDelayRight;
        const auto* input = buffer.getReadPointer (ch);
        auto& dry = bypassReleaseScratch[(size_t) ch];
        auto r = dryDelayWriteIndex - delay;
        if (r < 0)
            r += size;
        for (int i = 0; i < count; ++i)
        {
            if (i < delay)
            {
                dry[(size_t) i] = ring[(size_t) r];
                if (++r == size)
                    r = 0;
            }
            else
            {
                dry[(size_t) i] = input[i - delay];
            }
        }
    }
    return count;
}

void VornelAudioProcessor::applyBypassFade (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples,
                                            int releasedDrySamples) noexcept
{
    const auto fading = bypassFadeState == 1 || bypassFadeState == 3;
    if (! fading && bypassReleaseGain <= 0.0f)
        return;

    const auto unit = 1.0f / (float) bypassFadeLength;
    auto wet = bypassWetGain, dryGain = bypassReleaseGain;
    auto hold = bypassReleaseHold;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        wet = bypassWetGain;
        dryGain = bypassReleaseGain;
        hold = bypassReleaseHold;
        auto* samples = buffer.getWritePointer (ch);
        const auto* dry = bypassReleaseScratch[(size_t) ch].data();

        for (int i = 0; i < numSamples; ++i)
        {
            const auto holding = hold > 0;
            if (holding)
                --hold;

            if (bypassFadeState == 1)
                wet = std::max (0.0f, wet - unit);
            else if (bypassFadeState == 3 && ! holding)
                wet = std::min (1.0f, wet + unit);
            if (! holding)
                dryGain = std::max (0.0f, dryGain - unit);

            auto y = fading ? samples[i] * wet : samples[i];
            if (i < releasedDrySamples)
                y += dry[i] * dryGain;
            samples[i] = y;
        }
    }

    bypassWetGain = wet;
    bypassReleaseGain = dryGain;
    bypassReleaseHold = hold;

    if (bypassFadeState == 1 && bypassWetGain <= 0.0f)
    {
        // Bypassed: the dry signal fades in from whatever of it is still sounding.
        bypassFadeState = 2;
        bypassDryGain = bypassReleaseGain;
        bypassReleaseGain = 0.0f;
        bypassReleaseHold = 0;
    }
    else if (bypassFadeState == 3 && bypassWetGain >= 1.0f)
    {
        bypassFadeState = 0;
    }
}

//==============================================================================
// Meters

namespace
{
template <typename Atomics, typename Clips>
void measureLevels (const juce::AudioBuffer<float>& buffer, int numInputChannels, Atomics& peak, Atomics& rms, Clips& clipped) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    for (int side = 0; side < 2; ++side)
    {
        // A mono instance shows channel 0 on both sides.
        const auto channel = side == 0 ? 0 : (numInputChannels >= 2 ? 1 : 0);
        const auto present = channel < buffer.getNumChannels();

        auto peakLevel = 0.0f, rmsLevel = 0.0f;
        auto clip = false;
        if (present && numSamples > 0)
        {
            peakLevel = buffer.getMagnitude (channel, 0, numSamples);
            rmsLevel = buffer.getRMSLevel (channel, 0, numSamples);
            clip = anySampleClips (buffer.getReadPointer (channel), numSamples);
        }
        peak[(size_t) side].store (levelDb (peakLevel));
        rms[(size_t) side].store (levelDb (rmsLevel));
        clipped[(size_t) side].store (clip);
    }
}
} // namespace

void VornelAudioProcessor::updateInputMeters (const juce::AudioBuffer<float>& buffer) noexcept
{
    measureLevels (buffer, getTotalNumInputChannels(), inputPeakDb, inputRmsDb, inputClipped);
}

void VornelAudioProcessor::updateOutputMeters (const juce::AudioBuffer<float>& buffer) noexcept
{
    measureLevels (buffer, getTotalNumInputChannels(), outputPeakDb, outputRmsDb, outputClipped);
}

void VornelAudioProcessor::updateBypassedMeters (const juce::AudioBuffer<float>& buffer) noexcept
{
    updateOutputMeters (buffer);
    consoleLevelDb.store (-100.0f);
    tapeLevelDb.store (-100.0f);
    compGainReductionDb.store (0.0f);
    deEssReductionDb.store (0.0f);
}

//==============================================================================
// Stage lifecycle hooks: one call per stage object.

void VornelAudioProcessor::prepareStages (double hostRate, int capacity, int numChannels)
{
    // Each stage sizes every buffer it needs here, for the host rate times 1, 2 and 4 where it
    // keeps one instance per oversampling choice, and for the current chain rate otherwise:
    // equaliser.prepare (hostRate, capacity, numChannels); ...
    juce::ignoreUnused (hostRate, capacity, numChannels);
    deEsserStage.prepare (hostRate, capacity, numChannels);
    compressorStage.prepare (hostRate, capacity, numChannels);
    tapeStage.prepare (hostRate, capacity, osIndex);

    equaliser.prepare (hostRate, capacity, numChannels);
    consoleStage.prepare (hostRate, capacity, numChannels);
    enhancerStage.prepare (hostRate, capacity, numChannels);
    consoleStage.designRateFilters (chainRate());
    enhancerStage.designRateFilters (chainRate());
    consoleStage.resetAnalysis (chainRate());
    enhancerStage.resetAnalysis (chainRate());
}

void VornelAudioProcessor::resetStages() noexcept
{
    // Each stage clears its signal history (filters, delay lines, envelopes, analysis state).
    compressorStage.reset();
    deEsserStage.reset();
    distortionStage.reset();
    tapeStage.reset();
    equaliser.clearFilterStates();
    consoleStage.reset (chainRate());
    enhancerStage.reset (chainRate());
}

void VornelAudioProcessor::resetStagesForOversamplingChange (int newIndex) noexcept
{
    // Each stage clears what a change of chain rate invalidates: the equaliser, high-pass,
    // low-pass and tape tone filter states, the new choice's compressor and de-esser, the tape
    // models, the tape tone cache, the console bell and air exciter designs, the analysis window.
    juce::ignoreUnused (newIndex);
    compressorStage.resetForOversamplingChoice (newIndex);
    deEsserStage.resetForOversamplingChoice (newIndex);
    tapeStage.setOversamplingIndex (newIndex);

    const auto newRate = sampleRate * (double) (1 << newIndex);
    equaliser.clearFilterStates();
    consoleStage.designRateFilters (newRate);
    enhancerStage.designRateFilters (newRate);
    consoleStage.resetAnalysis (newRate);
    enhancerStage.resetAnalysis (newRate);
}

void VornelAudioProcessor::clearListenProbe() noexcept
{
    equaliser.clearListenProbe();
}

//==============================================================================
// Dirty-flag updates: each clears its own flag first, so a change arriving meanwhile is kept.

void VornelAudioProcessor::updateCoefficients (int numSamples, bool force) noexcept
{
    // Clears eqDirty before reading a band and coeffsSmoothing after the designs.
    equaliser.updateCoefficients (numSamples, force, chainRate());
}

void VornelAudioProcessor::updateTapeSaturationParams() noexcept
{
    tapeSatDirty.store (false);
    tapeStage.updateTapeSaturationParams();
}

void VornelAudioProcessor::updateTapeToneFiltersIfNeeded() noexcept
{
    tapeToneDirty.store (false);
    tapeStage.updateTapeToneFiltersIfNeeded();
}

void VornelAudioProcessor::cancelTapeCrossfade() noexcept
{
    tapeStage.cancelTapeCrossfade();
}

void VornelAudioProcessor::applyCompressorParameters() noexcept
{
    compDirty.store (false);
    compressorStage.applyCompressorParameters();
}

void VornelAudioProcessor::updateMagicProcessors() noexcept
{
    magicDirty.store (false);
    consoleStage.updateMagicProcessors (chainRate(), osIndex);
    enhancerStage.updateMagicProcessors (chainRate());
}

void VornelAudioProcessor::updateDcBlockFilters (double rate) noexcept
{
    juce::ignoreUnused (rate);
    distortionStage.updateDcBlockFilters (rate);
    tapeStage.updateDcBlockFilters (rate);
    consoleStage.updateDcBlockFilters (rate);
}

float VornelAudioProcessor::compressorGainReductionDb() const noexcept
{
    return compressorStage.getGainReductionDb (osIndex);
}

//==============================================================================
// The chain frame: one sub-block at the chain rate, stages in signal order.

void VornelAudioProcessor::processChainBlock (juce::dsp::AudioBlock<float>& block, int n, const ChainContext& context) noexcept
{
    const auto numChannels = std::min (context.numChannels, (int) block.getNumChannels());
    if (n <= 0 || numChannels <= 0)
        return;

    float* channels[2] { block.getChannelPointer (0), numChannels > 1 ? block.getChannelPointer (1) : nullptr };
    auto ours = block.getSubsetChannelBlock (0, (size_t) numChannels);
    const auto rate = chainRate();

    processInputGainStage (channels, numChannels, n, context.eqOn);
    if (context.eqOn && isOn (parameters.equaliser.bands[0].on))
        processHighPassStage (channels, numChannels, n);
    processConsoleStage (channels, ours, n, context);
    if (context.eqOn && ! context.eqPost)
        processEqualiserStage (channels, numChannels, n, rate, context.listenFrequency, context.listenOn);
    processDeEsserStage (channels, numChannels, n);
    processDistortionStage (channels, numChannels, n, isOn (parameters.distortion.on));
    processTapeStage (channels, numChannels, n, context);
    processCompressorStage (channels, numChannels, n, isOn (parameters.compressor.on));
    if (context.eqOn && context.eqPost)
        processEqualiserStage (channels, numChannels, n, rate, context.listenFrequency, context.listenOn);
    const auto air = isOn (parameters.enhancer.air), widen = isOn (parameters.enhancer.widen);
    if (air || widen)
        processEnhancerStage (channels, numChannels, n, air, widen);
    processOutputStage (channels, numChannels, n);
}

void VornelAudioProcessor::processInputGainStage (float* const* channels, int numChannels, int n, bool eqOn) noexcept
{
    if (! eqOn)
    {
        // Keeps a ramp's timing while the section is off.
        inputGainSmoother.skip (n);
        return;
    }

    if (! inputGainSmoother.isSmoothing())
    {
        const auto g = inputGainSmoother.getTargetValue();
        if (g != 1.0f)
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::multiply (channels[ch], g, n);
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const auto g = inputGainSmoother.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] *= g;
    }
}

void VornelAudioProcessor::processHighPassStage (float* const* channels, int numChannels, int n) noexcept
{
    // The equaliser's first high-pass section per channel (the slope choice does not change it).
    equaliser.processHighPass (channels, numChannels, n);
}

void VornelAudioProcessor::processConsoleStage (float* const* channels, juce::dsp::AudioBlock<float>& block, int n,
                                                const ChainContext& context) noexcept
{
    // The channel pointers of the instance's own channels only: the punch compressor keeps
    // state for the channels it was prepared with, while an oversampled block always has two.
    juce::ignoreUnused (context);
    consoleStage.process (channels, (int) block.getNumChannels(), n, osIndex);
}

void VornelAudioProcessor::processEqualiserStage (float* const* channels, int numChannels, int n, double rate,
                                                  float listenFrequency, bool listenOn) noexcept
{
    equaliser.processSlot (channels, numChannels, n, rate, listenFrequency, listenOn);
}

void VornelAudioProcessor::processDeEsserStage (float* const* channels, int numChannels, int n) noexcept
{
    // Always runs: bypassed or at amount 0 it is still the lookahead delay the latency counts.
    deEsserStage.process (channels, numChannels, n, osIndex);
}

void VornelAudioProcessor::processDistortionStage (float* const* channels, int numChannels, int n, bool on) noexcept
{
    // Called every sub-block: while off its smoothers still advance.
    distortionStage.process (channels, numChannels, n, chainRate(), on);
}

void VornelAudioProcessor::processTapeStage (float* const* channels, int numChannels, int n, const ChainContext& context) noexcept
{
    // Called every sub-block: while off only its smoothers and the mix move.
    tapeStage.process (channels, numChannels, n, context.tapeOn, context.tapeMachine, context.liveTapeSnapshot);
}

void VornelAudioProcessor::processCompressorStage (float* const* channels, int numChannels, int n, bool on) noexcept
{
    // Runs switched off too: the detector keeps tracking and the smoothers keep their timing.
    compressorStage.process (channels, numChannels, n, osIndex, on);
}

void VornelAudioProcessor::processEnhancerStage (float* const* channels, int numChannels, int n, bool air, bool widen) noexcept
{
    enhancerStage.process (channels, numChannels, n, air, widen);
}

void VornelAudioProcessor::processOutputStage (float* const* channels, int numChannels, int n) noexcept
{
    const auto protect = isOn (parameters.frame.outputProtectOn);

    if (! outputGainSmoother.isSmoothing() && ! ceilingSmoother.isSmoothing())
    {
        const auto trim = outputGainSmoother.getTargetValue();
        const auto ceiling = ceilingSmoother.getTargetValue();
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto* samples = channels[ch];
            if (trim != 1.0f)
                juce::FloatVectorOperations::multiply (samples, trim, n);
            if (protect)
                for (int i = 0; i < n; ++i)
                    samples[i] = samples[i] > ceiling ? ceiling : (samples[i] < -ceiling ? -ceiling : samples[i]);
        }
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const auto trim = outputGainSmoother.getNextValue();
        const auto ceiling = ceilingSmoother.getNextValue();
        for (int ch = 0; ch < numChannels; ++ch)
        {
            auto y = channels[ch][i] * trim;
            if (protect)
                y = y > ceiling ? ceiling : (y < -ceiling ? -ceiling : y);
            channels[ch][i] = y;
        }
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VornelAudioProcessor();
}
