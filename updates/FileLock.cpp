#include "updates/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace hvk::updates
{
FileLock::FileLock (const juce::File& lockFile)
{
    // Close-on-exec so a host that spawns a helper does not hand it the lock.
    const int descriptor = ::open (lockFile.getFullPathName().toRawUTF8(),
                                   O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                                   S_IRUSR | S_IWUSR);

    if (descriptor < 0)
    {
        unusable = true;
        error = errno;
        return;
    }

    if (::flock (descriptor, LOCK_EX | LOCK_NB) != 0)
    {
        ::close (descriptor);
        return;
    }

    fd = descriptor;
}

FileLock::~FileLock()
{
    if (fd >= 0)
    {
        ::flock (fd, LOCK_UN);
        ::close (fd);
    }
}
} // namespace hvk::updates
