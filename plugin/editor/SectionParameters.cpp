#include "plugin/editor/SectionParameters.h"

#include "common/RequiredParameter.h"

namespace vornel::editor
{
float SectionParameters::value (const char* id) const
{
    return params::requireRawValue (parameterStore, id)->load();
}

void SectionParameters::writePlain (const char* id, float plainValue) const
{
    auto& parameter = params::requireParameter (parameterStore, id);
    writeNormalised (id, parameter.convertTo0to1 (plainValue));
}

void SectionParameters::writeNormalised (const char* id, float normalisedValue) const
{
    auto& parameter = params::requireParameter (parameterStore, id);
    // Parameter changes reach the history only when the store flushes: flush what is pending
    // into the step it belongs to, then open a fresh step, so one Undo reverts one click. The
    // history is the processor's, which a host may be saving on another thread meanwhile.
    {
        const StateChange change (stateHost);
        parameterStore.copyState();
        undoHistory.beginNewTransaction();
    }
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalisedValue);
    parameter.endChangeGesture();
}
} // namespace vornel::editor
