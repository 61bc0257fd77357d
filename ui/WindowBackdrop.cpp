#include "ui/WindowBackdrop.h"

namespace vornel::ui
{
WindowBackdrop::WindowBackdrop (juce::Component& faceToBack) : face (faceToBack)
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setAccessible (false);
    setOpaque (true);
    face.addComponentListener (this);
    followFace();
}

WindowBackdrop::~WindowBackdrop()
{
    face.removeComponentListener (this);
    stopWatchingHolder();
}

void WindowBackdrop::setColours (juce::Colour top, juce::Colour bottom)
{
    // Opaque, as the face's own background is: nothing of the holder may show through.
    topColour = top.withAlpha (1.0f);
    bottomColour = bottom.withAlpha (1.0f);
    repaint();
}

void WindowBackdrop::paint (juce::Graphics& g)
{
    // The face's gradient, placed where the face is: seamless beside it, its last colour below.
    const auto faceArea = getLocalArea (face.getParentComponent(), face.getBounds()).toFloat();
    g.setGradientFill (juce::ColourGradient (topColour, 0.0f, faceArea.getY(), bottomColour, 0.0f, faceArea.getBottom(), false));
    g.fillAll();
}

void WindowBackdrop::componentParentHierarchyChanged (juce::Component&)
{
    followFace();
}

void WindowBackdrop::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (&component == holder)
        setBounds (holder->getLocalBounds());
    else
        repaint(); // the face moved within the holder: the gradient moves with it
}

void WindowBackdrop::componentBeingDeleted (juce::Component& component)
{
    if (&component == holder)
        stopWatchingHolder();
}

void WindowBackdrop::followFace()
{
    auto* parent = face.getParentComponent();

    if (parent == holder)
        return;

    stopWatchingHolder();

    if (parent == nullptr)
        return;

    holder = parent;
    holder->addChildComponent (this, 0);
    holder->addComponentListener (this);
    setBounds (holder->getLocalBounds());
    setVisible (true);
}

void WindowBackdrop::stopWatchingHolder()
{
    if (holder == nullptr)
        return;

    holder->removeComponentListener (this);

    if (getParentComponent() == holder)
        holder->removeChildComponent (this);

    holder = nullptr;
}
} // namespace vornel::ui
