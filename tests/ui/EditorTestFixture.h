#pragma once

// The editor tests' fixture: a processor and its editor, not on the screen, and ways to set and
// read parameters as a host does.

#include <gtest/gtest.h>

#include "support/TestHome.h"
#include "ui/EditorUserSupport.h"

#include <memory>

namespace vornel::test::ui
{
using Access = VornelEditorTestAccess;

/** A click as the button's own click gives it, then the messages it posted. */
inline void click (juce::Button& b)
{
    b.triggerClick();
    pump();
}

class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor = std::make_unique<VornelAudioProcessor>();
    }

    void openEditor()
    {
        editor.reset (dynamic_cast<VornelAudioProcessorEditor*> (processor->createEditor()));
        ASSERT_NE (editor, nullptr);
    }

    void TearDown() override
    {
        editor.reset();
        processor.reset();
    }

    juce::RangedAudioParameter& param (const juce::String& id) { return *processor->getParameterStore().getParameter (id); }
    float plain (const juce::String& id) { return processor->getParameterStore().getRawParameterValue (id)->load(); }

    void setPlain (const juce::String& id, float value)
    {
        auto& p = param (id);
        p.beginChangeGesture();
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        p.endChangeGesture();
    }

    /** Moves a slider the way a drag ends: a new value with a synchronous notification. */
    void moveSlider (juce::Slider& s, double value) { s.setValue (value, juce::sendNotificationSync); }

    vornel::test::ScopedTemporaryHome home;
    std::unique_ptr<VornelAudioProcessor> processor;
    std::unique_ptr<VornelAudioProcessorEditor> editor;
};
} // namespace vornel::test::ui
