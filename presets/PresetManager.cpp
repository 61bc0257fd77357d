#include "presets/PresetManager.h"

const juce::StringArray PresetManager::excludedParams {
    "OS_FACTOR", "OUTPUT_PROTECT_ON", "OUTPUT_CEILING_DB", "MASTER_BYPASS", "SAT_OUTPUT_DB"
};

PresetManager::PresetManager (juce::AudioProcessorValueTreeState& store,
                              juce::UndoManager* undo,
                              const std::vector<FactoryPreset>& factoryTable,
                              const std::vector<FactoryPreset>& artistTable,
                              std::function<void()> presetAppliedCallback)
    : apvts (store),
      undoManager (undo),
      factoryPresets (&factoryTable),
      artistPresets (&artistTable),
      onPresetApplied (std::move (presetAppliedCallback)),
      presetDirectory (juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                           .getChildFile ("Vornel")
                           .getChildFile ("Presets"))
{
    // The processor applies "Default" right after construction; until then it only names it.
    for (size_t i = 0; i < factoryPresets->size(); ++i)
    {
        if ((*factoryPresets)[i].name == "Default")
        {
            currentIndex = (int) i;
            currentName = (*factoryPresets)[i].name;
            return;
        }
    }

    if (! factoryPresets->empty())
        currentName = factoryPresets->front().name;
}

bool PresetManager::isExcluded (const juce::String& parameterId)
{
    for (const auto& id : excludedParams)
        if (id == parameterId)
            return true;
    return false;
}

void PresetManager::resetAndApply (const std::vector<ParameterAssignment>& assignments, const juce::String& undoName)
{
    // The store records undo steps only when it copies its values into its tree: copy now, so
    // earlier changes stay out of this transaction, and again after the writes below, so they
    // land in it rather than in whatever is current when the store's own timer flushes.
    if (undoManager != nullptr)
    {
        apvts.copyState();
        undoManager->beginNewTransaction (undoName);
    }

    for (auto* p : apvts.processor.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            if (isExcluded (ranged->getParameterID()))
                continue;
            ranged->beginChangeGesture();
            ranged->setValueNotifyingHost (ranged->getDefaultValue());
            ranged->endChangeGesture();
        }
    }

    for (const auto& assignment : assignments)
    {
        if (auto* parameter = apvts.getParameter (assignment.parameterId))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (assignment.value));
            parameter->endChangeGesture();
        }
    }

    if (undoManager != nullptr)
        apvts.copyState();

    if (onPresetApplied)
        onPresetApplied();
}

void PresetManager::loadFromTable (const std::vector<FactoryPreset>* table, int index, Source source,
                                   const juce::String& undoPrefix)
{
    if (table == nullptr || index < 0 || index >= (int) table->size())
        return;

    const auto& preset = (*table)[(size_t) index];
    resetAndApply (preset.assignments, undoPrefix + preset.name);

    const juce::ScopedLock lock (identityLock);
    currentSource = source;
    currentIndex = index;
    currentName = preset.name;
    currentFileBacked = false;
}

void PresetManager::loadFactoryPreset (int index)
{
    loadFromTable (factoryPresets, index, Source::Factory, "Factory Preset: ");
}

void PresetManager::loadArtistPreset (int index)
{
    loadFromTable (artistPresets, index, Source::Artist, "Artist Preset: ");
}

PresetManager::Identity PresetManager::getCurrentIdentity() const
{
    const juce::ScopedLock lock (identityLock);
    return { currentSource, currentIndex, currentName, currentFileBacked };
}

void PresetManager::restoreState (Source source, int index, const juce::String& name, bool fileBacked)
{
    Identity restored { source, index, name, fileBacked };

    if (source == Source::User && name.isNotEmpty())
    {
        // A user preset is found again by its name; without its file it has no position.
        const auto position = userPresetNames.indexOf (name);
        restored.index = position;
        if (position < 0)
            restored.fileBacked = false;
    }
    else if (name.isEmpty() && index >= 0)
    {
        const auto* table = source == Source::Factory ? factoryPresets
                          : source == Source::Artist  ? artistPresets
                                                      : nullptr;
        if (table != nullptr && index < (int) table->size())
            restored.name = (*table)[(size_t) index].name;
    }

    const juce::ScopedLock lock (identityLock);
    currentSource = restored.source;
    currentIndex = restored.index;
    currentName = restored.name;
    currentFileBacked = restored.fileBacked;
}
