#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace vornel::test
{
/** Points HOME (and so JUCE's user folders) at a fresh temporary folder for one test. */
class ScopedTemporaryHome
{
public:
    ScopedTemporaryHome()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("vornel-home", {}, false))
    {
        folder.createDirectory();
        if (auto* old = std::getenv ("HOME"))
            previous = old;
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedTemporaryHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        folder.deleteRecursively();
    }

    const juce::File& get() const noexcept { return folder; }

private:
    juce::File folder;
    juce::String previous;
};
} // namespace vornel::test
