#include "ui/FontFallback.h"

#if JUCE_LINUX || JUCE_BSD

#include "common/JuceCompat.h"

#include <fontconfig/fontconfig.h>

#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vornel::ui
{
namespace
{
// A noncharacter: no font maps it, so every typeface draws it as its missing glyph.
constexpr juce::juce_wchar unmappedCharacter = 0x10ffff;
// Glyph numbers from here up stand for glyphs of other fonts. The face's own numbers are below:
// JUCE's FreeType typefaces number a glyph by its character.
constexpr int firstBorrowedGlyph = 0x110000;
// The face draws the character itself.
constexpr int ownGlyph = -1;

struct GlyphShape
{
    juce::Path outline;
    float advance = 0.0f;

    bool operator== (const GlyphShape& other) const
    {
        return outline == other.outline && compat::approximatelyEqual (advance, other.advance);
    }
};

GlyphShape glyphShape (juce::Typeface& typeface, juce::juce_wchar c)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);
    GlyphShape shape;
    if (glyphs.size() == 1 && offsets.size() == 2)
    {
        typeface.getOutlineForGlyph (glyphs[0], shape.outline);
        shape.advance = offsets[1];
    }
    return shape;
}

/** A typeface and the glyph it draws for a character it has no glyph for. */
struct Source
{
    juce::Typeface::Ptr typeface;
    GlyphShape missing;

    explicit Source (juce::Typeface::Ptr t) : typeface (std::move (t)), missing (glyphShape (*typeface, unmappedCharacter)) {}

    bool draws (juce::juce_wchar c) const { return ! (glyphShape (*typeface, c) == missing); }
};

/** The families of the system's fonts that map the character, in fontconfig's order of
    preference for sans-serif text of that weight. */
juce::StringArray familiesWith (juce::juce_wchar c, bool bold)
{
    juce::StringArray families;
    auto* pattern = FcPatternCreate();
    auto* wanted = FcCharSetCreate();
    if (pattern == nullptr || wanted == nullptr)
    {
        if (pattern != nullptr)
            FcPatternDestroy (pattern);
        if (wanted != nullptr)
            FcCharSetDestroy (wanted);
        return families;
    }

    FcCharSetAddChar (wanted, (FcChar32) c);
    FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
    FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
    FcPatternAddInteger (pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);

    FcResult result = FcResultNoMatch;
    if (auto* sorted = FcFontSort (nullptr, pattern, FcFalse, nullptr, &result))
    {
        for (int i = 0; i < sorted->nfont; ++i)
        {
            FcCharSet* has = nullptr;
            FcChar8* family = nullptr;
            if (FcPatternGetCharSet (sorted->fonts[i], FC_CHARSET, 0, &has) == FcResultMatch && FcCharSetHasChar (has, (FcChar32) c)
                && FcPatternGetString (sorted->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
                families.addIfNotAlreadyThere (juce::String::fromUTF8 (reinterpret_cast<const char*> (family)));
        }
        FcFontSetDestroy (sorted);
    }

    FcCharSetDestroy (wanted);
    FcPatternDestroy (pattern);
    return families;
}

/** The face's typeface, with the characters it lacks taken from other fonts. Glyph numbers below
    firstBorrowedGlyph are the face's own; the others index `borrowed`. */
class FallbackTypeface final : public juce::Typeface
{
public:
    explicit FallbackTypeface (juce::Typeface::Ptr faceTypeface)
        : juce::Typeface (faceTypeface->getName(), faceTypeface->getStyle()), face (std::move (faceTypeface))
    {
    }

    float getAscent() const override { return face.typeface->getAscent(); }
    float getDescent() const override { return face.typeface->getDescent(); }
    float getHeightToPointsFactor() const override { return face.typeface->getHeightToPointsFactor(); }
    bool isHinted() const override { return face.typeface->isHinted(); }

    float getStringWidth (const juce::String& text) override
    {
        if (! needsOtherFonts (text))
            return face.typeface->getStringWidth (text);

        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        getGlyphPositions (text, glyphs, offsets);
        return offsets.getLast();
    }

    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
    {
        // The face's own layout, kerning included, wherever it draws the whole text.
        if (! needsOtherFonts (text))
        {
            face.typeface->getGlyphPositions (text, glyphs, xOffsets);
            return;
        }

        // Run by run, each in its own font, each starting where the one before ended.
        float x = 0.0f;
        xOffsets.add (0.0f);
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto start = p;
            const auto source = sourceOf (*p);
            while (! p.isEmpty() && sourceOf (*p) == source)
                ++p;

            juce::Array<int> runGlyphs;
            juce::Array<float> runOffsets;
            typefaceOf (source).getGlyphPositions (juce::String (start, p), runGlyphs, runOffsets);
            for (int i = 0; i < runGlyphs.size() && i + 1 < runOffsets.size(); ++i)
            {
                glyphs.add (source == ownGlyph ? runGlyphs[i] : borrowedGlyph (source, runGlyphs[i]));
                xOffsets.add (x + runOffsets[i + 1]);
            }
            x += runOffsets.getLast();
        }
    }

    bool getOutlineForGlyph (int glyph, juce::Path& path) override
    {
        if (glyph < firstBorrowedGlyph)
            return face.typeface->getOutlineForGlyph (glyph, path);
        const auto [typeface, itsGlyph] = borrowedAt (glyph);
        return typeface != nullptr && typeface->getOutlineForGlyph (itsGlyph, path);
    }

    juce::EdgeTable* getEdgeTableForGlyph (int glyph, const juce::AffineTransform& transform, float fontHeight) override
    {
        if (glyph < firstBorrowedGlyph)
            return face.typeface->getEdgeTableForGlyph (glyph, transform, fontHeight);
        const auto [typeface, itsGlyph] = borrowedAt (glyph);
        return typeface != nullptr ? typeface->getEdgeTableForGlyph (itsGlyph, transform, fontHeight) : nullptr;
    }

private:
    bool needsOtherFonts (const juce::String& text)
    {
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            if (sourceOf (p.getAndAdvance()) != ownGlyph)
                return true;
        return false;
    }

    int sourceOf (juce::juce_wchar c)
    {
        const std::scoped_lock lock (mutex);
        if (const auto known = sourceOfCharacter.find (c); known != sourceOfCharacter.end())
            return known->second;
        const auto source = findSource (c);
        sourceOfCharacter.emplace (c, source);
        return source;
    }

    int findSource (juce::juce_wchar c)
    {
        // A control character is the caller's to blank out, not another font's to draw.
        if (c < 0x20 || face.draws (c))
            return ownGlyph;

        // A font already borrowed from first: the characters of one name then come from one font.
        for (size_t i = 0; i < others.size(); ++i)
            if (others[i].draws (c))
                return (int) i;

        const bool bold = style.containsIgnoreCase ("bold");
        for (const auto& family : familiesWith (c, bold))
        {
            // JUCE knows the fonts of the folders fonts.conf names; a family it cannot load draws
            // nothing but missing glyphs and is passed over.
            auto typeface = juce::Font (family, style, 10.0f).getTypefacePtr();
            if (typeface == nullptr || typeface == face.typeface)
                continue;
            Source candidate (typeface);
            if (candidate.draws (c))
            {
                others.push_back (std::move (candidate));
                return (int) others.size() - 1;
            }
        }
        return ownGlyph; // no font has it: the face's missing glyph says so
    }

    juce::Typeface& typefaceOf (int source)
    {
        const std::scoped_lock lock (mutex);
        return source == ownGlyph ? *face.typeface : *others[(size_t) source].typeface;
    }

    int borrowedGlyph (int source, int glyph)
    {
        const std::scoped_lock lock (mutex);
        const auto key = std::pair (source, glyph);
        auto found = borrowedNumber.find (key);
        if (found == borrowedNumber.end())
        {
            found = borrowedNumber.emplace (key, firstBorrowedGlyph + (int) borrowed.size()).first;
            borrowed.push_back (key);
        }
        return found->second;
    }

    std::pair<juce::Typeface*, int> borrowedAt (int glyph)
    {
        const std::scoped_lock lock (mutex);
        const auto index = (size_t) (glyph - firstBorrowedGlyph);
        if (index >= borrowed.size())
            return { nullptr, 0 };
        const auto [source, itsGlyph] = borrowed[index];
        return { others[(size_t) source].typeface.get(), itsGlyph };
    }

    const Source face;
    // Text may be measured on any thread that draws; these grow only and are read under the lock.
    std::mutex mutex;
    std::vector<Source> others;
    std::unordered_map<juce::juce_wchar, int> sourceOfCharacter;
    std::vector<std::pair<int, int>> borrowed;
    std::map<std::pair<int, int>, int> borrowedNumber;
};
} // namespace

juce::Font withFontFallback (const juce::Font& font)
{
    auto face = font.getTypefacePtr();
    if (face == nullptr || dynamic_cast<FallbackTypeface*> (face.get()) != nullptr)
        return font;

    // One per face and style for the life of the process, so what each learnt about a character
    // serves every later font.
    static std::mutex mutex;
    static std::map<juce::String, juce::Typeface::Ptr> typefaces;
    juce::Typeface::Ptr typeface;
    {
        const std::scoped_lock lock (mutex);
        auto& slot = typefaces[face->getName() + "\n" + face->getStyle()];
        if (slot == nullptr)
            slot = new FallbackTypeface (face);
        typeface = slot;
    }

    juce::Font result (typeface);
    result.setHeight (font.getHeight());
    result.setHorizontalScale (font.getHorizontalScale());
    result.setExtraKerningFactor (font.getExtraKerningFactor());
    result.setUnderline (font.isUnderlined());
    return result;
}
} // namespace vornel::ui

#else

namespace vornel::ui
{
juce::Font withFontFallback (const juce::Font& font)
{
    return font;
}
} // namespace vornel::ui

#endif
