#include "presets/DesktopServices.h"

#include <juce_gui_basics/juce_gui_basics.h>

void SystemDesktopServices::copyTextToClipboard (const juce::String& text)
{
    juce::SystemClipboard::copyTextToClipboard (text);
}

juce::String SystemDesktopServices::getTextFromClipboard()
{
    return juce::SystemClipboard::getTextFromClipboard();
}

void SystemDesktopServices::revealToUser (const juce::File& file)
{
    file.revealToUser();
}
