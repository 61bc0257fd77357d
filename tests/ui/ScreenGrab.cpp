// Alone in its file: the X headers' macros (None, Status...) clash with JUCE's other modules.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "ui/ScreenGrab.h"

namespace vornel::test::ui
{
// Reads the root window of the default screen, so the area is in screen coordinates and holds
// whatever the server shows there, other windows included; an empty area or a failed read gives a
// null image.
juce::Image grabScreen (juce::Rectangle<int> area)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (display == nullptr || area.isEmpty())
        return {};
    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x = juce::X11Symbols::getInstance();
    const auto root = x->xRootWindow (display, x->xDefaultScreen (display));
    auto* shot = x->xGetImage (display, root, area.getX(), area.getY(), (unsigned) area.getWidth(),
                               (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    if (shot == nullptr)
        return {};
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    for (int py = 0; py < area.getHeight(); ++py)
        for (int px = 0; px < area.getWidth(); ++px)
        {
            // The shifts take red, green and blue from bits 16–23, 8–15 and 0–7, which is the
            // layout of a 24-bit true-colour visual; for example, 0x336699 gives 0x33, 0x66 and
            // 0x99.
            const auto p = XGetPixel (shot, px, py);
            image.setPixelAt (px, py, juce::Colour ((juce::uint8) (p >> 16), (juce::uint8) (p >> 8), (juce::uint8) p));
        }
    XDestroyImage (shot);
    return image;
}

void saveForViewing (const juce::Image& image, const juce::String& name)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("VORNEL_SAVE_SCREENS", {});
    if (folder.isEmpty() || ! image.isValid())
        return;
    juce::File (folder).createDirectory();
    juce::FileOutputStream out (juce::File (folder).getChildFile (name + ".png"));
    // A FileOutputStream on an existing file starts at its end, so rewinding and truncating makes
    // a save under the same name replace the picture instead of following it.
    out.setPosition (0);
    out.truncate();
    juce::PNGImageFormat().writeImageToStream (image, out);
}
} // namespace vornel::test::ui
