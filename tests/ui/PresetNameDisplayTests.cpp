// Preset names as the header and the preset menu show them: long names shortened in the middle so
// names that end apart look apart, control characters drawn as blanks, characters the face's font
// lacks drawn from a system font that has them, and a user preset that no file holds shown as not
// saved.

#include "ui/EditorUserSupport.h"
#include "ui/ShownName.h"

#include <algorithm>

namespace
{
using namespace vornel::test::ui;

const juce::String ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

bool hasControlCharacter (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); c < 0x20 || (c >= 0x7f && c <= 0x9f))
            return true;
    return false;
}

int pixelsDiffering (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                ++count;
    return count;
}

/** True when both images have the same size and pixels. */
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    return a.getBounds() == b.getBounds() && pixelsDiffering (a, b) == 0;
}

/** How many glyphs of the text the font draws as it draws a character no font has: its
    missing-glyph box. */
int missingGlyphsIn (const juce::Font& font, const juce::String& text)
{
    auto typeface = font.getTypefacePtr();
    const auto outlines = [&typeface] (const juce::String& s) {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions (s, glyphs, offsets);
        std::vector<juce::Path> paths ((size_t) glyphs.size());
        for (int i = 0; i < glyphs.size(); ++i)
            typeface->getOutlineForGlyph (glyphs[i], paths[(size_t) i]);
        return paths;
    };
    const auto box = outlines (juce::String::charToString (0x10ffff)).front();
    const auto paths = outlines (text);
    return (int) std::count (paths.begin(), paths.end(), box);
}

class PresetNameDisplayTest : public OnScreenEditorTest
{
protected:
    PresetManager& presets() { return processor->getPresetManager(); }
    juce::TextButton& nameButton() { return UserAccess::presetNameButton (*editor); }
    juce::String shownName() { return nameButton().getButtonText(); }

    /** The items of the menu's "My Presets", as the menu is built for a click now. */
    std::vector<juce::PopupMenu::Item> myPresets()
    {
        std::vector<juce::PopupMenu::Item> items;
        const auto menu = UserAccess::presetMenu (*editor);
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text == "My Presets" && it.getItem().subMenu != nullptr)
                for (juce::PopupMenu::MenuItemIterator sub (*it.getItem().subMenu); sub.next();)
                    items.push_back (sub.getItem());
        return items;
    }

    /** True when the text fits the name button without being squeezed. */
    bool fitsNameButton (const juce::String& text)
    {
        const auto font = nameButton().getLookAndFeel().getTextButtonFont (nameButton(), nameButton().getHeight());
        return font.getStringWidthFloat (text) <= (float) nameButton().getWidth() - 8.0f;
    }
};
} // namespace

TEST_F (PresetNameDisplayTest, LongNamesThatEndApartLookApartInTheHeaderAndTheMenu)
{
    const auto start = juce::String::repeatedString ("Same start ", 9);
    ASSERT_TRUE (presets().saveAsPreset (start + "one"));
    ASSERT_TRUE (presets().saveAsPreset (start + "two"));
    openEditor (false, false);

    const auto shownTwo = shownName();
    EXPECT_TRUE (shownTwo.endsWith ("two")) << shownTwo;
    EXPECT_TRUE (shownTwo.contains (ellipsis)) << shownTwo;
    EXPECT_TRUE (fitsNameButton (shownTwo)) << shownTwo;

    const auto items = myPresets();
    ASSERT_EQ (items.size(), 2u);
    const auto menuFont = editor->getLookAndFeel().getPopupMenuFont();
    for (const auto& [item, ending] : { std::pair (items[0], "one"), std::pair (items[1], "two") })
    {
        EXPECT_TRUE (item.text.endsWith (ending)) << item.text;
        EXPECT_TRUE (item.text.contains (ellipsis)) << item.text;
        EXPECT_LE (menuFont.getStringWidthFloat (item.text), 320.0f) << item.text;
    }

    // Chosen in the menu: the header shows the other name.
    ASSERT_NE (items[0].action, nullptr);
    items[0].action();
    ASSERT_TRUE (pumpUntil ([this] { return shownName().endsWith ("one"); })) << shownName();
    EXPECT_NE (shownName(), shownTwo);
    EXPECT_TRUE (presets().getCurrentIdentity().name == start + "one");
}

TEST_F (PresetNameDisplayTest, ControlCharactersInANameAreShownAsBlanks)
{
    const auto typed = juce::String ("Tab\there\x01") + "end";
    ASSERT_TRUE (presets().saveAsPreset (typed));
    openEditor (false, false);

    EXPECT_EQ (shownName(), "Tab here end");
    const auto items = myPresets();
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0].text, "Tab here end");
    EXPECT_FALSE (hasControlCharacter (items[0].text));
    EXPECT_TRUE (presets().getCurrentIdentity().name == typed) << "stored as typed";
}

TEST_F (PresetNameDisplayTest, NamesInOtherScriptsAreDrawnWithoutMissingGlyphBoxes)
{
    // Two characters of the face's font's missing scripts, and two that no font has: drawn as two
    // of the face's missing-glyph boxes, at the same places, by every font without a fallback.
    const auto typed = juce::String::fromUTF8 ("\xe6\xbc\xa2\xe5\xad\x97");
    const auto unmapped = juce::String::charToString (0x0378) + juce::String::charToString (0x0379);
    ASSERT_TRUE (presets().saveAsPreset (unmapped));
    ASSERT_TRUE (presets().saveAsPreset (typed));
    openEditor (false, false);

    // The header's name, its line in "My Presets", the Delete question and the Rename box's text.
    struct Shown
    {
        std::vector<juce::Image> images;
        std::vector<juce::Font> fonts;
    };
    const auto shown = [this] (const juce::String& name) {
        Shown s;
        presets().loadUserPreset (name);
        EXPECT_TRUE (pumpUntil ([this, &name] { return shownName() == name; })) << shownName();
        s.images.push_back (snapshot (nameButton()));
        s.fonts.push_back (nameButton().getLookAndFeel().getTextButtonFont (nameButton(), nameButton().getHeight()));

        auto& lookAndFeel = editor->getLookAndFeel();
        for (const auto& item : myPresets())
            if (item.text == name)
            {
                juce::Image line (juce::Image::ARGB, 200, 22, true);
                juce::Graphics g (line);
                lookAndFeel.drawPopupMenuItem (g, line.getBounds(), false, true, false, item.isTicked, false, item.text, {}, nullptr, nullptr);
                s.images.push_back (line);
                s.fonts.push_back (lookAndFeel.getPopupMenuFont());
            }

        for (const auto* action : { "Delete", "Rename..." })
        {
            choosePresetMenuItem (*editor, action);
            auto* box = modalAlert();
            if (box == nullptr)
            {
                ADD_FAILURE() << "no box for " << action;
                continue;
            }
            if (auto* field = box->getTextEditor ("name"))
            {
                s.images.push_back (snapshot (*field));
                s.fonts.push_back (field->getFont());
            }
            else
            {
                s.images.push_back (snapshot (*box));
                s.fonts.push_back (box->getLookAndFeel().getAlertWindowMessageFont());
            }
            box->exitModalState (0);
            pump (50);
        }
        return s;
    };

    const auto boxes = shown (unmapped);
    const auto names = shown (typed);
    const char* const places[] { "header", "menu", "Delete question", "Rename box" };
    ASSERT_EQ (boxes.images.size(), std::size (places));
    ASSERT_EQ (names.images.size(), std::size (places));
    for (size_t i = 0; i < std::size (places); ++i)
    {
        SCOPED_TRACE (places[i]);
        EXPECT_EQ (missingGlyphsIn (boxes.fonts[i], unmapped), 2) << "the control case: no font has these";
        EXPECT_EQ (missingGlyphsIn (names.fonts[i], typed), 0) << "a system font with CJK characters is needed (scripts/install-deps.sh --tests)";
        EXPECT_FALSE (sameImage (boxes.images[i], names.images[i])) << "the name is drawn as missing-glyph boxes";
    }
}

TEST_F (PresetNameDisplayTest, APresetWhoseFileWentIsShownAsNotSaved)
{
    for (const bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        processor = std::make_unique<VornelAudioProcessor>();
        ASSERT_TRUE (presets().saveAsPreset ("Solo"));
        openEditor (dark, false);
        const auto saved = snapshot (nameButton());

        // Removed in a file manager; the next look at the menu reads the folder again.
        ASSERT_TRUE (presets().getPresetFile ("Solo").deleteFile());
        myPresets();
        ASSERT_FALSE (presets().getCurrentIdentity().fileBacked);
        ASSERT_TRUE (pumpUntil ([this, &saved] { return pixelsDiffering (saved, snapshot (nameButton())) > 0; }))
            << "the header shows it as saved";
        EXPECT_EQ (shownName(), "Solo");

        // The name's ink is fainter but still reads: the theme's text, dimmed.
        const auto unsaved = snapshot (nameButton());
        const auto area = nameButton().getLocalBounds().reduced (6, 4);
        const auto savedInk = measureInk (saved, area), unsavedInk = measureInk (unsaved, area);
        EXPECT_LT (unsavedInk.ratio, savedInk.ratio * 0.75);
        EXPECT_GE (unsavedInk.ratio, 3.0);

        // Saved again: shown as any saved preset.
        ASSERT_TRUE (presets().saveAsPreset ("Solo"));
        EXPECT_TRUE (pumpUntil ([this, &saved] { return pixelsDiffering (saved, snapshot (nameButton())) == 0; }));
        editor.reset();
    }
}

TEST_F (PresetNameDisplayTest, APresetFileRemovedByHandIsNoticedWithoutTheMenu)
{
    ASSERT_TRUE (presets().saveAsPreset ("Solo"));
    openEditor (false, false);
    const auto saved = snapshot (nameButton());
    pump (100); // the window has run a while with the file there

    // Removed in a file manager; nobody opens the menu, the window only runs.
    ASSERT_TRUE (presets().getPresetFile ("Solo").deleteFile());
    EXPECT_TRUE (pumpUntil ([this, &saved] { return pixelsDiffering (saved, snapshot (nameButton())) > 0; }))
        << "the header still shows it as saved";
    EXPECT_FALSE (presets().getCurrentIdentity().fileBacked);
    EXPECT_EQ (shownName(), "Solo");

    const auto menu = UserAccess::presetMenu (*editor);
    for (const auto* action : { "Rename...", "Delete" })
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            if (it.getItem().text == action)
            {
                EXPECT_FALSE (it.getItem().isEnabled) << action;
            }
        }
}

TEST_F (PresetNameDisplayTest, APresetFilePutBackByHandIsNoticedWithoutTheMenu)
{
    ASSERT_TRUE (presets().saveAsPreset ("Solo"));
    openEditor (false, false);
    const auto saved = snapshot (nameButton());
    const auto file = presets().getPresetFile ("Solo");
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));

    ASSERT_TRUE (file.deleteFile());
    ASSERT_TRUE (pumpUntil ([this] { return ! presets().getCurrentIdentity().fileBacked; }));
    ASSERT_TRUE (pumpUntil ([this, &saved] { return ! sameImage (saved, snapshot (nameButton())); }));

    // Put back as it was, from the trash say; nobody opens the menu, the window only runs.
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    EXPECT_TRUE (pumpUntil ([this, &saved] { return sameImage (saved, snapshot (nameButton())); }, 2000))
        << "the header still shows it as not saved after 2 s";
    const auto identity = presets().getCurrentIdentity();
    EXPECT_TRUE (identity.fileBacked);
    EXPECT_EQ (identity.index, 0);

    const auto menu = UserAccess::presetMenu (*editor);
    for (const auto* action : { "Rename...", "Delete" })
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            if (it.getItem().text == action)
            {
                EXPECT_TRUE (it.getItem().isEnabled) << action;
            }
        }
}

TEST_F (PresetNameDisplayTest, ArrowsPassOverAPresetWhoseFileWasRemovedByHand)
{
    for (const auto* name : { "a", "b", "c" })
        ASSERT_TRUE (presets().saveAsPreset (name));
    presets().loadUserPreset ("a");
    openEditor (false, false);
    ASSERT_TRUE (presets().getPresetFile ("b").deleteFile());

    // "b" still stands between "a" and "c" in the list read before; the arrows step over it.
    for (const auto& [button, from, to] : { std::tuple (&UserAccess::nextPresetButton, "a", "c"),
                                            std::tuple (&UserAccess::prevPresetButton, "c", "a") })
    {
        SCOPED_TRACE (juce::String (from) + " to " + to);
        ASSERT_EQ (presets().getCurrentIdentity().name, juce::String (from));
        button (*editor).triggerClick();
        EXPECT_TRUE (pumpUntil ([this, to = to] { return shownName() == to; })) << shownName();
        const auto identity = presets().getCurrentIdentity();
        EXPECT_EQ (identity.name, juce::String (to));
        EXPECT_TRUE (identity.fileBacked);
        EXPECT_EQ (modalAlert(), nullptr) << "nothing to say: the preset is passed over as the menu leaves it out";
    }
}
