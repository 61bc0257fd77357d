/*
 * Collects Tab stops by walking the window's component tree, then sorts them into rows by top edge
 * and each row by left edge. Every traverser call builds this list again, so Tab follows the
 * layout as it stands at the moment of the key press. stopAfter finds the stop that is, or holds,
 * the focused component and steps from it with wraparound. stopAfterPlaceOf first adds a component
 * that is no longer a stop to the order, so that the step starts from where that component stands.
 */
#include "plugin/editor/ReadingOrderFocus.h"

#include <algorithm>

namespace vornel::editor
{
namespace
{
/** The window that holds the stops: the nearest keyboard focus container around a component. */
juce::Component* windowOf (juce::Component* c)
{
    return c == nullptr ? nullptr : c->findKeyboardFocusContainer();
}

/** True when the whole component lies inside every component holding it, up to the window. */
bool wholeOnFace (const juce::Component& window, const juce::Component& c)
{
    // The component's bounds in window coordinates; an empty area means it has no size, so it
    // cannot be a stop.
    const auto area = window.getLocalArea (&c, c.getLocalBounds());
    if (area.isEmpty())
        return false;
    // Every holder up to the window must contain the whole area. If the walk runs past the top
    // without meeting the window, the component is not inside it and the answer is false.
    for (auto* holder = c.getParentComponent(); holder != nullptr; holder = holder->getParentComponent())
    {
        if (! window.getLocalArea (holder, holder->getLocalBounds()).contains (area))
            return false;
        if (holder == &window)
            return true;
    }
    return false;
}

void collect (juce::Component& window, juce::Component& parent, std::vector<juce::Component*>& stops)
{
    for (auto* child : parent.getChildren())
    {
        // A hidden or disabled child is skipped along with all its descendants, so nothing inside
        // it becomes a stop.
        if (! child->isVisible() || ! child->isEnabled())
            continue;
        // A component that wants the focus but is partly clipped is not taken, yet it is still
        // searched, so its own children can become stops.
        if (child->getWantsKeyboardFocus() && child->isShowing() && wholeOnFace (window, *child))
            stops.push_back (child);
        else
            collect (window, *child, stops);
    }
}

/** Puts components inside `window` in reading order: rows from the top, each from the left. */
void sortInReadingOrder (juce::Component& window, std::vector<juce::Component*>& stops)
{
    const auto area = [&window] (const juce::Component* c) { return window.getLocalArea (c, c->getLocalBounds()); };
    // The stable sort keeps tree order for stops with equal tops.
    std::stable_sort (stops.begin(), stops.end(), [&] (auto* a, auto* b) { return area (a).getY() < area (b).getY(); });

    // Rows: a stop that starts above the bottom of a row's first stop stands in that row.
    for (auto rowStart = stops.begin(); rowStart != stops.end();)
    {
        const auto rowBottom = area (*rowStart).getBottom();
        // Because every stop has a non-empty area, each row holds at least its first stop, and the
        // loop always advances. Example: the first stop has y 10 and height 20, so its bottom is
        // 30. A stop at y 25 joins the row; one at y 30 starts the next.
        const auto rowEnd = std::find_if (rowStart, stops.end(), [&] (auto* c) { return area (c).getY() >= rowBottom; });
        std::stable_sort (rowStart, rowEnd, [&] (auto* a, auto* b) { return area (a).getX() < area (b).getX(); });
        rowStart = rowEnd;
    }
}
} // namespace

std::vector<juce::Component*> ReadingOrderFocus::stopsIn (juce::Component& window)
{
    std::vector<juce::Component*> stops;
    collect (window, window, stops);
    sortInReadingOrder (window, stops);
    return stops;
}

juce::Component* ReadingOrderFocus::getDefaultComponent (juce::Component* parentComponent)
{
    const auto stops = getAllComponents (parentComponent);
    return stops.empty() ? nullptr : stops.front();
}

juce::Component* ReadingOrderFocus::getNextComponent (juce::Component* current)
{
    auto* window = windowOf (current);
    return window == nullptr ? nullptr : stopAfter (*window, current, 1);
}

juce::Component* ReadingOrderFocus::getPreviousComponent (juce::Component* current)
{
    auto* window = windowOf (current);
    return window == nullptr ? nullptr : stopAfter (*window, current, -1);
}

std::vector<juce::Component*> ReadingOrderFocus::getAllComponents (juce::Component* parentComponent)
{
    if (parentComponent == nullptr)
        return {};
    return stopsIn (*parentComponent);
}

juce::Component* ReadingOrderFocus::stopAfterPlaceOf (juce::Component& window, juce::Component* component, int direction)
{
    // A component with no place on the face gives no position to step from, so the first or last
    // stop is used.
    if (component == nullptr || ! window.isParentOf (component) || ! component->isShowing() || ! wholeOnFace (window, *component))
        return stopAfter (window, nullptr, direction);

    std::vector<juce::Component*> order;
    collect (window, window, order);
    // A component that has stopped being a stop, for example because its section was switched off,
    // is added so that sorting gives it a place.
    if (std::find (order.begin(), order.end(), component) == order.end())
        order.push_back (component);
    // With only the component itself in the order, there is nowhere to go.
    if (order.size() < 2)
        return nullptr;
    sortInReadingOrder (window, order);

    const auto here = (std::ptrdiff_t) (std::find (order.begin(), order.end(), component) - order.begin());
    const auto count = (std::ptrdiff_t) order.size();
    // Adding count keeps the index non-negative. Example: here 0, direction -1, count 5 gives (0 -
    // 1 + 5) % 5 = 4, the last entry. With at least two entries, the result is never the component
    // itself.
    return order[(size_t) ((here + direction + count) % count)];
}

juce::Component* ReadingOrderFocus::stopHolding (juce::Component& window, juce::Component* current)
{
    for (auto* stop : stopsIn (window))
        if (stop == current || stop->isParentOf (current))
            return stop;
    return nullptr;
}

juce::Component* ReadingOrderFocus::stopAfter (juce::Component& window, juce::Component* current, int direction)
{
    const auto stops = stopsIn (window);
    if (stops.empty())
        return nullptr;

    // From a text field inside a stop, the way goes on from that stop.
    const auto here = std::find_if (stops.begin(), stops.end(), [current] (auto* stop) {
        // Focus inside a stop's child, such as a value box's text field, counts as being at that
        // stop.
        return stop == current || stop->isParentOf (current);
    });
    if (here == stops.end())
        return direction > 0 ? stops.front() : stops.back();

    const auto index = (std::ptrdiff_t) (here - stops.begin()) + direction;
    const auto count = (std::ptrdiff_t) stops.size();
    // Wrap example: index 4 of 5 plus 1 gives (5 + 5) % 5 = 0, the first stop.
    return stops[(size_t) ((index + count) % count)];
}

} // namespace vornel::editor
