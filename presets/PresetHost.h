#pragma once

#include <juce_core/juce_core.h>

/** What the preset manager needs from the processor beyond its parameter store: the tape
    machines' stored settings, which presets carry alongside the parameters, and word that a
    preset has been applied. */
class PresetHost
{
public:
    virtual ~PresetHost() = default;

    /** The three machines' stored settings in the array form preset files and preset text use. */
    virtual juce::var captureTapeMachineSnapshotsAsVar() const = 0;

    /** Takes the three machines' settings from that array form; anything else changes nothing. */
    virtual void restoreTapeMachineSnapshotsFromVar (const juce::var& value) = 0;

    /** Called after every preset has reached the parameters. */
    virtual void presetApplied() = 0;

    /** Bracket every change the manager makes to the parameters, the history or the current
        preset, nested or not: the host may save or load the state on another thread meanwhile. */
    virtual void beginStateChange() {}
    virtual void endStateChange() {}
};

/** Brackets one change made through a PresetHost (beginStateChange and endStateChange). */
class StateChange
{
public:
    explicit StateChange (PresetHost& presetHost) : host (presetHost) { host.beginStateChange(); }
    ~StateChange() { host.endStateChange(); }

private:
    PresetHost& host;
    JUCE_DECLARE_NON_COPYABLE (StateChange)
};
