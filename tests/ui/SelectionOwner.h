#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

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

    /** Ends xclip; what it owned then has no owner. */
    void end();

private:
    juce::TemporaryFile file;
    pid_t pid = 0;
    bool owning = false;

    JUCE_DECLARE_NON_COPYABLE (SelectionOwner)
};

/** Waits until nothing owns the CLIPBOARD selection; false when something still does. */
bool waitUntilClipboardHasNoOwner();
} // namespace vornel::test::ui
