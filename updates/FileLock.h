#pragma once

#include <juce_core/juce_core.h>

namespace hvk::updates
{
/** A scoped, exclusive, non-waiting advisory lock on one lock file, shared by every instance of
    the user in any process. The lock belongs to the open file description, so two locks in one
    process exclude each other exactly like two processes do. A lock held elsewhere and a file that
    cannot be opened (missing folder, permissions, a symbolic link in its place) look the same:
    the caller skips its work and tries again later. */
class FileLock
{
public:
    explicit FileLock (const juce::File& lockFile);
    ~FileLock();

    bool isHeld() const noexcept { return fd >= 0; }

private:
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (FileLock)
};
} // namespace hvk::updates
