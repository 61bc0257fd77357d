#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <unistd.h>

namespace vornel::test
{
/** Points HOME (and so JUCE's user folders) at a fresh temporary folder for one test, with
    XDG_CONFIG_HOME unset. */
class ScopedTemporaryHome
{
public:
    ScopedTemporaryHome()
        // A name of its own per process: ctest starts many test processes at the same moment,
        // and "first name not yet taken" would hand two of them the same folder.
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("vornel-home-" + juce::String (static_cast<int> (getpid())) + "-"
                                     + juce::Uuid().toDashedString()))
    {
        folder.createDirectory();
        if (auto* old = std::getenv ("HOME"))
            previous = old;
        // The machine's own XDG_CONFIG_HOME would send the update files out of this HOME.
        if (auto* old = std::getenv ("XDG_CONFIG_HOME"))
            previousConfigHome = old;
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");
    }

    ~ScopedTemporaryHome()
    {
        setenv ("HOME", previous.toRawUTF8(), 1);
        if (previousConfigHome.has_value())
            setenv ("XDG_CONFIG_HOME", previousConfigHome->toRawUTF8(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");
        folder.deleteRecursively();
    }

    const juce::File& get() const noexcept { return folder; }

private:
    juce::File folder;
    juce::String previous;
    std::optional<juce::String> previousConfigHome;
};
} // namespace vornel::test
