#include "plugin/PluginEditor.h"

#include "common/JuceCompat.h"
#include "common/ParameterIds.h"
#include "plugin/PluginProcessor.h"
#include "plugin/editor/ReadingOrderFocus.h"
#include "plugin/editor/TextBoxPaste.h"
#include "ui/EditorFaceGeometry.h"
#include "ui/FacePainting.h"
#include "ui/MeterBallistics.h"

#include <algorithm>
#include <functional>

namespace
{

constexpr float kFadeStepPerTick = 1.0f / 22.0f; // a theme cross-fade takes 22 timer ticks

} // namespace

//==============================================================================
VornelAudioProcessorEditor::VornelAudioProcessorEditor (VornelAudioProcessor& p)
    : AudioProcessorEditor (p),
      processorRef (p),
      parameters (p.getParameterStore(), p.getUndoManager(), p.getStateHost()),
      header (parameters, p.getPresetManager(), p.getUpdateService(),
              { [&p] { p.undo(); }, [&p] { p.redo(); }, [&p] (bool slotB) { p.storeABSlot (slotB); },
                [&p] (bool slotB) { return p.recallABSlot (slotB); } }),
      tape (parameters, { [&p] (int machine) { p.selectTapeMachine ((VornelAudioProcessor::TapeMachine) machine); },
                          [&p] { p.resetTape(); } }),
      compressor (parameters,
                  [&p] { p.resetParameterGroup (VornelAudioProcessor::getCompressorParameterIds(), "Reset Compressor"); }),
      console (parameters),
      filtersDrive (parameters),
      equaliser (parameters,
                 { [&p] { return p.isListening(); }, [&p] (bool on) { p.setListening (on); },
                   [&p] { return p.getListenBand(); }, [&p] (int band) { p.setListenBand (band); } },
                 [&p] { p.resetParameterGroup (VornelAudioProcessor::getEqParameterIds(), "Reset EQ"); }),
      deEsser (parameters),
      output (parameters)
{
    // The window and its dialogs must not end the host when a window closes at the wrong moment.
    vornel::ui::ignoreLookupsOfClosedWindows();

    // JUCE lays out for this size at once. Limits equal to it keep a wrapper that sizes the
    // editor through its constrainer (the Standalone window) from stretching it.
    setSize (faceWidth, faceHeight);
    setResizeLimits (faceWidth, faceHeight, faceWidth, faceHeight);
    // Paste in a value box reads the clipboard as the preset menu's Paste does. Tab goes on from
    // the box once it has closed, however it closed.
    vintageLookAndFeel.onValueBoxEditorShown = [this] (juce::TextEditor& typing) {
        if (auto* box = typing.getParentComponent())
            lastValueBoxOwner = box->getParentComponent();
        vornel::editor::routePasteThroughClipboardReader (typing);
    };
    setLookAndFeel (&vintageLookAndFeel);
    setOpaque (true); // the face starts with an opaque shade over the whole window: nothing behind needs painting

    for (auto* section : sections())
        addAndMakeVisible (*section);

    // Theme switch.
    darkTheme = processorRef.isDarkTheme();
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
        processorRef.setDarkTheme (wantsDark);
        fadeFromPalette = currentPalette;
        themeFadeProgress = 0.0f;
        applyUxTheme();
        syncSectionControlStates();
        repaint();
    };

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
    addMouseListener (&presses, true);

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
    removeMouseListener (&presses);
    if (holdingWindow != nullptr)
        holdingWindow->removeKeyListener (&holdingWindowKeys);
    processorRef.setListening (false);
    setLookAndFeel (nullptr);
}

std::array<vornel::editor::EditorSection*, 9> VornelAudioProcessorEditor::sections() noexcept
{
    return { &header, &levelMeters, &tape, &compressor, &console, &filtersDrive, &equaliser, &deEsser, &output };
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

void VornelAudioProcessorEditor::parentHierarchyChanged()
{
    auto* window = getTopLevelComponent();
    if (window == this)
        window = nullptr;
    if (window == holdingWindow.getComponent())
        return;
    if (holdingWindow != nullptr)
        holdingWindow->removeKeyListener (&holdingWindowKeys);
    holdingWindow = window;
    if (window != nullptr)
        window->addKeyListener (&holdingWindowKeys);
}

bool VornelAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Every Tab inside the window comes here unless a component used it: a value box hands its
    // own Tab to the framework's order, which knows neither rows nor boxes nobody can see.
    return openValueBoxFor (key);
}

juce::Label* VornelAudioProcessorEditor::lastOpenedValueBox()
{
    if (lastValueBoxOwner == nullptr)
        return nullptr;
    for (auto* child : lastValueBoxOwner->getChildren())
        if (auto* box = dynamic_cast<juce::Label*> (child))
            return box;
    return nullptr;
}

void VornelAudioProcessorEditor::notePress (juce::Component* pressed)
{
    // A press on a control or inside a value box leaves the way Tab goes as it was.
    for (auto* c = pressed; c != nullptr && c != this; c = c->getParentComponent())
        if (dynamic_cast<juce::Button*> (c) != nullptr || dynamic_cast<juce::Slider*> (c) != nullptr
            || dynamic_cast<juce::ComboBox*> (c) != nullptr)
            return;
    if (pressed == this || isParentOf (pressed))
        lastValueBoxOwner = nullptr;
}

void VornelAudioProcessorEditor::focusGained (FocusChangeType)
{
    if (auto* box = lastOpenedValueBox())
        if (auto* typing = box->getCurrentTextEditor(); typing != nullptr && typing->isShowing())
            typing->grabKeyboardFocus();
}

bool VornelAudioProcessorEditor::openValueBoxFor (const juce::KeyPress& key)
{
    using vornel::editor::ReadingOrderFocus;
    if (key.getKeyCode() != juce::KeyPress::tabKey)
        return false;
    const int direction = key.getModifiers().isShiftDown() ? -1 : 1;
    // Whatever holds the focus otherwise (the editor itself, a host's window) says nothing of where
    // the user was: a host's window that takes the keyboard back hands the focus to the editor.
    auto* typedInto = ReadingOrderFocus::stopHolding (*this, getCurrentlyFocusedComponent());
    auto* next = typedInto != nullptr ? ReadingOrderFocus::stopAfter (*this, typedInto, direction)
                                      : ReadingOrderFocus::stopAfterPlaceOf (*this, lastOpenedValueBox(), direction);
    if (next == nullptr)
        return false;

    // Leaving a box takes what was typed, as losing the focus does; the next box opens for typing.
    if (auto* box = dynamic_cast<juce::Label*> (typedInto))
        box->hideEditor (false);
    next->grabKeyboardFocus();
    if (auto* box = dynamic_cast<juce::Label*> (next); box != nullptr && box->isEditableOnSingleClick())
        box->showEditor();
    return true;
}

float VornelAudioProcessorEditor::rawValue (const char* parameterId) const
{
    return parameters.value (parameterId);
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
    // White reads on the dark theme's deep red highlight, not on the light theme's pale pink one.
    lf.setColour (juce::PopupMenu::highlightedTextColourId, darkTheme ? juce::Colours::white : p.textSecondary);
    lf.setColour (juce::ComboBox::arrowColourId, p.controlText);
    lf.setColour (juce::ToggleButton::textColourId, p.controlText);
    // Every switch's colours, written once here: the sections set none of their own.
    lf.setColour (juce::ToggleButton::tickColourId, p.controlTextOn);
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

    backdrop.setColours (p.backgroundTop, p.backgroundBottom);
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
vornel::editor::MeterReadings VornelAudioProcessorEditor::readMeters() const
{
    auto r = processorRef.getMeters().read();
    r.audioFlowing = audioFlowing();
    return r;
}

bool VornelAudioProcessorEditor::audioFlowing() const
{
    return vornel::ui::meters::audioFlowing (parameters.isOn (vornel::ids::masterBypass), processorRef.getMeters().lastBlockTimeMs(),
                                             juce::Time::getMillisecondCounterHiRes());
}

void VornelAudioProcessorEditor::timerCallback()
{
    const auto readings = readMeters();
    const auto& dimming = darkTheme ? vornel::editor::kDarkDimming : vornel::editor::kLightDimming;
    for (auto* section : sections())
        section->tick (readings, dimming);
    header.presetBar.checkPresetFile();
    header.presetBar.refreshName();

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

    if (themeFadeProgress < 1.0f)
    {
        themeFadeProgress = std::min (1.0f, themeFadeProgress + kFadeStepPerTick);
        applyUxTheme();
    }

    // A state load may have changed the theme while the window is open.
    if (const bool processorDark = processorRef.isDarkTheme(); processorDark != darkTheme)
    {
        darkTheme = processorDark;
        fadeFromPalette = currentPalette;
        themeFadeProgress = 0.0f;
        applyUxTheme();
        syncSectionControlStates();
        repaint();
    }
}

void VornelAudioProcessorEditor::vblankCallback (double nowSeconds)
{
    tape.turnReels (nowSeconds, audioFlowing());
}

void VornelAudioProcessorEditor::paint (juce::Graphics& g)
{
    const vornel::ui::face::Style style { currentPalette, darkTheme };

    // The shade and the outer panel leave out what the sections' opaque panel bodies cover.
    std::vector<juce::Rectangle<int>> underBodies;
    for (auto* section : sections())
        for (const auto& piece : vornel::ui::face::underBody (section->getPanelArea() + section->getPosition(), currentPalette))
            underBodies.push_back (piece);
    vornel::ui::face::paintWindowShade (g, style, getLocalBounds(), { faceWidth, faceHeight }, underBodies);

    // Every panel first, then the lamps and meters over them: a section's panel may reach
    // under its neighbour. Nothing is clipped to a section: a panel's outline and shadow reach
    // a pixel past it.
    for (const auto layer : { &vornel::editor::EditorSection::paintPanel, &vornel::editor::EditorSection::paintFace })
        for (auto* section : sections())
        {
            juce::Graphics::ScopedSaveState saved (g);
            g.setOrigin (section->getPosition());
            (section->*layer) (g, style);
        }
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

    // The panels each section paints: shared panels go to the section at their top left.
    header.setPanelArea (headerBounds);
    levelMeters.setPanelArea (inputBounds);
    tape.setPanelArea (tapeCompBounds);
    console.setPanelArea (bottomLeftBounds);
    equaliser.setPanelArea (eqBounds);
    deEsser.setPanelArea (bottomRightBounds);
}
