// Paste with the clipboard served by another program (xclip), small and large texts alike, while
// the PRIMARY selection holds another preset that a paste must never take.

#include "presets/PresetJson.h"
#include "presets/SystemClipboard.h"
#include "ui/PasteTestFixture.h"

#include <chrono>
#include <memory>
#include <optional>

// The descriptors JUCE's message loop watches, as a VST3 host is told of them: JUCE declares
// this in no public header.
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace
{
using namespace vornel::test::ui;
using Selection = SelectionOwner::Selection;

constexpr size_t mebibyte = 1024 * 1024;

/** A preset that sets the output gain (everything else at its default), padded to a given size in
    bytes with white space at its start, so that any part of it alone reads as no preset. */
juce::String presetText (float outputGain, size_t bytes = 0)
{
    const juce::String members = "\"version\": 1, \"name\": \"Served\", \"parameters\": {\"OUTPUT_GAIN\": "
                                 + juce::String (outputGain) + "}}";
    const auto length = members.getNumBytesAsUTF8() + 1;
    return "{" + (bytes > length ? juce::String::repeatedString (" ", (int) (bytes - length)) : juce::String()) + members;
}

constexpr float primaryGain = -9.0f;

class ClipboardPasteTest : public PasteTest
{
protected:
    void SetUp() override
    {
        PasteTest::SetUp();
        openEditor (false, false);
        holdPrimary (presetText (primaryGain));
    }

    PresetManager& presets() { return processor->getPresetManager(); }

    juce::StringArray undoSteps()
    {
        processor->getParameterStore().copyState(); // the store records undo steps when it flushes
        return processor->getUndoManager().getUndoDescriptions();
    }

    /** A preset loaded and undone: the history then has a step to redo, which a paste that
        changes nothing must keep. */
    void leaveAStepToRedo()
    {
        presets().loadFactoryPreset (3);
        undoSteps();
        ASSERT_TRUE (processor->getUndoManager().undo());
        ASSERT_TRUE (processor->getUndoManager().canRedo());
    }

    struct Before
    {
        std::map<juce::String, float> parameters;
        juce::String name;
        juce::StringArray undo;
    };

    Before now() { return { allParameters(), presets().getCurrentIdentity().name, undoSteps() }; }

    /** The menu's Paste, and the read it starts run to its end. */
    void paste()
    {
        choosePresetMenuItem (*editor, "Paste");
        ASSERT_TRUE (pumpUntil ([] { return vornel::systemclipboard::readsUnderWay() == 0; }, 20000));
    }

    /** The box a paste that changed nothing shows, closed; empty when none is open. */
    juce::String closeMessage()
    {
        auto* box = modalAlert();
        if (box == nullptr)
            return {};
        const auto text = box->getDescription(); // the title and the message, as a screen reader has them
        box->exitModalState (0);
        pump (50);
        return text;
    }

    void expectUnchanged (const Before& before, const std::string& label)
    {
        EXPECT_EQ (allParameters(), before.parameters) << label;
        EXPECT_EQ (presets().getCurrentIdentity().name, before.name) << label;
        EXPECT_EQ (undoSteps(), before.undo) << label;
        EXPECT_TRUE (processor->getUndoManager().canRedo()) << label;
    }

    void expectPasted (float outputGain, const std::string& label)
    {
        EXPECT_NEAR (plain ("OUTPUT_GAIN"), outputGain, 1.0e-4f) << label;
        EXPECT_EQ (presets().getCurrentIdentity().name, "Pasted") << label;
        EXPECT_EQ (undoSteps()[0], "Paste Preset") << label;
        EXPECT_EQ (closeMessage(), "") << label;
    }
};

const juce::String unreadableMessage = "Preset Not Pasted. The clipboard could not be read. The settings were not changed.";
const juce::String tooLargeMessage = "Preset Not Pasted. The clipboard holds more than 1 MiB of text, more than a preset "
                                     "may hold. The settings were not changed.";
} // namespace

TEST_F (ClipboardPasteTest, ServedTextIsPastedWholeUpTo1MiBAndRefusedPastIt)
{
    const struct
    {
        const char* label;
        size_t bytes;
        float gain;
        bool pasted;
    } cases[] {
        { "small preset", 0, 3.0f, true },
        { "900 kB, sent at once", 900 * 1000, 4.0f, true },
        { "exactly 1 MiB, in parts", mebibyte, 5.0f, true },
        { "1 MiB + 1, in parts", mebibyte + 1, 6.0f, false },
    };

    for (const auto& c : cases)
    {
        leaveAStepToRedo();
        const auto before = now();
        serve (presetText (c.gain, c.bytes));
        paste();

        if (c.pasted)
        {
            expectPasted (c.gain, c.label);
        }
        else
        {
            expectUnchanged (before, c.label);
            EXPECT_EQ (closeMessage(), tooLargeMessage) << c.label;
        }
    }
}

TEST_F (ClipboardPasteTest, AnOwnerThatNeverAnswersChangesNothingAndSaysSo)
{
    serve (presetText (2.0f));
    clipboard->stop();
    leaveAStepToRedo();
    const auto before = now();

    const auto started = std::chrono::steady_clock::now();
    paste();
    const auto waited = std::chrono::steady_clock::now() - started;

    expectUnchanged (before, "stopped owner");
    EXPECT_EQ (closeMessage(), unreadableMessage);
    // The bound, not a speed: the message thread is never held much past the reader's limit.
    EXPECT_LT (waited, vornel::systemclipboard::totalLimit + std::chrono::seconds (5));
}

TEST_F (ClipboardPasteTest, AClipboardWithoutOwnerPastesNothingAndNeverThePrimarySelection)
{
    serve (presetText (2.0f));
    clipboard->end();
    ASSERT_TRUE (waitUntilClipboardHasNoOwner());
    leaveAStepToRedo();
    const auto before = now();

    paste();

    expectUnchanged (before, "no owner");
    EXPECT_EQ (closeMessage(), "") << "an empty clipboard is no preset, as any other text";
}

TEST_F (ClipboardPasteTest, OwnCopyIsPastedAsCopied)
{
    // This process owns the clipboard: JUCE serves it on this very thread, so it is read in process.
    serve (presetText (2.0f));
    setPlain ("OUTPUT_GAIN", 7.5f);
    choosePresetMenuItem (*editor, "Copy");
    setPlain ("OUTPUT_GAIN", -1.5f);

    paste();

    expectPasted (7.5f, "own copy");
}

TEST_F (ClipboardPasteTest, TextCopiedInTheHostsOwnWindowIsPasted)
{
    // The host's window answers from the message loop, as the thread that runs it runs it.
    LoopSelectionOwner host ({ "UTF8_STRING", 8, presetText (3.5f).toStdString(), false });
    ASSERT_TRUE (host.owns());

    paste();

    expectPasted (3.5f, "served from the message loop");
}

TEST_F (ClipboardPasteTest, ARefusedTextLeavesItsOwnerServingEveryoneElse)
{
    // xclip sends it in parts and serves no one else until the last has been taken.
    constexpr size_t bytes = 1100 * 1000;
    serve (presetText (2.0f, bytes));
    leaveAStepToRedo();
    const auto before = now();

    for (const auto* label : { "first paste", "second paste" })
    {
        paste();
        expectUnchanged (before, label);
        EXPECT_EQ (closeMessage(), tooLargeMessage) << label;
    }
    expectOwnerStillServes (bytes);
}

TEST (ClipboardReader, AnAnswerThatIsNoTextIsUnreadableSentAtOnceOrInParts)
{
    const auto text = [] (const std::string& s) { return ClipboardText { ClipboardText::Outcome::read, juce::String::fromUTF8 (s.data(), (int) s.size()) }; };
    const ClipboardText unreadable {};
    const std::string large (200 * 1000, 'a'); // sent in many parts

    const struct
    {
        const char* label;
        LoopSelectionOwner::Answer answer;
        ClipboardText expected;
    } cases[] {
        { "UTF-8", { "UTF8_STRING", 8, "caf\xc3\xa9", false }, text ("caf\xc3\xa9") },
        { "UTF-8 in parts", { "UTF8_STRING", 8, large, true }, text (large) },
        { "Latin-1", { "STRING", 8, "caf\xe9", false }, text ("caf\xc3\xa9") },
        { "empty UTF-8", { "UTF8_STRING", 8, "", false }, text ("") },
        { "empty UTF-8 in parts", { "UTF8_STRING", 8, "", true }, text ("") },
        { "an atom", { "ATOM", 32, std::string ("\x04\0\0\0", 4), false }, unreadable },
        { "no atom at all", { "ATOM", 32, "", false }, unreadable },
        { "UTF-8 in 16-bit items", { "UTF8_STRING", 16, "text", false }, unreadable },
        { "UTF-8 in 32-bit items", { "UTF8_STRING", 32, "text", false }, unreadable },
        { "UTF-8 in 32-bit items, in parts", { "UTF8_STRING", 32, large, true }, unreadable },
        { "atoms in parts", { "ATOM", 32, large, true }, unreadable },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        LoopSelectionOwner owner (c.answer);
        ASSERT_TRUE (owner.owns());

        std::optional<ClipboardText> found;
        juce::Component asker;
        vornel::systemclipboard::readTextAsync (asker, vornel::presetjson::maximumTextBytes, [&found] (ClipboardText t) { found = t; });
        EXPECT_FALSE (found.has_value()) << "the answer comes from the loop, after the call";
        ASSERT_TRUE (pumpUntil ([&found] { return found.has_value(); }, 20000));

        EXPECT_EQ (found->outcome, c.expected.outcome);
        EXPECT_EQ (found->text, c.expected.text);
        // Read or refused, a transfer in parts is taken to its end, which the owner waits for.
        EXPECT_EQ (owner.transfersEnded(), c.answer.inParts ? 1 : 0);
    }
}

TEST (ClipboardReader, ARefusedAnswerInPartsIsTakenToItsEndUnlessTheOwnerStalls)
{
    using namespace std::chrono;
    const std::string large (1100 * 1000, 'a');
    const auto pastTheLimit = vornel::presetjson::maximumTextBytes + 2000;

    const struct
    {
        const char* label;
        long announced; // the size when negative
        size_t stallAfter;
        int ended;
    } cases[] {
        { "announced past the limit", -1, std::string::npos, 1 },
        { "announced low, past the limit half-way", 0, std::string::npos, 1 },
        { "announced past the limit, stalls", -1, 100 * 1000, 0 },
        { "announced low, stalls past the limit", 0, pastTheLimit, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        LoopSelectionOwner owner ({ "UTF8_STRING", 8, large, true, c.announced, c.stallAfter });
        ASSERT_TRUE (owner.owns());
        const auto watched = juce::LinuxEventLoopInternal::getRegisteredFds();

        std::optional<ClipboardText> found;
        juce::Component asker;
        const auto started = steady_clock::now();
        vornel::systemclipboard::readTextAsync (asker, vornel::presetjson::maximumTextBytes, [&found] (ClipboardText t) { found = t; });
        ASSERT_TRUE (pumpUntil ([&found] { return found.has_value(); }, 20000));
        const auto waited = steady_clock::now() - started;

        EXPECT_EQ (found->outcome, ClipboardText::Outcome::tooLarge) << "the size is known, stalled or not";
        EXPECT_EQ (owner.transfersEnded(), c.ended);
        // A stalled owner is left once it has been quiet for the limit.
        EXPECT_LT (waited, vornel::systemclipboard::quietLimit + seconds (3));
        EXPECT_EQ (juce::LinuxEventLoopInternal::getRegisteredFds(), watched) << "the read's connection left the loop";
    }
}
