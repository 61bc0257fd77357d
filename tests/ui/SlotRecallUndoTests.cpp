/*
 * Checks, through the editor's own buttons found by their text, that a click on slot A records one
 * undoable step, "Recall A", and that Undo right after it brings every parameter back to its value
 * just before the recall, without reaching an earlier band-gain change. Before the recall the test
 * makes that band change, switches PROTECT off and moves the ceiling slider. It then recalls A and
 * clicks Undo, running the message loop after each click so that the editor and the undo manager
 * catch up.
 */
#include <gtest/gtest.h>

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "support/ParameterValues.h"
#include "support/TestHome.h"
#include "EditorUserSupport.h"

#include <functional>
#include <map>
#include <memory>

// The A/B buttons and the history buttons as a user meets them: found by what they show, clicked,
// and given the message loop they need.
namespace
{
using vornel::test::valuesById;
using vornel::test::ui::pump;
using vornel::test::ui::pumpUntil;

/** The first component of this type inside the editor, depth first, that satisfies the
    predicate; null when none does. */
template <typename ComponentType>
ComponentType* findChild (juce::Component& parent, const std::function<bool (ComponentType&)>& matches)
{
    // Each child is tested before its own children, so the outermost match in the first branch
    // wins.
    for (auto* child : parent.getChildren())
    {
        if (auto* typed = dynamic_cast<ComponentType*> (child); typed != nullptr && matches (*typed))
            return typed;
        if (auto* inside = findChild (*child, matches))
            return inside;
    }
    return nullptr;
}

juce::Button* buttonLabelled (juce::Component& editor, const juce::String& text)
{
    return findChild<juce::Button> (editor, [&] (juce::Button& b) { return b.getButtonText() == text; });
}
} // namespace

TEST (SlotRecallUndo, UndoButtonRightAfterClickingATakesBackTheRecallOnly)
{
    vornel::test::ScopedTemporaryHome home;
    VornelAudioProcessor processor; // slot A holds "Default"
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);

    auto* protect = buttonLabelled (*editor, "PROTECT");
    // The ceiling slider shows no text, so it is found by its range of -18 to 0.
    auto* ceiling = findChild<juce::Slider> (*editor, [] (juce::Slider& s) { return s.getMinimum() == -18.0 && s.getMaximum() == 0.0; });
    auto* slotA = buttonLabelled (*editor, "A");
    auto* undo = buttonLabelled (*editor, "Undo");
    ASSERT_TRUE (protect != nullptr && ceiling != nullptr && slotA != nullptr && undo != nullptr);

    // An older step first, which the Undo after the recall must not reach.
    auto& bandGain = *processor.getParameterStore().getParameter ("B3_GAIN");
    // The gesture makes the band change an undo step of its own, older than the recall.
    bandGain.beginChangeGesture();
    bandGain.setValueNotifyingHost (bandGain.convertTo0to1 (6.0f));
    bandGain.endChangeGesture();

    // PROTECT starts on, so the click turns it off, a state that the recall must keep and the Undo
    // must restore.
    ASSERT_TRUE (protect->getToggleState());
    protect->triggerClick();
    pump();
    ceiling->setValue (-12.43, juce::sendNotificationSync);
    pump();
    ASSERT_EQ (processor.getParameterStore().getRawParameterValue ("OUTPUT_PROTECT_ON")->load(), 0.0f);
    ASSERT_FLOAT_EQ (processor.getParameterStore().getRawParameterValue ("OUTPUT_CEILING_DB")->load(), -12.43f);
    const auto beforeRecall = valuesById (processor);

    slotA->triggerClick();
    pump();
    const auto recalled = valuesById (processor);
    EXPECT_EQ (recalled.at ("B3_GAIN"), 0.0f) << "the recall took the slot's band gain";
    EXPECT_EQ (recalled.at ("OUTPUT_PROTECT_ON"), 0.0f) << "kept by the recall";
    EXPECT_FLOAT_EQ (recalled.at ("OUTPUT_CEILING_DB"), -12.43f) << "kept by the recall";

    // Undo can become enabled only after a later turn of the message loop, so the test waits for
    // it.
    ASSERT_TRUE (pumpUntil ([&] { return undo->isEnabled(); }));
    EXPECT_EQ (processor.getUndoManager().getUndoDescription(), "Recall A");
    undo->triggerClick();
    pump();

    EXPECT_EQ (valuesById (processor), beforeRecall) << "every parameter as it was just before the recall";
    EXPECT_EQ (processor.getParameterStore().getRawParameterValue ("OUTPUT_PROTECT_ON")->load(), 0.0f);
    EXPECT_FLOAT_EQ (processor.getParameterStore().getRawParameterValue ("OUTPUT_CEILING_DB")->load(), -12.43f);
    EXPECT_TRUE (protect->getToggleState() == false) << "the PROTECT switch shows it";

    // The editor goes before the processor it was made from.
    editor.reset();
}
