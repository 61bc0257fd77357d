/*
 * Runs the tape stage over a block in place: per-sample input and output gains from smoothers,
 * pre-emphasis, the chosen machine model, the tone and DC sections, then a crossfade, level match
 * and dry/wet mix. processStage cuts the block into chunks no longer than the scratch space;
 * processChunk fills the gain arrays, runs the current chain through processChannels (with
 * two-lane paths for stereo) and, during a crossfade, the previous chain, then picks one of three
 * blends. Filter and machine state is copied into locals and written back after each pass, and the
 * meter sum accumulates over all chunks before processStage publishes it once.
 */
#include "dsp/TapeStage.h"

#include "dsp/Lanes.h"
#include "dsp/RawParameter.h"
#include "dsp/TapeLanes.h"

#include <cmath>

namespace
{
} // namespace

//==============================================================================
float TapeStage::TapeFilterSet::process (int c, float x, TapeMachineState& state,
                                         const TapeModelSettings& model, float* level) noexcept
{
    // Every section runs here, with no pass-through skipping; the caller applies the input and
    // output gains around this chain.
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
        // The DC blocker is reset apart from the braced list, which holds pointers of a single
        // type.
        dcBlocker[c].reset();
    }
}

//==============================================================================
// Called every sub-block: while off only its smoothers and the mix move.
void TapeStage::processStage (float* const* channels, int numChannels, int n) noexcept
{
    const auto tapeOn = blockTapeOn;
    auto machine = blockMachine;
    const auto& live = blockSnapshot;
    numChannels = std::clamp (numChannels, 0, 2);
    if (n <= 0)
        return;

    // Unprepared (no scratch space yet) behaves like a stage that is off.
    if (! tapeOn || numChannels == 0 || scratchCapacity <= 0)
    {
        // Skipping keeps the gain ramps on the same schedule as when the stage runs, so switching
        // it on resumes where the ramps would be.
        tapeInputGainSmoother.skip (n);
        tapeOutputGainSmoother.skip (n);
        // While off the level match ramps back to unity, so a stage switched on starts from gain 1
        // rather than a stale match.
        tapeLevelMatchSmoother.setTargetValue (1.0f);
        tapeLevelMatchSmoother.skip (n);
        // The power followers restart equal, which makes their ratio, and so the first match
        // target, 1.
        tapeLevelMatchInputPower = tapeLevelMatchOutputPower = 1e-6f;
        tapeLevelDb.store (-100.0f);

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

    // After the clamp, makeTapeModelSettings keeps the value, so model.machine equals machine and
    // the state index agrees with the model chosen.
    machine = std::clamp (machine, 0, 2);
    const bool levelMatchOn = blockLevelMatchOn;
    const auto rate = getChainRate();
    // A one-pole coefficient for a 50 ms power follower: at 48000 Hz the time constant is 2400
    // samples and alpha is about 0.99958. The max keeps the constant at one sample or more for
    // rates below 20 Hz.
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
        // Each chunk fits the scratch arrays, which processChunk lays out scratchCapacity floats
        // apiece.
        const auto count = std::min (n - done, scratchCapacity);
        // With one channel the second pointer is null, and the one-channel paths never read it.
        float* const chunk[] { channels[0] + done, numChannels > 1 ? channels[1] + done : nullptr };
        processChunk (chunk, numChannels, count, machine, model, previousModel, levelMatchOn, alpha, beta, meterSum);
        done += count;
    }

    // The meter is the RMS of the model's drive level over every channel and sample of the call:
    // an RMS of 0.1 publishes -20 dB, and silence publishes -100.
    const auto rms = std::sqrt (meterSum / static_cast<double> (std::max (1, numChannels * n)));
    tapeLevelDb.store (rms > 0.0 ? static_cast<float> (std::max (-100.0, 20.0 * std::log10 (rms))) : -100.0f);

    // The fade is ended only once the whole call has been processed, so every chunk of a call sees
    // the same crossfade state.
    if (tapeCrossfade.active && tapeCrossfade.position >= tapeCrossfade.length)
        cancelTapeCrossfade();
}

void TapeStage::preEmphasisTwoChannels (TapeFilterSet& f, const float* const* x, float* const* wet, const float* gIn,
                                        int n, bool preShelf, bool preLowShelf) noexcept
{
    using Pair = IirSection<2, vornel::lanes::Double2>;
    // Both channels' sections are loaded into the two lanes of one double-precision section, run,
    // and written back with storeTo; a section that was not run is stored unchanged.
    auto shelf = Pair::from (f.preEmphasisShelf[0], f.preEmphasisShelf[1]);
    auto lowShelf = Pair::from (f.preEmphasisLowShelf[0], f.preEmphasisLowShelf[1]);
    for (int i = 0; i < n; ++i)
    {
        // The gain is applied in float before widening, as in the one-channel loop.
        auto v = vornel::lanes::Double2 { static_cast<double> (x[0][i] * gIn[i]), static_cast<double> (x[1][i] * gIn[i]) };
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
    using Pair = IirSection<2, vornel::lanes::Double2>;
    auto shelf = Pair::from (f.deEmphasisShelf[0], f.deEmphasisShelf[1]);
    auto lowShelf = Pair::from (f.deEmphasisLowShelf[0], f.deEmphasisLowShelf[1]);
    auto bell = Pair::from (f.lfBump[0], f.lfBump[1]);
    auto high = Pair::from (f.hfSoftening[0], f.hfSoftening[1]);
    auto blocker = IirSection<1, vornel::lanes::Double2>::from (f.dcBlocker[0], f.dcBlocker[1]);
    for (int i = 0; i < n; ++i)
    {
        auto v = vornel::lanes::loadPair (wet[0], wet[1], i);
        if (deShelf)
            v = shelf.process (v);
        if (deLowShelf)
            v = lowShelf.process (v);
        if (bump)
            v = bell.process (v);
        if (softening)
            v = high.process (v);
        // The DC blocker is never skipped; the output gain is applied after narrowing back to
        // float.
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
    const auto runs = [] (const auto& sections) {
        for (int c = 0; c < Channels; ++c)
            if (! sections[c].isPassThrough())
                return true;
        return false;
    };
    const bool preShelf = runs (f.preEmphasisShelf), preLowShelf = runs (f.preEmphasisLowShelf);
    const bool deShelf = runs (f.deEmphasisShelf), deLowShelf = runs (f.deEmphasisLowShelf);
    const bool bump = runs (f.lfBump), softening = runs (f.hfSoftening);

    // With one channel both copies come from channel 0, and only the first is written back.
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
    const auto runModel = [&] (auto machineSample) noexcept {
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < Channels; ++c)
                wet[c][i] = machineSample (states[c], model, wet[c][i], &level[c][i]);
    };
    using namespace vornel::tape::detail;
    // Only the two-channel Master has a lane version; every other case runs the scalar machine per
    // sample, channels interleaved.
    if (Channels == 2 && model.machine == 0)
        vornel::tape::lanes::masterTwoChannels (states[0], states[1], model, wet, level, n);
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

    // The write-back has to follow all three passes, since each pass works on the local copies.
    currentFilters() = f;
    for (int c = 0; c < Channels; ++c)
        tapeMachineStates[c][machine] = states[c];
}

void TapeStage::processChunk (float* const* channels, int numChannels, int n, int machine,
                              const TapeModelSettings& model, const TapeModelSettings& previousModel,
                              bool levelMatchOn, float alpha, float beta, double& meterSum) noexcept
{
    // Eight arrays of scratchCapacity floats in a row: the two gains, then two channels each of
    // wet, faded and level.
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
    // While the previous chain is held, the fade mixes stored samples instead of running that
    // chain.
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
                // The old chain gets no level pointer, so the meter follows the new chain only.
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

        // The previous chain runs scalar through every section, one channel at a time, on its own
        // machine's state.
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
        // The caller needs n above zero: blendSteady reads the last sample of wet for
        // lastTapeOutput.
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
            // An equal-power fade: with length 4, positions 0 to 3 give r of 0.25, 0.5, 0.75 and
            // 1, and the last sample is wholly the new chain. Since sine squared plus cosine
            // squared is 1, uncorrelated chains keep their summed power.
            const auto r = static_cast<float> (fadePosition + 1) / static_cast<float> (std::max (1, fadeLength));
            const auto theta = std::min (1.0f, r) * juce::MathConstants<float>::pi / 2.0f;
            const auto rising = std::sin (theta);
            const auto falling = std::cos (theta);

            for (int c = 0; c < numChannels; ++c)
                y[c] = y[c] * rising + (holdPrevious ? held[c] : faded[c][i]) * falling;

            // The position stops at the length, so r stays at 1 for the rest of the chunk once the
            // fade is through.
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
            // Matching compares smoothed powers: input power 0.01 against output power 0.04 gives
            // a target of 0.5. The 1e-10 terms keep the quotient finite, and make it 1 when both
            // are silent.
            target = std::clamp (std::sqrt ((inputPowerState + 1e-10f) / (outputPowerState + 1e-10f)),
                                 0.12589253f, 7.943283f);
        }
        // A target that moves on every sample restarts the smoother's full ramp from its current
        // value each time, so for a ramp longer than one step the gain covers 1 / rampLength of
        // the remaining gap per sample: 1% for a ramp of 100.
        levelMatch.setTargetValue (target);
        const auto g = levelMatch.getNextValue();

        const auto mix = mixSmoother.getNextValue();
        for (int c = 0; c < numChannels; ++c)
        {
            auto out = y[c] * g;
            // At a mix of 0.999 or more the wet signal goes out alone; below that it blends with
            // x, the stage's input before the trim.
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
        // The last crossfaded wet sample, taken before the level match and mix; a mono stage
        // copies channel 0 into both.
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

    // Steady means both smoothers are settled, so their targets are the values every sample would
    // get.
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
    const auto follow = [&] (auto channelCount) noexcept {
        // The channel count arrives as a type, so the inner loop has a count fixed at compile
        // time.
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
            // The followers' values are kept per sample, because each gain target reads the powers
            // at its own sample.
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
        const Float4 a = vornel::lanes::load4 (inputPower + i), b = vornel::lanes::load4 (outputPower + i);
        const Float4 quotient = (a + 1e-10f) / (b + 1e-10f);
        const auto root = vornel::lanes::squareRoot (quotient);
        // std::clamp: below the lowest, else above the highest, else the value (NaN passes).
        const Int32x4 low = root < lowest, high = highest < root;
        // Bitwise selects built from the comparison masks give the scalar clamp's result lane by
        // lane.
        const Float4 clamped = (Float4) ((low & (Int32x4) (Float4 {} + lowest))
                                         | (~low & ((high & (Int32x4) (Float4 {} + highest)) | (~high & (Int32x4) root))));
        // The first array now holds gain targets in place of input powers.
        vornel::lanes::store4 (inputPower + i, clamped);
    }
    for (; i < n; ++i)
        inputPower[i] = std::clamp (std::sqrt ((inputPower[i] + 1e-10f) / (outputPower[i] + 1e-10f)), lowest, highest);

    auto levelMatch = tapeLevelMatchSmoother;
    for (int k = 0; k < n; ++k)
    {
        levelMatch.setTargetValue (inputPower[k]);
        // The smoother steps in sample order, so the gains match what the general loop's
        // per-sample setTargetValue and getNextValue would give.
        gains[k] = levelMatch.getNextValue();
    }
    tapeLevelMatchSmoother = levelMatch;

    auto mixSmoother = tapeMixSmoother;
    // Checked before the ramp is consumed; a mix settled at the start takes its target for the
    // whole chunk.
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

    // Nothing fades on this path, so the last wet sample is the last output before the level match
    // and mix.
    lastTapeOutput[0] = wet[0][n - 1];
    lastTapeOutput[1] = numChannels > 1 ? wet[1][n - 1] : wet[0][n - 1];
}
