/*
 * Test fixture that builds a whole processor inside a temporary HOME. It gives tests helpers to
 * set and read plain parameter values, randomise them, read tape snapshots, inspect the manager's
 * identity and undo history, and stage preset files. Member order matters: home is declared before
 * processor, and presets refers into processor. setIdentity writes the manager's identity fields
 * directly, so a test can place the ring position without loading anything.
 */
#pragma once

#include "plugin/PluginProcessor.h"
#include "presets/PresetManager.h"
#include "support/TestHome.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace vornel::test
{
/** A processor in a temporary HOME, so its preset folder is HOME/.config/Vornel/Presets. */
class PresetManagerTest : public ::testing::Test
{
protected:
    using Source = PresetManager::Source;
    using Snapshot = VornelAudioProcessor::TapeMachineSnapshot;
    using Problem = PresetManager::TextProblem;

    /** Preset files kept with the tests: good ones and bad ones. */
    static inline const juce::File fixtureFolder =
        vornel::test::fixturesFolder().getChildFile ("presets").getChildFile ("folder");

    ScopedTemporaryHome home; // before the processor: the manager takes its folder from HOME
    VornelAudioProcessor processor;
    // A reference into processor, valid for the fixture's lifetime because it is declared after
    // processor.
    PresetManager& presets = processor.getPresetManager();

    juce::File folder() const { return home.get().getChildFile (".config").getChildFile ("Vornel").getChildFile ("Presets"); }

    // Wraps the change in a gesture so the host and undo see one edit, and converts the plain
    // value into the parameter's 0 to 1 range. An unknown id fails the test here instead of being
    // dereferenced.
    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.getParameterStore().getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
        parameter->endChangeGesture();
    }

    // Unlike set, this does not check for null, so id must name an existing parameter.
    float value (const juce::String& id) const
    {
        auto* parameter = processor.getParameterStore().getParameter (id);
        return parameter->convertFrom0to1 (parameter->getValue());
    }

    /** Plain values of all parameters, or of the ones presets store, in host order. */
    std::vector<float> values (bool presetParametersOnly = false) const
    {
        std::vector<float> result;
        // Parameters that are not ranged are skipped, and excludedParams filters by exact id when
        // only preset parameters are wanted.
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                if (! presetParametersOnly || ! PresetManager::excludedParams.contains (ranged->getParameterID()))
                    result.push_back (ranged->convertFrom0to1 (ranged->getValue()));
        return result;
    }

    /** Every parameter, excluded ones too, at a random legal value. */
    void randomiseParameters (int seed)
    {
        // The same seed gives the same values; nextFloat yields normalised values from 0 up to but
        // not including 1.
        juce::Random random (seed);
        for (auto* p : processor.getParameters())
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (random.nextFloat());
            p->endChangeGesture();
        }
    }

    std::array<Snapshot, 3> snapshots() const
    {
        // Reads the three machines, indices 0 to 2, in order.
        return { processor.getTapeMachineSnapshot (0), processor.getTapeMachineSnapshot (1), processor.getTapeMachineSnapshot (2) };
    }

    static std::array<Snapshot, 3> oddSnapshots()
    {
        // Arbitrary non-round values, one of them 1/3, mixing 0 and 1 in the last field, so a
        // snapshot that is not carried through unchanged shows up in a comparison.
        return { Snapshot { 1.1f, 0.123456f, 0.7f, 0.01f, 3.3f, 2.2f, 0 },
                 Snapshot { 17.25f, 0.9f, 0.25f, 0.6f, 0.1f, 0.3f, 1 },
                 Snapshot { 0.1f, 1.0f / 3.0f, 0.0f, 1.0f, 6.0f, 4.0f, 0 } };
    }

    void expectIdentity (Source source, int index, const juce::String& name, bool fileBacked) const
    {
        const auto identity = presets.getCurrentIdentity();
        EXPECT_EQ ((int) identity.source, (int) source);
        EXPECT_EQ (identity.index, index);
        EXPECT_EQ (identity.name, name);
        EXPECT_EQ (identity.fileBacked, fileBacked);
    }

    // Takes source as an int so tests can pass values outside the enum; fileBacked is always
    // cleared.
    void setIdentity (int source, int index, const juce::String& name)
    {
        // Holds the manager's identityLock while writing, so the four fields change together.
        const juce::ScopedLock lock (presets.identityLock);
        presets.currentSource = (Source) source;
        presets.currentIndex = index;
        presets.currentName = name;
        presets.currentFileBacked = false;
    }

    juce::StringArray undoSteps()
    {
        processor.getParameterStore().copyState(); // the store records undo steps when it flushes
        return processor.getUndoManager().getUndoDescriptions();
    }

    juce::StringArray filesInFolder() const
    {
        juce::StringArray names;
        // Lists files and directories one level deep, sorted case-sensitively so the order is
        // stable.
        for (const auto& f : folder().findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    void copyFixtures() const
    {
        // Creates the preset folder first, since the temporary HOME starts without it. A failed
        // assertion returns from this helper but not from the calling test.
        ASSERT_TRUE (folder().createDirectory().wasOk());
        for (const auto& f : fixtureFolder.findChildFiles (juce::File::findFiles, false))
            ASSERT_TRUE (f.copyFileTo (folder().getChildFile (f.getFileName())));
    }

    /** The member names of a parsed JSON object, in order. */
    static juce::StringArray memberNames (const juce::var& object)
    {
        juce::StringArray names;
        // A var that is not an object yields an empty list.
        if (auto* o = object.getDynamicObject())
            for (int i = 0; i < o->getProperties().size(); ++i)
                names.add (o->getProperties().getName (i).toString());
        return names;
    }
};
} // namespace vornel::test
