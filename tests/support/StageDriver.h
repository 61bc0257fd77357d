#pragma once

#include "dsp/ChainStage.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace vornel::test
{
/** Drives one chain stage, or a few in signal order, the way the processor does: prepare for a
    ChainSetup, then for every block one update of each and the process calls on the block's channels
    at the chain rate. */
struct StageDriver
{
    static ChainSetup specFor (double hostRate, int osIndex = 0, int numChannels = 2, int maxSubBlock = 8192)
    {
        ChainSetup setup;
        setup.hostRate = hostRate;
        setup.chainRate = hostRate * (double) (1 << osIndex);
        setup.maxSubBlock = maxSubBlock;
        setup.numChannels = numChannels;
        setup.oversamplingIndex = osIndex;
        return setup;
    }

    explicit StageDriver (ChainStage& stage, double hostRate = 48000.0, int osIndex = 0, int numChannels = 2)
        : StageDriver ({ &stage }, hostRate, osIndex, numChannels)
    {
    }

    StageDriver (std::initializer_list<ChainStage*> chain, double hostRate = 48000.0, int osIndex = 0, int numChannels = 2)
        : stages (chain), setup (specFor (hostRate, osIndex, numChannels))
    {
    }

    double chainRate() const { return setup.chainRate; }

    void prepare()
    {
        for (auto* stage : stages)
            stage->prepare (setup);
    }

    void changeOversampling (int osIndex)
    {
        setup = specFor (setup.hostRate, osIndex, setup.numChannels, setup.maxSubBlock);
        for (auto* stage : stages)
            stage->changeOversampling (setup);
    }

    /** One block of n samples; `right` may be null for one channel. */
    void block (float* left, float* right, int n)
    {
        context.numSamples = n;
        for (auto* stage : stages)
            stage->update (context);
        context.snapSmoothers = false;
        float* channels[] { left, right };
        for (auto* stage : stages)
            stage->process (channels, right != nullptr ? 2 : 1, n);
    }

    /** The signals in blocks cycling through `blockSizes`; `afterBlock` runs after each block. */
    template <typename AfterBlock = void (*)()>
    void run (
        std::vector<float>& left, std::vector<float>& right, int numChannels, const std::vector<int>& blockSizes,
        AfterBlock afterBlock = [] {})
    {
        run (left, right, numChannels, blockSizes.data(), blockSizes.size(), afterBlock);
    }

    /** The same in blocks of one size (allocates nothing). */
    template <typename AfterBlock = void (*)()>
    void run (
        std::vector<float>& left, std::vector<float>& right, int numChannels, int blockSize = 512,
        AfterBlock afterBlock = [] {})
    {
        run (left, right, numChannels, &blockSize, 1, afterBlock);
    }

    template <typename AfterBlock>
    void run (std::vector<float>& left, std::vector<float>& right, int numChannels, const int* blockSizes, size_t count,
              AfterBlock afterBlock)
    {
        size_t k = 0;
        for (size_t start = 0; start < left.size(); ++k)
        {
            const auto n = (int) std::min<size_t> ((size_t) blockSizes[k % count], left.size() - start);
            block (left.data() + start, numChannels > 1 ? right.data() + start : nullptr, n);
            afterBlock();
            start += (size_t) n;
        }
    }

    std::vector<ChainStage*> stages;
    ChainSetup setup;
    /** What the next update receives (listen probe, a one-off smoother snap). */
    BlockContext context;
};
} // namespace vornel::test
