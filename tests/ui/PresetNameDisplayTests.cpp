// Preset names as the header and the preset menu show them: long names shortened in the middle so
// names that end apart look apart, control characters drawn as blanks, and a user preset that no
// file holds shown as not saved.

#include "ui/EditorUserSupport.h"
#include "ui/ShownName.h"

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
