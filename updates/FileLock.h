#pragma once

#include <juce_core/juce_core.h>

namespace hvk::updates
{
/** A scoped, exclusive, non-waiting advisory lock on one lock file, shared by every instance of
    the user in any process. The lock belongs to the open file description, so two locks in one
    process exclude each other exactly like two processes do. A lock held elsewhere and a file that
    cannot be opened (missing folder, permissions, a symbolic link in its place) are both not held:
    the caller skips its work and tries again later; isUnusable tells the second apart. */
class FileLock
{
public:
    explicit FileLock (const juce::File& lockFile);
    ~FileLock();

    bool isHeld() const noexcept { return fd >= 0; }

    /** True when the lock file could not be opened at all: no wait makes the lock available. */
    bool isUnusable() const noexcept { return unusable; }

    /** errno of the failed open, when unusable. */
    int openError() const noexcept { return error; }

private:
    int fd = -1;
    bool unusable = false;
    int error = 0;

    JUCE_DECLARE_NON_COPYABLE (FileLock)
};
} // namespace hvk::updates
