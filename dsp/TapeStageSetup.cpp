/*
 * Turns the tape parameters into machine states, filter designs and smoother targets, and runs the
 * stage's life cycle and crossfade control. bindParameters must come first, since nearly every
 * method reads the bound parameters. Each block, updateStage reads the switch, machine and live
 * snapshot once and consumes the flags and restart request, then stepBlock either starts a
 * crossfade or runs the flagged updates. A crossfade start exchanges the two filter sets and
 * redesigns the newly current one. The previous set keeps running the faded-out machine. A second
 * change during a fade instead holds the last output.
 */
#include "dsp/TapeStage.h"

#include "common/JuceCompat.h"
#include "common/ParameterIds.h"
#include "dsp/BiquadDesign.h"
#include "dsp/DcBlocker.h"
#include "dsp/Decibels.h"
#include "dsp/RawParameter.h"

#include <algorithm>
#include <cmath>

// The tape's designs, life cycle, updates and crossfade control; the audio path is in TapeStage.cpp.

namespace
{
// The identity design each second-order role of the current set gets on preparation, so a role not
// yet designed passes the signal unchanged.
constexpr std::array<float, 6> flatSecondOrder { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };

using vornel::decibels::gainFromDbOrSilence;
using vornel::rawparameter::fractionFromPercent;

// The inverse of the input trim, -v dB: 6 gives about 0.5. Values of 100 or more, and NaN (the
// comparison fails), give 0.
float inverseGainFromDb (float v) noexcept
{
    return v < 100.0f ? vornel::decibels::gainFromDb (-v) : 0.0f;
}

struct LfBumpVoice
{
    double frequencyFast, frequencySlow, scaleFast, scaleSlow, q;
};

// One row per machine index 0 to 2; the fast columns apply when the speed index is above 0. The
// bell's gain argument is the scale times "lfBump": Vintage at the slow speed with lfBump 1 gives
// 72 Hz and 1.12.
constexpr LfBumpVoice lfBumpTable[3] {
    { 38.0, 54.0, 0.52, 0.7, 0.82 },  // Master
    { 42.0, 60.0, 0.75, 1.0, 0.9 },   // Classic
    { 52.0, 72.0, 0.92, 1.12, 0.95 }, // Vintage
};

struct HfSofteningVoice
{
    double frequencyFast, frequencySlow, k;
};

// Per machine: shelf frequency at fast and slow speed, and k, which scales the gain argument to -k
// times hfSoft; Vintage with hfSoft 2 gives -2.2.
constexpr HfSofteningVoice hfSofteningTable[3] {
    { 20500.0, 16500.0, 0.72 },
    { 18000.0, 14000.0, 1.0 },
    { 15500.0, 12000.0, 1.1 },
};

struct Voicing
{
    double shelfFrequency, preShelfDb, preLowShelfDb, deShelfDb, deLowShelfDb;
};

// Per machine, the de-emphasis gains are the negatives of the pre-emphasis gains at the same
// frequency and Q; row 0 is flat throughout.
constexpr Voicing voicingTable[3] {
    { 3000.0, 0.0, 0.0, 0.0, 0.0 },
    { 3000.0, 1.5, 0.0, -1.5, 0.0 },
    { 2000.0, 4.0, 2.0, -4.0, -2.0 },
};

constexpr double voicingLowShelfFrequency = 100.0;
constexpr double voicingQ = 0.707;
} // namespace

//==============================================================================
double TapeStage::hfSofteningFrequency (int machine, int speed, double chainRate) noexcept
{
    // Out-of-range machines are clamped here, and any speed index above 0 counts as fast.
    const auto& voice = hfSofteningTable[std::clamp (machine, 0, 2)];
    const auto frequency = speed > 0 ? voice.frequencyFast : voice.frequencySlow;
    // Up to 20.5 kHz would reach half the chain rate at 32 or 22.05 kHz without oversampling and
    // make the shelf unstable; held below it as the equaliser holds its bands (0.95 x Nyquist).
    return std::min (frequency, 0.475 * chainRate);
}

//==============================================================================
void TapeStage::bindParameters (const vornel::Parameters& store)
{
    parameters.emplace (store.tape);
}

int TapeStage::selectedMachine() const noexcept
{
    return parameters->machine.index();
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

double TapeStage::getChainRate() const noexcept
{
    const auto hostRate = setup().hostRate;
    const auto rate = hostRate > 0.0 && std::isfinite (hostRate) ? hostRate : 44100.0;
    // The oversampling index, clamped to 0 to 2, multiplies by 1, 2 or 4: a host that gave no rate
    // at index 2 runs at 176.4 kHz.
    return rate * static_cast<double> (1 << std::clamp (setup().oversamplingIndex, 0, 2));
}

void TapeStage::prepareStage()
{
    // Gains, wet and faded-out chains and drive levels of one sub-block at up to 4x.
    scratchCapacity = std::max (1, 4 * std::max (1, setup().maxSubBlock));
    // Eight arrays of four times the largest sub-block: 512 gives 2048 samples each, 16384 floats.
    scratch.assign ((size_t) scratchCapacity * scratchArrays, 0.0f);

    initialiseMachineStates();

    // Only the set in use is flattened; the other is redesigned in full when a crossfade makes it
    // current.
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
    // Machine and speed indices are never -1, so the update below cannot hit the cache and designs
    // everything.
    invalidateToneCache();
    tapeCrossfade = {};

    updateDcBlockFilters (setup().chainRate);
    resetSmoothers (setup().chainRate);
    updateTapeSaturationParams();
    updateTapeToneFiltersIfNeeded();
    // With the live machine remembered, the first stepBlock sees no change and starts no
    // crossfade.
    rememberMachine (selectedMachine(), readLiveSnapshot());
    cancelTapeCrossfade();
    restartRequested.store (false);
}

void TapeStage::clearState() noexcept
{
    for (auto& set : filterSets)
        set.clearAll();
    initialiseMachineStates();
    tapeCrossfade = {};
}

void TapeStage::changeOversamplingStage() noexcept
{
    // The states start again for the new chain rate; a crossfade continues.
    auto& set = currentFilters();
    for (int c = 0; c < 2; ++c)
    {
        // Only the tone roles are cleared here; the invalidated cache makes the next tone update
        // redesign and reset the voicing too.
        set.hfSoftening[c].reset();
        set.lfBump[c].reset();
    }
    initialiseMachineStates();
    invalidateToneCache();

    updateDcBlockFilters (setup().chainRate);
    resetSmoothers (setup().chainRate);
    markDirty();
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
    // The output gain undoes the input trim: +6 dB in gives about 0.5 out.
    const auto inputDb = parameters->inputDb.get();
    tapeInputGainSmoother.reset (chainRate, 0.02);
    tapeInputGainSmoother.setCurrentAndTargetValue (gainFromDbOrSilence (inputDb));
    tapeOutputGainSmoother.reset (chainRate, 0.02);
    tapeOutputGainSmoother.setCurrentAndTargetValue (inverseGainFromDb (inputDb));
    tapeMixSmoother.reset (chainRate, 0.02);
    tapeMixSmoother.setCurrentAndTargetValue (fractionFromPercent (parameters->mix.get()));
    // The level match moves ten times slower (200 ms) than the other three (20 ms).
    tapeLevelMatchSmoother.reset (chainRate, 0.2);
    tapeLevelMatchSmoother.setCurrentAndTargetValue (1.0f);
    tapeLevelMatchInputPower = 1e-6f;
    tapeLevelMatchOutputPower = 1e-6f;
}

void TapeStage::setSmootherTargets() noexcept
{
    const auto inputDb = parameters->inputDb.get();
    tapeInputGainSmoother.setTargetValue (gainFromDbOrSilence (inputDb));
    tapeOutputGainSmoother.setTargetValue (inverseGainFromDb (inputDb));
    tapeMixSmoother.setTargetValue (fractionFromPercent (parameters->mix.get()));
    // While the level match is on, its target is left unchanged here; only switching it off sends
    // it back to unity.
    if (! parameters->levelMatchOn.isOn())
        tapeLevelMatchSmoother.setTargetValue (1.0f);
}

//==============================================================================
void TapeStage::updateTapeSaturationParams() noexcept
{
    // Clearing the flag here means a call from preparation or a crossfade start also consumes a
    // pending change.
    dirty.exchange (false);

    const auto drive = parameters->drive.get();
    const auto character = parameters->character.get();
    const auto memory = parameters->memory.get();
    const auto compression = parameters->compression.get();
    // Only the selected machine's state in each channel is remapped; the other machines keep their
    // earlier mapping.
    const auto m = selectedMachine();

    for (auto& channel : tapeMachineStates)
        applyTapeSaturationMapping (channel[m], m, drive, character, memory, compression);
}

void TapeStage::updateTapeToneFiltersIfNeeded() noexcept
{
    toneDirty.exchange (false);

    const auto m = selectedMachine();
    const auto sp = parameters->speed.index();
    const auto hf = parameters->hfSoft.get();
    const auto lf = parameters->lfBump.get();

    // Nothing is redesigned when machine, speed and both amounts match the last design to within
    // 1e-6.
    if (m == toneCacheMachine && sp == toneCacheSpeed
        && std::abs (hf - toneCacheHfSoft) < 1e-6f && std::abs (lf - toneCacheLfBump) < 1e-6f)
        return;

    const auto rate = getChainRate();
    const bool fast = sp > 0;
    auto& set = currentFilters();

    const auto& hfVoice = hfSofteningTable[m];
    const auto shelf = BiquadDesign::highShelfUnnormalised (rate, hfSofteningFrequency (m, sp, rate), 0.707,
                                                            -hfVoice.k * static_cast<double> (hf));
    const auto& lfVoice = lfBumpTable[m];
    // The bell frequency and scale come from the speed column: Classic at fast speed gives 42 Hz
    // with scale 0.75.
    const auto bump = BiquadDesign::peakUnnormalised (rate, std::max (2.0, fast ? lfVoice.frequencyFast : lfVoice.frequencySlow),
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

    // Voicing is redesigned only on a change of machine, and its state is cleared then; the tone
    // roles above keep their state across a redesign.
    if (voicedMachine != m)
    {
        voicedMachine = m;
        const auto& voice = voicingTable[m];
        const auto preShelf = BiquadDesign::highShelfUnnormalised (rate, voice.shelfFrequency, voicingQ, voice.preShelfDb);
        const auto deShelf = BiquadDesign::highShelfUnnormalised (rate, voice.shelfFrequency, voicingQ, voice.deShelfDb);
        const auto preLow = BiquadDesign::lowShelfUnnormalised (rate, voicingLowShelfFrequency, voicingQ, voice.preLowShelfDb);
        const auto deLow = BiquadDesign::lowShelfUnnormalised (rate, voicingLowShelfFrequency, voicingQ, voice.deLowShelfDb);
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
        // On a first change the sets are exchanged, so the faded-out machine runs on the
        // coefficients and state it already had.
        tapeCrossfade.previousMachine = std::clamp (fromMachine, 0, 2);
        tapeCrossfade.previousSnapshot = fromSnapshot;
        tapeCrossfade.holdPrevious = false;
        tapeCrossfade.heldSamples[0] = tapeCrossfade.heldSamples[1] = 0.0f;

        // The set now in use is designed in full for the current settings below; its DC blockers
        // keep their state.
        invalidateToneCache();
        // The newly current set held the machine of an earlier fade; its DC blockers are
        // redesigned for the present chain rate.
        auto& set = currentFilters();
        DcBlocker::design (getChainRate(), set.dcBlocker[0], set.dcBlocker[1]);
    }
    else
    {
        // A second change within the fade: the faded-out part becomes the last output held
        // constant; no filter sets are exchanged.
        tapeCrossfade = {};
        // The previous machine and snapshot fall back to their defaults, and the fade begins again
        // from position 0 with the full length.
        tapeCrossfade.holdPrevious = true;
        tapeCrossfade.heldSamples[0] = lastTapeOutput[0];
        tapeCrossfade.heldSamples[1] = lastTapeOutput[1];
    }

    // Both updates now write into the set just made current.
    updateTapeSaturationParams();
    updateTapeToneFiltersIfNeeded();

    // 80 ms of chain samples: 48 kHz at 2x gives 7680.
    tapeCrossfade.length = std::max (1, vornel::compat::roundHalfAway (getChainRate() * 0.08));
    tapeCrossfade.position = 0;
    tapeCrossfade.active = true;
}

void TapeStage::rememberMachine (int machine, const TapeMachineSnapshot& snapshot) noexcept
{
    lastTapeMachine = std::clamp (machine, 0, 2);
    lastTapeSnapshot = snapshot;
}

void TapeStage::stepBlock (bool tapeOn, int machine, const TapeMachineSnapshot& live, bool saturationChanged,
                           bool toneChanged, bool resetRequested) noexcept
{
    // Only machine and the 0/1 speed count as a change; two speed indices above 0 are the same
    // here, and other settings go through the flags.
    const bool changed = machine != lastTapeMachine || live.speed != lastTapeSnapshot.speed;
    if (tapeOn && (resetRequested || changed))
    {
        // Runs both tape updates itself once the filter sets are exchanged.
        startTapeCrossfade (lastTapeMachine, lastTapeSnapshot);
    }
    else
    {
        // While off, a crossfade is dropped, and the changes are remembered below, so switching
        // back on causes no fade.
        if (! tapeOn && tapeCrossfade.active)
            cancelTapeCrossfade();
        if (saturationChanged)
            updateTapeSaturationParams();
        if (toneChanged)
            updateTapeToneFiltersIfNeeded();
    }
    // Remembered on every block, off or on, so the next block compares with this one.
    rememberMachine (machine, live);
}

void TapeStage::cancelTapeCrossfade() noexcept
{
    tapeCrossfade = {};
}

TapeMachineSnapshot TapeStage::readLiveSnapshot() const noexcept
{
    TapeMachineSnapshot snapshot;
    snapshot.drive = parameters->drive.get();
    snapshot.character = parameters->character.get();
    snapshot.memory = parameters->memory.get();
    snapshot.compression = parameters->compression.get();
    snapshot.hfSoft = parameters->hfSoft.get();
    snapshot.lfBump = parameters->lfBump.get();
    // Collapsed to 0 or 1, so the snapshot holds only slow or fast.
    snapshot.speed = parameters->speed.index() > 0 ? 1 : 0;
    return snapshot;
}

void TapeStage::resetStage() noexcept
{
    clearState();
    // Remembering the live machine keeps the first block after a reset from fading.
    rememberMachine (selectedMachine(), readLiveSnapshot());
    cancelTapeCrossfade();
    restartRequested.store (false);
    resetSmoothers (setup().chainRate);
    markDirty();
}

void TapeStage::markStageDirty() noexcept
{
    dirty.store (true);
    toneDirty.store (true);
}

void TapeStage::parameterChangedStage (const juce::String& parameterId) noexcept
{
    // Every change raises the saturation flag; only the four tone parameters raise the tone flag.
    dirty.store (true);
    if (parameterId == vornel::ids::satMachine || parameterId == vornel::ids::satSpeed
        || parameterId == vornel::ids::satHfSoft || parameterId == vornel::ids::satLfBump)
        toneDirty.store (true);
}

void TapeStage::updateStage (const BlockContext& context) noexcept
{
    // Read once here so every sub-block of the block uses the same switch, machine and settings.
    blockTapeOn = parameters->on.isOn();
    blockLevelMatchOn = parameters->levelMatchOn.isOn();
    blockMachine = selectedMachine();
    blockSnapshot = readLiveSnapshot();

    // The flags are consumed atomically; a change arriving after this point is seen by the next
    // block.
    const auto saturationChanged = dirty.exchange (false);
    const auto toneChanged = toneDirty.exchange (false);
    const auto restart = restartRequested.exchange (false);
    stepBlock (blockTapeOn, blockMachine, blockSnapshot, saturationChanged, toneChanged, restart);

    // Snapping first makes the targets set below the starting values, so nothing glides after a
    // snap.
    if (context.snapSmoothers)
        resetSmoothers (setup().chainRate);
    setSmootherTargets();
}
