#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vornel::editor
{
/** Makes Paste in a text box (Ctrl+V, Shift+Insert and the Paste of the box's right-click menu)
    read the clipboard as the preset menu's Paste does: the CLIPBOARD selection only, never the
    PRIMARY one, whole and at most 1 MiB, without holding the message thread. The text goes in
    through the box's own input rules, where the caret is when it arrives; a clipboard that
    cannot be read or holds more leaves the box as it is and says so. The route lives as long as
    the box, and an answer that comes after the box has closed is dropped. Message thread only. */
void routePasteThroughClipboardReader (juce::TextEditor& box);
} // namespace vornel::editor
