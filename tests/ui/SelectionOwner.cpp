// Alone in its file: the X headers' macros (None, Status...) clash with JUCE's other modules.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/SelectionOwner.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

// Declared for posix_spawnp, so that each xclip started here inherits this process's environment,
// including whatever names the X display.
extern char** environ;

namespace vornel::test::ui
{
namespace
{
::Atom selectionAtom (SelectionOwner::Selection selection)
{
    // PRIMARY has a predefined atom, while CLIPBOARD has none, so its atom comes from those JUCE's
    // X window system interned on its own connection.
    return selection == SelectionOwner::Selection::primary ? XA_PRIMARY
                                                           : juce::XWindowSystem::getInstance()->getAtoms().clipboard;
}

/** The window that owns the selection now, as the display says. */
::Window ownerOf (::Atom selection)
{
    auto* system = juce::XWindowSystem::getInstance();
    // XGetSelectionOwner asks the server, so the answer is the owner at this moment rather than
    // one this process remembers.
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xGetSelectionOwner (system->getDisplay(), selection);
}

// The condition is checked before the loop runs, so one that already holds returns true at once;
// otherwise the message loop runs in 10 ms slices until the condition holds or the timeout has
// passed.
bool pumpUntil (const std::function<bool()>& condition, juce::uint32 timeoutMilliseconds = 10000)
{
    // Generous: only a failing test waits this long.
    const auto end = juce::Time::getMillisecondCounter() + timeoutMilliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        // The loop runs instead of a sleep, so this process's own timers and X events, a
        // LoopSelectionOwner's among them, are handled while the caller waits.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    return true;
}
} // namespace

SelectionOwner::SelectionOwner (Selection selection, const juce::String& text)
{
    const auto utf8 = text.toStdString();
    // When the text cannot be written, pid stays 0 and owning stays false, so owns() reports false
    // and end() does nothing.
    if (! file.getFile().replaceWithData (utf8.data(), utf8.size()))
        return;

    const auto atom = selectionAtom (selection);
    // The owner before the spawn is kept so that the wait below does not take that earlier owner
    // for xclip.
    const auto before = ownerOf (atom);

    const auto path = file.getFile().getFullPathName().toStdString();
    // -quiet keeps xclip in the foreground, so pid stays the process that holds the selection and
    // can be stopped, killed and reaped.
    const char* const argv[] { "xclip", "-selection", selection == Selection::primary ? "primary" : "clipboard",
                               "-quiet", "-i", path.c_str(),
                               nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // xclip's output and errors go to /dev/null rather than into the test's output.
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    // After a failed spawn, pid is set back to 0, which every other method reads as "no xclip".
    if (posix_spawnp (&pid, "xclip", &actions, nullptr, const_cast<char* const*> (argv), environ) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy (&actions);

    // Ownership needs an owner that is neither None nor the earlier one; if xclip has not taken
    // the selection within the 10 s default, owning stays false while xclip may still run.
    owning = pid > 0 && pumpUntil ([atom, before] {
                 const auto now = ownerOf (atom);
                 return now != None && now != before;
             });
}

SelectionOwner::~SelectionOwner()
{
    // Ending xclip here means that no child outlives the object while still holding the selection.
    end();
}

void SelectionOwner::stop()
{
    // SIGSTOP keeps the process and its selection in place, but it stops answering; end() still
    // works on it, because SIGKILL ends a stopped process too.
    if (pid > 0)
        kill (pid, SIGSTOP);
}

void SelectionOwner::end()
{
    if (pid <= 0)
        return;
    // After SIGKILL the blocking waitpid reaps the child and is retried when a signal interrupts
    // it; pid = 0 then makes a second end(), such as the destructor's, do nothing.
    kill (pid, SIGKILL);
    while (waitpid (pid, nullptr, 0) < 0 && errno == EINTR)
    {}
    pid = 0;
}

bool SelectionOwner::waitUntilEnded()
{
    // True at once when no xclip runs; otherwise a non-blocking waitpid runs inside the loop, and
    // pid is cleared once the child is reaped so that end() never signals that number again.
    return pid <= 0 || pumpUntil ([this] {
               if (waitpid (pid, nullptr, WNOHANG) != pid)
                   return false;
               pid = 0;
               return true;
           });
}

bool waitUntilClipboardHasNoOwner()
{
    const auto clipboard = selectionAtom (SelectionOwner::Selection::clipboard);
    // Nothing owns the selection once the server reports None for it, as after xclip was ended.
    return pumpUntil ([clipboard] { return ownerOf (clipboard) == None; });
}

std::optional<size_t> bytesAnotherProgramPastes()
{
    juce::TemporaryFile output;
    const auto path = output.getFile().getFullPathName().toStdString();
    const char* const argv[] { "xclip", "-selection", "clipboard", "-o", nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // xclip -o writes what it pastes to its standard output, here a file that is created or
    // emptied, so the file's size after xclip exits is the byte count.
    posix_spawn_file_actions_addopen (&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t reader = 0;
    const auto started = posix_spawnp (&reader, "xclip", &actions, nullptr, const_cast<char* const*> (argv), environ) == 0;
    posix_spawn_file_actions_destroy (&actions);
    if (! started)
        return std::nullopt;

    // The loop runs meanwhile: this process may be the owner.
    const auto ended = pumpUntil ([reader] { return waitpid (reader, nullptr, WNOHANG) == reader; }, 5000);
    if (! ended)
    {
        // On timeout the reader is killed and reaped, so no child outlives the call.
        kill (reader, SIGKILL);
        while (waitpid (reader, nullptr, 0) < 0 && errno == EINTR)
        {}
        return std::nullopt;
    }
    // The exit status is not read: the result is whatever xclip wrote before it ended, 0 when it
    // wrote nothing.
    return (size_t) output.getFile().getSize();
}
} // namespace vornel::test::ui

namespace vornel::test::ui
{
// Holds its own X connection and an invisible 1×1 window, takes CLIPBOARD with it, and reads that
// connection only from a 5 ms timer on the message thread; the owning flag and the transfer count
// are read through LoopSelectionOwner.
class LoopSelectionOwner::Service final : private juce::Timer
{
public:
    explicit Service (Answer a) : answer (std::move (a))
    {
        auto& x = *juce::X11Symbols::getInstance();
        juce::XWindowSystem::getInstance(); // loads the X functions
        // A connection of its own, so requests to this owner are read only when the timer polls
        // it, never by JUCE's own event handling.
        display = x.xOpenDisplay (nullptr);
        if (display == nullptr)
            return;
        window = x.xCreateWindow (display, x.xDefaultRootWindow (display), 0, 0, 1, 1, 0, 0, InputOnly, nullptr, 0, nullptr);
        clipboard = x.xInternAtom (display, "CLIPBOARD", False);
        targets = x.xInternAtom (display, "TARGETS", False);
        incr = x.xInternAtom (display, "INCR", False);
        type = x.xInternAtom (display, answer.type, False);
        // A reader may give up and destroy its window while parts are still on their way: the
        // writes to it then fail, which Xlib's own handler would end the process for.
        previousErrorHandler = x.xSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });
        // XSetSelectionOwner returns no status, so ownership is confirmed by asking the server
        // back.
        x.xSetSelectionOwner (display, clipboard, window, CurrentTime);
        owning = x.xGetSelectionOwner (display, clipboard) == window;
        // Served from the message loop, and from nowhere else.
        startTimer (5);
    }

    ~Service() override
    {
        stopTimer();
        if (display == nullptr)
            return;
        auto& x = *juce::X11Symbols::getInstance();
        x.xDestroyWindow (display, window); // gives up the selection
        // XSync lets the destroy reach the server while the silent handler is still set, so any
        // error from it is dropped before the previous handler comes back.
        x.xSync (display, False);
        x.xCloseDisplay (display);
        x.xSetErrorHandler (previousErrorHandler);
    }

    bool owning = false;
    int transfersEnded = 0;

private:
    void timerCallback() override
    {
        auto& x = *juce::X11Symbols::getInstance();
        while (x.xPending (display) > 0)
        {
            XEvent event {};
            x.xNextEvent (display, &event);
            // PropertyDelete on the property of the transfer under way means that the reader took
            // the last part; SelectionClear means that another client took CLIPBOARD.
            if (event.type == SelectionRequest)
                answerRequest (event.xselectionrequest);
            else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete
                     && event.xproperty.window == partsTo && event.xproperty.atom == partsProperty)
                sendNextPart();
            else if (event.type == SelectionClear)
                owning = false;
        }
    }

    void answerRequest (const XSelectionRequestEvent& request)
    {
        auto& x = *juce::X11Symbols::getInstance();
        // A requestor that names no property gets the answer in a property named after the target.
        const auto property = request.property != None ? request.property : request.target;

        if (request.target == targets)
        {
            // TARGETS is answered with two atoms, TARGETS itself and the answer's type, as 32-bit
            // items, which Xlib takes as longs.
            const long list[] { (long) targets, (long) type };
            x.xChangeProperty (display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                               reinterpret_cast<const unsigned char*> (list), 2);
        }
        else if (answer.inParts)
        {
            // Told of the requestor's deletions, each of which asks for the next part.
            x.xSelectInput (display, request.requestor, PropertyChangeMask);
            // For example, announced 0 with 1,100,000 bytes gives the INCR header a lower bound of
            // 0 instead of the real size.
            const long size = answer.announced >= 0 ? answer.announced : (long) answer.bytes.size();
            // The INCR property carries no data; the first part goes out once the requestor
            // deletes it, which timerCallback sees as PropertyDelete.
            x.xChangeProperty (display, request.requestor, property, incr, 32, PropModeReplace,
                               reinterpret_cast<const unsigned char*> (&size), 1);
            // Only one transfer in parts is kept: a new INCR request replaces the state of the one
            // before it.
            partsTo = request.requestor;
            partsProperty = property;
            sent = 0;
            partsDone = false;
        }
        else
        {
            write (request.requestor, property, answer.bytes);
        }

        // Every branch ends with a SelectionNotify, after which the requestor reads the property.
        XEvent notify {};
        notify.xselection.type = SelectionNotify;
        notify.xselection.display = display;
        notify.xselection.requestor = request.requestor;
        notify.xselection.selection = request.selection;
        notify.xselection.target = request.target;
        notify.xselection.property = property;
        notify.xselection.time = request.time;
        x.xSendEvent (display, request.requestor, False, NoEventMask, &notify);
        x.xFlush (display);
    }

    void sendNextPart()
    {
        // For example, with 150,000 bytes and no stall the parts are 65,536, 65,536 and 18,928
        // bytes, then an empty one; with stallAfter 100,000 they stop after 65,536 and 34,464, and
        // the transfer never ends.
        if (partsDone || sent >= answer.stallAfter)
            return;
        constexpr size_t partBytes = 64 * 1024; // whole items of every size
        const auto part = answer.bytes.substr (sent, std::min (partBytes, answer.stallAfter - sent));
        sent += part.size();
        partsDone = part.empty(); // the empty part ends the transfer
        write (partsTo, partsProperty, part);
        if (partsDone)
        {
            ++transfersEnded;
            // Once the transfer has ended, the requestor's window no longer reports property
            // changes to this connection.
            juce::X11Symbols::getInstance()->xSelectInput (display, partsTo, NoEventMask);
        }
        juce::X11Symbols::getInstance()->xFlush (display);
    }

    /** Bytes as items of the answer's size: Xlib takes 16-bit items as shorts, 32-bit ones as longs. */
    void write (::Window requestor, ::Atom property, const std::string& bytes)
    {
        auto& x = *juce::X11Symbols::getInstance();
        const auto* data = reinterpret_cast<const unsigned char*> (bytes.data());
        if (answer.format == 16)
        {
            // An odd trailing byte is dropped, since only whole 2-byte items are sent.
            std::vector<short> items (bytes.size() / 2);
            std::memcpy (items.data(), bytes.data(), items.size() * 2);
            x.xChangeProperty (display, requestor, property, type, 16, PropModeReplace,
                               reinterpret_cast<const unsigned char*> (items.data()), (int) items.size());
        }
        else if (answer.format == 32)
        {
            std::vector<long> items (bytes.size() / 4);
            for (size_t i = 0; i < items.size(); ++i)
            {
                std::uint32_t item = 0;
                // Each 4 bytes are read in native byte order as an unsigned value, so widening it
                // to long never extends the sign.
                std::memcpy (&item, bytes.data() + 4 * i, 4);
                items[i] = (long) item;
            }
            x.xChangeProperty (display, requestor, property, type, 32, PropModeReplace,
                               reinterpret_cast<const unsigned char*> (items.data()), (int) items.size());
        }
        else
        {
            x.xChangeProperty (display, requestor, property, type, 8, PropModeReplace, data, (int) bytes.size());
        }
    }

    Answer answer;
    // Kept so that the destructor can put back the handler that was set before.
    XErrorHandler previousErrorHandler = nullptr;
    ::Display* display = nullptr;
    ::Window window = 0;
    ::Atom clipboard = None, targets = None, incr = None, type = None;

    // The transfer in parts under way.
    ::Window partsTo = 0;
    ::Atom partsProperty = None;
    size_t sent = 0;
    // Starts as true, so PropertyDelete events seen before any INCR request send nothing.
    bool partsDone = true;
};

// The Service is built here, so CLIPBOARD is taken at construction and service is never null.
LoopSelectionOwner::LoopSelectionOwner (Answer answer) : service (std::make_unique<Service> (std::move (answer))) {}

LoopSelectionOwner::~LoopSelectionOwner() = default;

bool LoopSelectionOwner::owns() const noexcept
{
    // Becomes false once the timer handles a SelectionClear, and was false from the start when the
    // display could not be opened.
    return service->owning;
}

int LoopSelectionOwner::transfersEnded() const noexcept
{
    return service->transfersEnded;
}
} // namespace vornel::test::ui
