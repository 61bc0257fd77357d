#pragma once

#include "presets/DesktopServices.h"

namespace vornel::test
{
/** Clipboard and file manager for tests: a string and a list, no display. */
class FakeDesktopServices final : public DesktopServices
{
public:
    void copyTextToClipboard (const juce::String& text) override { clipboard = text; }
    ClipboardText getTextFromClipboard (size_t maximumBytes) override
    {
        if (clipboard.getNumBytesAsUTF8() > maximumBytes)
            return { ClipboardText::Outcome::tooLarge, {} };
        return { ClipboardText::Outcome::read, clipboard };
    }
    void revealToUser (const juce::File& file) override { revealed.add (file); }

    juce::String clipboard;
    juce::Array<juce::File> revealed;
};
} // namespace vornel::test
