#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace vornel::ui
{
/** Paints the face's background behind a fixed-size face, over all of whatever component holds
    the face.

    A host may make the window larger than the face even when told it cannot be resized (an LV2
    host may enlarge its window, and JUCE's LV2 wrapper then grows with it, painting black around
    a face that keeps its size). The backdrop follows the face into whatever parent it is given,
    lies behind every other child there and always covers the parent's whole area, continuing the
    face's vertical gradient beside the face and its bottom colour below it. The face itself stays
    as it is: the backdrop shows only where the face does not. */
class WindowBackdrop final : public juce::Component,
                             private juce::ComponentListener
{
public:
    explicit WindowBackdrop (juce::Component& faceToBack);
    ~WindowBackdrop() override;

    /** The face's background: top and bottom of its vertical gradient. */
    void setColours (juce::Colour top, juce::Colour bottom);

    void paint (juce::Graphics& g) override;

private:
    void componentParentHierarchyChanged (juce::Component& component) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (juce::Component& component) override;

    void followFace();
    void stopWatchingHolder();

    juce::Component& face;
    juce::Component* holder = nullptr; // the face's parent we sit in and watch
    juce::Colour topColour, bottomColour;

    JUCE_DECLARE_NON_COPYABLE (WindowBackdrop)
};
} // namespace vornel::ui
