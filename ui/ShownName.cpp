#include "ui/ShownName.h"

namespace vornel::ui
{
juce::String withControlCharactersAsBlanks (const juce::String& name)
{
    juce::String shown;
    shown.preallocateBytes (name.getNumBytesAsUTF8());
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        shown += (c < 0x20 || (c >= 0x7f && c <= 0x9f)) ? (juce::juce_wchar) ' ' : c;
    }
    return shown;
}

juce::String shortenedInMiddle (const juce::String& name, const juce::Font& font, float maxWidth, int maxCharacters)
{
    // Counted once: a name may hold a million characters, and only short pieces of it are shown.
    const auto length = name.length();
    if (length <= maxCharacters)
    {
        auto shown = withControlCharactersAsBlanks (name);
        if (font.getStringWidthFloat (shown) <= maxWidth)
            return shown;
    }

    // Keeps `kept` characters, the larger half from the start, the rest from the end.
    const auto shortened = [&name, length] (int kept) {
        return withControlCharactersAsBlanks (name.substring (0, (kept + 1) / 2)) + juce::String::fromUTF8 ("\xe2\x80\xa6")
               + withControlCharactersAsBlanks (name.substring (length - kept / 2));
    };

    // The most characters that still fit; at least one from each end.
    int fits = 2, tooMany = juce::jmin (length, maxCharacters) + 1;
    while (tooMany - fits > 1)
    {
        const auto middle = (fits + tooMany) / 2;
        (font.getStringWidthFloat (shortened (middle)) <= maxWidth ? fits : tooMany) = middle;
    }
    return shortened (fits);
}
} // namespace vornel::ui
