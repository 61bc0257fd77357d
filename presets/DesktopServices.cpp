#include "presets/DesktopServices.h"
#include "presets/SystemClipboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace
{
#if JUCE_LINUX || JUCE_BSD
/** Opens a folder in the desktop's file manager without leaving a child behind. JUCE's own
    File::revealToUser forks a shell and never waits for it, so every click left a defunct
    process once the shell had ended (at once when no file manager is installed). Here the child
    forks the shell and ends; it is waited for at once, and the shell, orphaned, is reaped by
    the system. */
void openFolderDetached (const juce::File& folder)
{
    // The same programs JUCE tries, in its order; the path goes in as an argument, never
    // through the shell's parser. Error output is dropped: a missing program is expected.
    static constexpr const char* script =
        "exec 2>/dev/null; xdg-open \"$1\" || /etc/alternatives/x-www-browser \"$1\" || firefox \"$1\" "
        "|| mozilla \"$1\" || google-chrome \"$1\" || chromium-browser \"$1\" || opera \"$1\" || konqueror \"$1\"";

    // Everything the children need is built before forking: after fork only exec and _exit run.
    const auto path = folder.getFullPathName().toStdString();
    const char* const argv[] { "/bin/sh", "-c", script, "vornel-open", path.c_str(), nullptr };

    const pid_t child = fork();
    if (child == 0)
    {
        setsid();
        if (fork() == 0)
            execv (argv[0], const_cast<char* const*> (argv));
        _exit (0);
    }

    if (child > 0)
        while (waitpid (child, nullptr, 0) < 0 && errno == EINTR)
        {}
}
#endif
} // namespace

void SystemDesktopServices::copyTextToClipboard (const juce::String& text)
{
    juce::SystemClipboard::copyTextToClipboard (text);
}

void SystemDesktopServices::readClipboardText (juce::Component& asker, size_t maximumBytes, std::function<void (ClipboardText)> done)
{
    vornel::systemclipboard::readTextAsync (asker, maximumBytes, std::move (done));
}

void SystemDesktopServices::revealToUser (const juce::File& file)
{
#if JUCE_LINUX || JUCE_BSD
    // As File::revealToUser does: a folder itself, else the folder holding the file.
    if (file.isDirectory())
        openFolderDetached (file);
    else if (file.getParentDirectory().exists())
        openFolderDetached (file.getParentDirectory());
#else
    file.revealToUser();
#endif
}
