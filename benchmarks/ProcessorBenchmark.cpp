// Speed of the whole chain through processBlock: stereo 48 kHz in 256-sample blocks, at each
// oversampling choice, for the "Default" preset and for a setting with every stage switched on.
// The "rtf" counter is the real-time factor: seconds of audio processed per second of CPU.

#include "plugin/PluginProcessor.h"
#include "support/ChainSettings.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <random>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

void processChain (benchmark::State& state)
{
    const auto oversampling = (int) state.range (0);
    const auto everyStage = state.range (1) != 0;

    using namespace vornel::test;
    VornelAudioProcessor processor;
    applyDefaultPreset (processor);
    if (everyStage)
    {
        switchEveryStageOn (processor);
        setParameter (processor, "CONSOLE_MODE", 2.0f); // Punch: the console's most expensive mode
    }
    setParameter (processor, "OS_FACTOR", (float) oversampling);

    processor.setRateAndBufferSizeDetails (rate, blockSize);
    processor.prepareToPlay (rate, blockSize);

    // Half a second of pink-ish noise, cycled block by block.
    juce::AudioBuffer<float> source (2, (int) rate / 2);
    std::mt19937 rng (1);
    std::normal_distribution<float> white (0.0f, 0.15f);
    for (int ch = 0; ch < 2; ++ch)
    {
        float lowPassed = 0.0f;
        for (int i = 0; i < source.getNumSamples(); ++i)
        {
            lowPassed = 0.97f * lowPassed + 0.03f * white (rng);
            source.setSample (ch, i, 0.7f * lowPassed * 8.0f + 0.3f * white (rng));
        }
    }

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, source, ch, position, blockSize);
        position = (position + blockSize) % (source.getNumSamples() - blockSize);

        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    state.counters["rtf"] = benchmark::Counter ((double) state.iterations() * blockSize / rate,
                                                benchmark::Counter::kIsRate);
    state.SetLabel (juce::String (1 << oversampling).toStdString() + "x, "
                    + (everyStage ? "every stage on" : "Default"));
}
} // namespace

BENCHMARK (processChain)
    ->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } })
    ->ArgNames ({ "os", "allStages" })
    ->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
