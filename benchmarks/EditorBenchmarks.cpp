// Cost of an open editor: one full paint of the face into an image with the software renderer,
// and one timer tick with moving meters, alone and followed by painting the areas it invalidates
// (the INPUT column, the console column and the tape and compressor row). Each editor is painted
// once before timing, so one-off costs (typeface scan, glyph cache, knob image decode) stay out.

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/ProcessorTestAccess.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

// Reaches the editor's timer, as the UI tests do.
struct VornelEditorTestAccess
{
    static void tick (VornelAudioProcessorEditor& e) { e.timerCallback(); }
    static void stopTimer (VornelAudioProcessorEditor& e) { e.stopTimer(); }
    static void paintFaceOnly (VornelAudioProcessorEditor& e, juce::Graphics& g) { e.paint (g); }
    static juce::Rectangle<int> inputBounds (const VornelAudioProcessorEditor& e) { return e.inputBounds; }
};

namespace
{
struct OpenEditor
{
    explicit OpenEditor (bool dark)
    {
        processor.setDarkTheme (dark);
        editor.reset (dynamic_cast<VornelAudioProcessorEditor*> (processor.createEditor()));
        VornelEditorTestAccess::stopTimer (*editor);
        for (int i = 0; i < 30; ++i) // let any theme fade finish
            VornelEditorTestAccess::tick (*editor);
        juce::Image warmUp (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (warmUp);
        editor->paintEntireComponent (g, true);
    }

    /** Feeds the meters a new reading, as a running audio thread would between two ticks. */
    void moveMeters (int step)
    {
        const float wobble = (float) std::sin (step * 0.37);
        vornel::editor::MeterReadings readings;
        for (size_t ch = 0; ch < 2; ++ch)
        {
            readings.rmsDb[ch] = -18.0f + 6.0f * wobble;
            readings.peakDb[ch] = -9.0f + 6.0f * wobble;
            readings.rmsDb[ch + 2] = -14.0f + 6.0f * wobble;
            readings.peakDb[ch + 2] = -6.0f + 6.0f * wobble;
        }
        readings.compGainDb = -4.0f - 3.0f * wobble;
        readings.consoleLevelDb = -20.0f + 10.0f * wobble;
        readings.tapeLevelDb = -18.0f + 10.0f * wobble;
        readings.deEssReductionDb = 3.0f + 2.0f * wobble;
        auto& meters = VornelProcessorTestAccess (processor).meters();
        meters.publish (readings);
        meters.stampBlock (juce::Time::getMillisecondCounterHiRes());
    }

    VornelAudioProcessor processor;
    std::unique_ptr<VornelAudioProcessorEditor> editor;
};

/** One full paint; out of line so that a profiler can count exactly the timed paints. */
[[gnu::noinline]] void paintFullEditor (VornelAudioProcessorEditor& editor, juce::Image& image)
{
    juce::Graphics g (image);
    editor.paintEntireComponent (g, true);
}

[[gnu::noinline]] void paintFace (VornelAudioProcessorEditor& editor, juce::Image& image)
{
    juce::Graphics g (image);
    VornelEditorTestAccess::paintFaceOnly (editor, g);
}

void editorFullPaint (benchmark::State& state)
{
    OpenEditor open (state.range (0) != 0);
    open.moveMeters (1);
    VornelEditorTestAccess::tick (*open.editor);
    juce::Image image (juce::Image::ARGB, 1100, 670, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        paintFullEditor (*open.editor, image);
        benchmark::DoNotOptimize (image.getPixelData());
    }
}

/** The painted face alone, without the child controls drawn over it. */
void editorFacePaint (benchmark::State& state)
{
    OpenEditor open (state.range (0) != 0);
    open.moveMeters (1);
    VornelEditorTestAccess::tick (*open.editor);
    juce::Image image (juce::Image::ARGB, 1100, 670, true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        paintFace (*open.editor, image);
        benchmark::DoNotOptimize (image.getPixelData());
    }
}

void editorMeterTick (benchmark::State& state)
{
    OpenEditor open (false);
    const bool paintInvalidated = state.range (0) != 0;
    juce::Image image (juce::Image::ARGB, 1100, 670, true, juce::SoftwareImageType());
    const auto meterArea = VornelEditorTestAccess::inputBounds (*open.editor);
    int step = 0;
    for (auto _ : state)
    {
        open.moveMeters (++step);
        VornelEditorTestAccess::tick (*open.editor);
        if (paintInvalidated)
        {
            // Each tick with moving meters invalidates at least the INPUT column.
            juce::Graphics g (image);
            g.reduceClipRegion (meterArea);
            open.editor->paintEntireComponent (g, true);
        }
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK (editorFullPaint)->Arg (0)->Arg (1)->ArgName ("dark")->Unit (benchmark::kMillisecond);
BENCHMARK (editorFacePaint)->Arg (0)->Arg (1)->ArgName ("dark")->Unit (benchmark::kMillisecond);
BENCHMARK (editorMeterTick)->Arg (0)->Arg (1)->ArgName ("paintMeters")->Unit (benchmark::kMicrosecond);
