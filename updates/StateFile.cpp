#include "updates/StateFile.h"

#include "updates/Json.h"

#include "common/UserFiles.h"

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

/** Writes the state into a new temporary file beside the state file, flushed to disk, then hands
    it to `place` (a rename, or a link that never replaces anything). */
template <typename Place>
bool writeThroughTemporary (const juce::File& stateFile, const juce::var& state, Place&& place)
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
        ok = place (temporaryPath.toRawUTF8(), stateFile.getFullPathName().toRawUTF8()) == 0;

    if (! ok)
        ::unlink (temporaryPath.toRawUTF8());

    return ok;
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

bool writeStateFile (const juce::File& stateFile, const juce::var& state)
{
    return writeThroughTemporary (stateFile, state, ::rename);
}

bool writeNewStateFile (const juce::File& stateFile, const juce::var& state)
{
    // link() fails with EEXIST whatever stands at the path, even a dangling link; the temporary
    // name is removed afterwards either way.
    return writeThroughTemporary (stateFile, state, [] (const char* from, const char* to) {
        const auto linked = ::link (from, to);
        ::unlink (from);
        return linked;
    });
}

void setKey (juce::var& state, const char* key, const juce::var& value)
{
    if (auto* object = state.getDynamicObject())
        object->setProperty (key, value);
}
} // namespace hvk::updates
