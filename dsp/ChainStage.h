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
    sets its smoother targets), then process on every sub-block at the chain rate, which uses only
    what update read. markDirty and parameterChanged may come from any thread.

    The calls are the same for every stage; a stage fills in the protected hooks behind them. The
    base keeps the setup of the last prepare or changeOversampling, so a hook reads setup(). */
class ChainStage
{
public:
    virtual ~ChainStage() = default;

    void prepare (const ChainSetup& newSetup)
    {
        currentSetup = newSetup;
        prepareStage();
    }

    void reset() noexcept { resetStage(); }

    void changeOversampling (const ChainSetup& newSetup) noexcept
    {
        currentSetup = newSetup;
        changeOversamplingStage();
    }

    void update (const BlockContext& context) noexcept { updateStage (context); }

    void process (float* const* channels, int numChannels, int numSamples) noexcept
    {
        processStage (channels, numChannels, numSamples);
    }

    /** The stage's meter readout (dB), for stages that have one; 0 otherwise. */
    float meter() const noexcept { return meterStage(); }

    /** Asks the next update to recompute everything the stage derives from its parameters. */
    void markDirty() noexcept { markStageDirty(); }
    /** Whether an update is pending (for stages that keep more than one flag: any of them). */
    bool isDirty() const noexcept { return isStageDirty(); }
    /** Drops a pending update. */
    void clearDirty() noexcept { clearStageDirty(); }

    /** A parameter the stage owns changed. Stages that read their parameters every block need
        nothing; those that derive designs from them raise their flag. */
    void parameterChanged (const juce::String& parameterId) noexcept { parameterChangedStage (parameterId); }

    const ChainSetup& preparedSetup() const noexcept { return currentSetup; }

protected:
    virtual void prepareStage() = 0;
    virtual void resetStage() noexcept = 0;
    /** By default a new oversampling choice only changes the setup. */
    virtual void changeOversamplingStage() noexcept {}
    virtual void updateStage (const BlockContext& context) noexcept { juce::ignoreUnused (context); }
    virtual void processStage (float* const* channels, int numChannels, int numSamples) noexcept = 0;
    virtual float meterStage() const noexcept { return 0.0f; }

    virtual void markStageDirty() noexcept { dirty.store (true); }
    virtual bool isStageDirty() const noexcept { return dirty.load(); }
    virtual void clearStageDirty() noexcept { dirty.store (false); }
    virtual void parameterChangedStage (const juce::String& parameterId) noexcept { juce::ignoreUnused (parameterId); }

    const ChainSetup& setup() const noexcept { return currentSetup; }
    bool consumeDirty() noexcept { return dirty.exchange (false); }

    std::atomic<bool> dirty { true };

private:
    ChainSetup currentSetup;
};
