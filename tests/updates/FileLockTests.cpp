/*
 * Tests the advisory file lock. A second FileLock on a held file is refused, even in the same
 * process, until the first is destroyed. Locks exclude other processes that use flock and are
 * excluded by them. A file that cannot be opened, such as a symbolic link or one in a missing
 * folder, reports the lock as not held. A freshly created lock file is empty and has mode 0600.
 */
#include "updates/FileLock.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using hvk::updates::FileLock;

namespace
{
/** In a child process: tries the lock without waiting; exits 0 when it got it, 1 when not. Only
    async-signal-safe calls after fork. */
int tryLockInChild (const char* path)
{
    // A separate process makes the check cover exclusion between processes. LOCK_NB makes the
    // child fail at once instead of blocking while the parent holds the lock.
    const pid_t child = ::fork();

    if (child == 0)
    {
        const int fd = ::open (path, O_RDWR | O_CREAT, 0600);
        ::_exit (fd >= 0 && ::flock (fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
    }

    int status = 0;
    ::waitpid (child, &status, 0);
    // A child that did not exit normally yields -1, which matches neither expected result.
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
} // namespace

TEST (FileLock, ExcludesASecondLockInTheSameProcessUntilReleased)
{
    vornel::test::ScopedTemporaryHome home;
    const auto file = home.get().getChildFile ("vornel.lock");

    {
        const FileLock first (file);
        ASSERT_TRUE (first.isHeld());
        EXPECT_TRUE (file.existsAsFile());
        EXPECT_EQ (file.getSize(), 0);

        // Inside one process the second lock must also be refused rather than shared.
        const FileLock second (file);
        EXPECT_FALSE (second.isHeld());
    }

    const FileLock again (file);
    EXPECT_TRUE (again.isHeld());
}

TEST (FileLock, ExcludesOtherProcesses)
{
    vornel::test::ScopedTemporaryHome home;
    const auto file = home.get().getChildFile ("vornel.lock");
    const auto path = file.getFullPathName().toStdString();

    {
        const FileLock held (file);
        ASSERT_TRUE (held.isHeld());
        EXPECT_EQ (tryLockInChild (path.c_str()), 1);
    }

    EXPECT_EQ (tryLockInChild (path.c_str()), 0);

    // And the other way round: a lock held by another process keeps ours out until it ends.
    int ready[2];
    int release[2];
    // The two pipes order the steps. The child reports through ready whether it took the lock,
    // then waits on release, so the parent's attempt happens while the child surely holds the
    // lock.
    ASSERT_EQ (::pipe (ready), 0);
    ASSERT_EQ (::pipe (release), 0);
    const pid_t child = ::fork();

    if (child == 0)
    {
        // There is no O_CREAT here because the file already exists from the locks above. Without
        // LOCK_NB the child waits until it gets the lock.
        const int fd = ::open (path.c_str(), O_RDWR);
        const char ok = (fd >= 0 && ::flock (fd, LOCK_EX) == 0) ? 'y' : 'n';
        (void) ::write (ready[1], &ok, 1);
        char ignored;
        (void) ::read (release[0], &ignored, 1);
        ::_exit (0);
    }

    char ok = 0;
    ASSERT_EQ (::read (ready[0], &ok, 1), 1);
    ASSERT_EQ (ok, 'y');
    EXPECT_FALSE (FileLock (file).isHeld());

    (void) ::write (release[1], "x", 1);
    int status = 0;
    ::waitpid (child, &status, 0);
    // The child has exited and its descriptor is closed, which drops its flock, so our lock
    // succeeds again.
    EXPECT_TRUE (FileLock (file).isHeld());

    for (int fd : { ready[0], ready[1], release[0], release[1] })
        ::close (fd);
}

TEST (FileLock, UnopenableFilesLookHeldElsewhere)
{
    vornel::test::ScopedTemporaryHome home;
    const auto target = home.get().getChildFile ("target.lock");
    const auto link = home.get().getChildFile ("vornel.lock");
    ASSERT_TRUE (target.create().wasOk());
    ASSERT_TRUE (target.createSymbolicLink (link, true));

    // A link is refused even though its target exists, and a missing parent folder is not created.
    EXPECT_FALSE (FileLock (link).isHeld());
    EXPECT_FALSE (FileLock (home.get().getChildFile ("missing/vornel.lock")).isHeld());

    const auto fresh = home.get().getChildFile ("fresh.lock");
    {
        const FileLock lock (fresh);
        ASSERT_TRUE (lock.isHeld());
    }

    struct stat info
    {};
    ASSERT_EQ (::stat (fresh.getFullPathName().toRawUTF8(), &info), 0);
    // Masking with 0777 keeps only the permission bits, so 0600 means read and write for the owner
    // alone.
    EXPECT_EQ (info.st_mode & 0777, 0600u);
}
