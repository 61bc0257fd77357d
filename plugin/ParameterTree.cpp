/*
 * Readies a loaded parameter tree for JUCE's parameter store: it drops a utility child, checks the
 * tree's tag, and rewrites the children so the store reads only in-range numbers and finds every
 * parameter named. prepareParameterTree makes one pass over the children, then reorders them if
 * needed and appends the parameters no child named. It returns the value each parameter will take.
 */
#include "plugin/ParameterTree.h"
#include "common/NumberText.h"
#include "plugin/StateKeys.h"
#include "plugin/StateValues.h"

#include <algorithm>
#include <vector>

namespace vornel::state
{
using namespace keys;

void stripUtilityState (juce::ValueTree& tree)
{
    // Only the first child of the utility type is removed.
    const auto utility = tree.getChildWithName (utilityType);
    if (utility.isValid())
        tree.removeChild (utility, nullptr);
}

bool isParameterTree (const juce::ValueTree& tree)
{
    return tree.isValid() && tree.getType().toString().equalsIgnoreCase (parametersType.toString());
}

std::map<juce::String, float> prepareParameterTree (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& store)
{
    std::map<juce::String, float> values;
    std::vector<juce::ValueTree> foreign, others;

    for (auto child : tree)
    {
        // The loop's ValueTree is a handle to the child itself, so properties set on it change the
        // tree.
        auto* parameter = store.getParameter (child[idProperty].toString());

        if (parameter == nullptr)
        {
            // Children that name no parameter stay in their order, after any foreign children.
            others.push_back (child);
            continue;
        }

        const auto& range = parameter->getNormalisableRange();
        const auto read = vornel::parameterValueFromVar (child[valueProperty]);

        if (! child.hasType (paramType))
        {
            // The store still reads it on the way: as a number, never as hostile text.
            if (read.has_value())
                child.setProperty (valueProperty, (double) juce::jlimit (range.start, range.end, *read), nullptr);
            else
                child.removeProperty (valueProperty, nullptr);

            foreign.push_back (child);
            continue;
        }

        // A missing or unreadable value becomes the default in plain units; a readable one is
        // clamped into the range.
        const auto value = read.has_value() ? juce::jlimit (range.start, range.end, *read)
                                            : parameter->convertFrom0to1 (parameter->getDefaultValue());

        child.setProperty (valueProperty, (double) value, nullptr);
        values[parameter->getParameterID()] = value;
        others.push_back (child);
    }

    if (! foreign.empty())
    {
        bool inOrder = true;
        // Rebuilds only when the foreign children are not already at the front in order: [X a,
        // PARAM b] stays, while [PARAM b, X a] becomes [X a, PARAM b].
        for (size_t i = 0; i < foreign.size() && inOrder; ++i)
            inOrder = tree.getChild ((int) i) == foreign[i];

        if (! inOrder)
        {
            tree.removeAllChildren (nullptr);
            for (const auto* group : { &foreign, &others })
                for (const auto& child : *group)
                    tree.appendChild (child, nullptr);
        }
    }

    std::vector<juce::String> missing;
    for (auto* parameter : store.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (values.count (ranged->getParameterID()) == 0)
                missing.push_back (ranged->getParameterID());

    std::sort (missing.begin(), missing.end());

    for (const auto& id : missing)
    {
        // The store's current value, so a parameter the tree leaves out keeps what it has.
        const auto current = store.getRawParameterValue (id)->load();
        juce::ValueTree child (paramType);
        child.setProperty (idProperty, id, nullptr);
        child.setProperty (valueProperty, (double) current, nullptr);
        tree.appendChild (child, nullptr);
        values[id] = current;
    }

    return values;
}
} // namespace vornel::state
