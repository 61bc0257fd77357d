#pragma once

#include <juce_core/juce_core.h>

namespace vornel::test
{
/** The source tree's fixtures folder, found through the link the build puts beside the test
    programs. No source path is compiled in, so every checkout builds the tests from the same
    compiler cache entries. */
inline juce::File fixturesFolder()
{
    static const juce::File folder =
        juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("fixtures").getLinkedTarget();
    return folder;
}
} // namespace vornel::test
