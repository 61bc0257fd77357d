#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <functional>
#include <memory>

namespace juce
{
class Component;
} // namespace juce

/** What a read of the clipboard found: its text, or why there is none. An empty clipboard is
    read (empty text); a clipboard whose owner does not answer is not. */
struct ClipboardText
{
    // Not "Status": X11's headers define that name as a macro.
    enum class Outcome
    {
        read,      ///< text is the clipboard's plain text, whole; empty when it holds none
        tooLarge,  ///< more text than the reader was asked to take; text is empty
        unreadable ///< its owner did not answer, or not in a form read as text; text is empty
    };

    Outcome outcome = Outcome::unreadable;
    juce::String text;
};

/** The two desktop services preset handling needs: the system clipboard (preset text) and the
    file manager (revealing the preset folder). Behind an interface so that tests, and anything
    else without a display, never open a connection to one. */
class DesktopServices
{
public:
    virtual ~DesktopServices() = default;

    /** Replaces the clipboard's content with plain text. */
    virtual void copyTextToClipboard (const juce::String& text) = 0;

    /** Reads the clipboard's plain text when it has at most maximumBytes bytes of UTF-8, and
        hands what it found to done on the message thread: later, when the clipboard's owner has
        answered or given up (the system's), or at once (a fake). A read for asker ends unheard
        when asker is deleted first. */
    virtual void readClipboardText (juce::Component& asker, size_t maximumBytes, std::function<void (ClipboardText)> done) = 0;

    /** Shows a file or folder in the system's file manager. */
    virtual void revealToUser (const juce::File& file) = 0;
};

/** The real clipboard and file manager; only for code that runs with a display, on the message
    thread. The clipboard is read as vornel::systemclipboard::readTextAsync does: on X11 never the
    PRIMARY selection, and never holding the message thread. */
class SystemDesktopServices final : public DesktopServices
{
public:
    void copyTextToClipboard (const juce::String& text) override;
    void readClipboardText (juce::Component& asker, size_t maximumBytes, std::function<void (ClipboardText)> done) override;
    void revealToUser (const juce::File& file) override;
};
