#pragma once

#include "presets/DesktopServices.h"

#include <chrono>
#include <functional>

/** Reading the system clipboard's text, whole or not at all, without holding the message thread.

    On X11, JUCE 7 reads at most 100,000 32-bit units of a selection and no text sent in parts
    (INCR, as programs serve large texts), and it then falls back to the PRIMARY selection: a
    paste could bring in whatever was selected last instead of what was copied. Here the
    CLIPBOARD selection alone is read, through a display connection and a hidden window of its
    own, in parts when the owner sends it so.

    The read runs beside the message loop, never inside a wait of its own: in a plug-in the
    message thread is the host's window thread, which must keep running, and which is the one
    that answers when the host's own window holds the clipboard. */
namespace vornel::systemclipboard
{
/** The longest the owner may leave a read without sending anything, and the longest a whole read
    may take. */
constexpr std::chrono::milliseconds quietLimit { 2000 };
constexpr std::chrono::milliseconds totalLimit { 10000 };

/** Reads the clipboard's plain text when it has at most maximumBytes bytes of UTF-8 (nothing past
    them is kept, but an owner sending in parts is taken to its end, which it waits for) and hands
    the result to done, on the message thread, always after this has returned. A copy made in this
    process is taken as JUCE holds it. An owner that refuses both UTF-8 and Latin-1 text holds
    none: read, empty; an answer in another form (not 8-bit UTF-8 or Latin-1 text) is unreadable.
    On X11 the owner has quietLimit for each answer and totalLimit in all. Message thread only.

    The read belongs to asker, the component it is for: when asker is deleted (its window closed)
    the read ends there and then, without calling done, and its display connection leaves the
    message loop with it. In a plug-in that loop is the host's, which must hear of nothing of an
    editor once the editor has gone. A read still under way when JUCE shuts down ends the same way. */
void readTextAsync (juce::Component& asker, size_t maximumBytes, std::function<void (ClipboardText)> done);

/** How many reads are under way: for tests that wait until a paste has run its course. */
int readsUnderWay() noexcept;
} // namespace vornel::systemclipboard
