#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vornel::test
{
/** What a disk can hold where the product expects one of its files, other than a regular file of
    a size that fits: each must be refused without blocking and left exactly as it is. */
enum class OddEntry
{
    namedPipe,
    linkToDevZero,
    linkToPipe,
    folder,
    danglingLink,
    oversizedFile
};

inline constexpr OddEntry allOddEntries[] = { OddEntry::namedPipe, OddEntry::linkToDevZero, OddEntry::linkToPipe,
                                              OddEntry::folder, OddEntry::danglingLink, OddEntry::oversizedFile };

inline const char* nameOf (OddEntry entry)
{
    switch (entry)
    {
        case OddEntry::namedPipe: return "named pipe";
        case OddEntry::linkToDevZero: return "link to /dev/zero";
        case OddEntry::linkToPipe: return "link to a named pipe";
        case OddEntry::folder: return "folder";
        case OddEntry::danglingLink: return "dangling link";
        case OddEntry::oversizedFile: return "oversized file";
    }

    return "?";
}

/** Puts `entry` at `path`, creating its folder. The oversized file holds `oversizedText`, which the
    caller makes one byte longer than its reader's limit; a folder holds one file; a link's pipe
    sits beside it, named like it plus ".pipe". */
inline void makeOddEntry (OddEntry entry, const juce::File& path, const juce::String& oversizedText)
{
    ASSERT_TRUE (path.getParentDirectory().createDirectory().wasOk());
    const auto at = path.getFullPathName().toStdString();
    const auto pipe = at + ".pipe";

    switch (entry)
    {
        case OddEntry::namedPipe: ASSERT_EQ (::mkfifo (at.c_str(), 0600), 0); break;
        case OddEntry::linkToDevZero: ASSERT_EQ (::symlink ("/dev/zero", at.c_str()), 0); break;
        case OddEntry::linkToPipe:
            ASSERT_EQ (::mkfifo (pipe.c_str(), 0600), 0);
            ASSERT_EQ (::symlink (pipe.c_str(), at.c_str()), 0);
            break;
        case OddEntry::folder:
            ASSERT_TRUE (path.createDirectory().wasOk());
            ASSERT_TRUE (path.getChildFile ("keep").replaceWithText ("kept"));
            break;
        case OddEntry::danglingLink: ASSERT_EQ (::symlink ((at + ".missing").c_str(), at.c_str()), 0); break;
        case OddEntry::oversizedFile: ASSERT_TRUE (path.replaceWithText (oversizedText)); break;
    }
}

/** What stands at path, precisely enough that a replacement, rewrite or removal shows: its kind
    and inode, a link's target and what that is, a file's bytes, a folder's entries. */
inline std::string describeEntry (const juce::File& path)
{
    const auto at = path.getFullPathName().toStdString();
    struct stat info
    {};

    if (::lstat (at.c_str(), &info) != 0)
        return "nothing";

    auto text = std::to_string (info.st_mode & S_IFMT) + " inode " + std::to_string (info.st_ino);

    if (S_ISLNK (info.st_mode))
    {
        char target[4096] {};
        const auto length = ::readlink (at.c_str(), target, sizeof (target) - 1);
        text += " to " + std::string (target, length > 0 ? static_cast<size_t> (length) : 0u);
        struct stat targetInfo
        {};
        if (::stat (at.c_str(), &targetInfo) == 0)
            text += " (" + std::to_string (targetInfo.st_mode & S_IFMT) + " inode " + std::to_string (targetInfo.st_ino) + ")";
    }
    else if (S_ISREG (info.st_mode))
    {
        juce::MemoryBlock bytes;
        path.loadFileAsData (bytes);
        text += " holding " + bytes.toString().toStdString();
    }
    else if (S_ISDIR (info.st_mode))
    {
        for (const auto& child : path.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
            text += " " + child.getFileName().toStdString() + "=" + child.loadFileAsString().toStdString();
    }

    return text;
}

/** Runs `work` on a thread of its own and waits up to `limit` for it to return. If it has not by
    then, the test fails and the process ends at once: a thread stuck in a system call cannot be
    stopped, and a hang must fail the run rather than stall it. */
template <typename Work>
void returnsWithin (std::chrono::seconds limit, const std::string& what, Work&& work)
{
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;

    std::thread thread ([&] {
        work();
        const std::lock_guard lock (mutex);
        done = true;
        condition.notify_all();
    });

    std::unique_lock lock (mutex);

    if (! condition.wait_for (lock, limit, [&] { return done; }))
    {
        ADD_FAILURE() << what << " did not return within " << limit.count() << " s; ending the test process";
        std::fflush (stdout);
        std::_Exit (1);
    }

    lock.unlock();
    thread.join();
}
} // namespace vornel::test
