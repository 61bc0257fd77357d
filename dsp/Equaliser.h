#pragma once

#include "common/Parameters.h"
#include "dsp/ChainStage.h"
#include "dsp/EqListenProbe.h"
#include "dsp/IirSection.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <optional>
#include <array>
#include <atomic>

/** The equaliser: the high-pass at the head of the chain, the slot with the six shelf and bell
    bands, the low-pass and the band-listen probe, and the coefficient design for all of them.

    Bands in order: 0 "HP", 1 "LS", 2..5 "B1".."B4", 6 "HS" (Lift), 7 "LP". The high-pass and
    low-pass always run as one 12 dB/oct section: the slope choices and the HP/LP Q and gain are
    stored by the host but enter no design.

    As a chain stage it sits in the pre or post slot and runs only while "EQ_BYPASS" is on; its flag
    is raised by a band's frequency, Q or gain and asks for the designs at the next block. The
    high-pass at the head of the chain is a stage of its own, highPass(), sharing the designs.

    Threading: prepare and reset on the host's preparation thread, everything else on the audio
    thread; nothing allocates after prepare. */
class Equaliser : public ChainStage
{
public:
    static constexpr int numBands = 8;
    static constexpr int maxChannels = 2;

    enum BandIndex
    {
        highPassBand = 0,
        lowShelfBand = 1,
        bell4Band = 5,
        liftBand = 6,
        lowPassBand = 7
    };

    /** The values a band's filter is designed from after the clamps. */
    struct BandDesign
    {
        float frequency = 0.0f;
        float q = 0.0f;
        float gain = 0.0f;
    };

    /** Reads the 32 band parameters ("HP_ON" .. "LP_GAIN") through the equaliser group. */
    void bindParameters (const vornel::Parameters& store);

    /** The high-pass at the head of the chain, while the section and "HP_ON" are on. */
    ChainStage& highPass() noexcept { return highPassStage; }

    /** Silences the band-listen probe at once (equaliser off, offline render, host bypass). */
    void clearListenProbe() noexcept;

    //==============================================================================
    /** Upper design frequency for a chain rate: 0.95 x max(R/2, 500) as float, and never above
        0.475 R, so no design reaches Nyquist. */
    static float frequencyCeiling (double chainRate) noexcept;

    /** The frequency, Q and gain clamps of one band. */
    static BandDesign clampBand (int band, float frequency, float q, float gainDb, float ceiling) noexcept;

    /** The Q a shelf or bell is designed with: boosted Bell 4 narrows its range to 0.35..1.15 after
        x0.82, a boosted Lift always runs at 0.62. */
    static float designQ (int band, float q, float gainDb) noexcept;

private:
    friend struct StageTestAccess; // the tests' view of the internals

    /** Raw "_FREQ" value of a band (the band-listen frequency); an index outside 0..7 is clamped. */
    float rawFrequency (int band) const noexcept;

    /** Sizes the listen work buffer (3 channels x 4 * maxSubBlock), gives every filter a
        placeholder all-pass design at the host rate with zeroed state and clears the probe, then
        every design for the chain rate. */
    void prepareStage() override;

    /** Clears the probe, then zeroes the state of every equaliser filter; the designs follow at the
        next update. */
    void resetStage() noexcept override;

    /** Zeroes the state of the bands, high-pass and low-pass (the oversampling choice changed). */
    void clearFilterStates() noexcept;

    void changeOversamplingStage() noexcept override;
    void updateStage (const BlockContext& context) noexcept override;
    /** The slot; nothing while the section is off. */
    void processStage (float* const* channels, int numChannels, int numSamples) noexcept override;
    void parameterChangedStage (const juce::String& parameterId) noexcept override;

    /** Designs every filter for the chain rate from the clamped band parameters. Clears the stage's flag first. Every design is immediate:
        numSamples and force are accepted for the driver's call shape and do not change the result. */
    void updateCoefficients (int numSamples, bool force, double chainRate) noexcept;

    /** The high-pass section of each channel; its stage runs it only while the equaliser section
        and "HP_ON" are on. */
    void processHighPass (float* const* channels, int numChannels, int n) noexcept;

    /** The equaliser slot (pre or post position): the probe renders from the slot input, the bands
        run, and the probe is blended in while it sounds. */
    void processSlot (float* const* channels,
                      int numChannels,
                      int n,
                      double chainRate,
                      float probeFrequency,
                      bool probeOn) noexcept;

    // Double designs and double arithmetic: a low band or the high-pass at 2x or 4x has poles so
    // close to 1 that float coefficients moved them (a 20 Hz, Q 10 cut lost 12 of its 18 dB at
    // 176.4 kHz) and float rounding alone put noise into the output (-61 dB RMS in one case).
    using Filter = IirSection<2, double>;

    /** LS, B1, B2, B3, B4, HS and then the low-pass, each when its switch is on and it is not a
        pass-through (a 0 dB band), band by band over the block with the channels side by side. */
    template <int Channels>
    void processBands (float* const* channels, int n) noexcept;

    /** One section per channel over the block; with one channel `right` is not touched. */
    template <int Channels>
    static void run (Filter& left, Filter& right, float* const* channels, int n) noexcept;

    EqListenProbe listenProbe;
    juce::AudioBuffer<float> listenBuffer;

    std::array<std::array<Filter, numBands>, maxChannels> eqFilters;
    // Bands 0 and 7 of eqFilters stay unused: the high-pass and low-pass have their own sections.
    std::array<Filter, maxChannels> highPassFilters, lowPassFilters;

    std::array<float, numBands> eqCurrentFreq {}, eqCurrentQ {}, eqCurrentGain {};

    // Bound once before the first prepare; never empty after.
    std::optional<vornel::Parameters::Equaliser> parameters;

    class HighPassStage : public ChainStage
    {
    public:
        explicit HighPassStage (Equaliser& e) : owner (e) {}

    private:
        // The equaliser prepares, resets and designs the section.
        void prepareStage() override {}
        void resetStage() noexcept override {}
        void updateStage (const BlockContext& context) noexcept override;
        void processStage (float* const* channels, int numChannels, int numSamples) noexcept override;

        Equaliser& owner;
        bool sectionOn = false; // the section and "HP_ON", read per block
    };

    HighPassStage highPassStage { *this };

    // The block's reading of the section switch and the band-listen probe.
    bool sectionOn = false, listenOn = false;
    float listenFrequency = 1000.0f;
    std::array<bool, numBands> bandOn {}; // the block's reading of the bands' switches
};
