#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX || JUCE_BSD
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "presets/SystemClipboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <string>
#include <utility>

#if JUCE_LINUX || JUCE_BSD
#include <cerrno>
#include <poll.h>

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
ClipboardText fromWholeText (const juce::String& text, size_t maximumBytes)
{
    if (text.getNumBytesAsUTF8() > maximumBytes)
        return { ClipboardText::Outcome::tooLarge, {} };
    return { ClipboardText::Outcome::read, text };
}

#if JUCE_LINUX || JUCE_BSD
using Clock = std::chrono::steady_clock;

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

/** One read of the CLIPBOARD selection on a display connection and a hidden window of its own:
    the owner's answers come to this connection only, so JUCE's event loop never sees them and
    nothing here sees JUCE's events. */
class SelectionRead
{
public:
    SelectionRead (juce::X11Symbols& symbols, size_t maximum) : x (symbols), maximumBytes (maximum) {}

    ~SelectionRead()
    {
        if (window != 0)
            x.xDestroyWindow (display, window);
        if (display != nullptr)
            x.xCloseDisplay (display);
    }

    ClipboardText run()
    {
        display = x.xOpenDisplay (nullptr);
        if (display == nullptr)
            return {};

        clipboard = x.xInternAtom (display, "CLIPBOARD", False);
        const auto owner = x.xGetSelectionOwner (display, clipboard);
        if (owner == None)
            return { ClipboardText::Outcome::read, {} };

        // A copy made in this process: JUCE answers requests for it on this very thread, so one
        // sent from here would wait for nothing.
        if (owner == juce::juce_messageWindowHandle)
            if (auto* system = juce::XWindowSystem::getInstanceWithoutCreating())
                return fromWholeText (system->getLocalClipboardContent(), maximumBytes);

        utf8String = x.xInternAtom (display, "UTF8_STRING", False);
        incr = x.xInternAtom (display, "INCR", False);
        property = x.xInternAtom (display, "VORNEL_CLIPBOARD", False);

        // Property changes on the window are how the owner's parts of a large text are noticed.
        XSetWindowAttributes attributes {};
        attributes.event_mask = PropertyChangeMask;
        window = x.xCreateWindow (display, x.xDefaultRootWindow (display), 0, 0, 1, 1, 0, 0, InputOnly, nullptr,
                                  CWEventMask, &attributes);
        if (window == 0)
            return {};

        start = Clock::now();

        // STRING only when the owner refuses UTF8_STRING, as X's own clients ask.
        for (const auto target : { utf8String, (Atom) XA_STRING })
            if (auto result = convert (target); ! result.refused)
                return result.text;

        return { ClipboardText::Outcome::read, {} };
    }

private:
    struct Conversion
    {
        bool refused = false;
        ClipboardText text;
    };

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

    Conversion convert (Atom target)
    {
        x.xConvertSelection (display, clipboard, target, property, window, CurrentTime);
        x.xFlush (display);

        XEvent event {};
        const auto answered = waitFor (event, [this] (const XEvent& e) {
            return e.type == SelectionNotify && e.xselection.requestor == window && e.xselection.selection == clipboard;
        });
        if (! answered)
            return {};
        if (event.xselection.property == None)
            return { true, {} };

        auto first = take (maximumBytes + 1);
        if (! first.present)
            return {};
        if (first.type == incr)
            return { false, readInParts (first) };
        return { false, finish (first.type, first.format, std::move (first.bytes), first.more) };
    }

    /** Reads and deletes the property; deleting it asks an owner sending in parts for the next. */
    Property take (size_t byteLimit)
    {
        Property p;
        unsigned char* data = nullptr;
        // In 32-bit units: enough for one byte past the limit.
        const auto units = (long) (byteLimit / 4 + 1);
        if (x.xGetWindowProperty (display, window, property, 0, units, True, AnyPropertyType, &p.type, &p.format, &p.items,
                                  &p.more, &data)
                != Success
            || p.type == None)
        {
            if (data != nullptr)
                x.xFree (data);
            return p;
        }

        p.present = true;
        if (data != nullptr)
        {
            if (p.format == 8)
                p.bytes.assign (reinterpret_cast<const char*> (data), (size_t) p.items);
            else if (p.format == 32 && p.items > 0) // Xlib hands 32-bit items over as longs
                p.first = *reinterpret_cast<const unsigned long*> (data);
            x.xFree (data);
        }
        return p;
    }

    /** The INCR protocol: the owner writes the text part after part, each once the last has been
        deleted, and ends with an empty part. */
    ClipboardText readInParts (const Property& announcement)
    {
        // The announcement holds a lower bound of the size.
        if (announcement.format == 32 && announcement.first > maximumBytes)
            return { ClipboardText::Outcome::tooLarge, {} };

        std::string text;
        Atom type = None;
        int format = 0;

        for (;;)
        {
            XEvent event {};
            const auto arrived = waitFor (event, [this] (const XEvent& e) {
                return e.type == PropertyNotify && e.xproperty.window == window && e.xproperty.atom == property
                       && e.xproperty.state == PropertyNewValue;
            });
            if (! arrived)
                return {};

            auto part = take (maximumBytes + 1 - text.size());
            if (! part.present)
                continue; // a notice of a property already taken
            if (part.items == 0 && part.more == 0)
                return finish (type, format, std::move (text), 0);

            if (type != None && (part.type != type || part.format != format))
                return {};
            type = part.type;
            format = part.format;
            text += part.bytes;
            if (text.size() > maximumBytes || part.more > 0)
                return { ClipboardText::Outcome::tooLarge, {} };
        }
    }

    ClipboardText finish (Atom type, int format, std::string bytes, unsigned long more) const
    {
        if (bytes.size() > maximumBytes || more > 0)
            return { ClipboardText::Outcome::tooLarge, {} };

        // Some owners end the text with a NUL, as a C string; one inside it is no text at all
        // (a juce::String would end there, and a preset cut short might still read).
        while (! bytes.empty() && bytes.back() == '\0')
            bytes.pop_back();
        if (bytes.empty())
            return { ClipboardText::Outcome::read, {} };
        if (format != 8 || bytes.find ('\0') != std::string::npos)
            return {};

        if (type == XA_STRING)
            bytes = latin1ToUtf8 (bytes);
        else if (type != utf8String)
            return {};
        return fromWholeText (juce::String::fromUTF8 (bytes.data(), (int) bytes.size()), maximumBytes);
    }

    /** The next event the test accepts, others dropped. False when the owner has sent nothing
        for quietLimit or the read has taken totalLimit. */
    template <typename Accept>
    bool waitFor (XEvent& event, Accept accept)
    {
        const auto deadline = std::min (Clock::now() + quietLimit, start + totalLimit);
        const auto fd = x.xConnectionNumber (display);

        for (;;)
        {
            while (x.xPending (display) > 0)
            {
                x.xNextEvent (display, &event);
                if (accept (event))
                    return true;
            }

            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
            if (left <= 0)
                return false;

            pollfd connection { fd, POLLIN, 0 };
            if (poll (&connection, 1, (int) left + 1) < 0 && errno != EINTR)
                return false;
        }
    }

    juce::X11Symbols& x;
    const size_t maximumBytes;
    ::Display* display = nullptr;
    ::Window window = 0;
    Atom clipboard = None, utf8String = None, incr = None, property = None;
    Clock::time_point start;
};
#endif
} // namespace

ClipboardText readText (size_t maximumBytes)
{
#if JUCE_LINUX || JUCE_BSD
    // Opening JUCE's windowing loads the X11 functions (JUCE's loader: no binary links libX11).
    auto* system = juce::XWindowSystem::getInstance();
    if (system == nullptr || system->getDisplay() == nullptr)
        return {};

    {
        // A copy just made must have reached the display before its owner is asked for.
        juce::XWindowSystemUtilities::ScopedXLock lock;
        juce::X11Symbols::getInstance()->xFlush (system->getDisplay());
    }

    return SelectionRead (*juce::X11Symbols::getInstance(), maximumBytes).run();
#else
    return fromWholeText (juce::SystemClipboard::getTextFromClipboard(), maximumBytes);
#endif
}
} // namespace vornel::systemclipboard
