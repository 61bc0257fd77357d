#include "updates/StateFile.h"

#include "updates/Json.h"

#include "common/UserFiles.h"

#include <cerrno>
#include <cstdio>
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

int renameWithoutReplacing (const char* from, const char* to)
{
    return ::renameat2 (AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

bool unsupported (int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

/** Puts the temporary file at `to` only while nothing stands there; 0, or -1 with errno set. */
int placeWithoutReplacing (const char* from, const char* to)
{
    auto& calls = newFileCalls();

    // link() fails with EEXIST whatever stands at the path, even a dangling link.
    if (calls.link (from, to) == 0)
        return 0;

    if (errno == EEXIST)
        return -1;

    // No hard links here (vfat, exFAT, some network and FUSE mounts answer EPERM or
    // EOPNOTSUPP): move the file itself instead, still never over anything.
    if (calls.renameNoReplace (from, to) == 0)
        return 0;

    if (! unsupported (errno))
        return -1;

    // Not even that (NFS, CIFS, older FUSE): every instance takes the lock before coming here, so
    // a place found free stays free for the rename, except to other programs.
    if (! vornel::files::nothingAt (juce::File (juce::CharPointer_UTF8 (to))))
    {
        errno = EEXIST;
        return -1;
    }

    return ::rename (from, to);
}

/** Writes the state into a new temporary file beside the state file, flushed to disk, then hands
    it to `place` (a rename, or a placing that never replaces anything). */
template <typename Place>
StateWrite writeThroughTemporary (const juce::File& stateFile, const juce::var& state, Place&& place)
{
    const auto text = json::toSingleLine (state);
    const auto temporary = stateFile.getSiblingFile (stateFile.getFileName() + "." + juce::Uuid().toString() + ".tmp");
    const auto& temporaryPath = temporary.getFullPathName();

    const int fd = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);

    if (fd < 0)
        return { StateWrite::Failure::temporaryFile, errno };

    // fsync before the rename: after a crash the state file is then the old or the new one,
    // never an empty file left by a rename that reached the disk before the data.
    StateWrite result;

    if (! writeAll (fd, text.toRawUTF8(), text.getNumBytesAsUTF8()) || ::fsync (fd) != 0)
        result = { StateWrite::Failure::temporaryFile, errno };

    if (::close (fd) != 0 && result)
        result = { StateWrite::Failure::temporaryFile, errno };

    if (result && place (temporaryPath.toRawUTF8(), stateFile.getFullPathName().toRawUTF8()) != 0)
        result = { StateWrite::Failure::placing, errno };

    // Still there after a failure or a link; gone after a rename.
    ::unlink (temporaryPath.toRawUTF8());
    return result;
}
} // namespace

StateRead readStateFile (const juce::File& stateFile)
{
    const auto file = vornel::files::readRegularFile (stateFile, static_cast<size_t> (kMaximumStateFileBytes));
    StateRead result { emptyObject(), file.status == vornel::files::ReadStatus::refused };

    if (file.status != vornel::files::ReadStatus::read || ! json::isValidUtf8 (file.bytes.data(), file.bytes.size()))
        return result;

    auto parsed = json::parse (juce::String::fromUTF8 (file.bytes.data(), static_cast<int> (file.bytes.size())));

    if (parsed.has_value() && parsed->getDynamicObject() != nullptr)
        result.state = *parsed;

    return result;
}

StateWrite writeStateFile (const juce::File& stateFile, const juce::var& state)
{
    return writeThroughTemporary (stateFile, state, ::rename);
}

StateWrite writeNewStateFile (const juce::File& stateFile, const juce::var& state)
{
    return writeThroughTemporary (stateFile, state, placeWithoutReplacing);
}

NewFileCalls& newFileCalls()
{
    static NewFileCalls calls { ::link, renameWithoutReplacing };
    return calls;
}

void setKey (juce::var& state, const char* key, const juce::var& value)
{
    if (auto* object = state.getDynamicObject())
        object->setProperty (key, value);
}
} // namespace hvk::updates
