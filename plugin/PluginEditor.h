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
#include "ui/ThemePalette.h"
#include "ui/VintageLookAndFeel.h"
#include "ui/WindowBackdrop.h"
#include "ui/WindowSystem.h"

#include <array>
#include <memory>
#include <vector>

class VornelAudioProcessor;
class DesktopServices;

/** The plug-in's window: a fixed 1100 x 670 face holding the sections, each with its controls,
    bound to the processor's parameters. The window is the one part of the editor that knows the
    processor: it builds the sections and hands each its parameters and the actions its buttons
    ask for, places them, paints the window shade below their panels, keeps the theme, and runs
    the timer that reads the meters once and asks every section to tick. Message thread only.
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
    void resized() override;

    /** Tab and Shift+Tab open the next or previous value box in reading order: from the box
        being typed into, else from where the box last opened stands (a closing box gives the focus
        away, a click on a button takes none, a host's window keeps it or hands it back to the
        editor), and the first or last box after a click on the face itself. */
    bool keyPressed (const juce::KeyPress& key) override;
    /** An open value box takes the focus back: JUCE 7 hands the focus its window had when it last
        lost the keyboard back to that component, over a box opened since (in a host's window, a
        click there gives the keyboard back only after the box has opened). */
    void focusGained (FocusChangeType cause) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    /** Follows the window holding the editor, which hears the keys nothing inside it took. */
    void parentHierarchyChanged() override;

    /** The clipboard and file manager behind Copy, Paste and Open Presets Folder: the system's
        unless replaced (tests use one without a desktop). The services must outlive the editor. */
    void setDesktopServices (DesktopServices& services) noexcept { header.presetBar.setDesktopServices (services); }

private:
    void timerCallback() override;
    void vblankCallback (double nowSeconds);

    /** The meter readings of this tick, read from the processor in one place. */
    vornel::editor::MeterReadings readMeters() const;
    bool audioFlowing() const;

    /** Every section, in the order they are placed. */
    std::array<vornel::editor::EditorSection*, 9> sections() noexcept;

    void keepKeyboardFocusOffControls();
    bool openValueBoxFor (const juce::KeyPress& key);
    /** The value box last opened, open or not; null when none was or a click on the face came since. */
    juce::Label* lastOpenedValueBox();
    /** A press on the face itself, not on a control or value box, starts Tab from the first box. */
    void notePress (juce::Component* pressed);
    void applyUxTheme();
    void refreshUxSwitchText();
    void syncSectionControlStates();
    void followConsoleMode();

    float rawValue (const char* parameterId) const;
    int consoleModeIndex() const;

    //==============================================================================
    // Links and look. The look and feel is declared before every component so it outlives them.
    VornelAudioProcessor& processorRef;
    const vornel::editor::SectionParameters parameters;
    VintageLookAndFeel vintageLookAndFeel;

    // Shows the tooltips of the controls on hover. A child of the editor rather than a desktop
    // window, so that it lives and dies with the editor inside any host.
    juce::TooltipWindow tooltipWindow { this, 700 };

    // The sections, each owning its controls and their attachments, each given only what it shows.
    vornel::editor::HeaderSection header;
    vornel::editor::MetersSection levelMeters;
    vornel::editor::TapeSection tape;
    vornel::editor::CompressorSection compressor;
    vornel::editor::ConsoleSection console;
    vornel::editor::FiltersDriveSection filtersDrive;
    vornel::editor::EqualiserSection equaliser;
    vornel::editor::DeEsserSection deEsser;
    vornel::editor::OutputSection output;

    bool darkTheme = false;

    // Tab keys that reach the window holding the editor come to the editor: with no component
    // inside the editor focused, a host's window or the Standalone's gets every key.
    struct HoldingWindowKeys final : juce::KeyListener
    {
        explicit HoldingWindowKeys (VornelAudioProcessorEditor& e) : editor (e) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return editor.openValueBoxFor (key); }
        VornelAudioProcessorEditor& editor;
    };
    HoldingWindowKeys holdingWindowKeys { *this };
    juce::Component::SafePointer<juce::Component> holdingWindow;

    // The control whose value box opened last: the box itself is made anew at every theme change.
    juce::Component::SafePointer<juce::Component> lastValueBoxOwner;

    // Hears every press inside the window, after the pressed component has handled it.
    struct Presses final : juce::MouseListener
    {
        explicit Presses (VornelAudioProcessorEditor& e) : editor (e) {}
        void mouseDown (const juce::MouseEvent& e) override { editor.notePress (e.originalComponent); }
        VornelAudioProcessorEditor& editor;
    };
    Presses presses { *this };

    // The face's background over whatever part of the host's window the face leaves uncovered.
    vornel::ui::WindowBackdrop backdrop { *this };

    // Paints again what a closed menu or dialog covered, whose exposure JUCE would otherwise
    // leave waiting until the next mouse move.
    vornel::ui::QueuedWindowEvents queuedWindowEvents;

    // The panels, in the window's coordinates.
    juce::Rectangle<int> inputBounds, tapeCompBounds, headerBounds, consoleBoxBounds, bottomLeftBounds, eqBounds, bottomRightBounds;

    // Turns the tape reels at the display's refresh rate.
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
