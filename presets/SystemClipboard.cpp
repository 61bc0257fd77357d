#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX || JUCE_BSD
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "presets/SystemClipboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#if JUCE_LINUX || JUCE_BSD
namespace juce
{
// The hidden window JUCE owns the selections with when this process copies; JUCE declares it in
// no header.
extern ::Window juce_messageWindowHandle;
} // namespace juce
#endif

namespace vornel::systemclipboard
{
namespace
{
using Clock = std::chrono::steady_clock;

ClipboardText fromWholeText (const juce::String& text, size_t maximumBytes)
{
    if (text.getNumBytesAsUTF8() > maximumBytes)
        return { ClipboardText::Outcome::tooLarge, {} };
    return { ClipboardText::Outcome::read, text };
}

#if JUCE_LINUX || JUCE_BSD
/** Latin-1 bytes (X11's STRING) as UTF-8. */
std::string latin1ToUtf8 (const std::string& bytes)
{
    std::string out;
    out.reserve (bytes.size());
    for (const auto c : bytes)
    {
        const auto b = (unsigned char) c;
        if (b < 0x80)
        {
            out.push_back ((char) b);
        }
        else
        {
            out.push_back ((char) (0xc0 | (b >> 6)));
            out.push_back ((char) (0x80 | (b & 0x3f)));
        }
    }
    return out;
}
#endif

/** One read of the clipboard. On X11: the CLIPBOARD selection, on a display connection and a
    hidden window of its own, so the owner's answers come to this connection only; JUCE's event
    loop never sees them and nothing here sees JUCE's events. The connection is watched from the
    message loop (its descriptor, and a timer for the time limits and for events Xlib has already
    queued), so the thread goes on with its work between the owner's answers. The read ends,
    unheard, when the component it is for is deleted. */
class ClipboardRead final : private juce::AsyncUpdater, private juce::Timer, private juce::ComponentListener
{
public:
    using Done = std::function<void (ClipboardText)>;
    using Finished = std::function<void (ClipboardRead&, ClipboardText)>;

    ClipboardRead (juce::Component& forComponent, size_t maximum, Done whenDone, Finished whenFinished)
        : asker (&forComponent), maximumBytes (maximum), done (std::move (whenDone)), finished (std::move (whenFinished))
    {
        forComponent.addComponentListener (this);
        // Begun from the loop, so the caller never hears back before it has returned.
        triggerAsyncUpdate();
    }

    ~ClipboardRead() override
    {
        if (auto* component = asker.getComponent())
            component->removeComponentListener (this);
#if JUCE_LINUX || JUCE_BSD
        if (watching)
            juce::LinuxEventLoop::unregisterFdCallback (x().xConnectionNumber (display));
        if (window != 0)
            x().xDestroyWindow (display, window);
        if (display != nullptr)
            x().xCloseDisplay (display);
#endif
    }

    /** The caller's callback, taken once the read has ended. */
    Done takeCallback() { return std::move (done); }

private:
    void handleAsyncUpdate() override
    {
        if (auto result = begin())
            finish (std::move (*result));
    }

    void finish (ClipboardText result)
    {
        // Last: this may delete the read.
        finished (*this, std::move (result));
    }

    void componentBeingDeleted (juce::Component& component) override
    {
        // In a plug-in the editor's closing is the last the host's loop may hear of it: the
        // connection's descriptor goes from the loop now (as this read goes), not at a time limit.
        component.removeComponentListener (this);
        asker = nullptr;
        done = nullptr;
        finish ({});
    }

#if JUCE_LINUX || JUCE_BSD
    static juce::X11Symbols& x()
    {
        return *juce::X11Symbols::getInstance();
    }

    std::optional<ClipboardText> begin()
    {
        // Opening JUCE's windowing loads the X11 functions (JUCE's loader: no binary links libX11).
        auto* system = juce::XWindowSystem::getInstance();
        if (system == nullptr || system->getDisplay() == nullptr)
            return ClipboardText {};

        {
            // A copy just made must have reached the display before its owner is asked for.
            juce::XWindowSystemUtilities::ScopedXLock lock;
            x().xFlush (system->getDisplay());
        }

        display = x().xOpenDisplay (nullptr);
        if (display == nullptr)
            return ClipboardText {};

        clipboard = x().xInternAtom (display, "CLIPBOARD", False);
        const auto owner = x().xGetSelectionOwner (display, clipboard);
        if (owner == None)
            return ClipboardText { ClipboardText::Outcome::read, {} };

        // A copy made in this process: JUCE answers requests for it on this very thread, from
        // its own connection, so it is taken as JUCE holds it.
        if (owner == juce::juce_messageWindowHandle)
            return fromWholeText (system->getLocalClipboardContent(), maximumBytes);

        utf8String = x().xInternAtom (display, "UTF8_STRING", False);
        incr = x().xInternAtom (display, "INCR", False);
        property = x().xInternAtom (display, "VORNEL_CLIPBOARD", False);

        // Property changes on the window are how the owner's parts of a large text are noticed.
        XSetWindowAttributes attributes {};
        attributes.event_mask = PropertyChangeMask;
        window = x().xCreateWindow (display, x().xDefaultRootWindow (display), 0, 0, 1, 1, 0, 0, InputOnly, nullptr,
                                    CWEventMask, &attributes);
        if (window == 0)
            return ClipboardText {};

        start = lastProgress = Clock::now();
        juce::LinuxEventLoop::registerFdCallback (x().xConnectionNumber (display), [self = juce::WeakReference<ClipboardRead> (this)] (int) {
            if (auto* read = self.get())
                read->service();
        });
        watching = true;
        startTimer (50);

        // STRING only when the owner refuses UTF8_STRING, as X's own clients ask.
        request (utf8String);
        return std::nullopt;
    }

    void request (Atom target)
    {
        askedFor = target;
        x().xConvertSelection (display, clipboard, target, property, window, CurrentTime);
        x().xFlush (display);
    }

    void timerCallback() override
    {
        // Events Xlib read while answering an earlier call wait in its queue, not on the socket.
        if (service())
            return;

        const auto now = Clock::now();
        if (now - lastProgress >= quietLimit || now - start >= totalLimit)
            finish (verdict.value_or (ClipboardText {}));
    }

    /** Handles every event that has come; true when the read has ended (and this is gone). */
    bool service()
    {
        while (x().xPending (display) > 0)
        {
            XEvent event {};
            x().xNextEvent (display, &event);
            if (auto result = handle (event))
            {
                finish (std::move (*result));
                return true;
            }
        }
        return false;
    }

    std::optional<ClipboardText> handle (const XEvent& event)
    {
        if (! inParts && event.type == SelectionNotify && event.xselection.requestor == window
            && event.xselection.selection == clipboard)
        {
            lastProgress = Clock::now();
            return answered (event.xselection.property);
        }

        if (inParts && event.type == PropertyNotify && event.xproperty.window == window && event.xproperty.atom == property
            && event.xproperty.state == PropertyNewValue)
        {
            lastProgress = Clock::now();
            return partArrived();
        }
        return std::nullopt;
    }

    std::optional<ClipboardText> answered (Atom answer)
    {
        if (answer == None)
        {
            if (askedFor == utf8String)
            {
                request (XA_STRING);
                return std::nullopt;
            }
            // Refused both: the owner holds no text.
            return ClipboardText { ClipboardText::Outcome::read, {} };
        }

        auto first = take (maximumBytes + 1);
        if (! first.present)
            return ClipboardText {};
        if (first.type != incr)
            return finishText (first.type, first.format, std::move (first.bytes), first.more);

        // Taking the announcement deleted it, which asks the owner for the first part.
        inParts = true;

        // The announcement holds a lower bound of the size.
        if (first.format == 32 && first.first > maximumBytes)
            refuse ({ ClipboardText::Outcome::tooLarge, {} });
        return std::nullopt;
    }

    /** Decides the answer while the owner is still sending parts. The owner sends each part only
        once the last has been deleted and serves no one else meanwhile (xclip among others): a
        requestor that left now would leave it waiting for good. So the rest is taken and dropped
        up to the owner's empty end, within the time limits, and the answer is given then. */
    void refuse (ClipboardText answer)
    {
        verdict = std::move (answer);
        std::string().swap (text); // nothing of it is kept
        // A part larger than what was read of it is still there.
        x().xDeleteProperty (display, window, property);
        x().xFlush (display);
    }

    /** The INCR protocol: the owner writes the text part after part, each once the last has been
        deleted, and ends with an empty part. */
    std::optional<ClipboardText> partArrived()
    {
        if (verdict.has_value())
            return dropPart();

        auto part = take (maximumBytes + 1 - text.size());
        if (! part.present)
            return std::nullopt; // a notice of a property already taken

        if (part.items == 0 && part.more == 0)
        {
            // The form of the parts, or of the end alone when the text was empty.
            if (partType == None)
                return finishText (part.type, part.format, std::move (text), 0);
            return finishText (partType, partFormat, std::move (text), 0);
        }

        // A part that is no text makes the whole answer none, whatever follows.
        if (part.format != 8 || (part.type != utf8String && part.type != XA_STRING)
            || (partType != None && part.type != partType))
        {
            refuse ({});
            return std::nullopt;
        }
        partType = part.type;
        partFormat = part.format;
        text += part.bytes;
        if (text.size() > maximumBytes || part.more > 0)
            refuse ({ ClipboardText::Outcome::tooLarge, {} });
        return std::nullopt;
    }

    /** A part after the answer was decided: deleted unread, which asks for the next; the empty
        end gives the answer. */
    std::optional<ClipboardText> dropPart()
    {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, size = 0;
        unsigned char* data = nullptr;
        // Only the size is asked for; X deletes a property in the call only when all of it was
        // read, as an empty one is.
        const auto status = x().xGetWindowProperty (display, window, property, 0, 0, True, AnyPropertyType, &type,
                                                    &format, &items, &size, &data);
        if (data != nullptr)
            x().xFree (data);
        if (status != Success || type == None)
            return std::nullopt; // a notice of a property already taken
        if (size == 0)
            return verdict;

        x().xDeleteProperty (display, window, property);
        x().xFlush (display);
        return std::nullopt;
    }

    struct Property
    {
        bool present = false;
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        std::string bytes;       // the items of an 8-bit property
        unsigned long first = 0; // the first item of a 32-bit one
        unsigned long more = 0;  // bytes left in the property past what was read
    };

    /** Reads and deletes the property; deleting it asks an owner sending in parts for the next. */
    Property take (size_t byteLimit)
    {
        Property p;
        unsigned char* data = nullptr;
        // In 32-bit units: enough for one byte past the limit.
        const auto units = (long) (byteLimit / 4 + 1);
        if (x().xGetWindowProperty (display, window, property, 0, units, True, AnyPropertyType, &p.type, &p.format,
                                    &p.items, &p.more, &data)
                != Success
            || p.type == None)
        {
            if (data != nullptr)
                x().xFree (data);
            return p;
        }

        p.present = true;
        if (data != nullptr)
        {
            if (p.format == 8)
                p.bytes.assign (reinterpret_cast<const char*> (data), (size_t) p.items);
            else if (p.format == 32 && p.items > 0) // Xlib hands 32-bit items over as longs
                p.first = *reinterpret_cast<const unsigned long*> (data);
            x().xFree (data);
        }
        return p;
    }

    ClipboardText finishText (Atom type, int format, std::string bytes, unsigned long more) const
    {
        // Only 8-bit UTF-8 or Latin-1 is text; anything else (an atom, 16- or 32-bit items) is
        // no answer to a request for text, even when it is empty.
        if (format != 8 || (type != utf8String && type != XA_STRING))
            return {};
        if (bytes.size() > maximumBytes || more > 0)
            return { ClipboardText::Outcome::tooLarge, {} };

        // Some owners end the text with a NUL, as a C string; one inside it is no text at all
        // (a juce::String would end there, and a preset cut short might still read).
        while (! bytes.empty() && bytes.back() == '\0')
            bytes.pop_back();
        if (bytes.find ('\0') != std::string::npos)
            return {};
        if (bytes.empty())
            return { ClipboardText::Outcome::read, {} };

        if (type == XA_STRING)
            bytes = latin1ToUtf8 (bytes);
        return fromWholeText (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()), maximumBytes);
    }

    ::Display* display = nullptr;
    ::Window window = 0;
    Atom clipboard = None, utf8String = None, incr = None, property = None, askedFor = None;
    bool watching = false, inParts = false;
    Clock::time_point start, lastProgress;
    std::string text;
    std::optional<ClipboardText> verdict; // decided while the owner still sends parts
    Atom partType = None;
    int partFormat = 0;
#else
    std::optional<ClipboardText> begin()
    {
        return fromWholeText (juce::SystemClipboard::getTextFromClipboard(), maximumBytes);
    }

    void timerCallback() override {}
#endif

    juce::Component::SafePointer<juce::Component> asker;
    const size_t maximumBytes;
    Done done;
    Finished finished;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ClipboardRead)
    JUCE_DECLARE_NON_COPYABLE (ClipboardRead)
};

/** The reads under way. Deleted when JUCE shuts down, with any read still under way (one whose
    component outlived every window): its caller is not called. */
class Reads final : public juce::DeletedAtShutdown
{
public:
    ~Reads() override { clearSingletonInstance(); }

    juce::OwnedArray<ClipboardRead> list;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Reads)
};

JUCE_IMPLEMENT_SINGLETON (Reads)
} // namespace

void readTextAsync (juce::Component& asker, size_t maximumBytes, std::function<void (ClipboardText)> done)
{
    JUCE_ASSERT_MESSAGE_THREAD
    Reads::getInstance()->list.add (new ClipboardRead (asker, maximumBytes, std::move (done), [] (ClipboardRead& read, ClipboardText result) {
        auto callback = read.takeCallback();
        if (auto* reads = Reads::getInstanceWithoutCreating())
            reads->list.removeObject (&read);
        if (callback != nullptr)
            callback (std::move (result));
    }));
}

int readsUnderWay() noexcept
{
    auto* reads = Reads::getInstanceWithoutCreating();
    return reads != nullptr ? reads->list.size() : 0;
}
} // namespace vornel::systemclipboard
