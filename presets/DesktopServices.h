#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The two desktop services preset handling needs: the system clipboard (preset text) and the
    file manager (revealing the preset folder). Behind an interface so that tests, and anything
    else without a display, never open a connection to one. */
class DesktopServices
{
public:
    virtual ~DesktopServices() = default;

    /** Replaces the clipboard's content with plain text. */
    virtual void copyTextToClipboard (const juce::String& text) = 0;

    /** The clipboard's plain text; empty when it holds none. */
    virtual juce::String getTextFromClipboard() = 0;

    /** Shows a file or folder in the system's file manager. */
    virtual void revealToUser (const juce::File& file) = 0;
};

/** The real clipboard (juce::SystemClipboard) and file manager (juce::File::revealToUser); only
    for code that runs with a display, on the message thread. */
class SystemDesktopServices final : public DesktopServices
{
public:
    void copyTextToClipboard (const juce::String& text) override;
    juce::String getTextFromClipboard() override;
    void revealToUser (const juce::File& file) override;
};
