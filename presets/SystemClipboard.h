#pragma once

#include "presets/DesktopServices.h"

#include <chrono>

/** Reading the system clipboard's text, whole or not at all.

    On X11, JUCE 7 reads at most 100,000 32-bit units of a selection and no text sent in parts
    (INCR, as programs serve large texts), and it then falls back to the PRIMARY selection: a
    paste could bring in whatever was selected last instead of what was copied. Here the
    CLIPBOARD selection alone is read, through a display connection and a hidden window of its
    own, in parts when the owner sends it so. */
namespace vornel::systemclipboard
{
/** The longest the owner may leave a read without sending anything, and the longest a whole read
    may take: the message thread waits meanwhile. */
constexpr std::chrono::milliseconds quietLimit { 2000 };
constexpr std::chrono::milliseconds totalLimit { 10000 };

/** The clipboard's plain text when it has at most maximumBytes bytes of UTF-8 (reading stops at
    the first byte past them). A copy made in this process is taken as JUCE holds it. An owner
    that refuses both UTF-8 and Latin-1 text holds none: read, empty. Message thread only; on X11
    it waits up to quietLimit for each answer and totalLimit in all. */
ClipboardText readText (size_t maximumBytes);
} // namespace vornel::systemclipboard
