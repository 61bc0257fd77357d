#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include "support/PrivateUserFolders.h"

// The test body runs on the message thread, as the editor and the host's program calls do.
int main (int argc, char** argv)
{
    const vornel::test::ScopedPrivateUserFolders folders;
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
