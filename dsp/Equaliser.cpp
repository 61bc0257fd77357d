/*
 * Runs the equaliser slot: a high-pass handled by the nested HighPassStage, shelf and bell bands,
 * a lift shelf and a low-pass, plus the band-listen probe blended over the result. Each block,
 * updateStage reads the switches and the listen context, and it redesigns every band when the flag
 * is raised. parameterChangedStage raises the flag only for band frequency, Q and gain.
 * processSlot renders the probe from the slot's input before the bands change it, runs the enabled
 * bands, then crossfades the probe in. prepareStage sizes the three-channel listen buffer and must
 * precede processing.
 */
#include "dsp/Equaliser.h"

#include "common/ParameterIds.h"
#include "common/RequiredParameter.h"
#include "dsp/BiquadDesign.h"
#include "dsp/Decibels.h"

#include <algorithm>
#include <cmath>

namespace
{
using Design = juce::dsp::IIR::ArrayCoefficients<float>;

// One parameter entry per band; the indexed loops below rely on it.
static_assert (vornel::ids::bands.size() == (size_t) Equaliser::numBands);

// Exactly 0.707, as the high-pass and low-pass are voiced, not 1/sqrt(2).
constexpr double kPassQ = 0.707;
} // namespace

void Equaliser::bindParameters (const vornel::Parameters& store)
{
    parameters.emplace (store.equaliser);
}

void Equaliser::changeOversamplingStage() noexcept
{
    // Old state does not fit the new rate's designs, so it is cleared and the redesign waits for
    // the next update.
    clearFilterStates();
    markDirty();
}

void Equaliser::updateStage (const BlockContext& context) noexcept
{
    sectionOn = parameters->on.isOn();
    // Listening needs the section on, so an off section also fades nothing in.
    listenOn = sectionOn && context.listenOn;
    listenFrequency = context.listenFrequency;
    for (size_t b = 0; b < numBands; ++b)
        bandOn[b] = parameters->bands[b].on.isOn();

    // While the section is off a pending design waits for it to come back.
    if (! sectionOn)
        clearListenProbe();
    else if (dirty.load())
        updateCoefficients (context.numSamples, true, setup().chainRate);
}

void Equaliser::processStage (float* const* channels, int numChannels, int numSamples) noexcept
{
    if (sectionOn)
        processSlot (channels, numChannels, numSamples, setup().chainRate, listenFrequency, listenOn);
}

void Equaliser::parameterChangedStage (const juce::String& parameterId) noexcept
{
    // Only the band designs: the switches, the slopes and the section's place are read per block.
    for (const auto& band : vornel::ids::bands)
        if (parameterId == band.freq || parameterId == band.q || parameterId == band.gain)
            markDirty();
}

void Equaliser::HighPassStage::updateStage (const BlockContext&) noexcept
{
    // The high-pass runs only with both the section switch and its own band switch on.
    sectionOn = owner.parameters->on.isOn() && owner.parameters->bands[highPassBand].on.isOn();
}

void Equaliser::HighPassStage::processStage (float* const* channels, int numChannels, int numSamples) noexcept
{
    // The first high-pass section per channel (the slope choice does not change it).
    if (sectionOn)
        owner.processHighPass (channels, numChannels, numSamples);
}

void Equaliser::prepareStage()
{
    const auto hostRate = setup().hostRate;
    const int capacity = std::max (1, 4 * setup().maxSubBlock);
    // Resized only when the shape differs, so a repeated prepare with the same sizes keeps the
    // storage.
    if (listenBuffer.getNumChannels() != 3 || listenBuffer.getNumSamples() != capacity)
        listenBuffer.setSize (3, capacity);
    listenBuffer.clear();
    listenProbe.clear();

    // Placeholders until the first design; the all-pass sits well below Nyquist at any rate.
    const auto rate = hostRate > 0.0 ? hostRate : 44100.0;
    const auto placeholderFrequency = static_cast<float> (std::min (1000.0, 0.25 * rate));
    // The second-order all-pass has Q 1/sqrt(2) at min (1000 Hz, rate / 4).
    const auto secondOrder = Design::makeAllPass (rate, placeholderFrequency, juce::MathConstants<float>::sqrt2 * 0.5f);

    for (size_t c = 0; c < maxChannels; ++c)
    {
        for (auto& filter : eqFilters[c])
        {
            filter.setCoefficients (secondOrder);
            filter.reset();
        }

        for (auto* filter : { &highPassFilters[c], &lowPassFilters[c] })
        {
            filter->setCoefficients (secondOrder);
            filter->reset();
        }
    }

    // The first real designs replace the placeholders before any block.
    updateCoefficients (setup().maxSubBlock, true, setup().chainRate);
}

void Equaliser::resetStage() noexcept
{
    clearListenProbe();
    clearFilterStates();
    markDirty();
}

void Equaliser::clearFilterStates() noexcept
{
    for (size_t c = 0; c < maxChannels; ++c)
    {
        for (auto& filter : eqFilters[c])
            filter.reset();

        highPassFilters[c].reset();
        lowPassFilters[c].reset();
    }
}

void Equaliser::clearListenProbe() noexcept
{
    listenProbe.clear();
}

float Equaliser::frequencyCeiling (double chainRate) noexcept
{
    // At 48 kHz both limits give 22.8 kHz. At an 800 Hz chain rate the 500 Hz floor gives 475 Hz,
    // but the Nyquist limit brings it down to 380 Hz.
    const auto ceiling = static_cast<float> (0.95 * std::max (0.5 * chainRate, 500.0));
    // Only below a 1 kHz chain rate does the 500 Hz floor reach Nyquist; keep designs under it.
    return std::min (ceiling, static_cast<float> (0.475 * chainRate));
}

Equaliser::BandDesign Equaliser::clampBand (int band, float frequency, float q, float gainDb, float ceiling) noexcept
{
    BandDesign design;
    design.frequency = frequency < 15.0f ? 15.0f : std::min (frequency, ceiling);
    design.q = std::clamp (q, 0.1f, 12.0f);
    // The lift band only boosts, 0..18 dB; the others span ±18 dB.
    design.gain = band == liftBand ? std::clamp (gainDb, 0.0f, 18.0f) : std::clamp (gainDb, -18.0f, 18.0f);
    return design;
}

float Equaliser::designQ (int band, float q, float gainDb) noexcept
{
    float designed = q;
    // Boosts on bell 4 are widened: Q 2 becomes 1.64, which is clamped to 1.15. A boosting lift
    // shelf always uses Q 0.62, and a flat or cutting lift keeps the user's Q.
    if (band == bell4Band && gainDb > 0.0f)
        designed = std::clamp (q * 0.82f, 0.35f, 1.15f);
    else if (band == liftBand)
        designed = gainDb > 0.0f ? 0.62f : q;

    return std::clamp (designed, 0.1f, 12.0f);
}

float Equaliser::rawFrequency (int band) const noexcept
{
    return parameters->bands[(size_t) std::clamp (band, 0, numBands - 1)].freq.get();
}

void Equaliser::updateCoefficients (int /*numSamples*/, bool /*force*/, double chainRate) noexcept
{
    // Cleared before any parameter is read, so a change arriving during the design raises it again.
    dirty.exchange (false);

    // A non-positive or NaN rate keeps the previous designs, while the flag stays cleared.
    if (! (chainRate > 0.0))
        return;

    const float ceiling = frequencyCeiling (chainRate);

    for (int b = 0; b < numBands; ++b)
    {
        const auto& values = parameters->bands[(size_t) b];
        const auto design = clampBand (b,
                                       values.freq.get(),
                                       values.q.get(),
                                       values.gain.get(),
                                       ceiling);
        eqCurrentFreq[(size_t) b] = design.frequency;
        eqCurrentQ[(size_t) b] = design.q;
        eqCurrentGain[(size_t) b] = design.gain;
    }

    for (int b = lowShelfBand; b <= liftBand; ++b)
    {
        const auto i = (size_t) b;
        const float q = designQ (b, eqCurrentQ[i], eqCurrentGain[i]);
        const double gainFactor = vornel::decibels::gainFromDbPrecise (static_cast<double> (eqCurrentGain[i]));

        std::array<double, 6> coefficients;
        if (b == lowShelfBand)
            coefficients = BiquadDesign::lowShelf<double> (chainRate, eqCurrentFreq[i], q, gainFactor);
        else if (b == liftBand)
            coefficients = BiquadDesign::highShelf<double> (chainRate, eqCurrentFreq[i], q, gainFactor);
        else
            coefficients = BiquadDesign::peak<double> (chainRate, eqCurrentFreq[i], q, gainFactor);

        // Both channels get identical coefficients; the filters' states stay as they were.
        for (auto& channel : eqFilters)
            channel[i].setCoefficients (coefficients);
    }

    // The high-pass and low-pass use only their band's frequency, at fixed Q 0.707, and ignore its
    // Q and gain.
    const float highPassFrequency = std::clamp (eqCurrentFreq[highPassBand], 15.0f, ceiling);
    const float lowPassFrequency = std::clamp (eqCurrentFreq[lowPassBand], 15.0f, ceiling);
    const auto highPass = BiquadDesign::highPass<double> (chainRate, highPassFrequency, kPassQ);
    const auto lowPass = BiquadDesign::lowPass<double> (chainRate, lowPassFrequency, kPassQ);

    for (size_t c = 0; c < maxChannels; ++c)
    {
        highPassFilters[c].setCoefficients (highPass);
        lowPassFilters[c].setCoefficients (lowPass);
    }
}

template <int Channels>
void Equaliser::run (Filter& left, Filter& right, float* const* channels, int n) noexcept
{
    // The channels side by side: each section is a recurrence, and two independent ones keep the
    // processor busy while each waits on its previous result. Local copies keep the state in
    // registers; the compiler cannot tell the members from the channel buffers.
    Filter sections[] { left, right };
    if constexpr (Channels == 2)
    {
        // Both in one vector: each lane does the section's own arithmetic.
        auto pair = IirSection<2, vornel::lanes::Double2>::from (sections[0], sections[1]);
        for (int i = 0; i < n; ++i)
        {
            const auto y = pair.process (vornel::lanes::loadPair (channels[0], channels[1], i));
            channels[0][i] = static_cast<float> (y[0]);
            channels[1][i] = static_cast<float> (y[1]);
        }
        pair.storeTo (sections[0], sections[1]);
    }
    else
        for (int i = 0; i < n; ++i)
            channels[0][i] = sections[0].processSample (channels[0][i]);

    // Each lane is written back to its member only after the block, so the audio writes cannot
    // disturb filter state mid-loop.
    for (int c = 0; c < Channels; ++c)
        sections[c].snapToZero();
    left = sections[0];
    // For mono only the left section is written back; the right one keeps its state.
    if (Channels > 1)
        right = sections[1];
}

void Equaliser::processHighPass (float* const* channels, int numChannels, int n) noexcept
{
    if (numChannels <= 0 || n <= 0)
        return;

    if (numChannels > 1)
        run<2> (highPassFilters[0], highPassFilters[1], channels, n);
    else
        run<1> (highPassFilters[0], highPassFilters[1], channels, n);
}

template <int Channels>
void Equaliser::processBands (float* const* channels, int n) noexcept
{
    for (int b = lowShelfBand; b <= liftBand; ++b)
    {
        auto& left = eqFilters[0][(size_t) b];
        auto& right = eqFilters[1][(size_t) b];
        // A 0 dB band with no state left returns its input bit for bit: skipped.
        if (! bandOn[(size_t) b] || (left.isPassThrough() && (Channels == 1 || right.isPassThrough())))
            continue;

        run<Channels> (left, right, channels, n);
    }

    // The low-pass comes after every band; the high-pass is not run here but by HighPassStage.
    if (bandOn[lowPassBand])
        run<Channels> (lowPassFilters[0], lowPassFilters[1], channels, n);
}

void Equaliser::processSlot (float* const* channels,
                             int numChannels,
                             int n,
                             double chainRate,
                             float probeFrequency,
                             bool probeOn) noexcept
{
    const int channelCount = std::clamp (numChannels, 0, maxChannels);
    // The probe reads the input before processBands changes it, so listening hears the slot's
    // unequalised signal.
    const bool blend = listenProbe.render (channels, channelCount, n, chainRate, probeFrequency, probeOn, listenBuffer);

    if (n > 0 && channelCount == 2)
        processBands<2> (channels, n);
    else if (n > 0 && channelCount == 1)
        processBands<1> (channels, n);

    if (! blend || channelCount == 0 || n <= 0)
        return;

    // render wrote no more samples than the buffer holds, so the blend stops there too.
    const int blended = std::min (n, listenBuffer.getNumSamples());
    const auto* fade = listenBuffer.getReadPointer (2);
    for (int c = 0; c < channelCount; ++c)
    {
        const auto* probe = listenBuffer.getReadPointer (c);
        auto* samples = channels[c];
        for (int i = 0; i < blended; ++i)
            samples[i] = samples[i] + (probe[i] - samples[i]) * fade[i];
    }
}
