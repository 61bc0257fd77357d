#pragma once

#include "presets/DesktopServices.h"
#include "presets/PresetJson.h"

namespace vornel::test
{
/** Clipboard and file manager for tests: a string and a list, no display. A read answers at once. */
class FakeDesktopServices final : public DesktopServices
{
public:
    void copyTextToClipboard (const juce::String& text) override { clipboard = text; }
    void readClipboardText (juce::Component&, size_t maximumBytes, std::function<void (ClipboardText)> done) override
    {
        done (read (maximumBytes));
    }
    void revealToUser (const juce::File& file) override { revealed.add (file); }

    /** What a read finds, with the preset text's limit unless told. */
    ClipboardText read (size_t maximumBytes = vornel::presetjson::maximumTextBytes) const
    {
        if (clipboard.getNumBytesAsUTF8() > maximumBytes)
            return { ClipboardText::Outcome::tooLarge, {} };
        return { ClipboardText::Outcome::read, clipboard };
    }

    juce::String clipboard;
    juce::Array<juce::File> revealed;
};
} // namespace vornel::test
