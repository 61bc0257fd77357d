#pragma once

#include <span>

namespace vornel
{
/** How a parameter reads: a value in its own units, an on/off switch, or one of named choices. */
enum class ParameterKind
{
    continuous,
    onOff,
    choice
};

/** The processor's parameter lists: the editor's section resets ("Reset EQ", "Reset Tape"...)
    take a section's list, and `all` joins them in this order. */
enum class ParameterSection
{
    none, // in no list: no section reset touches it
    equaliser,
    tape,
    distortion,
    compressor,
    magic,
    deEsser,
    frame // the output trim, its ceiling and the oversampling
};

/** What presets and the A/B comparison do with a parameter. */
enum class ParameterRecall
{
    everywhere,    // presets store and reset it, an A/B recall sets it
    notByPresets,  // presets neither store nor reset it (one that assigns it still sets it)
    sessionSetting // a setting of the session, not of the sound: as above, and A/B recalls keep it too
};

/** A continuous parameter's plain range: hosts and saved states see these exact numbers. */
struct ParameterRange
{
    float start = 0.0f, end = 1.0f, step = 0.0f, skew = 1.0f;
};

/** One host parameter, declared once by the stage (or the processor) that owns it: everything the
    layout, the lists, the listener and the presets need. Plain values: a switch is 0 or 1, a choice
    its index. */
struct ParameterDeclaration
{
    int hostIndex = -1; // its place in the host's list, which hosts automate by: never moves
    const char* id = "";
    const char* name = "";
    ParameterKind kind = ParameterKind::continuous;
    ParameterRange range {}; // continuous parameters only
    float defaultValue = 0.0f;
    std::span<const char* const> choices {}; // choice parameters only
    bool inSectionList = true;               // in its owner's section list
    bool heard = true;                       // the processor hears its changes; false: nothing reads it
    ParameterRecall recall = ParameterRecall::everywhere;

    /** In no section list, so no section reset touches it. */
    constexpr ParameterDeclaration outsideLists() const
    {
        auto copy = *this;
        copy.inSectionList = false;
        return copy;
    }

    /** Read by nothing: the processor does not listen to it. */
    constexpr ParameterDeclaration unheard() const
    {
        auto copy = *this;
        copy.heard = false;
        return copy;
    }

    constexpr ParameterDeclaration keptByPresets() const
    {
        auto copy = *this;
        copy.recall = ParameterRecall::notByPresets;
        return copy;
    }

    constexpr ParameterDeclaration sessionSetting() const
    {
        auto copy = *this;
        copy.recall = ParameterRecall::sessionSetting;
        return copy;
    }
};

constexpr ParameterDeclaration continuousParameter (int hostIndex, const char* id, const char* name,
                                                    ParameterRange range, float defaultValue)
{
    return { hostIndex, id, name, ParameterKind::continuous, range, defaultValue };
}

constexpr ParameterDeclaration onOffParameter (int hostIndex, const char* id, const char* name, bool defaultOn)
{
    return { hostIndex, id, name, ParameterKind::onOff, { 0.0f, 1.0f, 1.0f }, defaultOn ? 1.0f : 0.0f };
}

constexpr ParameterDeclaration choiceParameter (int hostIndex, const char* id, const char* name,
                                                std::span<const char* const> choices, int defaultIndex)
{
    return { hostIndex, id, name, ParameterKind::choice, { 0.0f, (float) choices.size() - 1.0f, 1.0f }, (float) defaultIndex, choices };
}
} // namespace vornel
