#include "plugin/StateMigration.h"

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
        explicit StateTreeView (juce::ValueTree& rootToUse) : root (rootToUse) {}

        juce::ValueTree findParamChild (const juce::String& id) const
        {
            for (const auto& child : root)
                if (child.hasType (paramType) && child.getProperty (idProperty).toString() == id)
                    return child;

            return {};
        }

        bool isPresent (const juce::String& id) const
        {
            return root.hasProperty (id) || findParamChild (id).isValid();
        }

        float readFloatValue (const juce::String& id, float fallback) const
        {
            if (const auto child = findParamChild (id); child.isValid())
                return readFloat (child.getProperty (valueProperty)).value_or (fallback);

            return readFloat (root.getProperty (id)).value_or (fallback);
        }

        bool readSwitchValue (const juce::String& id) const
        {
            if (const auto child = findParamChild (id); child.isValid())
                return readFloat (child.getProperty (valueProperty)).value_or (0.0f) > 0.5f;

            return readBoolean (root.getProperty (id), false);
        }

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
            { "LIM_INPUT_GAIN_DB", "COMP_INPUT_GAIN_DB" },
            { "LIM_CEILING_DB", "COMP_CEILING_DB" },
            { "LIM_ATTACK_RELEASE_MS", "COMP_ATTACK_RELEASE_MS" },
            { "LIM_RELEASE_MS", "COMP_RELEASE_MS" },
            { "LIM_OUTPUT_GAIN_DB", "COMP_OUTPUT_GAIN_DB" },
            { "LIM_DRY_MIX", "COMP_DRY_MIX" },
            { "LIM_BYPASS", "COMP_BYPASS" },
            { "LIMITER_INPUT_GAIN_DB", "COMP_INPUT_GAIN_DB" },
            { "LIMITER_CEILING_DB", "COMP_CEILING_DB" },
            { "LIMITER_ATTACK_RELEASE_MS", "COMP_ATTACK_RELEASE_MS" },
            { "LIMITER_RELEASE_MS", "COMP_RELEASE_MS" },
            { "LIMITER_OUTPUT_GAIN_DB", "COMP_OUTPUT_GAIN_DB" },
            { "LIMITER_DRY_MIX", "COMP_DRY_MIX" },
            { "LIMITER_BYPASS", "COMP_BYPASS" },
        } };

        for (const auto& [oldId, newId] : renames)
        {
            if (view.isPresent (oldId) && ! view.isPresent (newId))
            {
                // A value that is missing or not a finite number copies as 0.
                view.writeParamValue (newId, view.readFloatValue (oldId, 0.0f));
            }

            view.removeParameter (oldId);
        }
    }

    /** States from before the machine choice: pick the machine whose sound the tape values
        were set for. The fallbacks are the tape values of those versions, not today's defaults. */
    void inferTapeMachine (StateTreeView& view)
    {
        if (view.isPresent ("SAT_MACHINE"))
            return;

        const auto drive = view.readFloatValue ("SAT_DRIVE", 12.0f);
        const auto character = view.readFloatValue ("SAT_CHAR", 0.3f);
        const auto memory = view.readFloatValue ("SAT_MEM", 0.5f);
        const auto compression = view.readFloatValue ("SAT_COMP", 0.4f);
        const auto hfSoft = view.readFloatValue ("SAT_HFSOFT", 0.0f);
        const auto lfBump = view.readFloatValue ("SAT_LFBUMP", 0.0f);
        const auto speed = view.readFloatValue ("SAT_SPEED", 1.0f);

        const int candidate = (drive >= 16.0f || character >= 0.52f || memory >= 0.72f
                               || hfSoft >= 3.5f || lfBump >= 3.0f || speed < 0.5f)
                                  ? 2
                                  : 1;

        const bool coloured = drive > 8.0f || character > 0.16f || memory > 0.28f
                           || compression > 0.22f || hfSoft > 1.2f || lfBump > 1.2f || speed < 0.5f;

        view.writeParamValue ("SAT_MACHINE", static_cast<float> (coloured ? candidate : 0));
    }

    void migrateConsole (StateTreeView& view)
    {
        if (! view.isPresent ("CONSOLE_MODE"))
        {
            int mode = 0;

            if (view.readSwitchValue ("MAGIC_THICK"))
                mode = 1;
            else if (view.readSwitchValue ("MAGIC_PUNCH"))
                mode = 2;
            else if (view.readSwitchValue ("MAGIC_FOCUS"))
                mode = 3;

            view.writeParamValue ("CONSOLE_MODE", static_cast<float> (mode));
        }

        // The old switches ran the console at full strength.
        if (! view.isPresent ("CONSOLE_AMOUNT"))
            view.writeParamValue ("CONSOLE_AMOUNT", 100.0f);
    }

    void clampHighShelfGain (StateTreeView& view)
    {
        // The shelf once cut as well as lifted; today it only lifts.
        if (view.isPresent ("HS_GAIN") && view.readFloatValue ("HS_GAIN", 0.0f) < 0.0f)
            view.writeParamValue ("HS_GAIN", 0.0f);
    }

    void addLaterStages (StateTreeView& view)
    {
        // Distortion and de-esser did not exist: keep such a state sounding as it did.
        static const std::array<std::pair<const char*, float>, 8> additions { {
            { "DIST_STYLE", 0.0f },
            { "DIST_DRIVE", 0.0f },
            { "DIST_TONE", 0.0f },
            { "DIST_MIX", 100.0f },
            { "DIST_BYPASS", 0.0f },
            { "DEESS_AMOUNT", 0.0f },
            { "DEESS_BYPASS", 0.0f },
            { "DEESS_DELTA", 0.0f },
        } };

        for (const auto& [id, value] : additions)
            if (! view.isPresent (id))
                view.writeParamValue (id, value);
    }

    void moveProgramIndexToPresetIdentity (juce::ValueTree& state)
    {
        auto utility = state.getChildWithName (utilityType);

        if (! utility.isValid() || ! utility.hasProperty (programIndexProperty) || utility.hasProperty (presetSourceProperty))
            return;

        const auto index = readInteger (utility.getProperty (programIndexProperty)).value_or (0);
        utility.setProperty (presetSourceProperty, 0, nullptr);
        utility.setProperty (presetIndexProperty, index, nullptr);
        utility.setProperty (presetNameProperty, juce::String(), nullptr);
        utility.removeProperty (programIndexProperty, nullptr);
    }
} // namespace

void migrateState (juce::ValueTree& state)
{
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

    state.setProperty (versionProperty, currentStateVersion, nullptr);
}
} // namespace vornel::state
