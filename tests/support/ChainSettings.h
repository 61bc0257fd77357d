#pragma once

#include "plugin/PluginProcessor.h"
#include "presets/FactoryPresets.h"

#include <stdexcept>

namespace vornel::test
{
/** Writes a plain value through the parameter, as a host would; throws for an unknown ID. */
inline void setParameter (VornelAudioProcessor& processor, const juce::String& id, float plain)
{
    auto* parameter = processor.getParameterStore().getParameter (id);
    if (parameter == nullptr)
        throw std::invalid_argument ("no parameter " + id.toStdString());
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

/** Loads the factory preset "Default", as a new instance has it. */
inline void applyDefaultPreset (VornelAudioProcessor& processor)
{
    const auto& table = getFactoryPresets();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].name == "Default")
            processor.getPresetManager().loadFactoryPreset ((int) i);
}

/** Every stage switched on and working: all equaliser bands (two of them boosted), tape,
    distortion, compressor, de-esser cutting, air, widen and output protection. */
inline void switchEveryStageOn (VornelAudioProcessor& processor)
{
    for (auto* id : { "EQ_BYPASS", "HP_ON", "LS_ON", "B1_ON", "B2_ON", "B3_ON", "B4_ON", "HS_ON", "LP_ON",
                      "SAT_BYPASS", "DIST_BYPASS", "COMP_BYPASS", "DEESS_BYPASS", "MAGIC_AIR", "MAGIC_WIDEN",
                      "OUTPUT_PROTECT_ON" })
        setParameter (processor, id, 1.0f);
    setParameter (processor, "B2_GAIN", 3.0f);
    setParameter (processor, "HS_GAIN", 4.0f);
    setParameter (processor, "DEESS_AMOUNT", 50.0f);
    setParameter (processor, "CONSOLE_AMOUNT", 60.0f);
    setParameter (processor, "DIST_DRIVE", 12.0f);
    setParameter (processor, "SAT_DRIVE", 18.0f);
}
} // namespace vornel::test
