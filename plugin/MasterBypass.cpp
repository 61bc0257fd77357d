/*
 * Keeps a dry copy of the input in a ring buffer so the master bypass can crossfade between the
 * processed chain and the input delayed by the chain's latency. Per block, beginBlock runs first,
 * then followSwitch. A true result sends the block through playDry; otherwise takeInput stores the
 * input before processing and mixOutput fades the processed result afterwards, while
 * playHostBypassed serves blocks the host bypasses itself. The state, wetGain, dryGain,
 * releaseGain and releaseHold carry fades across blocks, and every ramp moves by 1/fadeSamples per
 * sample.
 */
#include "plugin/MasterBypass.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

void MasterBypass::prepare (double sampleRate, int longestLatency, int latency)
{
    // One slot more than the longest latency, so a delay of longestLatency still reads a distinct
    // slot; the readers clamp the delay to size - 1.
    dryLeft.assign ((size_t) longestLatency + 1, 0.0f);
    dryRight.assign ((size_t) longestLatency + 1, 0.0f);
    delay = latency;
    writeIndex = 0;
    // 5 ms of samples, at least one so the step 1/fadeSamples stays finite: 44100 Hz gives 220
    // (220.5 truncated).
    fadeSamples = std::max (1, (int) (0.005 * sampleRate));
    for (auto& scratch : releaseScratch)
        scratch.assign ((size_t) longestLatency + (size_t) fadeSamples, 0.0f);
    active = true;
}

void MasterBypass::reset() noexcept
{
    std::fill (dryLeft.begin(), dryLeft.end(), 0.0f);
    std::fill (dryRight.begin(), dryRight.end(), 0.0f);
    writeIndex = 0;

    // Only the ring, the fades and the hold return to their start; delay, fadeSamples and active
    // stay as prepare or setLatency left them.
    current = State::processing;
    wetGain = 1.0f;
    dryGain = 1.0f;
    fadeInRequested = false;
    releaseGain = 0.0f;
    releaseHold = 0;
}

void MasterBypass::beginBlock() noexcept
{
    // Set by playHostBypassed: the first processed block after the host's bypass starts the wet
    // signal from silence and fades it in, while the dry signal, released there at gain 1, fades
    // out.
    if (fadeInRequested)
    {
        fadeInRequested = false;
        current = State::fadingIn;
        wetGain = 0.0f;
    }
}

bool MasterBypass::followSwitch (bool bypassOn) noexcept
{
    // Each branch starts a fade or reverses one already running; a reversal keeps wetGain where it
    // is, so the ramp turns round without a jump. Any other combination leaves the state alone.
    if (current == State::processing && bypassOn)
    {
        current = State::fadingOut;
    }
    else if (current == State::fadingOut && ! bypassOn)
    {
        current = State::fadingIn;
    }
    else if (current == State::bypassed && ! bypassOn)
    {
        current = State::fadingIn;
        // The dry signal keeps sounding at the level its own fade-in had reached, and mixOutput
        // fades it out from there after the hold.
        releaseGain = dryGain;
        releaseDryPath();
    }
    else if (current == State::fadingIn && bypassOn)
    {
        current = State::fadingOut;
    }
    // Only bypassed skips the chain; during either fade the chain still runs and mixOutput blends
    // the two.
    return current == State::bypassed;
}

void MasterBypass::playDry (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    // Writes this block's input into the ring and replaces it with the input from delay samples
    // earlier.
    passThroughRing (buffer, numChannels, numSamples);

    if (dryGain < 1.0f)
    {
        const auto step = 1.0f / (float) fadeSamples;
        for (int ch = 0; ch < numChannels; ++ch)
        {
            // Each channel restarts from the stored gain so all channels get the same ramp; the
            // stored gain advances once by the whole block afterwards. With fadeSamples 220, a
            // ramp from 0 reaches 1 after 220 samples.
            auto g = dryGain;
            auto* samples = buffer.getWritePointer (ch);
            for (int i = 0; i < numSamples; ++i)
            {
                g = std::clamp (g + step, 0.0f, 1.0f);
                samples[i] *= g;
            }
        }
        dryGain = std::clamp (dryGain + step * (float) numSamples, 0.0f, 1.0f);
    }
}

void MasterBypass::playHostBypassed (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    if (isPrepared() && delay > 0 && numSamples > 0)
    {
        // Without channels nothing can be written, but writeIndex still advances by the block
        // length so later reads stay in time.
        if (numChannels <= 0)
            writeIndex = (int) (((std::int64_t) writeIndex + numSamples) % (std::int64_t) dryLeft.size());
        else
            passThroughRing (buffer, numChannels, numSamples);
    }

    // The processed path restarts at the next beginBlock, with the dry signal played here released
    // at full gain and held for one latency.
    fadeInRequested = true;
    releaseGain = 1.0f;
    releaseDryPath();
}

int MasterBypass::takeInput (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    // The ring sees every input sample, bypassed or not, so the dry path never starts on stale
    // audio. A dry signal still fading out is taken from it before this block goes in.
    const auto released = captureReleasedDry (buffer, numChannels, numSamples);
    writeRing (buffer, numChannels, numSamples);
    return released;
}

void MasterBypass::writeRing (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    const auto size = (int) dryLeft.size();
    if (size == 0 || numSamples <= 0)
        return;

    const auto* left = buffer.getReadPointer (0);
    // A mono buffer writes the left ring only; dryRight keeps what it held.
    const auto* right = numChannels > 1 ? buffer.getReadPointer (1) : nullptr;
    auto w = writeIndex;
    for (int i = 0; i < numSamples; ++i)
    {
        dryLeft[(size_t) w] = left[i];
        if (right != nullptr)
            dryRight[(size_t) w] = right[i];
        if (++w == size)
            w = 0;
    }
    writeIndex = w;
}

void MasterBypass::passThroughRing (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    const auto size = (int) dryLeft.size();
    if (size == 0 || numSamples <= 0)
        return;

    auto* left = buffer.getWritePointer (0);
    auto* right = numChannels > 1 ? buffer.getWritePointer (1) : nullptr;
    const auto ringDelay = std::clamp (delay, 0, size - 1);
    auto w = writeIndex;
    for (int i = 0; i < numSamples; ++i)
    {
        // The read position trails the write by the delay: size 5, delay 3, w 1 gives r = 1 - 3 +
        // 5 = 3. A delay of 0 reads the sample just written, so the audio passes unchanged.
        auto r = w - ringDelay;
        if (r < 0)
            r += size;

        // The input is stored before its slot in the buffer is overwritten with delayed audio,
        // since the buffer is read and written in place.
        dryLeft[(size_t) w] = left[i];
        left[i] = dryLeft[(size_t) r];
        if (right != nullptr)
        {
            dryRight[(size_t) w] = right[i];
            right[i] = dryRight[(size_t) r];
        }
        if (++w == size)
            w = 0;
    }
    writeIndex = w;
}

void MasterBypass::releaseDryPath() noexcept
{
    // The chain skipped the bypassed blocks: what it holds inside (lookahead, oversampling
    // filters) is stale for one latency. The processed signal fades in only after that.
    releaseHold = releaseGain > 0.0f ? delay : 0;
}

int MasterBypass::captureReleasedDry (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    if (releaseGain <= 0.0f || numSamples <= 0 || dryLeft.empty())
        return 0;

    // The dry signal of this block as the dry path would have played it: the ring for the first
    // samples, then this block's own input, taken before the chain overwrites it.
    const auto size = (int) dryLeft.size();
    const auto ringDelay = std::clamp (delay, 0, size - 1);
    // Only as many samples as the hold and the rest of the fade need: delay 64, hold 64,
    // releaseGain 1, fade 220 and a 256-sample block give min(256, 284) = 256.
    const auto count = std::min ({ numSamples, (int) releaseScratch[0].size(),
                                   releaseHold + (int) std::ceil (releaseGain * (float) fadeSamples) });
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto& ring = ch == 0 ? dryLeft : dryRight;
        const auto* input = buffer.getReadPointer (ch);
        auto& dry = releaseScratch[(size_t) ch];
        // Starts at the oldest ring sample not yet played, the one passThroughRing would output
        // next.
        auto r = writeIndex - ringDelay;
        if (r < 0)
            r += size;
        for (int i = 0; i < count; ++i)
        {
            // In the example above, samples 0 to 63 come from the ring and 64 to 255 from input 0
            // to 191, the block's input delayed by 64.
            if (i < ringDelay)
            {
                dry[(size_t) i] = ring[(size_t) r];
                if (++r == size)
                    r = 0;
            }
            else
            {
                dry[(size_t) i] = input[i - ringDelay];
            }
        }
    }
    return count;
}

void MasterBypass::mixOutput (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, int releasedDrySamples) noexcept
{
    const auto fadingOut = current == State::fadingOut;
    const auto fadingIn = current == State::fadingIn;
    const auto fading = fadingOut || fadingIn;
    if (! fading && releaseGain <= 0.0f)
        return;

    const auto unit = 1.0f / (float) fadeSamples;
    auto wet = wetGain, dry = releaseGain;
    auto hold = releaseHold;

    for (int ch = 0; ch < numChannels; ++ch)
    {
        // Every channel starts from the same stored gains and hold, so the channels fade alike;
        // the values the last channel ends on are stored.
        wet = wetGain;
        dry = releaseGain;
        hold = releaseHold;
        auto* samples = buffer.getWritePointer (ch);
        const auto* released = releaseScratch[(size_t) ch].data();

        for (int i = 0; i < numSamples; ++i)
        {
            // While holding, the dry level stays put and a wet fade-in waits, so the crossfade
            // starts only after the chain has had one latency of fresh input. A wet fade-out does
            // not wait.
            const auto holding = hold > 0;
            if (holding)
                --hold;

            if (fadingOut)
                wet = std::max (0.0f, wet - unit);
            else if (fadingIn && ! holding)
                wet = std::min (1.0f, wet + unit);
            if (! holding)
                dry = std::max (0.0f, dry - unit);

            auto y = fading ? samples[i] * wet : samples[i];
            // Only the captured samples carry released dry audio.
            if (i < releasedDrySamples)
                y += released[i] * dry;
            samples[i] = y;
        }
    }

    wetGain = wet;
    releaseGain = dry;
    releaseHold = hold;

    if (fadingOut && wetGain <= 0.0f)
    {
        // Bypassed: the dry signal fades in from whatever of it is still sounding.
        current = State::bypassed;
        dryGain = releaseGain;
        releaseGain = 0.0f;
        releaseHold = 0;
    }
    else if (fadingIn && wetGain >= 1.0f)
    {
        // A released dry signal may still be fading after this; the first check in mixOutput keeps
        // mixing it while releaseGain stays above zero.
        current = State::processing;
    }
}
