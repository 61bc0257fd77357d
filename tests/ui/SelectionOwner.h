#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace vornel::test::ui
{
/** Another program owning an X selection and serving text from it, as a text editor does after
    a copy: xclip, in the foreground, until it loses the selection or is ended. xclip sends a text
    larger than about 1 MiB (its largest request) in parts (INCR), a smaller one at once. */
class SelectionOwner
{
public:
    enum class Selection
    {
        clipboard,
        primary
    };

    /** Starts xclip and waits until it owns the selection; see owns(). */
    SelectionOwner (Selection selection, const juce::String& text);
    ~SelectionOwner();

    /** True when xclip took the selection in time. */
    bool owns() const noexcept { return owning; }

    /** Stops xclip where it is (SIGSTOP): it keeps the selection and never answers. */
    void stop();

    /** Waits until xclip has ended by itself, as it does once another program takes the
        selection and it has nothing more to send; false when it still runs. */
    bool waitUntilEnded();

    /** Ends xclip; what it owned then has no owner. */
    void end();

private:
    juce::TemporaryFile file;
    pid_t pid = 0;
    bool owning = false;

    JUCE_DECLARE_NON_COPYABLE (SelectionOwner)
};

/** An owner of CLIPBOARD in this process that answers from the message loop only, as a host's own
    window does after the host copied text: a read that holds the message thread never hears from
    it. It sends exactly what it is given, in any type and item size, at once or in parts (INCR),
    so that answers which are no text can be served as well. */
class LoopSelectionOwner
{
public:
    struct Answer
    {
        const char* type = "UTF8_STRING";
        int format = 8;    // bits per item
        std::string bytes; // the items' bytes: 2 per 16-bit item, 4 per 32-bit one
        bool inParts = false;
        long announced = -1;                   // the lower bound parts are announced with; the size when negative
        size_t stallAfter = std::string::npos; // no part is sent past this many bytes
    };

    /** Takes CLIPBOARD now; see owns(). */
    explicit LoopSelectionOwner (Answer answer);
    ~LoopSelectionOwner();

    bool owns() const noexcept;

    /** How many transfers in parts were taken to their empty end. */
    int transfersEnded() const noexcept;

private:
    class Service; // the X side, kept out of this header (its macros clash with JUCE's modules)
    std::unique_ptr<Service> service;

    JUCE_DECLARE_NON_COPYABLE (LoopSelectionOwner)
};

/** Waits until nothing owns the CLIPBOARD selection; false when something still does. */
bool waitUntilClipboardHasNoOwner();

/** How many bytes another program (xclip -o) reads from CLIPBOARD, in at most 5 s; nothing when
    it gets none in that time. */
std::optional<size_t> bytesAnotherProgramPastes();
} // namespace vornel::test::ui
