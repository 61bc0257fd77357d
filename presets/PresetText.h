#pragma once

#include "presets/FactoryPresets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

/** What a user preset file and preset text on the clipboard hold, and how they are read and built.

    A file is one line of JSON: {"version": 1, "name": ..., "created": ..., "modified": ...,
    "parameters": {ID: plain value, ...}, "tapeSnapshots": [...]}; clipboard text is the same
    without "created" and "modified". Readers accept members in any order and ignore unknown
    ones; only "version" 1 with a "parameters" object is a preset. */
namespace vornel::presettext
{
/** Why a text or value is not a preset; `none` when it is one. */
enum class Problem
{
    none,
    emptyText,    ///< nothing to read
    tooLarge,     ///< more than vornel::presetjson::maximumTextBytes of UTF-8
    unreadable,   ///< no text to read: the clipboard could not be read
    notAnObject,  ///< not JSON, too deeply nested, or not a JSON object
    wrongVersion, ///< "version" does not read as 1 (a missing one reads as 0)
    noParameters  ///< "parameters" is missing or not an object
};

/** A preset as read: its name (converted to text, empty when missing), its assignments in the
    order they stand, and its "tapeSnapshots" member as it was (void when missing). */
struct PresetDocument
{
    juce::String name;
    std::vector<ParameterAssignment> assignments;
    juce::var tapeSnapshots;
};

struct Reading
{
    Problem problem = Problem::notAnObject;
    PresetDocument document;

    bool isPreset() const noexcept { return problem == Problem::none; }
};

/** A preset's value for one parameter: a number, true or false, or text that starts with a
    number (files may be edited by hand), read as a saved state reads one
    (vornel::parameterValueFromVar): infinite or overflowing numbers become the largest float of
    their sign (the parameter then takes its nearest legal value). What is not a number (text
    such as "abc", null, NaN, an object or an array) gives nothing: the value counts as missing. */
std::optional<float> readParameterValue (const juce::var& value);

/** Reads a parsed value as a preset. Parameter values go through readParameterValue: one that
    counts as missing is left out rather than handed to a parameter, so the preset leaves that
    parameter at its default, as when the key is absent. */
Reading readPreset (const juce::var& value);

/** Parses preset text (pasted or read from a file) and reads it as a preset. */
Reading readPresetText (const juce::String& text);

/** An integer as juce::var converts one (a fraction truncated, text read as its leading
    integer, true as 1), without its undefined behaviour for doubles past the int range: those
    are clamped, and non-finite numbers give the fallback. Void, objects and arrays give the
    fallback too. */
int readInteger (const juce::var& value, int fallback);

/** A value as text: a string as it is; a number or boolean as juce::var writes it; void,
    objects and arrays as the empty text (so a preset named by an object gets no name). */
juce::String readText (const juce::var& value);

/** The "parameters" object of a processor: every ranged parameter whose ID is not excluded, in the
    processor's order, as its plain value (a float widened to a double). */
juce::var captureParameters (juce::AudioProcessor& processor, const juce::StringArray& excludedIds);

/** A local time in the files' form: 2025-03-07T14:05:09.250+01:00, or Z for a zero offset.
    Written without printf's floating point, which follows the host's number locale. */
juce::String formatTimestamp (juce::Time time);

/** One line of preset-file JSON with the members in the file order. */
juce::String makeFileText (const juce::String& name, const juce::String& created, const juce::String& modified,
                           const juce::var& parameters, const juce::var& tapeSnapshots);

/** One line of clipboard preset text: "version", "name", "parameters", "tapeSnapshots". */
juce::String makeClipboardText (const juce::String& name, const juce::var& parameters, const juce::var& tapeSnapshots);
} // namespace vornel::presettext
