/*
 * Builds the user-facing sentences that explain why a setting change could not be saved. Each
 * public function names the path involved, quoted. Where possible it describes what actually
 * stands there, found with lstat through kindAt, rather than only the raw error. Error codes
 * become lowercase text through strerror_r, so they can sit inside a sentence.
 */
#include "updates/SaveFailure.h"

#include <string.h>
#include <sys/stat.h>

namespace hvk::updates::saveFailure
{
namespace
{
juce::String quoted (const juce::File& file)
{
    return "\"" + file.getFullPathName() + "\"";
}

juce::String errorText (int error)
{
    // The GNU strerror_r: the worker may not share strerror's buffer with other threads.
    char buffer[256] {};
    // The GNU variant returns a pointer that may point to the buffer or to a static string; either
    // way it is copied into the juce::String at once.
    return juce::String (::strerror_r (error, buffer, sizeof (buffer))).toLowerCase();
}

/** What stands at a path, as "a folder", "a named pipe", "a file"...; empty when nothing does. */
juce::String kindAt (const juce::File& file)
{
    struct stat info
    {};

    // lstat does not follow links, so a symbolic link is reported as a link rather than as its
    // target.
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};

    if (S_ISREG (info.st_mode))
        return "a file";
    if (S_ISDIR (info.st_mode))
        return "a folder";
    if (S_ISLNK (info.st_mode))
        return "a symbolic link";
    if (S_ISFIFO (info.st_mode))
        return "a named pipe";
    if (S_ISSOCK (info.st_mode))
        return "a socket";
    // Whatever remains after the tests above, such as character or block devices, is named a
    // device.
    return "a device";
}
} // namespace

juce::String folderNotCreated (const juce::File& folder, const juce::String& why)
{
    // Name the entry in the way when there is one: "file exists" alone says little.
    for (auto place = folder; place.getParentDirectory() != place; place = place.getParentDirectory())
        if (const auto kind = kindAt (place); kind.isNotEmpty())
        {
            // isDirectory follows links, so a link to a folder breaks out and falls back to the
            // reported error.
            if (! place.isDirectory())
                return "The folder " + quoted (folder) + " could not be created: " + quoted (place) + " is " + kind
                       + ", not a folder.";
            break;
        }

    return "The folder " + quoted (folder) + " could not be created (" + why.toLowerCase() + ").";
}

juce::String lockNotOpened (const juce::File& lockFile, int error)
{
    // A regular file at the path says nothing useful about the failure, so it falls through to the
    // errno text.
    if (const auto kind = kindAt (lockFile); kind.isNotEmpty() && kind != "a file")
        return "The lock file " + quoted (lockFile) + " could not be opened: it is " + kind + ".";

    return "The lock file " + quoted (lockFile) + " could not be opened (" + errorText (error) + ").";
}

juce::String stateFileInTheWay (const juce::File& stateFile)
{
    auto kind = kindAt (stateFile);

    // A regular file is described either as over kMaximumStateFileBytes or as unreadable, so the
    // user can tell the two cases apart.
    if (kind == "a file")
        kind = stateFile.getSize() > kMaximumStateFileBytes
                   ? "a file larger than " + juce::String (kMaximumStateFileBytes) + " bytes"
                   : juce::String ("a file that cannot be read");

    return "The state file " + quoted (stateFile) + " could not be written: " + kind
           + " stands in its place and is left as it is.";
}

juce::String stateFileNotWritten (const juce::File& stateFile, const StateWrite& write)
{
    // Any failure other than temporaryFile is reported as the final move into place.
    if (write.failure == StateWrite::Failure::temporaryFile)
        return "No new state file could be written in the folder " + quoted (stateFile.getParentDirectory()) + " ("
               + errorText (write.error) + ").";

    return "The new state file could not be moved into place as " + quoted (stateFile) + " (" + errorText (write.error)
           + ").";
}
} // namespace hvk::updates::saveFailure
