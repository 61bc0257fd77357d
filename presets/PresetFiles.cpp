#include "presets/PresetFiles.h"

#include "presets/PresetFileNames.h"
#include "presets/PresetJson.h"

#include "common/UserFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vornel::presetfiles
{
namespace
{
/** Closes a descriptor on every path out of a function; close() errors are checked where a
    write depends on them. */
struct Descriptor
{
    int fd = -1;

    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }

    bool closeChecked() noexcept
    {
        const auto result = ::close (fd);
        fd = -1;
        return result == 0;
    }
};

bool writeAll (int fd, const char* data, size_t size) noexcept
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);

        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }

        if (written == 0)
            return false;

        data += written;
        size -= (size_t) written;
    }

    return true;
}

/** A new, empty, hidden file in folder that nobody else can have opened. The name is short and
    does not end in the preset extension, so a failed clean-up never shows up as a preset. */
juce::File createTemporaryFile (const juce::File& folder, Descriptor& descriptor)
{
    juce::Random random;

    for (int attempt = 0; attempt < 16; ++attempt)
    {
        const auto name = ".vnpreset-" + juce::String::toHexString (random.nextInt64()) + ".tmp";
        auto file = childFileInFolder (folder, name);

        if (file == juce::File())
            return {};

        descriptor.fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

        if (descriptor.fd >= 0)
            return file;

        if (errno != EEXIST && errno != EINTR)
            return {};
    }

    return {};
}

/** Makes a finished rename survive a power cut; a folder that cannot be synced changes nothing. */
void syncFolder (const juce::File& folder) noexcept
{
    Descriptor descriptor { ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_CLOEXEC) };

    if (descriptor.fd >= 0)
        ::fsync (descriptor.fd);
}
} // namespace

juce::File childFileInFolder (const juce::File& folder, const juce::String& fileName)
{
    const auto& folderPath = folder.getFullPathName();
    const auto separator = juce::File::getSeparatorString();

    if (fileName.isEmpty() || fileName == "." || fileName == ".." || fileName.contains (separator)
        || ! folderPath.startsWith (separator))
        return {};

    juce::File file (folderPath.endsWith (separator) ? folderPath + fileName
                                                     : folderPath + separator + fileName);

    if (file.getParentDirectory() != folder || file.getFileName() != fileName)
        return {};

    return file;
}

bool writeFileAtomically (const juce::File& target, const juce::String& text)
{
    if (target == juce::File())
        return false;

    const auto folder = target.getParentDirectory();

    if (childFileInFolder (folder, target.getFileName()) != target || ! folder.isDirectory())
        return false;

    Descriptor descriptor;
    const auto temporary = createTemporaryFile (folder, descriptor);

    if (temporary == juce::File())
        return false;

    const auto* bytes = text.toRawUTF8();
    const auto written = writeAll (descriptor.fd, bytes, text.getNumBytesAsUTF8())
                         && ::fsync (descriptor.fd) == 0
                         && descriptor.closeChecked()
                         && ::rename (temporary.getFullPathName().toRawUTF8(),
                                      target.getFullPathName().toRawUTF8())
                                == 0;

    if (! written)
    {
        ::unlink (temporary.getFullPathName().toRawUTF8());
        return false;
    }

    syncFolder (folder);
    return true;
}

std::optional<juce::String> readTextFile (const juce::File& file, size_t maxBytes)
{
    const auto read = vornel::files::readRegularFile (file, maxBytes);

    if (read.status != vornel::files::ReadStatus::read)
        return std::nullopt;

    const auto* bytes = read.bytes.data();
    auto size = read.bytes.size();

    if (size >= 3 && (unsigned char) bytes[0] == 0xef && (unsigned char) bytes[1] == 0xbb && (unsigned char) bytes[2] == 0xbf)
    {
        bytes += 3;
        size -= 3;
    }

    if (! presetjson::isValidUtf8 (bytes, size))
        return std::nullopt;

    return juce::String::fromUTF8 (bytes, (int) size);
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    if (a == juce::File() || b == juce::File())
        return false;

    struct stat infoA
    {
    }, infoB {};

    return ::stat (a.getFullPathName().toRawUTF8(), &infoA) == 0
           && ::stat (b.getFullPathName().toRawUTF8(), &infoB) == 0
           && infoA.st_dev == infoB.st_dev
           && infoA.st_ino == infoB.st_ino;
}

juce::Array<juce::File> findPresetFiles (const juce::File& folder)
{
    if (! folder.isDirectory())
        return {};

    auto found = folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, false,
                                        juce::String ("*") + presetFileExtension,
                                        juce::File::FollowSymlinks::yes);

    // JUCE 7 matches the wildcard ignoring case everywhere, but a preset's file is its name plus
    // this exact extension: where the file system tells letter case apart, "A.VNPRESET" is no
    // preset's file, would be listed and then never load.
    const auto caseSensitive = juce::File::areFileNamesCaseSensitive();
    found.removeIf ([caseSensitive] (const juce::File& file) {
        const auto name = file.getFileName();
        return caseSensitive ? ! name.endsWith (presetFileExtension) : ! name.endsWithIgnoreCase (presetFileExtension);
    });

    return found;
}
} // namespace vornel::presetfiles
