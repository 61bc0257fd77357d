#include "plugin/PluginEditor.h"

#include "common/JuceCompat.h"
#include "common/ParameterIds.h"
#include "common/RequiredParameter.h"
#include "plugin/PluginProcessor.h"
#include "plugin/editor/ReadingOrderFocus.h"
#include "ui/EditorFaceGeometry.h"
#include "ui/MeterBallistics.h"

#include <algorithm>
#include <functional>

namespace
{
using vornel::compat::roundHalfAway;

constexpr float kFadeStepPerTick = 1.0f / 22.0f; // a theme cross-fade takes 22 timer ticks

bool isOn (float rawValue) noexcept
{
    return rawValue > 0.5f;
}
} // namespace

//==============================================================================
VornelAudioProcessorEditor::VornelAudioProcessorEditor (VornelAudioProcessor& p)
    : AudioProcessorEditor (p),
      processorRef (p),
      valueTreeState (p.apvts),
      header (p),
      levelMeters (p),
      tape (p),
      compressor (p),
      console (p),
      filtersDrive (p),
      equaliser (p),
      deEsser (p),
      output (p)
{
    // The window and its dialogs must not end the host when a window closes at the wrong moment.
    vornel::ui::ignoreLookupsOfClosedWindows();

    // JUCE lays out for this size at once. Limits equal to it keep a wrapper that sizes the
    // editor through its constrainer (the Standalone window) from stretching it.
    setSize (faceWidth, faceHeight);
    setResizeLimits (faceWidth, faceHeight, faceWidth, faceHeight);
    setLookAndFeel (&vintageLookAndFeel);
    setOpaque (true); // the face starts with an opaque shade over the whole window: nothing behind needs painting

    for (auto* section : sections())
        addAndMakeVisible (*section);

    // Theme switch.
    darkTheme = processorRef.uiThemeDark.load();
    auto& themeButton = header.themeButton;
    themeButton.setToggleState (darkTheme, juce::dontSendNotification);
    themeButton.onClick = [this] {
        const bool wantsDark = header.themeButton.getToggleState();
        if (wantsDark == darkTheme)
        {
            header.themeButton.setToggleState (darkTheme, juce::dontSendNotification);
            refreshUxSwitchText();
            return;
        }

        darkTheme = wantsDark;
        processorRef.uiThemeDark.store (wantsDark);
        fadeFromPalette = currentPalette;
        themeFadeProgress = 0.0f;
        applyUxTheme();
        syncSectionControlStates();
        repaint();
    };

    // Preset bar.
    refreshPresetNameText();
    header.presetNameButton.onClick = [this] { showPresetPopupMenu(); };
    header.prevPresetButton.onClick = [this] {
        presets().loadPreviousPreset();
        refreshPresetNameText();
    };
    header.nextPresetButton.onClick = [this] {
        presets().loadNextPreset();
        refreshPresetNameText();
    };

    // History and the tape reset.
    auto& undoButton = header.undoButton;
    auto& redoButton = header.redoButton;
    auto& tapeResetButton = tape.tapeResetButton;
    undoButton.onClick = [this] { processorRef.undo(); };
    redoButton.onClick = [this] { processorRef.redo(); };
    tapeResetButton.onClick = [this] { processorRef.resetTape(); };

    // The sections tell the window what changes the face around them.
    const auto relayout = [this] {
        resized();
        repaint();
    };
    tape.onLayoutChanged = relayout;
    compressor.onLayoutChanged = relayout;
    console.onModeClicked = [this] { followConsoleMode(); };
    equaliser.onListenChanged = [this] {
        syncSectionControlStates();
        repaint();
    };

    lastConsoleMode = consoleModeIndex();
    lastConsoleAmount = std::clamp (rawValue (vornel::ids::consoleAmount) * 0.01f, 0.0f, 1.0f);

    keepKeyboardFocusOffControls();

    currentPalette = fadeFromPalette = vornel::ui::themePaletteFor (darkTheme, lastConsoleMode);
    applyUxTheme();
    resized();
    syncSectionControlStates();
    resized();
    startTimer (13);
    // JUCE 7's refresh callback carries no time stamp: take the monotonic clock instead.
    vblankAttachment = juce::VBlankAttachment (this, [this] { vblankCallback (vornel::compat::monotonicSeconds()); });
}

VornelAudioProcessorEditor::~VornelAudioProcessorEditor()
{
    vblankAttachment = juce::VBlankAttachment();
    processorRef.listenActive.store (false);
    setLookAndFeel (nullptr);
}

std::array<vornel::editor::EditorSection*, 9> VornelAudioProcessorEditor::sections() noexcept
{
    return { &header, &levelMeters, &tape, &compressor, &console, &filtersDrive, &equaliser, &deEsser, &output };
}

juce::Rectangle<int> VornelAudioProcessorEditor::inWindow (const juce::Component& section, juce::Rectangle<int> area)
{
    return area + section.getPosition();
}

//==============================================================================
void VornelAudioProcessorEditor::keepKeyboardFocusOffControls()
{
    // Keys belong to the host (Return and Space are transport keys in many) and to a value box
    // being typed into. A clicked button or knob keeping the focus turned the next Return into
    // another click on it. The editor itself takes the focus a click leaves, so that focus does
    // not climb to some focusable control around the editor either.
    setWantsKeyboardFocus (true);
    // Tab stays among the value boxes of this window, in the order they are read.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    std::function<void (juce::Component&)> release = [&release] (juce::Component& parent) {
        for (auto* child : parent.getChildren())
        {
            if (dynamic_cast<juce::Button*> (child) != nullptr || dynamic_cast<juce::Slider*> (child) != nullptr
                || dynamic_cast<juce::ComboBox*> (child) != nullptr)
            {
                child->setWantsKeyboardFocus (false);
                child->setMouseClickGrabsKeyboardFocus (false);
            }
            release (*child);
        }
    };
    release (*this);
}

std::unique_ptr<juce::ComponentTraverser> VornelAudioProcessorEditor::createKeyboardFocusTraverser()
{
    return std::make_unique<vornel::editor::ReadingOrderFocus>();
}

bool VornelAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Every Tab inside the window comes here unless a component used it: a value box hands its
    // own Tab to the framework's order, which knows neither rows nor boxes nobody can see.
    using vornel::editor::ReadingOrderFocus;
    if (key.getKeyCode() != juce::KeyPress::tabKey)
        return false;
    auto* focused = getCurrentlyFocusedComponent();
    auto* next = ReadingOrderFocus::stopAfter (*this, focused, key.getModifiers().isShiftDown() ? -1 : 1);
    if (next == nullptr)
        return false;

    // Leaving a box takes what was typed, as losing the focus does; the next box opens for typing.
    if (auto* box = dynamic_cast<juce::Label*> (ReadingOrderFocus::stopHolding (*this, focused)))
        box->hideEditor (false);
    next->grabKeyboardFocus();
    if (auto* box = dynamic_cast<juce::Label*> (next); box != nullptr && box->isEditableOnSingleClick())
        box->showEditor();
    return true;
}

float VornelAudioProcessorEditor::rawValue (const char* parameterId) const
{
    return vornel::params::requireRawValue (valueTreeState, parameterId)->load();
}

int VornelAudioProcessorEditor::consoleModeIndex() const
{
    return console.modeIndex();
}

//==============================================================================
void VornelAudioProcessorEditor::refreshUxSwitchText()
{
    header.themeButton.setButtonText (darkTheme ? "DARK" : "LIGHT");
    header.themeButton.setTooltip (darkTheme ? "Switch to LIGHT theme" : "Switch to DARK theme");
}

void VornelAudioProcessorEditor::applyUxTheme()
{
    header.themeButton.setToggleState (darkTheme, juce::dontSendNotification);
    refreshUxSwitchText();

    const auto& target = vornel::ui::themePaletteFor (darkTheme, consoleModeIndex());
    currentPalette = themeFadeProgress >= 1.0f ? target
                                               : vornel::ui::interpolatePalettes (fadeFromPalette, target, themeFadeProgress);
    const auto& p = currentPalette;

    auto& lf = vintageLookAndFeel;
    lf.palette = p;
    lf.scaleColour = p.knobScale;
    lf.menuBackground = p.panelFill;
    lf.menuOutline = p.panelOutline;
    lf.accentColour = p.accent;

    lf.setColour (juce::Label::textColourId, p.textPrimary);
    lf.setColour (juce::Slider::textBoxTextColourId, p.textSecondary);
    lf.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    lf.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    lf.setColour (juce::Slider::backgroundColourId, p.trackBackground);
    lf.setColour (juce::Slider::trackColourId, p.accent);
    lf.setColour (juce::Slider::thumbColourId, juce::Colour (0xff262625));
    lf.setColour (juce::ComboBox::backgroundColourId, p.controlFill);
    lf.setColour (juce::ComboBox::outlineColourId, p.panelOutline);
    lf.setColour (juce::ComboBox::textColourId, p.controlText);
    lf.setColour (juce::PopupMenu::backgroundColourId, p.panelFill);
    lf.setColour (juce::PopupMenu::textColourId, p.textPrimary);
    lf.setColour (juce::PopupMenu::headerTextColourId, p.textSecondary);
    lf.setColour (juce::PopupMenu::highlightedBackgroundColourId, p.accent);
    lf.setColour (juce::PopupMenu::highlightedTextColourId, juce::Colours::white);
    lf.setColour (juce::ComboBox::arrowColourId, p.controlText);
    lf.setColour (juce::ToggleButton::textColourId, p.controlText);
    lf.setColour (juce::ToggleButton::tickColourId, p.controlText);
    lf.setColour (juce::ToggleButton::tickDisabledColourId, p.controlText.withAlpha ((juce::uint8) 0x66));
    lf.setColour (juce::TextButton::buttonColourId, p.controlFill);
    lf.setColour (juce::TextButton::buttonOnColourId, p.accent);
    lf.setColour (juce::TextButton::textColourOffId, p.controlText);
    lf.setColour (juce::TextButton::textColourOnId, p.controlTextOn);
    lf.setColour (juce::TooltipWindow::backgroundColourId, p.editorFill);
    lf.setColour (juce::TooltipWindow::textColourId, p.textSecondary);
    lf.setColour (juce::TooltipWindow::outlineColourId, p.panelOutline);

    for (auto* section : sections())
        section->applyPalette (p);

    sendLookAndFeelChange();
    repaint();
}

void VornelAudioProcessorEditor::followConsoleMode()
{
    const int m = consoleModeIndex();
    if (m != lastConsoleMode)
    {
        fadeFromPalette = currentPalette;
        themeFadeProgress = 0.0f;
    }
    lastConsoleMode = m;
    lastConsoleAmount = std::clamp (rawValue (vornel::ids::consoleAmount) * 0.01f, 0.0f, 1.0f);
    applyUxTheme();
}

void VornelAudioProcessorEditor::syncSectionControlStates()
{
    const auto& dimming = darkTheme ? vornel::editor::kDarkDimming : vornel::editor::kLightDimming;
    for (auto* section : sections())
        section->showSwitchStates (dimming);
}

//==============================================================================
void VornelAudioProcessorEditor::timerCallback()
{
    namespace meters = vornel::ui::meters;

    // Values before this tick, for the meter repaint decision at the end.
    float previousRms[4], previousPeak[4], previousHold[4];
    bool previousClipLit[4];
    for (size_t i = 0; i < 4; ++i)
    {
        previousRms[i] = rmsDisplayDb[i];
        previousPeak[i] = peakDisplayDb[i];
        previousHold[i] = peakHoldDb[i];
        previousClipLit[i] = clipHoldTicks[i] > 0;
    }
    const float previousGr = grDisplayDb;

    const bool active = meters::audioFlowing (isOn (rawValue (vornel::ids::masterBypass)), processorRef.lastProcessTimeMs.load(),
                                              juce::Time::getMillisecondCounterHiRes());

    // Level bars: input left, input right, output left, output right.
    {
        const std::array<std::atomic<float>*, 4> rmsIn { &processorRef.inputRmsDb[0], &processorRef.inputRmsDb[1],
                                                         &processorRef.outputRmsDb[0], &processorRef.outputRmsDb[1] };
        const std::array<std::atomic<float>*, 4> peakIn { &processorRef.inputPeakDb[0], &processorRef.inputPeakDb[1],
                                                          &processorRef.outputPeakDb[0], &processorRef.outputPeakDb[1] };
        const std::array<std::atomic<bool>*, 4> clipIn { &processorRef.inputClipped[0], &processorRef.inputClipped[1],
                                                         &processorRef.outputClipped[0], &processorRef.outputClipped[1] };
        for (size_t i = 0; i < 4; ++i)
        {
            const float rms = active ? rmsIn[i]->load() : meters::kFloorDb;
            const float peak = active ? peakIn[i]->load() : meters::kFloorDb;
            const bool clipped = active && clipIn[i]->load();
            const auto bar = meters::stepLevelBar ({ rmsDisplayDb[i], peakDisplayDb[i], peakHoldDb[i], peakHoldTicks[i], clipHoldTicks[i] },
                                                   rms, peak, clipped, active);
            rmsDisplayDb[i] = bar.rmsDb;
            peakDisplayDb[i] = bar.peakDb;
            peakHoldDb[i] = bar.holdDb;
            peakHoldTicks[i] = bar.holdTicks;
            clipHoldTicks[i] = bar.clipTicks;
        }
    }

    grDisplayDb = meters::stepGainReduction (grDisplayDb, processorRef.compGainReductionDb.load(), active);
    levelMeters.showReduction (grDisplayDb);

    consoleActivity = meters::stepActivity (consoleActivity, processorRef.consoleLevelDb.load(), active);
    tapeActivity = meters::stepActivity (tapeActivity, processorRef.tapeLevelDb.load(), active);

    // Section signature: any change of the switches, the listen state or the history resyncs.
    {
        const int band = std::clamp (processorRef.listenBand.load(), 0, 7);
        const int style = std::clamp (roundHalfAway (rawValue (vornel::ids::distStyle)), 0, 3);
        int signature = band | (style << 3);
        auto bit = [&signature] (int index, bool on) { if (on) signature |= 1 << index; };
        bit (6, processorRef.undoManager.canRedo());
        bit (7, processorRef.undoManager.canUndo());
        bit (8, processorRef.listenActive.load());
        bit (9, isOn (rawValue (vornel::ids::eqBypass)));
        bit (10, isOn (rawValue (vornel::ids::deEssDelta)));
        bit (11, isOn (rawValue (vornel::ids::deEssBypass)));
        bit (12, isOn (rawValue (vornel::ids::compBypass)));
        bit (13, isOn (rawValue (vornel::ids::satBypass)));
        bit (14, isOn (rawValue (vornel::ids::distBypass)));
        bit (15, isOn (rawValue (vornel::ids::lpOn)));
        bit (16, isOn (rawValue (vornel::ids::hpOn)));
        bit (17, isOn (rawValue (vornel::ids::outputProtectOn)));

        if (signature != sectionStateSignature)
        {
            sectionStateSignature = signature;
            syncSectionControlStates();
        }
    }

    // The preset identity is read as a copy taken under the preset manager's lock: a host thread
    // may replace it at any time.
    refreshPresetNameText();

    // Controls without an attachment follow their parameters.
    for (auto* section : sections())
        section->followParameters();

    // Console mode changes cross-fade to the new palette. The palette does not depend on the
    // amount, so an amount change is only noted: re-applying the theme while the user drags
    // would recolour every control and close open menus for nothing.
    {
        const int mode = consoleModeIndex();
        const float amount = std::clamp (rawValue (vornel::ids::consoleAmount) * 0.01f, 0.0f, 1.0f);
        if (mode != lastConsoleMode)
        {
            fadeFromPalette = currentPalette;
            themeFadeProgress = 0.0f;
            lastConsoleMode = mode;
            lastConsoleAmount = amount;
            applyUxTheme();
        }
        else if (std::abs (amount - lastConsoleAmount) > 0.005f)
        {
            lastConsoleAmount = amount;
        }
    }

    deEssDisplayDb = meters::stepDeEsser (deEssDisplayDb, processorRef.deEssReductionDb.load());
    if (std::abs (deEssDisplayDb - lastDrawnDeEssDb) >= 0.05f)
    {
        lastDrawnDeEssDb = deEssDisplayDb;
        repaint (deEssMeterBounds.expanded (2));
    }

    if (themeFadeProgress < 1.0f)
    {
        themeFadeProgress = std::min (1.0f, themeFadeProgress + kFadeStepPerTick);
        applyUxTheme();
    }

    // A state load may have changed the theme while the window is open.
    if (const bool processorDark = processorRef.uiThemeDark.load(); processorDark != darkTheme)
    {
        darkTheme = processorDark;
        fadeFromPalette = currentPalette;
        themeFadeProgress = 0.0f;
        applyUxTheme();
        syncSectionControlStates();
        repaint();
    }

    bool metersMoved = std::abs (grDisplayDb - previousGr) >= 0.05f;
    for (size_t i = 0; i < 4 && ! metersMoved; ++i)
        metersMoved = std::abs (rmsDisplayDb[i] - previousRms[i]) >= 0.05f || std::abs (peakDisplayDb[i] - previousPeak[i]) >= 0.05f
                      || std::abs (peakHoldDb[i] - previousHold[i]) >= 0.05f || (clipHoldTicks[i] > 0) != previousClipLit[i];
    if (metersMoved)
        repaint (inputBounds);

    if (std::abs (consoleActivity - lastDrawnConsoleActivity) >= 0.02f)
    {
        lastDrawnConsoleActivity = consoleActivity;
        repaint (bottomLeftBounds);
    }
    if (std::abs (tapeActivity - lastDrawnTapeActivity) >= 0.02f)
    {
        lastDrawnTapeActivity = tapeActivity;
        repaint (tapeCompBounds);
    }
}

void VornelAudioProcessorEditor::vblankCallback (double nowSeconds)
{
    const bool flowing = vornel::ui::meters::audioFlowing (isOn (rawValue (vornel::ids::masterBypass)), processorRef.lastProcessTimeMs.load(),
                                                           juce::Time::getMillisecondCounterHiRes());
    const auto reels = vornel::ui::meters::stepReels ({ reelPhase, lastVBlankTime, false }, nowSeconds, tape.isAdvanced(), flowing,
                                                      isOn (rawValue (vornel::ids::satSpeed)));
    reelPhase = reels.phase;
    lastVBlankTime = reels.lastTime;
    if (reels.moved)
        repaint (reelBounds);
}

//==============================================================================
void VornelAudioProcessorEditor::resized()
{
    namespace face = vornel::ui::face;
    // The face's own size, whatever size the editor was given.
    const auto area = juce::Rectangle<int> (faceWidth, faceHeight).reduced (14);
    headerBounds = area.withHeight (28);
    const juce::Rectangle<int> topRow (area.getX(), headerBounds.getBottom() + 8, area.getWidth(), 290);
    inputBounds = topRow.withWidth (190);
    tapeCompBounds = topRow.withTrimmedLeft (198);
    const juce::Rectangle<int> bottomRow (area.getX(), topRow.getBottom() + 8, area.getWidth(),
                                          area.getBottom() - topRow.getBottom() - 8);
    bottomLeftBounds = bottomRow.withWidth (220);
    bottomRightBounds = bottomRow.withTrimmedLeft (bottomRow.getWidth() - 250);
    eqBounds = bottomRow.withTrimmedLeft (228).withTrimmedRight (258);
    consoleBoxBounds = { bottomLeftBounds.getX() + 8, bottomLeftBounds.getY() + 8, 204, 48 };

    header.setBounds (headerBounds);
    levelMeters.setBounds (inputBounds);
    tape.setBounds (face::tapeTintHalf (tapeCompBounds));
    compressor.setBounds (face::compTintHalf (tapeCompBounds));
    console.setBounds (consoleBoxBounds);
    filtersDrive.setBounds (bottomLeftBounds.withTop (consoleBoxBounds.getBottom()));
    // The de-esser takes the column's top 118 pixels, the output the rest.
    deEsser.setBounds (bottomRightBounds.withHeight (118));
    output.setBounds (bottomRightBounds.withTrimmedTop (118));
    equaliser.setBounds (eqBounds);

    // What the face paints inside the sections.
    reelBounds = inWindow (tape, tape.reelArea());
    deEssMeterBounds = inWindow (deEsser, deEsser.meterArea());
    levelScaleBounds = inWindow (levelMeters, levelMeters.levelScaleBounds);
    grScaleBounds = inWindow (levelMeters, levelMeters.grScaleBounds);
    for (size_t i = 0; i < meterBarBounds.size(); ++i)
        meterBarBounds[i] = inWindow (levelMeters, levelMeters.meterBarBounds[i]);
}
