#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** What every stage of the chain is prepared for. The chain runs at hostRate x 2^oversamplingIndex;
    maxSubBlock counts host samples, so a stage sizes its buffers for maxSubBlock << 2 chain samples
    where it keeps one instance per oversampling choice. */
struct ChainSetup
{
    double hostRate = 44100.0;
    double chainRate = 44100.0;
    int maxSubBlock = 0;
    int numChannels = 2;
    int oversamplingIndex = 0;
};

/** What the processor reads once per block and hands to every stage's update. */
struct BlockContext
{
    int numSamples = 0;         // host samples in the block
    bool snapSmoothers = false; // jump every smoother to its target (after a state load)
    bool listenOn = false;      // the equaliser's band-listen probe sounds
    float listenFrequency = 1000.0f;
};

/** One stage of the chain. The processor calls, all on the audio thread except prepare:
    prepare (the only call that may allocate), reset, changeOversampling on a new oversampling
    choice, update once per block (the stage reads its parameters, consumes its dirty flag and
    sets its smoother targets), then process on every sub-block at the chain rate. markDirty may
    come from any thread. */
class ChainStage
{
public:
    virtual ~ChainStage() = default;

    virtual void prepare (const ChainSetup& setup) = 0;
    virtual void reset() noexcept = 0;
    virtual void changeOversampling (const ChainSetup& setup) noexcept { currentSetup = setup; }
    virtual void update (const BlockContext& context) noexcept { (void) context; }
    virtual void process (float* const* channels, int numChannels, int numSamples) noexcept = 0;

    /** The stage's meter readout (dB), for stages that have one. */
    virtual float meter() const noexcept { return 0.0f; }

    /** Asks the next update to recompute everything the stage derives from its parameters. */
    virtual void markDirty() noexcept { dirty.store (true); }
    /** Whether an update is pending (for stages that keep more than one flag: any of them). */
    virtual bool isDirty() const noexcept { return dirty.load(); }
    /** Drops a pending update. */
    virtual void clearDirty() noexcept { dirty.store (false); }

    /** A parameter the stage owns changed. Stages that read their parameters every block need
        nothing; those that derive designs from them raise their flag. */
    virtual void parameterChanged (const juce::String& parameterId) noexcept { juce::ignoreUnused (parameterId); }

    const ChainSetup& preparedSetup() const noexcept { return currentSetup; }

protected:
    bool consumeDirty() noexcept { return dirty.exchange (false); }

    ChainSetup currentSetup;
    std::atomic<bool> dirty { true };
};
