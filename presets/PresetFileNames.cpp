#include "presets/PresetFileNames.h"

#include "presets/PresetFiles.h"
#include "presets/PresetJson.h"
#include "presets/PresetText.h"

#include <cstring>
#include <string>

namespace vornel::presetfiles
{
namespace
{
constexpr const char* illegalCharacters = "/\\:*?\"<>|";

// " ~" and 16 hex digits end a file name that had to be cut to its bytes.
constexpr int hashSuffixBytes = 18;

bool isControlCharacter (juce::juce_wchar c) noexcept
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

/** The name without the nine characters a file name cannot hold and, unless keepControls, without
    control characters. Copied byte-wise: appending to a juce::String one character at a time is
    quadratic, and a name may hold a million characters. */
juce::String withoutIllegalCharacters (const juce::String& name, bool keepControls)
{
    std::string kept;
    kept.reserve (name.getNumBytesAsUTF8());
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto* from = p.getAddress();
        const auto c = p.getAndAdvance();
        const auto illegal = c <= 0x7f && std::strchr (illegalCharacters, (int) c) != nullptr;
        if (! illegal && (keepControls || ! isControlCharacter (c)))
            kept.append (from, (size_t) (p.getAddress() - from));
    }
    return juce::String::fromUTF8 (kept.data(), (int) kept.size());
}

/** Runs of blanks made one, white space trimmed, full stops removed from both ends. */
juce::String tidied (juce::String result)
{
    while (result.contains ("  "))
        result = result.replace ("  ", " ");

    // One cut per end: a name may hold a million full stops.
    return result.trim().trimCharactersAtStart (".").trimCharactersAtEnd (".").trim();
}

/** At most maximumFileNameCharacters; nothing trimmed after the cut. */
juce::String cutToCharacters (const juce::String& text)
{
    return text.length() > maximumFileNameCharacters ? text.substring (0, maximumFileNameCharacters) : text;
}

/** 64-bit FNV-1a of the UTF-8 bytes: the same digits on every machine and in every version. */
juce::uint64 stableHash (const juce::String& text) noexcept
{
    juce::uint64 hash = 0xcbf29ce484222325ull;
    for (const auto* byte = text.toRawUTF8(); *byte != 0; ++byte)
    {
        hash ^= (juce::uint8) *byte;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

/** The longest start of text that takes at most maxBytes of UTF-8, cut between code points. */
juce::String leadingBytes (const juce::String& text, int maxBytes)
{
    const auto start = text.getCharPointer();
    auto end = start;
    int used = 0;

    while (! end.isEmpty())
    {
        auto next = end;
        ++next;
        const auto bytes = (int) (next.getAddress() - end.getAddress());
        if (used + bytes > maxBytes)
            break;
        used += bytes;
        end = next;
    }

    return juce::String (start, end);
}

bool fitsFileName (const juce::String& stem)
{
    return stem.getNumBytesAsUTF8() + std::strlen (presetFileExtension) <= (size_t) maximumFileNameBytes;
}

/** The text itself when it makes a file name of at most maximumFileNameBytes with the extension,
    else its start and the hash of the whole text. */
juce::String fittedToBytes (const juce::String& text)
{
    if (fitsFileName (text))
        return text;

    const auto extensionBytes = (int) std::strlen (presetFileExtension);
    return leadingBytes (text, maximumFileNameBytes - extensionBytes - hashSuffixBytes) + " ~"
           + juce::String::toHexString ((juce::int64) stableHash (text)).paddedLeft ('0', 16);
}

juce::String orUntitled (const juce::String& text)
{
    return text.isEmpty() ? juce::String ("Untitled") : text;
}

juce::File childPresetFile (const juce::File& folder, const juce::String& stem)
{
    return childFileInFolder (folder, stem + presetFileExtension);
}

/** True when the file stores exactly this name; a file that stores none is nobody's. */
bool storesName (const juce::File& file, const juce::String& name)
{
    const auto stored = storedName (file);
    return stored.isNotEmpty() && stored == name;
}
} // namespace

juce::String storedName (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    const auto text = readTextFile (file, presetjson::maximumTextBytes);
    const auto parsed = text.has_value() ? presetjson::parse (*text) : std::nullopt;
    if (! parsed.has_value() || parsed->getDynamicObject() == nullptr)
        return {};

    return presettext::readText (parsed->getProperty ("name", {}));
}

juce::String sanitizeFilename (const juce::String& name)
{
    // Cut to characters before bytes: the bytes only decide for names in letters of several bytes.
    return fittedToBytes (orUntitled (cutToCharacters (tidied (withoutIllegalCharacters (name, false)))));
}

juce::StringArray earlierFileNames (const juce::String& name)
{
    const auto today = sanitizeFilename (name);
    juce::StringArray names;

    // The last version: no cut by characters, so a long name's bytes were hashed whole.
    names.add (fittedToBytes (orUntitled (tidied (withoutIllegalCharacters (name, false)))));
    // The one before: control characters kept, no cut by bytes.
    names.add (orUntitled (cutToCharacters (tidied (withoutIllegalCharacters (name, true)))));

    names.removeString (today);
    names.removeDuplicates (false);
    // Too long for any file system presets live on: never written, so never looked for.
    names.strings.removeIf ([] (const juce::String& stem) { return ! fitsFileName (stem); });
    return names;
}

juce::File presetFileFor (const juce::File& folder, const juce::String& name)
{
    return childPresetFile (folder, sanitizeFilename (name));
}

PresetFileLocation locatePresetFile (const juce::File& folder, const juce::String& name)
{
    PresetFileLocation location;
    location.today = presetFileFor (folder, name);

    for (const auto& stem : earlierFileNames (name))
        if (const auto file = childPresetFile (folder, stem); file != juce::File() && storesName (file, name))
            location.earlier.add (file);

    location.todayHolds = storedName (location.today);
    if (location.todayHolds.isNotEmpty() && location.todayHolds == name)
        location.saved = location.today;
    else if (! location.earlier.isEmpty())
        location.saved = location.earlier.getFirst();

    return location;
}
} // namespace vornel::presetfiles
