#include "updates/StateFile.h"

#include "updates/Json.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace hvk::updates
{
namespace
{
juce::var emptyObject()
{
    return juce::var (new juce::DynamicObject());
}

/** The file's bytes, or nothing when it is missing, not a regular file, unreadable or above the
    limit. Non-blocking, so a FIFO put in the file's place cannot hang the worker. */
std::optional<std::string> readBytes (const juce::File& file, juce::int64 limit)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0)
        return std::nullopt;

    std::string bytes;
    struct stat info
    {};
    bool ok = ::fstat (fd, &info) == 0 && S_ISREG (info.st_mode);

    char buffer[16384];

    while (ok)
    {
        const auto n = ::read (fd, buffer, sizeof (buffer));

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0)
            ok = false;
        else if (n == 0)
            break;
        else
            bytes.append (buffer, static_cast<size_t> (n));

        // Read one byte past the limit at most: enough to know the file is too large.
        if (limit >= 0 && static_cast<juce::int64> (bytes.size()) > limit)
            ok = false;
    }

    ::close (fd);
    return ok ? std::optional<std::string> (std::move (bytes)) : std::nullopt;
}

bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto n = ::write (fd, data, size);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            return false;

        data += n;
        size -= static_cast<size_t> (n);
    }

    return true;
}
} // namespace

juce::var readStateFile (const juce::File& stateFile, bool applySizeLimit)
{
    const auto bytes = readBytes (stateFile, applySizeLimit ? kMaximumStateFileBytes : -1);

    if (! bytes.has_value() || ! json::isValidUtf8 (bytes->data(), bytes->size()))
        return emptyObject();

    auto parsed = json::parse (juce::String::fromUTF8 (bytes->data(), static_cast<int> (bytes->size())));

    if (! parsed.has_value() || parsed->getDynamicObject() == nullptr)
        return emptyObject();

    return *parsed;
}

bool writeStateFile (const juce::File& stateFile, const juce::var& state)
{
    const auto text = json::toSingleLine (state);
    const auto temporary = stateFile.getSiblingFile (stateFile.getFileName() + "." + juce::Uuid().toString() + ".tmp");
    const auto& temporaryPath = temporary.getFullPathName();

    const int fd = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);

    if (fd < 0)
        return false;

    // fsync before the rename: after a crash the state file is then the old or the new one,
    // never an empty file left by a rename that reached the disk before the data.
    bool ok = writeAll (fd, text.toRawUTF8(), text.getNumBytesAsUTF8()) && ::fsync (fd) == 0;
    ok = (::close (fd) == 0) && ok;

    if (ok)
        ok = ::rename (temporaryPath.toRawUTF8(), stateFile.getFullPathName().toRawUTF8()) == 0;

    if (! ok)
        ::unlink (temporaryPath.toRawUTF8());

    return ok;
}

void setKey (juce::var& state, const char* key, const juce::var& value)
{
    if (auto* object = state.getDynamicObject())
        object->setProperty (key, value);
}
} // namespace hvk::updates
