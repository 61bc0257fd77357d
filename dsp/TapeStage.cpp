#include "dsp/TapeStage.h"

#include "common/JuceCompat.h"
#include "common/ParameterIds.h"
#include "common/RequiredParameter.h"
#include "dsp/DcBlocker.h"
#include "dsp/Decibels.h"
#include "dsp/RawParameter.h"
#include "dsp/SectionPair.h"
#include "dsp/TapeLanes.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr std::array<float, 6> flatSecondOrder { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };

using vornel::decibels::gainFromDbOrSilence;
using vornel::rawparameter::fractionFromPercent;
using vornel::rawparameter::readRaw;

float inverseGainFromDb (float v) noexcept
{
    return v < 100.0f ? vornel::decibels::gainFromDb (-v) : 0.0f;
}

int clampedIndex (float value, int maximum) noexcept
{
    if (! std::isfinite (value))
        return 0;
    return std::clamp (vornel::compat::roundHalfAway (std::clamp (value, -16.0f, 16.0f)), 0, maximum);
}

int roundedIndex (float value) noexcept
{
    return std::isfinite (value) ? vornel::compat::roundHalfAway (std::clamp (value, -16.0f, 16.0f)) : 0;
}

double shelfAmplitude (double gainDb) noexcept
{
    return std::sqrt (std::max (1e-15, vornel::decibels::gainFromDbPrecise (gainDb)));
}

struct LfBumpVoice
{
    double frequencyFast, frequencySlow, scaleFast, scaleSlow, q;
};

constexpr LfBumpVoice lfBumpTable[3] {
    { 38.0, 54.0, 0.52, 0.7, 0.82 },  // Master
    { 42.0, 60.0, 0.75, 1.0, 0.9 },   // Classic
    { 52.0, 72.0, 0.92, 1.12, 0.95 }, // Vintage
};

struct HfSofteningVoice
{
    double frequencyFast, frequencySlow, k;
};

constexpr HfSofteningVoice hfSofteningTable[3] {
    { 20500.0, 16500.0, 0.72 },
    { 18000.0, 14000.0, 1.0 },
    { 15500.0, 12000.0, 1.1 },
};

struct Voicing
{
    double shelfFrequency, preShelfDb, preLowShelfDb, deShelfDb, deLowShelfDb;
};

constexpr Voicing voicingTable[3] {
    { 3000.0, 0.0, 0.0, 0.0, 0.0 },
    { 3000.0, 1.5, 0.0, -1.5, 0.0 },
    { 2000.0, 4.0, 2.0, -4.0, -2.0 },
};

constexpr double voicingLowShelfFrequency = 100.0;
constexpr double voicingQ = 0.707;
} // namespace

//==============================================================================
std::array<double, 6> TapeStage::designHighShelf (double rate, double frequency, double q, double gainDb) noexcept
{
    const auto a = shelfAmplitude (gainDb);
    const auto w = juce::MathConstants<double>::twoPi * frequency / rate;
    const auto cosW = std::cos (w);
    const auto beta = std::sin (w) * std::sqrt (a) / q;
    return { a * ((a + 1.0) + (a - 1.0) * cosW + beta),
             -2.0 * a * ((a - 1.0) + (a + 1.0) * cosW),
             a * ((a + 1.0) + (a - 1.0) * cosW - beta),
             (a + 1.0) - (a - 1.0) * cosW + beta,
             2.0 * ((a - 1.0) - (a + 1.0) * cosW),
             (a + 1.0) - (a - 1.0) * cosW - beta };
}

std::array<double, 6> TapeStage::designLowShelf (double rate, double frequency, double q, double gainDb) noexcept
{
    const auto a = shelfAmplitude (gainDb);
    const auto w = juce::MathConstants<double>::twoPi * frequency / rate;
    const auto cosW = std::cos (w);
    const auto beta = std::sin (w) * std::sqrt (a) / q;
    return { a * ((a + 1.0) - (a - 1.0) * cosW + beta),
             2.0 * a * ((a - 1.0) - (a + 1.0) * cosW),
             a * ((a + 1.0) - (a - 1.0) * cosW - beta),
             (a + 1.0) + (a - 1.0) * cosW + beta,
             -2.0 * ((a - 1.0) + (a + 1.0) * cosW),
             (a + 1.0) + (a - 1.0) * cosW - beta };
}

std::array<double, 6> TapeStage::designPeak (double rate, double frequency, double q, double gainDb) noexcept
{
    const auto a = shelfAmplitude (gainDb);
    const auto w = juce::MathConstants<double>::twoPi * frequency / rate;
    const auto cosW = std::cos (w);
    const auto alpha = std::sin (w) / (2.0 * q);
    return { 1.0 + alpha * a,
             -2.0 * cosW,
             1.0 - alpha * a,
             1.0 + alpha / a,
             -2.0 * cosW,
             1.0 - alpha / a };
}

double TapeStage::hfSofteningFrequency (int machine, int speed, double chainRate) noexcept
{
    const auto& voice = hfSofteningTable[std::clamp (machine, 0, 2)];
    const auto frequency = speed > 0 ? voice.frequencyFast : voice.frequencySlow;
    // Up to 20.5 kHz would reach half the chain rate at 32 or 22.05 kHz without oversampling and
    // make the shelf unstable; held below it as the equaliser holds its bands (0.95 x Nyquist).
    return std::min (frequency, 0.475 * chainRate);
}

//==============================================================================
float TapeStage::TapeFilterSet::process (int c, float x, TapeMachineState& state,
                                         const TapeModelSettings& model, float* level) noexcept
{
    auto v = preEmphasisShelf[c].processSample (x);
    v = preEmphasisLowShelf[c].processSample (v);
    v = processTapeMachineSample (state, model, v, level);
    v = deEmphasisShelf[c].processSample (v);
    v = deEmphasisLowShelf[c].processSample (v);
    v = lfBump[c].processSample (v);
    v = hfSoftening[c].processSample (v);
    return dcBlocker[c].processSample (v);
}

void TapeStage::TapeFilterSet::clearAll() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        for (auto* f : { &preEmphasisShelf[c], &deEmphasisShelf[c], &preEmphasisLowShelf[c],
                         &deEmphasisLowShelf[c], &lfBump[c], &hfSoftening[c] })
            f->reset();
        dcBlocker[c].reset();
    }
}

//==============================================================================
void TapeStage::bindParameters (const vornel::Parameters& store)
{
    parameters = store.tape;
}

void TapeStage::bindProcessorState (std::atomic<float>* levelMeter, std::atomic<bool>* saturationDirty,
                                    std::atomic<bool>* toneDirty) noexcept
{
    tapeLevelDb = levelMeter;
    tapeSatDirty = saturationDirty;
    tapeToneDirty = toneDirty;
}

int TapeStage::selectedMachine() const noexcept
{
    return clampedIndex (readRaw (parameters.machine, 0.0f), 2);
}

void TapeStage::initialiseMachineStates() noexcept
{
    const auto rate = getChainRate();
    for (auto& channel : tapeMachineStates)
        for (auto& state : channel)
            initialiseTapeMachineState (state, rate);
}

void TapeStage::invalidateToneCache() noexcept
{
    toneCacheMachine = -1;
    toneCacheSpeed = -1;
    toneCacheHfSoft = -1.0f;
    toneCacheLfBump = -1.0f;
    voicedMachine = -1;
}

void TapeStage::prepare (double newHostRate, int blockSize, int oversamplingIndex)
{
    // Gains, wet and faded-out chains and drive levels of one sub-block at up to 4x.
    scratchCapacity = std::max (1, 4 * std::max (1, blockSize));
    scratch.assign ((size_t) scratchCapacity * scratchArrays, 0.0f);

    hostRate = newHostRate > 0.0 && std::isfinite (newHostRate) ? newHostRate : 44100.0;
    osIndex = std::clamp (oversamplingIndex, 0, 2);

    initialiseMachineStates();

    auto& set = currentFilters();
    for (int c = 0; c < 2; ++c)
    {
        for (auto* f : { &set.hfSoftening[c], &set.lfBump[c], &set.preEmphasisShelf[c],
                         &set.deEmphasisShelf[c], &set.preEmphasisLowShelf[c], &set.deEmphasisLowShelf[c] })
        {
            f->setCoefficients (flatSecondOrder);
            f->reset();
        }
    }
    invalidateToneCache();
    updateDcBlockFilters (getChainRate());
    tapeCrossfade = {};
}

void TapeStage::reset() noexcept
{
    for (auto& set : filterSets)
        set.clearAll();
    initialiseMachineStates();
    tapeCrossfade = {};
}

void TapeStage::setOversamplingIndex (int oversamplingIndex) noexcept
{
    osIndex = std::clamp (oversamplingIndex, 0, 2);
    auto& set = currentFilters();
    for (int c = 0; c < 2; ++c)
    {
        set.hfSoftening[c].reset();
        set.lfBump[c].reset();
    }
    initialiseMachineStates();
    updateDcBlockFilters (getChainRate());
    invalidateToneCache();
}

void TapeStage::updateDcBlockFilters (double chainRate) noexcept
{
    auto& set = currentFilters();
    DcBlocker::design (chainRate, set.dcBlocker[0], set.dcBlocker[1]);
    set.dcBlocker[0].reset();
    set.dcBlocker[1].reset();
}

void TapeStage::resetSmoothers (double chainRate) noexcept
{
    const auto inputDb = readRaw (parameters.inputDb, 0.0f);
    tapeInputGainSmoother.reset (chainRate, 0.02);
    tapeInputGainSmoother.setCurrentAndTargetValue (gainFromDbOrSilence (inputDb));
    tapeOutputGainSmoother.reset (chainRate, 0.02);
    tapeOutputGainSmoother.setCurrentAndTargetValue (inverseGainFromDb (inputDb));
    tapeMixSmoother.reset (chainRate, 0.02);
    tapeMixSmoother.setCurrentAndTargetValue (fractionFromPercent (readRaw (parameters.mix, 0.0f)));
    tapeLevelMatchSmoother.reset (chainRate, 0.2);
    tapeLevelMatchSmoother.setCurrentAndTargetValue (1.0f);
    tapeLevelMatchInputPower = 1e-6f;
    tapeLevelMatchOutputPower = 1e-6f;
}

void TapeStage::setSmootherTargets() noexcept
{
    const auto inputDb = readRaw (parameters.inputDb, 0.0f);
    tapeInputGainSmoother.setTargetValue (gainFromDbOrSilence (inputDb));
    tapeOutputGainSmoother.setTargetValue (inverseGainFromDb (inputDb));
    tapeMixSmoother.setTargetValue (fractionFromPercent (readRaw (parameters.mix, 0.0f)));
    if (! (readRaw (parameters.levelMatchOn, 0.0f) > 0.5f))
        tapeLevelMatchSmoother.setTargetValue (1.0f);
}

//==============================================================================
void TapeStage::updateTapeSaturationParams() noexcept
{
    if (tapeSatDirty != nullptr)
        tapeSatDirty->exchange (false);

    const auto drive = readRaw (parameters.drive, 0.0f);
    const auto character = readRaw (parameters.character, 0.0f);
    const auto memory = readRaw (parameters.memory, 0.0f);
    const auto compression = readRaw (parameters.compression, 0.0f);
    const auto m = selectedMachine();

    for (auto& channel : tapeMachineStates)
        applyTapeSaturationMapping (channel[m], m, drive, character, memory, compression);
}

void TapeStage::updateTapeToneFiltersIfNeeded() noexcept
{
    if (tapeToneDirty != nullptr)
        tapeToneDirty->exchange (false);

    const auto m = selectedMachine();
    const auto sp = roundedIndex (readRaw (parameters.speed, 1.0f));
    const auto hf = readRaw (parameters.hfSoft, 0.0f);
    const auto lf = readRaw (parameters.lfBump, 0.0f);

    if (m == toneCacheMachine && sp == toneCacheSpeed
        && std::abs (hf - toneCacheHfSoft) < 1e-6f && std::abs (lf - toneCacheLfBump) < 1e-6f)
        return;

    const auto rate = getChainRate();
    const bool fast = sp > 0;
    auto& set = currentFilters();

    const auto& hfVoice = hfSofteningTable[m];
    const auto shelf = designHighShelf (rate, hfSofteningFrequency (m, sp, rate), 0.707,
                                        -hfVoice.k * static_cast<double> (hf));
    const auto& lfVoice = lfBumpTable[m];
    const auto bump = designPeak (rate, std::max (2.0, fast ? lfVoice.frequencyFast : lfVoice.frequencySlow),
                                  lfVoice.q, (fast ? lfVoice.scaleFast : lfVoice.scaleSlow) * static_cast<double> (lf));
    for (int c = 0; c < 2; ++c)
    {
        set.hfSoftening[c].setCoefficients (shelf);
        set.lfBump[c].setCoefficients (bump);
    }

    toneCacheMachine = m;
    toneCacheSpeed = sp;
    toneCacheHfSoft = hf;
    toneCacheLfBump = lf;

    if (voicedMachine != m)
    {
        voicedMachine = m;
        const auto& voice = voicingTable[m];
        const auto preShelf = designHighShelf (rate, voice.shelfFrequency, voicingQ, voice.preShelfDb);
        const auto deShelf = designHighShelf (rate, voice.shelfFrequency, voicingQ, voice.deShelfDb);
        const auto preLow = designLowShelf (rate, voicingLowShelfFrequency, voicingQ, voice.preLowShelfDb);
        const auto deLow = designLowShelf (rate, voicingLowShelfFrequency, voicingQ, voice.deLowShelfDb);
        for (int c = 0; c < 2; ++c)
        {
            set.preEmphasisShelf[c].setCoefficients (preShelf);
            set.deEmphasisShelf[c].setCoefficients (deShelf);
            set.preEmphasisLowShelf[c].setCoefficients (preLow);
            set.deEmphasisLowShelf[c].setCoefficients (deLow);
            set.preEmphasisShelf[c].reset();
            set.deEmphasisShelf[c].reset();
            set.preEmphasisLowShelf[c].reset();
            set.deEmphasisLowShelf[c].reset();
        }
    }
}

//==============================================================================
void TapeStage::startTapeCrossfade (int fromMachine, const TapeMachineSnapshot& fromSnapshot) noexcept
{
    if (! tapeCrossfade.active)
    {
        // The machine faded out keeps running on the filters it had.
        currentSet = 1 - currentSet;
        tapeCrossfade.previousMachine = std::clamp (fromMachine, 0, 2);
        tapeCrossfade.previousSnapshot = fromSnapshot;
        tapeCrossfade.holdPrevious = false;
        tapeCrossfade.heldSamples[0] = tapeCrossfade.heldSamples[1] = 0.0f;

        // The set now in use is designed in full for the current settings below; its DC blockers
        // keep their state.
        invalidateToneCache();
        auto& set = currentFilters();
        DcBlocker::design (getChainRate(), set.dcBlocker[0], set.dcBlocker[1]);
    }
    else
    {
        // A second change within the fade: the faded-out part becomes the last output held
        // constant; no filter sets are exchanged.
        tapeCrossfade = {};
        tapeCrossfade.holdPrevious = true;
        tapeCrossfade.heldSamples[0] = lastTapeOutput[0];
        tapeCrossfade.heldSamples[1] = lastTapeOutput[1];
    }

    updateTapeSaturationParams();
    updateTapeToneFiltersIfNeeded();

    tapeCrossfade.length = std::max (1, vornel::compat::roundHalfAway (getChainRate() * 0.08));
    tapeCrossfade.position = 0;
    tapeCrossfade.active = true;
}

void TapeStage::rememberMachine (int machine, const TapeMachineSnapshot& snapshot) noexcept
{
    lastTapeMachine = std::clamp (machine, 0, 2);
    lastTapeSnapshot = snapshot;
}

void TapeStage::stepBlock (bool tapeOn, int machine, const TapeMachineSnapshot& live, bool saturationDirty,
                           bool toneDirty, bool resetRequested) noexcept
{
    const bool changed = machine != lastTapeMachine || live.speed != lastTapeSnapshot.speed;
    if (tapeOn && (resetRequested || changed))
    {
        // Runs both tape updates itself once the filter sets are exchanged.
        startTapeCrossfade (lastTapeMachine, lastTapeSnapshot);
    }
    else
    {
        if (! tapeOn && tapeCrossfade.active)
            cancelTapeCrossfade();
        if (saturationDirty)
            updateTapeSaturationParams();
        if (toneDirty)
            updateTapeToneFiltersIfNeeded();
    }
    rememberMachine (machine, live);
}

void TapeStage::cancelTapeCrossfade() noexcept
{
    tapeCrossfade = {};
}

//==============================================================================
void TapeStage::process (float* const* channels, int numChannels, int n, bool tapeOn, int machine,
                         const TapeMachineSnapshot& live) noexcept
{
    numChannels = std::clamp (numChannels, 0, 2);
    if (n <= 0)
        return;

    // Unprepared (no scratch space yet) behaves like a stage that is off.
    if (! tapeOn || numChannels == 0 || scratchCapacity <= 0)
    {
        tapeInputGainSmoother.skip (n);
        tapeOutputGainSmoother.skip (n);
        tapeLevelMatchSmoother.setTargetValue (1.0f);
        tapeLevelMatchSmoother.skip (n);
        tapeLevelMatchInputPower = tapeLevelMatchOutputPower = 1e-6f;
        if (tapeLevelDb != nullptr)
            tapeLevelDb->store (-100.0f);

        // The mix of two equal signals: the wet share still moves every sample.
        for (int i = 0; i < n; ++i)
        {
            const auto m = tapeMixSmoother.getNextValue();
            if (m < 0.999f)
                for (int c = 0; c < numChannels; ++c)
                    channels[c][i] = channels[c][i] * m + channels[c][i] * (1.0f - m);
        }
        return;
    }

    machine = std::clamp (machine, 0, 2);
    const bool levelMatchOn = readRaw (parameters.levelMatchOn, 0.0f) > 0.5f;
    const auto rate = getChainRate();
    const auto alpha = static_cast<float> (std::exp (-1.0 / std::max (1.0, 0.05 * rate))); // 50 ms
    const auto beta = 1.0f - alpha;
    double meterSum = 0.0;

    const auto model = makeTapeModelSettings (machine, live.drive, live.character, live.memory,
                                              live.compression, live.speed);
    const auto& previous = tapeCrossfade.previousSnapshot;
    const auto previousModel = makeTapeModelSettings (tapeCrossfade.previousMachine, previous.drive,
                                                      previous.character, previous.memory,
                                                      previous.compression, previous.speed);

    for (int done = 0; done < n;)
    {
        const auto count = std::min (n - done, scratchCapacity);
        float* const chunk[] { channels[0] + done, numChannels > 1 ? channels[1] + done : nullptr };
        processChunk (chunk, numChannels, count, machine, model, previousModel, levelMatchOn, alpha, beta, meterSum);
        done += count;
    }

    if (tapeLevelDb != nullptr)
    {
        const auto rms = std::sqrt (meterSum / static_cast<double> (std::max (1, numChannels * n)));
        tapeLevelDb->store (rms > 0.0 ? static_cast<float> (std::max (-100.0, 20.0 * std::log10 (rms))) : -100.0f);
    }

    if (tapeCrossfade.active && tapeCrossfade.position >= tapeCrossfade.length)
        cancelTapeCrossfade();
}

void TapeStage::preEmphasisTwoChannels (TapeFilterSet& f, const float* const* x, float* const* wet, const float* gIn,
                                        int n, bool preShelf, bool preLowShelf) noexcept
{
    using Pair = SectionPair<2>;
    auto shelf = Pair::from (f.preEmphasisShelf[0], f.preEmphasisShelf[1]);
    auto lowShelf = Pair::from (f.preEmphasisLowShelf[0], f.preEmphasisLowShelf[1]);
    for (int i = 0; i < n; ++i)
    {
        auto v = Pair::Double2 { static_cast<double> (x[0][i] * gIn[i]), static_cast<double> (x[1][i] * gIn[i]) };
        if (preShelf)
            v = shelf.process (v);
        if (preLowShelf)
            v = lowShelf.process (v);
        wet[0][i] = static_cast<float> (v[0]);
        wet[1][i] = static_cast<float> (v[1]);
    }
    shelf.storeTo (f.preEmphasisShelf[0], f.preEmphasisShelf[1]);
    lowShelf.storeTo (f.preEmphasisLowShelf[0], f.preEmphasisLowShelf[1]);
}

void TapeStage::toneTwoChannels (TapeFilterSet& f, float* const* wet, const float* gOut, int n, bool deShelf,
                                 bool deLowShelf, bool bump, bool softening) noexcept
{
    using Pair = SectionPair<2>;
    auto shelf = Pair::from (f.deEmphasisShelf[0], f.deEmphasisShelf[1]);
    auto lowShelf = Pair::from (f.deEmphasisLowShelf[0], f.deEmphasisLowShelf[1]);
    auto bell = Pair::from (f.lfBump[0], f.lfBump[1]);
    auto high = Pair::from (f.hfSoftening[0], f.hfSoftening[1]);
    auto blocker = SectionPair<1>::from (f.dcBlocker[0], f.dcBlocker[1]);
    for (int i = 0; i < n; ++i)
    {
        auto v = Pair::load (wet[0], wet[1], i);
        if (deShelf)
            v = shelf.process (v);
        if (deLowShelf)
            v = lowShelf.process (v);
        if (bump)
            v = bell.process (v);
        if (softening)
            v = high.process (v);
        v = blocker.process (v);
        wet[0][i] = static_cast<float> (v[0]) * gOut[i];
        wet[1][i] = static_cast<float> (v[1]) * gOut[i];
    }
    shelf.storeTo (f.deEmphasisShelf[0], f.deEmphasisShelf[1]);
    lowShelf.storeTo (f.deEmphasisLowShelf[0], f.deEmphasisLowShelf[1]);
    bell.storeTo (f.lfBump[0], f.lfBump[1]);
    high.storeTo (f.hfSoftening[0], f.hfSoftening[1]);
    blocker.storeTo (f.dcBlocker[0], f.dcBlocker[1]);
}

template <int Channels>
void TapeStage::processChannels (const float* const* x, float* const* wet, float* const* level,
                                 const float* gIn, const float* gOut, int n, int machine,
                                 const TapeModelSettings& model) noexcept
{
    // Local copies of the filters and machine states, written back at the end: the compiler cannot
    // tell members from the channel buffers and would otherwise store every state after every
    // sample, in the middle of each recurrence.
    auto f = currentFilters();
    // Flat voicing and tone sections (a 0 dB shelf) with no state left pass their input through
    // unchanged, so they are skipped for the block; a section still ringing out keeps running.
    const auto runs = [] (const auto& sections)
    {
        for (int c = 0; c < Channels; ++c)
            if (! sections[c].isPassThrough())
                return true;
        return false;
    };
    const bool preShelf = runs (f.preEmphasisShelf), preLowShelf = runs (f.preEmphasisLowShelf);
    const bool deShelf = runs (f.deEmphasisShelf), deLowShelf = runs (f.deEmphasisLowShelf);
    const bool bump = runs (f.lfBump), softening = runs (f.hfSoftening);

    TapeMachineState states[2] { tapeMachineStates[0][machine], tapeMachineStates[Channels - 1][machine] };

    // Separate passes over the block, each with the channels side by side: every filter and the
    // model is a recurrence, and two independent channels keep the processor busy while each
    // waits on its own previous result.
    if constexpr (Channels == 2)
        preEmphasisTwoChannels (f, x, wet, gIn, n, preShelf, preLowShelf);
    else
        for (int i = 0; i < n; ++i)
        {
            auto v = x[0][i] * gIn[i];
            if (preShelf)
                v = f.preEmphasisShelf[0].processSample (v);
            if (preLowShelf)
                v = f.preEmphasisLowShelf[0].processSample (v);
            wet[0][i] = v;
        }

    // The machine chosen once for the block, so its model inlines into the loop.
    const auto runModel = [&] (auto machineSample) noexcept
    {
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < Channels; ++c)
                wet[c][i] = machineSample (states[c], model, wet[c][i], &level[c][i]);
    };
    using namespace tape_model_detail;
    if (Channels == 2 && model.machine == 0)
        tape_lanes::masterTwoChannels (states[0], states[1], model, wet, level, n);
    else if (model.machine == 2)
        runModel ([] (auto&&... a) noexcept { return vintageSample (a...); });
    else if (model.machine == 1)
        runModel ([] (auto&&... a) noexcept { return classicSample (a...); });
    else
        runModel ([] (auto&&... a) noexcept { return masterSample (a...); });

    if constexpr (Channels == 2)
        toneTwoChannels (f, wet, gOut, n, deShelf, deLowShelf, bump, softening);
    else
        for (int i = 0; i < n; ++i)
        {
            auto v = wet[0][i];
            if (deShelf)
                v = f.deEmphasisShelf[0].processSample (v);
            if (deLowShelf)
                v = f.deEmphasisLowShelf[0].processSample (v);
            if (bump)
                v = f.lfBump[0].processSample (v);
            if (softening)
                v = f.hfSoftening[0].processSample (v);
            wet[0][i] = f.dcBlocker[0].processSample (v) * gOut[i];
        }

    currentFilters() = f;
    for (int c = 0; c < Channels; ++c)
        tapeMachineStates[c][machine] = states[c];
}

void TapeStage::processChunk (float* const* channels, int numChannels, int n, int machine,
                              const TapeModelSettings& model, const TapeModelSettings& previousModel,
                              bool levelMatchOn, float alpha, float beta, double& meterSum) noexcept
{
    auto* gIn = scratch.data();
    auto* gOut = gIn + scratchCapacity;
    float* wet[] { gOut + scratchCapacity, gOut + 2 * scratchCapacity };
    float* faded[] { wet[1] + scratchCapacity, wet[1] + 2 * scratchCapacity };
    float* level[] { faded[1] + scratchCapacity, faded[1] + 2 * scratchCapacity };

    // A settled smoother gives its target on every step.
    for (auto [gains, smoother] : { std::pair { gIn, &tapeInputGainSmoother }, std::pair { gOut, &tapeOutputGainSmoother } })
    {
        if (smoother->isSmoothing())
            for (int i = 0; i < n; ++i)
                gains[i] = smoother->getNextValue();
        else
            std::fill (gains, gains + n, smoother->getTargetValue());
    }

    auto& current = currentFilters();
    auto& fadedSet = previousFilters();
    const bool runPrevious = tapeCrossfade.active && ! tapeCrossfade.holdPrevious;
    const auto previousMachine = tapeCrossfade.previousMachine;

    if (runPrevious && previousMachine == machine)
    {
        // A reset fade runs both chains through the one state of this machine, which then
        // advances twice per sample: the new chain first, then the old one.
        for (int c = 0; c < numChannels; ++c)
        {
            auto& state = tapeMachineStates[c][machine];
            for (int i = 0; i < n; ++i)
            {
                const auto x = channels[c][i] * gIn[i];
                wet[c][i] = current.process (c, x, state, model, &level[c][i]) * gOut[i];
                faded[c][i] = fadedSet.process (c, x, state, previousModel, nullptr) * gOut[i];
            }
        }
    }
    else
    {
        if (numChannels > 1)
            processChannels<2> (channels, wet, level, gIn, gOut, n, machine, model);
        else
            processChannels<1> (channels, wet, level, gIn, gOut, n, machine, model);

        if (runPrevious)
        {
            for (int c = 0; c < numChannels; ++c)
            {
                auto& previousState = tapeMachineStates[c][previousMachine];
                for (int i = 0; i < n; ++i)
                    faded[c][i] = fadedSet.process (c, channels[c][i] * gIn[i], previousState, previousModel, nullptr) * gOut[i];
            }
        }
    }

    // Level match off and settled, mix settled, no crossfade: every sample takes the same two
    // gains, so the blend runs as plain loops (the same operations as the general loop below).
    const bool steady = ! tapeCrossfade.active && ! levelMatchOn && ! tapeLevelMatchSmoother.isSmoothing()
                     && StageSmoother::withinTolerance (1.0f, tapeLevelMatchSmoother.getTargetValue())
                     && ! tapeMixSmoother.isSmoothing();
    if (steady && n > 0)
    {
        blendSteady (channels, numChannels, n, wet, level, meterSum);
        return;
    }
    if (levelMatchOn && ! tapeCrossfade.active && n > 0)
    {
        // The gain and input arrays are spent and nothing fades: they hold the pass's work.
        float* work[] { gIn, gOut, faded[0], faded[1] };
        blendLevelMatched (channels, numChannels, n, wet, level, alpha, beta, meterSum, work);
        return;
    }

    // The running values in locals for the loop: the compiler cannot tell the channel buffers from
    // these members, so it would store every one of them back after every sample.
    auto levelMatch = tapeLevelMatchSmoother;
    auto mixSmoother = tapeMixSmoother;
    auto inputPowerState = tapeLevelMatchInputPower, outputPowerState = tapeLevelMatchOutputPower;
    auto fadePosition = tapeCrossfade.position;
    const auto fadeActive = tapeCrossfade.active, holdPrevious = tapeCrossfade.holdPrevious;
    const auto fadeLength = tapeCrossfade.length;
    const float held[2] { tapeCrossfade.heldSamples[0], tapeCrossfade.heldSamples[1] };
    auto meter = meterSum;
    float y[2] {};

    for (int i = 0; i < n; ++i)
    {
        float x[2] {};
        for (int c = 0; c < numChannels; ++c)
        {
            x[c] = channels[c][i];
            y[c] = wet[c][i];
            meter += static_cast<double> (level[c][i]) * static_cast<double> (level[c][i]);
        }

        if (fadeActive)
        {
            const auto r = static_cast<float> (fadePosition + 1) / static_cast<float> (std::max (1, fadeLength));
            const auto theta = std::min (1.0f, r) * juce::MathConstants<float>::pi / 2.0f;
            const auto rising = std::sin (theta);
            const auto falling = std::cos (theta);

            for (int c = 0; c < numChannels; ++c)
                y[c] = y[c] * rising + (holdPrevious ? held[c] : faded[c][i]) * falling;

            fadePosition = std::min (fadePosition + 1, fadeLength);
        }

        auto target = 1.0f;
        if (levelMatchOn)
        {
            // Powers of the stage's input before the trim and of its output after the crossfade.
            float inputPower = 0.0f, outputPower = 0.0f;
            for (int c = 0; c < numChannels; ++c)
            {
                inputPower += x[c] * x[c];
                outputPower += y[c] * y[c];
            }
            inputPowerState = alpha * inputPowerState + beta * inputPower;
            outputPowerState = alpha * outputPowerState + beta * outputPower;
            target = std::clamp (std::sqrt ((inputPowerState + 1e-10f) / (outputPowerState + 1e-10f)),
                                 0.12589253f, 7.943283f);
        }
        levelMatch.setTargetValue (target);
        const auto g = levelMatch.getNextValue();

        const auto mix = mixSmoother.getNextValue();
        for (int c = 0; c < numChannels; ++c)
        {
            auto out = y[c] * g;
            if (mix < 0.999f)
                out = out * mix + x[c] * (1.0f - mix);
            channels[c][i] = out;
        }
    }

    tapeLevelMatchSmoother = levelMatch;
    tapeMixSmoother = mixSmoother;
    tapeLevelMatchInputPower = inputPowerState;
    tapeLevelMatchOutputPower = outputPowerState;
    tapeCrossfade.position = fadePosition;
    meterSum = meter;
    if (n > 0)
    {
        lastTapeOutput[0] = y[0];
        lastTapeOutput[1] = numChannels > 1 ? y[1] : y[0];
    }
}

void TapeStage::blendSteady (float* const* channels, int numChannels, int n, const float* const* wet,
                             const float* const* level, double& meterSum) noexcept
{
    // The meter sums in sample order, channel by channel within a sample, as the general loop does.
    auto meter = meterSum;
    if (numChannels > 1)
        for (int i = 0; i < n; ++i)
        {
            meter += static_cast<double> (level[0][i]) * static_cast<double> (level[0][i]);
            meter += static_cast<double> (level[1][i]) * static_cast<double> (level[1][i]);
        }
    else
        for (int i = 0; i < n; ++i)
            meter += static_cast<double> (level[0][i]) * static_cast<double> (level[0][i]);
    meterSum = meter;

    const auto g = tapeLevelMatchSmoother.getTargetValue();
    const auto mix = tapeMixSmoother.getTargetValue();
    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = channels[c];
        const auto* y = wet[c];
        if (mix < 0.999f)
            for (int i = 0; i < n; ++i)
                samples[i] = (y[i] * g) * mix + samples[i] * (1.0f - mix);
        else
            for (int i = 0; i < n; ++i)
                samples[i] = y[i] * g;
    }

    lastTapeOutput[0] = wet[0][n - 1];
    lastTapeOutput[1] = numChannels > 1 ? wet[1][n - 1] : wet[0][n - 1];
}

void TapeStage::blendLevelMatched (float* const* channels, int numChannels, int n, const float* const* wet,
                                   const float* const* level, float alpha, float beta, double& meterSum,
                                   float* const* work) noexcept
{
    using vornel::lanes::Float4;
    using vornel::lanes::Int32x4;
    auto* inputPower = work[0];
    auto* outputPower = work[1];
    auto* gains = work[2];
    auto* mixes = work[3];

    // The two power followers, in sample order.
    auto meter = meterSum;
    auto inputState = tapeLevelMatchInputPower, outputState = tapeLevelMatchOutputPower;
    const auto follow = [&] (auto channelCount) noexcept
    {
        constexpr int count = decltype (channelCount)::value;
        for (int i = 0; i < n; ++i)
        {
            float in = 0.0f, out = 0.0f;
            for (int c = 0; c < count; ++c)
            {
                const auto x = channels[c][i], y = wet[c][i];
                meter += static_cast<double> (level[c][i]) * static_cast<double> (level[c][i]);
                in += x * x;
                out += y * y;
            }
            inputState = alpha * inputState + beta * in;
            outputState = alpha * outputState + beta * out;
            inputPower[i] = inputState;
            outputPower[i] = outputState;
        }
    };
    if (numChannels > 1)
        follow (std::integral_constant<int, 2> {});
    else
        follow (std::integral_constant<int, 1> {});
    meterSum = meter;
    tapeLevelMatchInputPower = inputState;
    tapeLevelMatchOutputPower = outputState;

    // The gain targets read no state: four at a time, into the first array.
    constexpr float lowest = 0.12589253f, highest = 7.943283f;
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        Float4 a, b;
        std::memcpy (&a, inputPower + i, sizeof (a));
        std::memcpy (&b, outputPower + i, sizeof (b));
        const Float4 quotient = (a + 1e-10f) / (b + 1e-10f);
        const auto root = vornel::lanes::squareRoot (quotient);
        // std::clamp: below the lowest, else above the highest, else the value (NaN passes).
        const Int32x4 low = root < lowest, high = highest < root;
        const Float4 clamped = (Float4) ((low & (Int32x4) (Float4 {} + lowest))
                                         | (~low & ((high & (Int32x4) (Float4 {} + highest)) | (~high & (Int32x4) root))));
        std::memcpy (inputPower + i, &clamped, sizeof (clamped));
    }
    for (; i < n; ++i)
        inputPower[i] = std::clamp (std::sqrt ((inputPower[i] + 1e-10f) / (outputPower[i] + 1e-10f)), lowest, highest);

    auto levelMatch = tapeLevelMatchSmoother;
    for (int k = 0; k < n; ++k)
    {
        levelMatch.setTargetValue (inputPower[k]);
        gains[k] = levelMatch.getNextValue();
    }
    tapeLevelMatchSmoother = levelMatch;

    auto mixSmoother = tapeMixSmoother;
    const auto mixMoves = mixSmoother.isSmoothing();
    if (mixMoves)
        for (int k = 0; k < n; ++k)
            mixes[k] = mixSmoother.getNextValue();
    tapeMixSmoother = mixSmoother;

    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = channels[c];
        const auto* y = wet[c];
        if (mixMoves)
        {
            for (int k = 0; k < n; ++k)
            {
                auto out = y[k] * gains[k];
                if (mixes[k] < 0.999f)
                    out = out * mixes[k] + samples[k] * (1.0f - mixes[k]);
                samples[k] = out;
            }
        }
        else if (const auto mix = mixSmoother.getTargetValue(); mix < 0.999f)
        {
            for (int k = 0; k < n; ++k)
                samples[k] = (y[k] * gains[k]) * mix + samples[k] * (1.0f - mix);
        }
        else
        {
            for (int k = 0; k < n; ++k)
                samples[k] = y[k] * gains[k];
        }
    }

    lastTapeOutput[0] = wet[0][n - 1];
    lastTapeOutput[1] = numChannels > 1 ? wet[1][n - 1] : wet[0][n - 1];
}
