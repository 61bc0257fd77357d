// Preset text on a whole processor: copied, pasted and applied, good and hostile.

#include "plugin/PluginProcessor.h"
#include "presets/PresetJson.h"
#include "presets/PresetManager.h"
#include "presets/PresetManagerTest.h"
#include "support/FakeDesktopServices.h"

#include <gtest/gtest.h>

#include <functional>

using vornel::test::PresetManagerTest;

// Each paste must restore the copied values and snapshots over a different preset, and one undo
// step must take the paste back, including a change still pending when the paste began.
TEST_F (PresetManagerTest, CopyThenPasteRestoresSettingsInOneUndoStep)
{
    vornel::test::FakeDesktopServices desktop;
    presets.loadFactoryPreset (7);
    // Randomising after the factory load makes the copied values differ from factory preset 7's
    // own, so a paste that merely reloaded that preset would fail the comparison.
    randomiseParameters (21);
    processor.setTapeMachineSnapshots (oddSnapshots());
    const auto copied = values (true);

    presets.copyPresetToClipboard (desktop);
    const auto parsed = vornel::presetjson::parse (desktop.clipboard);
    ASSERT_TRUE (parsed.has_value());
    EXPECT_EQ (memberNames (*parsed), (juce::StringArray { "version", "name", "parameters", "tapeSnapshots" }));
    // The copied name is the loaded factory preset's, even though its parameters were changed
    // afterwards.
    EXPECT_EQ (parsed->getProperty ("name", {}).toString(), getFactoryPresets()[7].name);
    // No carriage return or line feed may appear, so the copied text is a single line.
    EXPECT_FALSE (desktop.clipboard.containsAnyOf ("\r\n"));

    presets.loadArtistPreset (4);
    set ("HP_FREQ", 300.0f); // a change of its own, still waiting for the store to record it
    // This is taken after the pending HP_FREQ change, so the undo check also covers a change the
    // store had not recorded when the paste began.
    const auto beforePaste = values();

    EXPECT_EQ (presets.pasteClipboardText (desktop.read()), Problem::none);
    EXPECT_EQ (values (true), copied);
    EXPECT_EQ (snapshots(), oddSnapshots());
    // A paste claims no file: the source is User, the position is -1, the name is the fixed
    // "Pasted" rather than the copied name, and it is not file-backed.
    expectIdentity (Source::User, -1, "Pasted", false);

    EXPECT_EQ (undoSteps()[0], "Paste Preset");
    ASSERT_TRUE (processor.getUndoManager().undo());
    EXPECT_EQ (values(), beforePaste) << "one undo step takes back the whole paste, and only it";
}

// Each text is refused with its own Problem. After every case, the values, the snapshots, the undo
// list and the current identity must be exactly as before.
TEST_F (PresetManagerTest, BadPastedTextsChangeNothing)
{
    // Forty nested arrays inside an otherwise valid object do not parse, and that is reported as
    // notAnObject, like any other text that fails to parse.
    const auto tooDeep = "{\"version\": 1, \"parameters\": {}, \"x\": " + juce::String::repeatedString ("[", 40)
                         + juce::String::repeatedString ("]", 40) + "}";
    // More than a megabyte of padding around a valid preset gives tooLarge, so size is judged
    // apart from whether the content would apply.
    const auto tooLarge = "{\"version\": 1, \"parameters\": {\"HP_FREQ\": 50}, \"pad\": \""
                          + juce::String::repeatedString ("x", 1024 * 1024) + "\"}";

    const struct
    {
        juce::String text;
        // Only a zero-length text counts as emptyText; blanks alone give notAnObject. "{}" gives
        // wrongVersion, so the version is checked before the parameters. 4294967297 is 2^32 + 1,
        // which a cut to 32 bits would turn into 1. 0.5 read as an integer is 0. Both must stay
        // wrong.
        Problem problem;
    } cases[] {
        { "", Problem::emptyText },
        { "   ", Problem::notAnObject },
        { "Drums | Punch Glue", Problem::notAnObject },
        { "[{\"version\": 1, \"parameters\": {}}]", Problem::notAnObject },
        { "\"{}\"", Problem::notAnObject },
        { "{\"version\": 1, \"parameters\": {\"HP_FREQ\": 50}", Problem::notAnObject },
        { "{\"version\": 1, \"parameters\": {\"HP_FREQ\": 50}} trailing", Problem::notAnObject },
        { tooDeep, Problem::notAnObject },
        { tooLarge, Problem::tooLarge },
        { "{}", Problem::wrongVersion },
        { "{\"parameters\": {\"HP_FREQ\": 50}}", Problem::wrongVersion },
        { "{\"version\": 2, \"parameters\": {\"HP_FREQ\": 50}}", Problem::wrongVersion },
        { "{\"version\": \"2\", \"parameters\": {\"HP_FREQ\": 50}}", Problem::wrongVersion },
        { "{\"version\": 0.5, \"parameters\": {\"HP_FREQ\": 50}}", Problem::wrongVersion },
        { "{\"version\": 1e999, \"parameters\": {\"HP_FREQ\": 50}}", Problem::wrongVersion },
        { "{\"version\": 4294967297, \"parameters\": {\"HP_FREQ\": 50}}", Problem::wrongVersion },
        { "{\"version\": 1}", Problem::noParameters },
        { "{\"version\": 1, \"parameters\": [50]}", Problem::noParameters },
        { "{\"version\": 1, \"parameters\": \"HP_FREQ=50\"}", Problem::noParameters },
        { "{\"version\": 1, \"parameters\": null}", Problem::noParameters },
    };

    presets.loadArtistPreset (2);
    randomiseParameters (8);
    const auto before = values();
    const auto beforeSnapshots = snapshots();
    const auto steps = undoSteps();

    for (const auto& c : cases)
    {
        // Only the first 60 characters label a failure, so the megabyte case does not flood the
        // output.
        const auto label = c.text.substring (0, 60);
        EXPECT_EQ (presets.applyPresetText (c.text), c.problem) << label;
        EXPECT_EQ (values(), before) << label;
        EXPECT_EQ (snapshots(), beforeSnapshots) << label;
        EXPECT_EQ (undoSteps(), steps) << label;
        expectIdentity (Source::Artist, 2, "Ilvo", false);
    }
}

// Pasted text is read as loosely as a file. The version may be the string "1". Key order, unknown
// keys and the text's own name do not matter. Numeric strings count as numbers, and a value that
// is not a number leaves the default. Out-of-range numbers clamp. A tapeSnapshots member that is
// not an array keeps the default snapshots.
TEST_F (PresetManagerTest, PastedTextIsReadAsLooselyAsTheFileFormatAllows)
{
    // OS_FACTOR starts at 0, so reading 2 afterwards can only come from the text.
    set ("OS_FACTOR", 0.0f);
    const auto text = juce::String::fromUTF8 (
        "{\"parameters\": {\"HP_FREQ\": \"120\", \"NOT_A_PARAMETER\": 1, \"OS_FACTOR\": 2, \"B1_GAIN\": \"nan\", "
        "\"B2_GAIN\": 1e300, \"HP_ON\": true, \"LP_FREQ\": {}}, \"name\": \"Ignored \xf0\x9f\x98\x80\", \"version\": \"1\", "
        "\"tapeSnapshots\": \"none\"}");

    EXPECT_EQ (presets.applyPresetText (text), Problem::none);
    EXPECT_EQ (value ("HP_FREQ"), 120.0f);
    EXPECT_EQ (value ("OS_FACTOR"), 2.0f) << "an excluded parameter named by the text is set";
    EXPECT_EQ (value ("B1_GAIN"), processor.getParameterStore().getParameter ("B1_GAIN")->convertFrom0to1 (processor.getParameterStore().getParameter ("B1_GAIN")->getDefaultValue()))
        << "not a number: left at its default";
    EXPECT_EQ (value ("B2_GAIN"), processor.getParameterStore().getParameterRange ("B2_GAIN").end) << "past the range: nearest legal value";
    EXPECT_EQ (value ("HP_ON"), 1.0f);
    EXPECT_EQ (value ("LP_FREQ"), processor.getParameterStore().getParameter ("LP_FREQ")->convertFrom0to1 (processor.getParameterStore().getParameter ("LP_FREQ")->getDefaultValue()))
        << "an object is no number: left at its default";
    expectIdentity (Source::User, -1, "Pasted", false);
    EXPECT_EQ (snapshots()[1], defaultTapeMachineSnapshots()[1]) << "no snapshot array: the rebuilt defaults stay";

    // A version of 1.9 is read as the integer 1. With an empty parameters object, every parameter
    // checked below must return to its default, which shows that an apply resets before setting
    // what the text names.
    EXPECT_EQ (presets.applyPresetText ("{\"version\": 1.9, \"parameters\": {}}"), Problem::none) << "read as an integer";
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged != nullptr && ! PresetManager::excludedParams.contains (ranged->getParameterID()))
        {
            // The check compares normalised 0..1 values with a small allowance for float rounding.
            EXPECT_NEAR (ranged->getValue(), ranged->getDefaultValue(), 1.0e-6f) << ranged->getParameterID();
        }
    }
}

// Each extreme number goes through three paths: a saved state, pasted text and a preset file.
// Every path must clamp it to the range start or end, and only nan falls back to the default.
TEST_F (PresetManagerTest, InfiniteAndOverflowingNumbersTakeTheNearestLegalValueOnEveryPath)
{
    enum Expected
    {
        rangeStart,
        rangeEnd,
        parameterDefault
    };

    // As text, the form a state's attribute holds; in JSON as a number where JSON can write one,
    // as text otherwise (and both ways where it can).
    const struct
    {
        const char* text;
        // This chooses whether the JSON paths write the value bare or quoted. The saved-state path
        // ignores it, since an XML attribute is always text.
        bool jsonNumber;
        // "inf" has no JSON number form, so it is tried only as text. 1e400 overflows even a
        // double. 1e39 fits a double but exceeds the largest float, which catches a check made
        // only before narrowing to float.
        Expected expected;
    } cases[] {
        { "inf", false, rangeEnd },
        { "-inf", false, rangeStart },
        { "1e400", true, rangeEnd },
        { "1e400", false, rangeEnd },
        { "-1e400", true, rangeStart },
        { "1e39", true, rangeEnd },
        { "-1e39", true, rangeStart },
        { "-1e39", false, rangeStart },
        { "1e300", true, rangeEnd },
        { "-99999", true, rangeStart },
        { "nan", false, parameterDefault },
    };

    vornel::test::FakeDesktopServices desktop;
    const auto json = [] (const juce::String& id, const char* text, bool number) {
        const auto value = number ? juce::String (text) : "\"" + juce::String (text) + "\"";
        return "{\"version\": 1, \"name\": \"Odd\", \"parameters\": {\"" + id + "\": " + value + "}}";
    };

    const struct
    {
        const char* name;
        std::function<void (const juce::String&, const char*, bool)> apply;
    } paths[] {
        { "saved state",
          [this] (const juce::String& id, const char* text, bool) {
              const std::string xml = "<PARAMETERS VORNEL_STATE_VERSION=\"10\"><PARAM id=\"" + id.toStdString()
                                      + "\" value=\"" + text + "\"/></PARAMETERS>";
              juce::MemoryOutputStream block;
              // The block follows the layout JUCE's XML state helpers read: a marker int, the
              // text's byte length, the text, then a closing zero byte.
              block.writeInt (0x21324356);
              block.writeInt ((int) xml.size());
              block.write (xml.data(), xml.size());
              block.writeByte (0);
              processor.setStateInformation (block.getData(), (int) block.getDataSize());
          } },
        { "pasted text",
          [&] (const juce::String& id, const char* text, bool number) {
              desktop.clipboard = json (id, text, number);
              // An ASSERT inside a lambda ends only the lambda, so a refused paste is reported and
              // the value check still runs.
              ASSERT_EQ (presets.pasteClipboardText (desktop.read()), Problem::none);
          } },
        { "preset file",
          [&] (const juce::String& id, const char* text, bool number) {
              ASSERT_TRUE (folder().createDirectory().wasOk());
              ASSERT_TRUE (folder().getChildFile ("Odd.vnpreset").replaceWithText (json (id, text, number)));
              presets.refreshUserPresetList();
              presets.loadUserPreset ("Odd");
              // This confirms the load took place, so the value check is not reading a preset left
              // by an earlier iteration.
              ASSERT_EQ (presets.getCurrentIdentity().name, "Odd");
          } },
    };

    for (const auto* id : { "B1_GAIN", "HP_FREQ", "SAT_MIX", "CONSOLE_MODE" })
    {
        auto& parameter = *processor.getParameterStore().getParameter (id);
        const auto& range = parameter.getNormalisableRange();
        // The array is indexed by Expected, so its order must match the enum's.
        const float expectedValues[] { range.start, range.end, parameter.convertFrom0to1 (parameter.getDefaultValue()) };

        for (const auto& c : cases)
        {
            for (const auto& path : paths)
            {
                // Before every path, the value is set to 37% of the normalised range, which
                // matches no expected outcome, so a path that ignored the text fails.
                set (id, range.convertFrom0to1 (0.37f)); // neither end nor the default
                path.apply (id, c.text, c.jsonNumber);
                EXPECT_EQ (value (id), expectedValues[c.expected])
                    << id << " = " << c.text << (c.jsonNumber ? " (JSON number)" : " (text)") << " through the " << path.name;
            }
        }
    }
}

// A value that is no number counts as an absent key and leaves the default. The rest of the preset
// is still applied: an out-of-range gain, a choice past the last, and a parameter missing from the
// text.
TEST_F (PresetManagerTest, AValueThatIsNoNumberCountsAsMissingInPastedTextAndInFiles)
{
    const auto plainDefault = [this] (const char* id) {
        auto& parameter = *processor.getParameterStore().getParameter (id);
        return parameter.convertFrom0to1 (parameter.getDefaultValue());
    };

    // What the parameters hold afterwards: a value that is no number is as if its key were
    // absent (a preset resets to the defaults first), the rest of the preset is still applied.
    const struct
    {
        const char* value; // as the JSON holds it
        // "1500 Hz" is read by its leading number. Empty or blank strings, other strings, objects,
        // arrays and null all give the default.
        float expected;    // B1_FREQ
    } cases[] {
        { "\"abc\"", plainDefault ("B1_FREQ") },
        { "\"\"", plainDefault ("B1_FREQ") },
        { "\" \"", plainDefault ("B1_FREQ") },
        { "\"k\"", plainDefault ("B1_FREQ") },
        { "{}", plainDefault ("B1_FREQ") },
        { "[1000]", plainDefault ("B1_FREQ") },
        { "null", plainDefault ("B1_FREQ") },
        { "\"1500 Hz\"", 1500.0f },
        { "1500", 1500.0f },
    };

    vornel::test::FakeDesktopServices desktop;
    const auto text = [] (const char* b1Freq) {
        // OUTPUT_GAIN 1000 and CONSOLE_MODE 7 lie past their ranges and must clamp to 24 and 3.
        // B2_GAIN is left out on purpose.
        return "{\"version\":1,\"name\":\"Odd\",\"parameters\":{\"OUTPUT_GAIN\":1000,\"B1_FREQ\":" + juce::String (b1Freq)
               + ",\"CONSOLE_MODE\":7}}";
    };
    const struct
    {
        const char* name;
        std::function<void (const juce::String&)> apply;
    } paths[] {
        { "pasted text",
          [&] (const juce::String& t) {
              desktop.clipboard = t;
              ASSERT_EQ (presets.pasteClipboardText (desktop.read()), Problem::none);
          } },
        { "preset file",
          [&] (const juce::String& t) {
              ASSERT_TRUE (folder().createDirectory().wasOk());
              ASSERT_TRUE (folder().getChildFile ("Odd.vnpreset").replaceWithText (t));
              presets.refreshUserPresetList();
              presets.loadUserPreset ("Odd");
              ASSERT_EQ (presets.getCurrentIdentity().name, "Odd");
          } },
    };

    for (const auto& path : paths)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (path.name) + ": B1_FREQ " + c.value);
            // B1_FREQ is moved so that a kept value would show. B2_GAIN is moved so that its
            // return to 0 proves the reset to defaults.
            set ("B1_FREQ", 4321.0f);
            set ("B2_GAIN", 5.0f);
            path.apply (text (c.value));
            EXPECT_EQ (value ("B1_FREQ"), c.expected);
            EXPECT_EQ (value ("OUTPUT_GAIN"), 24.0f) << "past the range: nearest legal value";
            EXPECT_EQ (value ("CONSOLE_MODE"), 3.0f) << "past the choices: the last";
            EXPECT_EQ (value ("B2_GAIN"), 0.0f) << "absent: its default";
        }
    }
}
