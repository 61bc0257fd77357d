// Alone in its file: the X headers' macros (None, Status...) clash with JUCE's other modules.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/SelectionOwner.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace vornel::test::ui
{
namespace
{
::Atom selectionAtom (SelectionOwner::Selection selection)
{
    return selection == SelectionOwner::Selection::primary ? XA_PRIMARY
                                                           : juce::XWindowSystem::getInstance()->getAtoms().clipboard;
}

/** The window that owns the selection now, as the display says. */
::Window ownerOf (::Atom selection)
{
    auto* system = juce::XWindowSystem::getInstance();
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xGetSelectionOwner (system->getDisplay(), selection);
}

bool pumpUntil (const std::function<bool()>& condition)
{
    // Generous: only a failing test waits this long.
    const auto end = juce::Time::getMillisecondCounter() + 10000;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}
} // namespace

SelectionOwner::SelectionOwner (Selection selection, const juce::String& text)
{
    const auto utf8 = text.toStdString();
    if (! file.getFile().replaceWithData (utf8.data(), utf8.size()))
        return;

    const auto atom = selectionAtom (selection);
    const auto before = ownerOf (atom);

    const auto path = file.getFile().getFullPathName().toStdString();
    const char* const argv[] { "xclip", "-selection", selection == Selection::primary ? "primary" : "clipboard",
                               "-quiet", "-i", path.c_str(),
                               nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawnp (&pid, "xclip", &actions, nullptr, const_cast<char* const*> (argv), environ) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy (&actions);

    owning = pid > 0 && pumpUntil ([atom, before] {
                 const auto now = ownerOf (atom);
                 return now != None && now != before;
             });
}

SelectionOwner::~SelectionOwner()
{
    end();
}

void SelectionOwner::stop()
{
    if (pid > 0)
        kill (pid, SIGSTOP);
}

void SelectionOwner::end()
{
    if (pid <= 0)
        return;
    kill (pid, SIGKILL);
    while (waitpid (pid, nullptr, 0) < 0 && errno == EINTR)
    {}
    pid = 0;
}

bool waitUntilClipboardHasNoOwner()
{
    const auto clipboard = selectionAtom (SelectionOwner::Selection::clipboard);
    return pumpUntil ([clipboard] { return ownerOf (clipboard) == None; });
}
} // namespace vornel::test::ui
