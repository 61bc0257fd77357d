#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin/editor/CompressorSection.h"
#include "plugin/editor/ConsoleSection.h"
#include "plugin/editor/DeEsserSection.h"
#include "plugin/editor/EqualiserSection.h"
#include "plugin/editor/FiltersDriveSection.h"
#include "plugin/editor/HeaderSection.h"
#include "plugin/editor/MetersSection.h"
#include "plugin/editor/OutputSection.h"
#include "plugin/editor/TapeSection.h"
#include "presets/PresetManager.h"
#include "ui/ThemePalette.h"
#include "ui/VintageLookAndFeel.h"
#include "ui/WindowSystem.h"

#include <array>
#include <memory>
#include <vector>

class VornelAudioProcessor;
class DesktopServices;

/** The plug-in's window: a fixed 1100 x 670 face holding the sections, each with its controls,
    bound to the processor's parameters. The window places the sections, paints the face below
    them (panels, lamps, tape deck and meters) and runs the timer. Message thread only.
    Everything that must outlive a window (theme flag, A/B slots, undo history, preset identity,
    update service) lives in the processor. */
class VornelAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   private juce::Timer
{
public:
    using VintageLookAndFeel = vornel::ui::VintageLookAndFeel;
    using BandListenButton = vornel::editor::BandListenButton;

    /** The face's fixed size. Given another size (a window manager or host that resizes anyway),
        the editor keeps this layout anchored top left and extends the window shade. */
    static constexpr int faceWidth = 1100;
    static constexpr int faceHeight = 670;

    explicit VornelAudioProcessorEditor (VornelAudioProcessor& processor);
    ~VornelAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    /** The clipboard and file manager behind Copy, Paste and Open Presets Folder: the system's
        unless replaced (tests use one without a desktop). The services must outlive the editor. */
    void setDesktopServices (DesktopServices& services) noexcept { desktopServices = &services; }

private:
    void timerCallback() override;
    void vblankCallback (double nowSeconds);

    // Painting of the face: panels, lamps, tape deck and meters.
    /** The pixel-aligned areas that later opaque fills cover: the panel's shadow leaves out
        `underBodies`, its body `underTints`. */
    void drawSectionPanel (juce::Graphics& g, juce::Rectangle<int> area, const std::vector<juce::Rectangle<int>>& underBodies,
                           const std::vector<juce::Rectangle<int>>& underTints) const;
    void drawActivityLed (juce::Graphics& g, juce::Rectangle<int> area, float activity) const;
    void drawTapeDeck (juce::Graphics& g) const;
    void drawTapeReel (juce::Graphics& g, float centreX, float centreY, float radius, float angle, bool full) const;
    void drawLevelMeters (juce::Graphics& g) const;
    void drawReductionMeter (juce::Graphics& g, juce::Rectangle<int> area, float reductionDb) const;
    void drawMeterScale (juce::Graphics& g, juce::Rectangle<int> scaleArea, juce::Rectangle<int> barArea,
                         std::initializer_list<float> values, float minDb, float maxDb, bool scaleOnLeft, bool showPlus) const;
    juce::Colour meterDividerColour() const;
    juce::Colour meterOutlineColour() const;

    /** Every section, in the order they are placed. */
    std::array<vornel::editor::EditorSection*, 9> sections() noexcept;
    /** A section's area in the window's coordinates. */
    static juce::Rectangle<int> inWindow (const juce::Component& section, juce::Rectangle<int> area);

    void keepKeyboardFocusOffControls();
    void applyUxTheme();
    void refreshUxSwitchText();
    void syncSectionControlStates();
    void followConsoleMode();

    float rawValue (const char* parameterId) const;
    int consoleModeIndex() const;

    // Preset bar: browser and dialogs.
    PresetManager& presets() const noexcept;
    void refreshPresetNameText();
    void showPresetPopupMenu();
    juce::PopupMenu buildPresetMenu();
    void copyPreset();
    PresetManager::TextProblem pastePreset();
    void revealPresetFolder();
    void showSaveAsDialog();
    void showRenameDialog();
    void showDeleteConfirmation();
    void saveAsAndReport (const juce::String& name);
    void renameAndReport (const juce::String& oldName, const juce::String& newName);
    void deletePresetNamed (const juce::String& name);
    void showPresetFailure (const juce::String& title, const juce::String& message);

    //==============================================================================
    // Links and look. The look and feel is declared before every component so it outlives them.
    VornelAudioProcessor& processorRef;
    juce::AudioProcessorValueTreeState& valueTreeState;
    VintageLookAndFeel vintageLookAndFeel;

    // Shows the tooltips of the controls on hover. A child of the editor rather than a desktop
    // window, so that it lives and dies with the editor inside any host.
    juce::TooltipWindow tooltipWindow { this, 700 };

    // The sections, each owning its controls and their attachments.
    vornel::editor::HeaderSection header;
    vornel::editor::MetersSection levelMeters;
    vornel::editor::TapeSection tape;
    vornel::editor::CompressorSection compressor;
    vornel::editor::ConsoleSection console;
    vornel::editor::FiltersDriveSection filtersDrive;
    vornel::editor::EqualiserSection equaliser;
    vornel::editor::DeEsserSection deEsser;
    vornel::editor::OutputSection output;

    DesktopServices* desktopServices = nullptr;
    bool darkTheme = false;

    // Paints again what a closed menu or dialog covered, whose exposure JUCE would otherwise
    // leave waiting until the next mouse move.
    vornel::ui::QueuedWindowEvents queuedWindowEvents;

    // Meter displays.
    float rmsDisplayDb[4] { -100.0f, -100.0f, -100.0f, -100.0f };
    float peakDisplayDb[4] { -100.0f, -100.0f, -100.0f, -100.0f };
    float peakHoldDb[4] { -100.0f, -100.0f, -100.0f, -100.0f };
    int peakHoldTicks[4] {};
    int clipHoldTicks[4] {};
    float grDisplayDb = 0.0f;
    float deEssDisplayDb = 0.0f;
    float consoleActivity = 0.0f;
    float tapeActivity = 0.0f;
    float lastDrawnDeEssDb = -1.0f;
    float lastDrawnConsoleActivity = -1.0f;
    float lastDrawnTapeActivity = -1.0f;
    int sectionStateSignature = -1;

    // Layout rectangles, and the painted areas inside the sections, in the window's coordinates.
    juce::Rectangle<int> inputBounds, tapeCompBounds, headerBounds, consoleBoxBounds, bottomLeftBounds, eqBounds,
        bottomRightBounds, reelBounds, deEssMeterBounds, levelScaleBounds, grScaleBounds;
    std::array<juce::Rectangle<int>, 5> meterBarBounds {};

    // Reel animation.
    double reelPhase = 0.0;
    double lastVBlankTime = -1.0;
    juce::VBlankAttachment vblankAttachment;

    // View and theme state.
    int lastConsoleMode = 0;
    float lastConsoleAmount = -1.0f;
    ThemePalette fadeFromPalette {};
    ThemePalette currentPalette {};
    float themeFadeProgress = 1.0f;

    friend struct VornelEditorTestAccess;
    friend struct VornelPresetBrowserTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VornelAudioProcessorEditor)
};
