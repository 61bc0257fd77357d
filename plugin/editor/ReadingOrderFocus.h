#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vornel::editor
{
/** The keyboard's way through the window: Tab visits the value boxes a user can see, in reading
    order (rows from the top, each row from the left), wrapping at the end. A component that
    wants the focus but is hidden, disabled, of no size or not wholly inside every component
    holding it (its section, the window) is no stop: typing there would change a value nobody
    sees. Message thread only. */
class ReadingOrderFocus final : public juce::ComponentTraverser
{
public:
    /** The stops inside `window`, in the order Tab visits them. A component taken as a stop is
        not searched further (a value box's own text field is the box). */
    static std::vector<juce::Component*> stopsIn (juce::Component& window);

    /** The stop a Tab (direction 1) or Shift+Tab (-1) leads to from the component holding the
        focus: the next or previous stop, wrapping; from the window itself or a component that is
        no stop, the first or last. Null when the window has no stop. */
    static juce::Component* stopAfter (juce::Component& window, juce::Component* current, int direction);

    /** The stop a Tab or Shift+Tab leads to from where a component stands in reading order,
        whether or not it is a stop now (a value box whose section was switched off): the next or
        previous stop, wrapping. From null or a component with no place on the face (hidden, of no
        size, outside the window), the first or last stop. Null when the window has no stop. */
    static juce::Component* stopAfterPlaceOf (juce::Component& window, juce::Component* component, int direction);

    /** The stop holding a component (the stop itself or a stop it stands in); null for none. */
    static juce::Component* stopHolding (juce::Component& window, juce::Component* current);

    juce::Component* getDefaultComponent (juce::Component* parentComponent) override;
    juce::Component* getNextComponent (juce::Component* current) override;
    juce::Component* getPreviousComponent (juce::Component* current) override;
    std::vector<juce::Component*> getAllComponents (juce::Component* parentComponent) override;
};
} // namespace vornel::editor
