#pragma once

#include "presets/DesktopServices.h"

namespace vornel::test
{
/** Clipboard and file manager for tests: a string and a list, no display. */
class FakeDesktopServices final : public DesktopServices
{
public:
    void copyTextToClipboard (const juce::String& text) override { clipboard = text; }
    juce::String getTextFromClipboard() override { return clipboard; }
    void revealToUser (const juce::File& file) override { revealed.add (file); }

    juce::String clipboard;
    juce::Array<juce::File> revealed;
};
} // namespace vornel::test
