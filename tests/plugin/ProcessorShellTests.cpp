/*
 * Checks that the processor reports its name to hosts as Vornel.
 */
#include "plugin/PluginProcessor.h"

#include <gtest/gtest.h>

TEST (ProcessorShell, IsNamedVornel)
{
    VornelAudioProcessor processor;
    EXPECT_EQ (processor.getName(), "Vornel");
}
