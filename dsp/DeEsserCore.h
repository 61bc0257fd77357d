#pragma once

#include <atomic>
#include <vector>

namespace vndess
{
/** Level follower of one signal: a 0.1 ms peak attack, a release that is fast on peaky material
    and slow on steady material (crest test against a 5 ms mean square). */
struct DeEsserFollower
{
    double sampleRate = 0.0;
    float envelope = 0.0f;
    float attack = 0.0f;
    float meanSquare = 0.0f;
    float meanSquareCoeff = 0.0f;
    float fastRelease = 0.0f;
    float slowRelease = 0.0f;
};

/** Per-channel state of the de-esser. */
struct DeEsserChannel
{
    DeEsserFollower sibilance;
    DeEsserFollower body;
    std::vector<float> lookahead;
    int lookaheadWrite = 0;
    int lookaheadSamples = 0;
    float cutState[4] {};
    float cutCoeffs[5] {};
    float cutFrequencyHz = 0.0f;
    float cutDepthDb = 0.0f;
    float splitState[4] {};
    float bodyLowPass = 0.0f;
    float targetReductionDb = 0.0f;
    float reductionDb = 0.0f;
    float deltaState[4] {};
};

/** One of the eight sibilance detectors (constant 0 dB peak band-pass, Q 1). */
struct DetectorBand
{
    float centreHz = 0.0f;
    float coeffs[5] {};
    float state[4] {};
};

/** Frequency-tracking de-esser: eight band-pass detectors between 5.5 and 12 kHz pick the
    sibilance band, a split band-pass at the tracked frequency is compared with a 2 kHz body
    level, and the resulting reduction drives a peaking cut on the signal delayed by the
    lookahead. The lookahead delay is in the path whether the de-esser is active or bypassed. */
class DeEsserCore
{
public:
    static constexpr int numDetectorBands = 8;
    static constexpr float restingFrequencyHz = 7000.0f;

    /** Digital silence this long puts the tracker and the cuts at rest: the frequency back at
        7 kHz and the cuts at their starting design, as in a newly prepared core. Without it the
        slow drift toward 7 kHz, the last cut design and the delta filter's held state would carry
        what came before the silence into what follows it. */
    static constexpr double restSeconds = 1.0;

    /** Every design stays below this share of the core's rate: at a 22.05 kHz chain rate a 12 kHz
        band-pass would sit above Nyquist and blow up. */
    static constexpr double maxDesignFraction = 0.45;

    DeEsserCore() = default;
    DeEsserCore (const DeEsserCore&) = delete;
    DeEsserCore& operator= (const DeEsserCore&) = delete;

    /** Sizes the lookahead rings (allocates), designs the detectors and resets everything.
        The channel count is clamped to 1..2 and the lookahead to at least 0 samples. */
    void prepare (double newSampleRate, int maxBlockSize, int newNumChannels, int lookaheadSamples);

    /** Full reset: dynamics, lookahead rings, the cuts' starting design and the bypass memory. */
    void reset() noexcept;

    /** Partial reset used when switching between bypassed and active: keeps the lookahead rings and
        the coefficients, returns the tracked frequency to 7 kHz. */
    void resetDynamics() noexcept;

    /** Per sub-block settings from the raw parameter values: "DEESS_AMOUNT" (0..100),
        "DEESS_BYPASS" (in switch) and "DEESS_DELTA". An amount below 0.1 % bypasses. */
    void setParameters (float amountPercent, float inSwitch, float deltaSwitch) noexcept;

    /** Processes the first min(prepared channels, numChannelsAvailable) channels in place. */
    void process (float* const* channelData, int numChannelsAvailable, int numSamples) noexcept;

    /** Largest reduction (dB, zero or positive) applied in the last processed sub-block. */
    std::atomic<float> currentReductionDb { 0.0f };

    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return numChannels; }
    float getAmount() const noexcept { return amount; }
    float getStrength() const noexcept { return strength; }
    float getRangeDb() const noexcept { return rangeDb; }
    bool isBypassed() const noexcept { return bypassed; }
    bool isDelta() const noexcept { return delta; }
    float getFrequencyHz() const noexcept { return frequencyHz; }
    float getSplitQ() const noexcept { return splitQ; }
    int getDetectorWindow() const noexcept { return detectorWindow; }
    int getSilenceHold() const noexcept { return silenceHold; }
    int getLookaheadSamples() const noexcept { return channels[0].lookaheadSamples; }
    /** Detectors whose centre lies below the design limit; the others score as silent. */
    int getNumUsableBands() const noexcept { return numUsableBands; }
    const DeEsserChannel& getChannel (int index) const noexcept { return channels[index & 1]; }
    const DetectorBand& getBand (int index) const noexcept { return bands[index]; }

    /** Threshold (linear) and ratio threshold for a given strength (amount^0.7). */
    static float thresholdForStrength (float strength) noexcept;
    static float ratioThresholdForStrength (float strength) noexcept;

    /** Target reduction in dB for a sibilance level S, body level B and the per-block
        thresholds: a 3 dB soft knee meeting the straight line over - 1.5, limited to rangeDb. */
    static float targetReduction (float sibilanceLevel, float bodyLevel, float threshold,
                                  float ratioThreshold, float rangeDb) noexcept;

    /** Q of the split band-pass and the cut for a design frequency: 3 at 5.5 kHz up to 5 at 12 kHz. */
    static float splitQForFrequency (float frequencyHz) noexcept;

    /** Centre of detector k: geometric from 5500 to 12000 Hz over eight bands. */
    static double detectorCentreHz (int k) noexcept;

private:
    /** What an active sub-block holds fixed: every design uses the frequency tracked at its start. */
    struct ActiveBlock
    {
        float designFrequencyHz;
        float threshold, ratioThreshold;
        // S / T at or above this gives the full range: the knee's log is not needed there.
        float fullRangeRatio;
        float easingScale, mixScale, channelScale;
        double peakAlpha, peakMinusTwoCos;
    };

    void processBypassed (float* const* channelData, int numCh, int numSamples) noexcept;
    void processActive (float* const* channelData, int numCh, int numSamples) noexcept;
    template <int numCh, bool sharedReduction>
    float processActiveChunk (float* const* channelData, int start, int numSamples, const ActiveBlock& block) noexcept;
    void chooseBand() noexcept;
    void returnCutsToRest() noexcept;
    /** At the start of an active sub-block: after restSeconds of windows that heard nothing, with
        the open window silent too, the tracker and the cuts go to rest (once). */
    void settleIfAtRest() noexcept;
    float limitDesignFrequency (float frequencyHz) const noexcept;

    double sampleRate = 48000.0;
    int numChannels = 2;
    float strength = 0.4f;
    float rangeDb = 8.0f;
    float amount = 0.5f;
    bool bypassed = false;
    bool delta = false;
    DeEsserChannel channels[2];
    int detectorWindow = 240;
    int windowCounter = 0;
    float bandEnergy[numDetectorBands] {};
    int sampleCount = 0;
    DetectorBand bands[numDetectorBands];
    float frequencyHz = restingFrequencyHz;
    float frequencySmoothing = 0.0f;
    float broadbandEnergy = 0.0f;
    int silenceCounter = 0;
    int silenceHold = 0;
    int restCounter = 0; // samples of consecutive windows that heard nothing, up to restHold
    int restHold = 0;
    bool atRest = false;
    float restingCutCoeffs[5] {};
    float restingCutFrequencyHz = restingFrequencyHz;
    float splitCoeffs[5] {};
    float splitQ = 4.0f;
    float bodyLowPassCoeff = 0.0f;
    float reductionAttack = 0.0f;
    float reductionRelease = 0.0f;
    bool wasBypassed = false;

    int numUsableBands = numDetectorBands;
    double designLimitHz = 0.45 * 48000.0;
};
} // namespace vndess
