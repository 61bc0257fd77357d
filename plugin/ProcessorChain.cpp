#include "plugin/PluginProcessor.h"
#include "common/JuceCompat.h"
#include "common/ParameterIds.h"
#include "plugin/ProcessorHelpers.h"

#include <algorithm>
#include <cmath>

using namespace vornel::processor;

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
// Block driver: oversampling changes, the tape step and the sub-blocks.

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

