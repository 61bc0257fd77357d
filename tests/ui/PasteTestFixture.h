#pragma once

#include "ui/EditorUserSupport.h"
#include "ui/SelectionOwner.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace vornel::test::ui
{
/** An editor on screen while the PRIMARY selection holds other text all along, which no paste may
    take, and another program serves CLIPBOARD when a test asks. */
class PasteTest : public OnScreenEditorTest
{
protected:
    /** PRIMARY takes this text (call once the editor is open). */
    void holdPrimary (const juce::String& text)
    {
        primary = std::make_unique<SelectionOwner> (SelectionOwner::Selection::primary, text);
        ASSERT_TRUE (primary->owns()) << "xclip did not take PRIMARY (scripts/install-deps.sh --tests installs it)";
    }

    void TearDown() override
    {
        OnScreenEditorTest::TearDown();
        clipboard.reset();
        primary.reset();
    }

    /** Another program copies the text: it owns CLIPBOARD from now on. */
    void serve (const juce::String& text)
    {
        clipboard = std::make_unique<SelectionOwner> (SelectionOwner::Selection::clipboard, text);
        ASSERT_TRUE (clipboard->owns());
    }

    /** Once a paste has refused the served text: another program still reads all of it, and
        the owner ends when something else takes the clipboard, as xclip does with nothing more to
        send. An owner whose transfer was left half-way does neither. */
    void expectOwnerStillServes (size_t bytes)
    {
        EXPECT_EQ (bytesAnotherProgramPastes(), std::optional<size_t> (bytes)) << "read by xclip -o";
        SelectionOwner next (SelectionOwner::Selection::clipboard, "Copied Next");
        ASSERT_TRUE (next.owns());
        EXPECT_TRUE (clipboard->waitUntilEnded()) << "the owner still runs after losing the clipboard";
    }

    std::unique_ptr<SelectionOwner> primary, clipboard;
};
} // namespace vornel::test::ui
