#include "common/UserFiles.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vornel::files
{
namespace
{
struct Descriptor
{
    int fd = -1;

    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
};

ReadResult refused() { return { ReadStatus::refused, {} }; }
} // namespace

bool nothingAt (const juce::File& file)
{
    struct stat info
    {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) != 0 && errno == ENOENT;
}

ReadResult readRegularFile (const juce::File& file, size_t maxBytes)
{
    if (file == juce::File())
        return refused();

    const auto* path = file.getFullPathName().toRawUTF8();
    struct stat info
    {};

    // Checked before opening, so a device is never even opened.
    if (::stat (path, &info) != 0)
        return nothingAt (file) ? ReadResult {} : refused();

    if (! S_ISREG (info.st_mode))
        return refused();

    // Non-blocking and without a controlling terminal: whatever replaced the file since the stat,
    // opening it returns at once. The descriptor is checked again below.
    Descriptor descriptor { ::open (path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) };

    if (descriptor.fd < 0 || ::fstat (descriptor.fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size < 0
        || static_cast<unsigned long long> (info.st_size) > maxBytes)
        return refused();

    // Reads one byte past the limit at most: the file may have grown since the fstat.
    const auto capacity = maxBytes == static_cast<size_t> (-1) ? maxBytes : maxBytes + 1;
    ReadResult result { ReadStatus::read, {} };
    result.bytes.resize (std::min (static_cast<size_t> (info.st_size) + 1, capacity));
    size_t filled = 0;

    for (;;)
    {
        if (filled == result.bytes.size())
        {
            if (filled >= capacity)
                return refused();

            result.bytes.resize (std::min (filled * 2, capacity));
        }

        const auto count = ::read (descriptor.fd, result.bytes.data() + filled, result.bytes.size() - filled);

        if (count < 0 && errno == EINTR)
            continue;

        if (count < 0)
            return refused();

        if (count == 0)
            break;

        filled += static_cast<size_t> (count);
    }

    if (filled > maxBytes)
        return refused();

    result.bytes.resize (filled);
    return result;
}
} // namespace vornel::files
