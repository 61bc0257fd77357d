// The history, the A/B slots and the quality buttons, driven through their buttons.

#include "support/ProcessorTestAccess.h"
#include "ui/EditorTestFixture.h"

using namespace vornel::test::ui;

TEST_F (EditorTest, RecallingAnEmptySlotBChangesNothingAndKeepsAOn)
{
    // A new processor holds its starting state in A and nothing in B.
    openEditor();
    auto& a = Access::slotA (*editor);
    auto& b = Access::slotB (*editor);
    EXPECT_TRUE (a.getToggleState());
    EXPECT_FALSE (b.getToggleState());

    setPlain ("OUTPUT_GAIN", -3.0f);
    click (b);

    // The radio group switches A off with a click notification first: A must not recall then.
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), -3.0f, 1e-4f);
    EXPECT_TRUE (a.getToggleState());
    EXPECT_FALSE (b.getToggleState());
}

TEST_F (EditorTest, StoreAndRecallEachSlotAndRecallTheSlotAlreadyOn)
{
    openEditor();
    auto& a = Access::slotA (*editor);
    auto& b = Access::slotB (*editor);

    setPlain ("OUTPUT_GAIN", 6.0f);
    click (Access::storeB (*editor));
    EXPECT_TRUE (a.getToggleState()) << "storing changes no toggle";
    EXPECT_FALSE (b.getToggleState());

    setPlain ("OUTPUT_GAIN", -3.0f);
    click (b);
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), 6.0f, 1e-4f);
    EXPECT_NEAR (Access::outputGainSlider (*editor).getValue(), 6.0, 1e-4);
    EXPECT_FALSE (a.getToggleState());
    EXPECT_TRUE (b.getToggleState());

    click (a);
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), 0.0f, 1e-4f) << "slot A holds the starting state";
    EXPECT_TRUE (a.getToggleState());
    EXPECT_FALSE (b.getToggleState());

    // A click on the slot already on recalls it again.
    setPlain ("OUTPUT_GAIN", 2.5f);
    click (a);
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), 0.0f, 1e-4f);
    EXPECT_TRUE (a.getToggleState());

    // Store A keeps what is set now; B still holds its own.
    setPlain ("OUTPUT_GAIN", -9.0f);
    click (Access::storeA (*editor));
    click (b);
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), 6.0f, 1e-4f);
    click (a);
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), -9.0f, 1e-4f);

    // A window opened later starts with A on, whichever slot was recalled last.
    click (b);
    editor.reset();
    openEditor();
    EXPECT_TRUE (Access::slotA (*editor).getToggleState());
    EXPECT_FALSE (Access::slotB (*editor).getToggleState());
}

TEST_F (EditorTest, RecallingAnEmptySlotALeavesBothOff)
{
    VornelProcessorTestAccess (*processor).emptySlot (false);
    openEditor();
    auto& a = Access::slotA (*editor);
    setPlain ("OUTPUT_GAIN", 4.0f);

    click (a); // already on: the click keeps it on and recalls
    EXPECT_FALSE (a.getToggleState());
    EXPECT_FALSE (Access::slotB (*editor).getToggleState());
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), 4.0f, 1e-4f);
}

TEST_F (EditorTest, UndoAndRedoRevertOneGestureAndRaiseEveryDirtyFlag)
{
    openEditor();
    auto& undo = Access::undoButton (*editor);
    auto& redo = Access::redoButton (*editor);

    auto clearFlags = [this] {
        VornelProcessorTestAccess (*processor).clearStageFlags();
        VornelProcessorTestAccess (*processor).latencyDirty().store (false);
    };
    auto expectAllRaised = [this] {
        EXPECT_TRUE (VornelProcessorTestAccess (*processor).everyStageDirty());
        EXPECT_TRUE (VornelProcessorTestAccess (*processor).latencyDirty().load());
    };

    // A fresh processor has no history: both disabled, and a click does nothing.
    ASSERT_FALSE (processor->getUndoManager().canUndo());
    EXPECT_FALSE (undo.isEnabled());
    EXPECT_FALSE (redo.isEnabled());
    clearFlags();
    click (undo);
    EXPECT_FALSE (VornelProcessorTestAccess (*processor).anyStageDirty());
    EXPECT_FALSE (VornelProcessorTestAccess (*processor).latencyDirty().load());

    // One gesture on the output trim, which raises no stage flag by itself.
    moveSlider (Access::outputGainSlider (*editor), 6.0);
    ASSERT_TRUE (pumpUntil ([this] { return processor->getUndoManager().canUndo(); }));
    ASSERT_TRUE (pumpUntil ([&] { return undo.isEnabled(); })) << "the timer enables Undo once history exists";

    clearFlags();
    click (undo);
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), 0.0f, 1e-4f);
    EXPECT_NEAR (Access::outputGainSlider (*editor).getValue(), 0.0, 1e-4);
    expectAllRaised();
    ASSERT_TRUE (pumpUntil ([&] { return redo.isEnabled(); }));

    clearFlags();
    click (redo);
    EXPECT_NEAR (plain ("OUTPUT_GAIN"), 6.0f, 1e-4f);
    expectAllRaised();
}

TEST_F (EditorTest, QualityButtonsSelectThroughTheHiddenBoxAsOneUndoStep)
{
    openEditor();
    auto buttons = Access::qualityButtons (*editor);
    auto onStates = [&] { return std::array<bool, 3> { buttons[0]->getToggleState(), buttons[1]->getToggleState(), buttons[2]->getToggleState() }; };

    ASSERT_EQ (juce::roundToInt (plain ("OS_FACTOR")), 1);
    EXPECT_EQ (onStates(), (std::array<bool, 3> { false, true, false }));
    EXPECT_FALSE (Access::oversamplingBox (*editor).isVisible());

    // The choice already made writes nothing.
    click (*buttons[1]);
    pump (100);
    EXPECT_FALSE (processor->getUndoManager().canUndo());

    click (*buttons[2]);
    EXPECT_EQ (onStates(), (std::array<bool, 3> { false, false, true }));
    ASSERT_TRUE (pumpUntil ([this] { return juce::roundToInt (plain ("OS_FACTOR")) == 2; }));
    ASSERT_TRUE (pumpUntil ([this] { return processor->getUndoManager().canUndo(); }));
    ASSERT_TRUE (pumpUntil ([this] { return Access::undoButton (*editor).isEnabled(); }));

    click (Access::undoButton (*editor));
    EXPECT_EQ (juce::roundToInt (plain ("OS_FACTOR")), 1);
    EXPECT_EQ (onStates(), (std::array<bool, 3> { false, true, false }));

    // The host choosing the last option lights 4x alone.
    setPlain ("OS_FACTOR", 2.0f);
    EXPECT_EQ (onStates(), (std::array<bool, 3> { false, false, true }));
}
