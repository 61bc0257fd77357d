/*
 * Rewrites a loaded state tree into the current parameter form through a series of rules, each
 * acting only when it finds an older form. A file-local view lets every rule find a parameter
 * either as a "PARAM" child holding id and value or as a root attribute named by its ID, but it
 * always writes to a "PARAM" child. migrateState runs the rules in a fixed order, then stamps the
 * version. The console rule reads the "MAGIC_" switches, so the switches are removed only after it
 * has run.
 */
#include "plugin/StateMigration.h"

#include "common/ParameterIds.h"
#include "plugin/StateKeys.h"
#include "plugin/StateValues.h"

#include <array>
#include <utility>

namespace vornel::state
{
namespace
{
using namespace keys;

/** The migration's view of one state tree: a parameter is either a "PARAM" child (current
        form) or an attribute of the root named by its ID (older flat form). */
class StateTreeView
{
public:
    // Holds a reference to the caller's handle, so the tree given to migrateState must outlive the
    // view.
    explicit StateTreeView (juce::ValueTree& rootToUse) : root (rootToUse) {}

    // A linear scan that returns the first matching child. A duplicate ID after it is never seen,
    // and an invalid tree comes back when there is no match.
    juce::ValueTree findParamChild (const juce::String& id) const
    {
        for (const auto& child : root)
            if (child.hasType (paramType) && child.getProperty (idProperty).toString() == id)
                return child;

        return {};
    }

    // Either form counts as present, whatever its value; an attribute holding non-numeric text is
    // still present.
    bool isPresent (const juce::String& id) const
    {
        return root.hasProperty (id) || findParamChild (id).isValid();
    }

    // The child form wins when both forms exist. A missing or non-finite value, or a child without
    // a value property, gives the fallback.
    float readFloatValue (const juce::String& id, float fallback) const
    {
        if (const auto child = findParamChild (id); child.isValid())
            return readFloat (child.getProperty (valueProperty)).value_or (fallback);

        return readFloat (root.getProperty (id)).value_or (fallback);
    }

    // A child switch is on above 0.5, so 0.4 reads as off. An attribute goes through readBoolean
    // instead, so "yes", "TRUE" or "3" read as on.
    bool readSwitchValue (const juce::String& id) const
    {
        if (const auto child = findParamChild (id); child.isValid())
            return readFloat (child.getProperty (valueProperty)).value_or (0.0f) > 0.5f;

        return readBoolean (root.getProperty (id), false);
    }

    // Updates the first matching child or appends a new one. A root attribute with the same ID is
    // left in place; migrateState never removes it for the rules that call this.
    void writeParamValue (const juce::String& id, float value)
    {
        if (auto child = findParamChild (id); child.isValid())
        {
            child.setProperty (valueProperty, static_cast<double> (value), nullptr);
            return;
        }

        juce::ValueTree child (paramType);
        child.setProperty (idProperty, id, nullptr);
        child.setProperty (valueProperty, static_cast<double> (value), nullptr);
        root.appendChild (child, nullptr);
    }

    // Clears both forms, but only the first matching child.
    void removeParameter (const juce::String& id)
    {
        if (const auto child = findParamChild (id); child.isValid())
            root.removeChild (child, nullptr);

        root.removeProperty (id, nullptr);
    }

private:
    juce::ValueTree& root;
};

void renameCompressorParameters (StateTreeView& view)
{
    // "LIM_" runs before "LIMITER_": when a tree carries both, the "LIM_" value lands first
    // and the "LIMITER_" pair then finds the new ID present.
    static const std::array<std::pair<const char*, const char*>, 14> renames { {
        { "LIM_INPUT_GAIN_DB", vornel::ids::compInputGainDb },
        { "LIM_CEILING_DB", vornel::ids::compCeilingDb },
        { "LIM_ATTACK_RELEASE_MS", vornel::ids::compAttackReleaseMs },
        { "LIM_RELEASE_MS", vornel::ids::compReleaseMs },
        { "LIM_OUTPUT_GAIN_DB", vornel::ids::compOutputGainDb },
        { "LIM_DRY_MIX", vornel::ids::compDryMix },
        { "LIM_BYPASS", vornel::ids::compBypass },
        { "LIMITER_INPUT_GAIN_DB", vornel::ids::compInputGainDb },
        { "LIMITER_CEILING_DB", vornel::ids::compCeilingDb },
        { "LIMITER_ATTACK_RELEASE_MS", vornel::ids::compAttackReleaseMs },
        { "LIMITER_RELEASE_MS", vornel::ids::compReleaseMs },
        { "LIMITER_OUTPUT_GAIN_DB", vornel::ids::compOutputGainDb },
        { "LIMITER_DRY_MIX", vornel::ids::compDryMix },
        { "LIMITER_BYPASS", vornel::ids::compBypass },
    } };

    for (const auto& [oldId, newId] : renames)
    {
        if (view.isPresent (oldId) && ! view.isPresent (newId))
        {
            // A value that is missing or not a finite number copies as 0.
            view.writeParamValue (newId, view.readFloatValue (oldId, 0.0f));
        }

        // The old ID goes even when nothing was copied. With LIM_CEILING_DB -1, LIMITER_CEILING_DB
        // -3 and no new ID, -1 is kept and -3 is dropped.
        view.removeParameter (oldId);
    }
}

/** States from before the machine choice: pick the machine whose sound the tape values
        were set for. The fallbacks are the tape values of those versions, not today's defaults. */
void inferTapeMachine (StateTreeView& view)
{
    if (view.isPresent (vornel::ids::satMachine))
        return;

    const auto drive = view.readFloatValue (vornel::ids::satDrive, 12.0f);
    const auto character = view.readFloatValue (vornel::ids::satChar, 0.3f);
    const auto memory = view.readFloatValue (vornel::ids::satMem, 0.5f);
    const auto compression = view.readFloatValue (vornel::ids::satComp, 0.4f);
    const auto hfSoft = view.readFloatValue (vornel::ids::satHfSoft, 0.0f);
    const auto lfBump = view.readFloatValue (vornel::ids::satLfBump, 0.0f);
    const auto speed = view.readFloatValue (vornel::ids::satSpeed, 1.0f);

    // Any value past the stronger thresholds picks machine 2. Compression is tested only in the
    // milder set below, so it alone never picks 2.
    const int candidate = (drive >= 16.0f || character >= 0.52f || memory >= 0.72f
                           || hfSoft >= 3.5f || lfBump >= 3.0f || speed < 0.5f)
                              ? 2
                              : 1;

    // With every fallback, drive 12 > 8 makes the state coloured while no stronger threshold is
    // met, so it gets 1. Drive 4, character 0.1, memory 0.2, compression 0.2 and the rest at their
    // fallbacks give 0. A speed below 0.5 always gives 2.
    const bool coloured = drive > 8.0f || character > 0.16f || memory > 0.28f
                          || compression > 0.22f || hfSoft > 1.2f || lfBump > 1.2f || speed < 0.5f;

    view.writeParamValue (vornel::ids::satMachine, static_cast<float> (coloured ? candidate : 0));
}

void migrateConsole (StateTreeView& view)
{
    // The first switch that is on wins, in the order THICK, PUNCH, FOCUS. With none on, the mode
    // is 0.
    if (! view.isPresent (vornel::ids::consoleMode))
    {
        int mode = 0;

        if (view.readSwitchValue ("MAGIC_THICK"))
            mode = 1;
        else if (view.readSwitchValue ("MAGIC_PUNCH"))
            mode = 2;
        else if (view.readSwitchValue ("MAGIC_FOCUS"))
            mode = 3;

        view.writeParamValue (vornel::ids::consoleMode, static_cast<float> (mode));
    }

    // The old switches ran the console at full strength.
    if (! view.isPresent (vornel::ids::consoleAmount))
        view.writeParamValue (vornel::ids::consoleAmount, 100.0f);
}

// Only a negative gain changes. A missing one stays missing, and a non-numeric one reads as 0, so
// it is not touched.
void clampHighShelfGain (StateTreeView& view)
{
    // The shelf once cut as well as lifted; today it only lifts.
    if (view.isPresent (vornel::ids::hsGain) && view.readFloatValue (vornel::ids::hsGain, 0.0f) < 0.0f)
        view.writeParamValue (vornel::ids::hsGain, 0.0f);
}

void addLaterStages (StateTreeView& view)
{
    // Distortion and de-esser did not exist: keep such a state sounding as it did.
    static const std::array<std::pair<const char*, float>, 8> additions { {
        { vornel::ids::distStyle, 0.0f },
        { vornel::ids::distDrive, 0.0f },
        { vornel::ids::distTone, 0.0f },
        { vornel::ids::distMix, 100.0f },
        { vornel::ids::distBypass, 0.0f },
        { vornel::ids::deEssAmount, 0.0f },
        { vornel::ids::deEssBypass, 0.0f },
        { vornel::ids::deEssDelta, 0.0f },
    } };

    // Existing values are kept; only the missing IDs get the neutral value.
    for (const auto& [id, value] : additions)
        if (! view.isPresent (id))
            view.writeParamValue (id, value);
}

// Works on the utility child directly, not through the view.
void moveProgramIndexToPresetIdentity (juce::ValueTree& state)
{
    auto utility = state.getChildWithName (utilityType);

    // Runs only when the old index exists and no preset source has been written yet, so a second
    // run changes nothing.
    if (! utility.isValid() || ! utility.hasProperty (programIndexProperty) || utility.hasProperty (presetSourceProperty))
        return;

    // Missing or non-finite gives 0, and text such as "abc" also reads as 0.
    const auto index = readInteger (utility.getProperty (programIndexProperty)).value_or (0);
    utility.setProperty (presetSourceProperty, 0, nullptr);
    utility.setProperty (presetIndexProperty, index, nullptr);
    utility.setProperty (presetNameProperty, juce::String(), nullptr);
    utility.removeProperty (programIndexProperty, nullptr);
}
} // namespace

void migrateState (juce::ValueTree& state)
{
    // An invalid tree comes back unchanged, without a version stamp.
    if (! state.isValid())
        return;

    StateTreeView view (state);

    renameCompressorParameters (view);
    inferTapeMachine (view);
    migrateConsole (view);
    clampHighShelfGain (view);

    for (const auto* oldSwitch : { "MAGIC_THICK", "MAGIC_PUNCH", "MAGIC_FOCUS" })
        view.removeParameter (oldSwitch);

    addLaterStages (view);
    moveProgramIndexToPresetIdentity (state);

    // Written last and unconditionally, so a current tree also gets the stamp.
    state.setProperty (versionProperty, currentStateVersion, nullptr);
}
} // namespace vornel::state
