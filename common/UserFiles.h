#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <string>

/** Reading the files the product finds in the user's folders: update state, presets, the
    Standalone's settings and saved states. Anything can stand where one of them is expected (a
    named pipe, a link to a device, a folder), and none of it may block or fill memory. */
namespace vornel::files
{
/** What readRegularFile found at a path. */
enum class ReadStatus
{
    read,    ///< a regular file of at most the limit; its bytes are in the result
    missing, ///< nothing at all stands there, not even a dangling link: the place is free
    refused  ///< something stands there that is not read: leave it where it is
};

struct ReadResult
{
    ReadStatus status = ReadStatus::missing;
    std::string bytes;
};

/** Reads a regular file (or a link to one) of at most maxBytes bytes, without ever blocking:
    a pipe, device, socket, folder, dangling link, larger file, unreadable file or read error is
    refused, untouched. */
ReadResult readRegularFile (const juce::File& file, size_t maxBytes);

/** True when nothing at all stands at file's path, not even a dangling link. */
bool nothingAt (const juce::File& file);
} // namespace vornel::files
