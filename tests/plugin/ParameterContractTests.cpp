/*
 * Renders every host-visible parameter of a new VornelAudioProcessor as text and compares it byte
 * for byte with a recording. Each parameter contributes its ID, name, class, range, default, step
 * flags, the text it shows at six normalised positions and the values it parses from nine typed
 * strings. The processor's group ID lists and the preset manager's excluded IDs follow the
 * parameters. The processor's default saved state is compared the same way in a second file. With
 * VORNEL_WRITE_PARAMETER_CONTRACT set, the comparison helper writes both files instead of reading
 * them.
 */
#include "plugin/PluginProcessor.h"
#include "presets/PresetManager.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// The host's whole view of the parameters and the default saved state, compared byte for byte
// with recordings: hosts automate by index and ID, saved states and presets name the IDs, so
// however the parameters are declared, none of this may move. Record again only for a change
// that is meant (VORNEL_WRITE_PARAMETER_CONTRACT=1), and say why in the commit.
namespace
{
// "%a" prints a hexadecimal floating-point literal that names every bit of the value, so a one-ulp
// change in a range or default changes the recorded text; widening a float to double loses
// nothing.
juce::String exact (float value)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%a", (double) value);
    return text;
}

// Gives "name: A,B,C" and a newline; an empty list gives "name: " and the newline, so a list that
// empties still shows as a diff.
juce::String listLine (const char* name, const juce::StringArray& ids)
{
    return juce::String (name) + ": " + ids.joinIntoString (",") + "\n";
}

// Each line starts with the host index, so inserting or reordering one parameter changes every
// line after it in the recording.
juce::String describe (VornelAudioProcessor& processor)
{
    juce::String text;
    const auto& parameters = processor.getParameters();
    for (int index = 0; index < parameters.size(); ++index)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
        // A parameter that is not a RangedAudioParameter is recorded by its index alone, so the
        // range calls below are never made on it, yet its presence still changes the text.
        if (parameter == nullptr)
        {
            text << index << " not ranged\n";
            continue;
        }
        const auto& range = parameter->getNormalisableRange();
        // The three JUCE classes are tested in turn; a ranged parameter of any other class is
        // recorded as "other".
        const auto kind = dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr     ? "bool"
                          : dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr ? "choice"
                          : dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr  ? "float"
                                                                                             : "other";
        // getName (1000) allows up to 1000 characters, so no name is cut. "plain" is the
        // normalised default mapped back through the range, which records where the default lands
        // after snapping.
        text << index << " " << parameter->getParameterID() << " \"" << parameter->getName (1000) << "\" " << kind
             << " version " << parameter->getVersionHint() << " label \"" << parameter->getLabel() << "\""
             << " range " << exact (range.start) << " " << exact (range.end) << " interval " << exact (range.interval)
             << " skew " << exact (range.skew) << (range.symmetricSkew ? " symmetric" : "") << " default "
             << exact (parameter->getDefaultValue()) << " plain " << exact (parameter->convertFrom0to1 (parameter->getDefaultValue()))
             << " steps " << parameter->getNumSteps() << (parameter->isDiscrete() ? " discrete" : "")
             << (parameter->isBoolean() ? " boolean" : "") << (parameter->isAutomatable() ? " automatable" : "")
             << (parameter->isMetaParameter() ? " meta" : "") << " category " << (int) parameter->getCategory() << "\n";

        if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
            text << "  choices " << choice->choices.joinIntoString ("|") << "\n";

        text << "  text";
        // Six positions, both ends included, pin the value-to-text conversion across the whole
        // range.
        for (const auto normalised : { 0.0f, 0.1f, 0.25f, 0.5f, 0.75f, 1.0f })
            text << " \"" << parameter->getText (normalised, 1000) << "\"";
        text << "\n  reads";
        // The inputs include malformed text, unit suffixes, a comma decimal, a negative number and
        // two choice names ("Focus", "30 ips"). This fixes how every parameter parses each of
        // them.
        for (const auto* typed : { "abc", "2k", "1,5k", "1.5 s", "-3", "on", "off", "Focus", "30 ips" })
            text << " " << exact (parameter->getValueForText (typed));
        text << "\n";
    }

    using P = VornelAudioProcessor;
    // The group lists are appended after the parameters, so a change to any list's order or
    // contents shows up in the same recording.
    text << listLine ("equaliser", P::getEqParameterIds()) << listLine ("tape", P::getTapeParameterIds())
         << listLine ("distortion", P::getDistortionParameterIds()) << listLine ("compressor", P::getCompressorParameterIds())
         << listLine ("magic", P::getMagicParameterIds()) << listLine ("de-esser", P::getDeEssParameterIds())
         << listLine ("all", P::getAllParameterIds()) << listLine ("kept by presets", PresetManager::excludedParams);
    return text;
}

juce::File contractFile (const char* name)
{
    return vornel::test::fixturesFolder().getChildFile ("parameters").getChildFile (name);
}

void compareWithRecording (const char* name, const juce::MemoryBlock& bytes)
{
    const auto file = contractFile (name);
    // Only the presence of the variable is tested, so any value switches to writing, even an empty
    // one.
    if (std::getenv ("VORNEL_WRITE_PARAMETER_CONTRACT") != nullptr)
    {
        // The folder is created first so that the first recording can be written into a checkout
        // that has none.
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return;
    }
    juce::MemoryBlock recorded;
    // A missing recording fails and names its path; it never passes silently.
    ASSERT_TRUE (file.loadFileAsData (recorded)) << file.getFullPathName();
    EXPECT_TRUE (recorded == bytes) << name << " differs from " << file.getFullPathName();
    if (! (recorded == bytes))
    {
        // On a mismatch the blocks are compared again as strings, so the log shows a text diff of
        // layout.txt.
        EXPECT_EQ (recorded.toString().toStdString(), bytes.toString().toStdString());
    }
}
} // namespace

TEST (ParameterContract, TheHostsViewAndTheDefaultStateAreAsRecorded)
{
    VornelAudioProcessor processor;
    const auto description = describe (processor);
    // The text is stored as UTF-8 bytes without a terminating zero; that is exactly the form
    // recorded in layout.txt.
    compareWithRecording ("layout.txt", juce::MemoryBlock (description.toRawUTF8(), description.getNumBytesAsUTF8()));

    juce::MemoryBlock state;
    // describe sets no parameter, so this is the state of a newly constructed processor.
    processor.getStateInformation (state);
    compareWithRecording ("default-state.bin", state);
}
