#pragma once

#include "updates/StateFile.h"

#include <juce_core/juce_core.h>

/** Sentences that tell the user why a setting change could not be saved, each naming the place
    and what went wrong there. */
namespace hvk::updates::saveFailure
{
/** The update folder could not be created; `why` is the error the attempt gave. */
juce::String folderNotCreated (const juce::File& folder, const juce::String& why);

/** The lock file could not be opened; `error` is the open's errno. */
juce::String lockNotOpened (const juce::File& lockFile, int error);

/** Something other than a state file Vornel may replace stands at the state file's path. */
juce::String stateFileInTheWay (const juce::File& stateFile);

/** The new state file could not be written or moved into place. */
juce::String stateFileNotWritten (const juce::File& stateFile, const StateWrite& write);
} // namespace hvk::updates::saveFailure
