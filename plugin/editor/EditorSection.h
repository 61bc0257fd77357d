#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/editor/BandControls.h"
#include "plugin/editor/MeterReadings.h"
#include "plugin/editor/SectionParameters.h"
#include "ui/FacePainting.h"
#include "ui/ThemePalette.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace vornel::editor
{
/** How far switched-off controls fade, in one theme. */
struct Dimming
{
    float section, filterOff, deltaOff, ceilingLabelOff, ceilingKnobOff;
};
constexpr Dimming kLightDimming { 0.35f, 0.40f, 0.25f, 0.55f, 0.45f };
constexpr Dimming kDarkDimming { 0.5f, 0.52f, 0.42f, 0.65f, 0.55f };

/** One control bound to one parameter. */
struct Binding
{
    juce::String parameterId;
    juce::Component* control;
};

/** A section's parameter attachments, with a record of what each binds. Declare it after the
    controls it serves, so each attachment is destroyed before its control. */
class Attachments
{
public:
    explicit Attachments (const SectionParameters& parameters) : store (parameters.store()) {}

    // Each binds the control to the parameter `id`, which must exist (a missing one throws
    // at once: the store's attachments would dereference it), and brings the control to the
    // parameter's value.
    void attach (const char* id, juce::Slider& control);
    void attach (const char* id, juce::Button& control);
    void attach (const char* id, juce::ComboBox& control);

    const std::vector<Binding>& bindings() const noexcept { return list; }

private:
    using Store = juce::AudioProcessorValueTreeState;
    Store& store;
    std::vector<Binding> list;
    std::vector<std::unique_ptr<Store::SliderAttachment>> sliders;
    std::vector<std::unique_ptr<Store::ButtonAttachment>> buttons;
    std::vector<std::unique_ptr<Store::ComboBoxAttachment>> boxes;
};

/** One part of the editor's face: it owns its controls and their attachments, lays them out
    inside its own bounds, paints its panel and its lamps and meters, and moves its meters once a
    tick. It takes only what it shows: its parameters, its meter readings each tick and the
    actions its buttons ask for; the window hands them over. It lets clicks between its controls
    through to the window. Message thread only. */
class EditorSection : public juce::Component
{
public:
    explicit EditorSection (const juce::String& name);
    ~EditorSection() override;

    /** Every control of this section bound to a parameter. Each section keeps its `Attachments`
        as its last member, so they go before the controls they serve. */
    virtual const std::vector<Binding>& bindings() const;

    /** Colours of this section's controls that the look and feel does not give. */
    virtual void applyPalette (const ThemePalette&) {}

    /** Enables and dims the controls of switched-off parts. */
    virtual void showSwitchStates (const Dimming&) {}

    /** Brings the controls that have no attachment to their parameters' values. */
    virtual void followParameters() {}

    /** Where this section's panel lies, given in the window's coordinates after the section is
        placed. A panel may reach over a neighbour (the tape's over the compressor, the console's
        round it and over the filters and drive, the de-esser's over the output); a section that
        sits on a neighbour's panel has none. */
    void setPanelArea (juce::Rectangle<int> areaInWindow) { panelArea = areaInWindow - getPosition(); }
    juce::Rectangle<int> getPanelArea() const noexcept { return panelArea; }

    /** Paints this section's panel and tints, below every painted part of the face. The window
        calls it in this section's coordinates without clipping to its bounds: a panel's shadow
        and outline reach a pixel past them, and a panel may span a neighbour. By default an
        untinted panel. */
    virtual void paintPanel (juce::Graphics& g, const ui::face::Style& style) const;

    /** Paints this section's lamps, meters and titles over every panel and below every control,
        as `paintPanel` does. */
    virtual void paintFace (juce::Graphics&, const ui::face::Style&) const {}

    /** One display tick: the controls follow their parameters, the switch states are shown
        again when one of them moved, and the meters move, repainting only what moved. */
    void tick (const MeterReadings& readings, const Dimming& dimming);

    /** Called after a control changed how the section is laid out (the advanced views). */
    std::function<void()> onLayoutChanged;

protected:
    /** The switches `showSwitchStates` shows, one bit each (or a small number): a change shows them again. */
    virtual juce::uint32 switchStates() const { return 0; }
    /** Moves this section's meters and lamps one tick and repaints the areas whose values moved. */
    virtual void tickMeters (const MeterReadings&) {}

    /** The whole window: a switch changes how the face around the section is painted. */
    void repaintWindow();

    // Set-up steps the sections share.
    static void configureLabel (juce::Label& label, float height, juce::Justification justification);
    void addTextLabel (juce::Label& label, float height, juce::Justification justification, const juce::String& text);
    static void configureKnob (juce::Slider& slider, const juce::String& suffix);
    static void usePercentText (juce::Slider& slider);
    static void configureOnSwitch (juce::Button& button, const juce::String& text);
    static void lightOnlyButton (std::initializer_list<juce::Button*> buttons, int litIndex);

    struct KnobRowEntry
    {
        juce::Slider* knob;
        juce::Label* label;
        const char* suffix;
        const char* text;
    };
    void setUpKnobRow (std::initializer_list<KnobRowEntry> row);

    /** Names, knobs, switch and attachments of the equaliser band `index` (0 high pass .. 7 low
        pass). The band's switch writes its parameter on a click. */
    void setUpBand (BandControls& band, size_t index, const SectionParameters& parameters, Attachments& bandAttachments);
    /** Shows each band's switch as its parameter stands: "IN", or "OUT" on a switched-off filter. */
    static void followBandSwitch (BandControls& band, size_t index, const SectionParameters& parameters);

    /** Fades a section's controls when it is switched off; only its knobs stop taking input. */
    static void dimSection (bool on, float offAlpha, std::initializer_list<juce::Component*> knobs,
                            std::initializer_list<juce::Component*> others);

private:
    juce::Rectangle<int> panelArea;
    juce::int64 shownSwitchStates = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorSection)
};
} // namespace vornel::editor
