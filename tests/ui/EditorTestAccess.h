/*
 * A set of static helpers that take the editor by reference and return references, pointers or
 * small values read from its members, so each call sees the editor's live state at that moment.
 * Tests step the editor by stopping its timer and then calling tick, one tick per timer period.
 * Section controls are reached by name through the generated accessors. Band controls are reached
 * by chain index through the Bands wrapper. The helper holds no state of its own, and any
 * reference it hands out is only good while the editor lives.
 */
#pragma once

// Reaches the editor's private members, so the tests can see what a user sees, find controls by
// name and drive the timer tick by tick.

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <array>
#include <vector>

// Every member is static and there are no data members, so the struct is only ever used through
// its qualified names, as Access::tick (editor).
struct VornelEditorTestAccess
{
    using Editor = VornelAudioProcessorEditor;
    using Section = vornel::editor::EditorSection;
    using BandControls = vornel::editor::BandControls;

    // Calls the editor's timer callback directly, so the fade and the meters advance by exactly
    // one step per call; pair it with stopTimer so the real timer adds no steps of its own.
    static void tick (Editor& e) { e.timerCallback(); }
    static void stopTimer (Editor& e) { e.stopTimer(); }
    // The tests read 0 right after a theme or console-mode change and 1 once the fade has
    // finished.
    static float fadeProgress (const Editor& e) { return e.themeFadeProgress; }
    static const ThemePalette& currentPalette (const Editor& e) { return e.currentPalette; }
    // A second name for currentPalette; both return the same member.
    static const ThemePalette& palette (const Editor& e) { return e.currentPalette; }
    // The colours a fade blends away from, which the tests compare with what was shown when the
    // fade restarted.
    static const ThemePalette& fadeFromPalette (const Editor& e) { return e.fadeFromPalette; }
    static bool darkTheme (const Editor& e) { return e.darkTheme; }
    // Its palette member is optional; the tests check has_value before reading it.
    static const vornel::ui::VintageLookAndFeel& lookAndFeel (const Editor& e) { return e.vintageLookAndFeel; }
    static juce::TooltipWindow& tooltipWindow (Editor& e) { return e.tooltipWindow; }
    // Returns by value a menu built afresh by the preset bar on each call, so it reflects the
    // presets as they are at that moment.
    static juce::PopupMenu presetMenu (Editor& e) { return e.header.presetBar.buildMenu(); }

    /** Every section, in the order the window places them. */
    static std::vector<Section*> sections (Editor& e)
    {
        // Whatever e.sections() returns is iterated as is; copying it into a vector lets tests
        // keep and index the list after the call.
        const auto all = e.sections();
        return { all.begin(), all.end() };
    }

    // Meters and lamps as last shown.
    static float rmsShown (const Editor& e, size_t bar) { return e.levelMeters.shownBar (bar).rmsDb; }
    // The bar index goes straight to shownBar, so range checking is left to shownBar.
    static int clipTicks (const Editor& e, size_t bar) { return e.levelMeters.shownBar (bar).clipTicks; }
    // Like consoleActivity, this is the activity level as last shown, not the processor's live
    // value.
    static float tapeActivity (const Editor& e) { return e.tape.shownActivity(); }
    static float consoleActivity (const Editor& e) { return e.console.shownActivity(); }

    // Header controls under the names the tests use.
    static juce::TextButton& undoButton (Editor& e) { return e.header.undoButton; }
    static juce::TextButton& redoButton (Editor& e) { return e.header.redoButton; }
    static juce::TextButton& slotA (Editor& e) { return e.header.slotAButton; }
    static juce::TextButton& slotB (Editor& e) { return e.header.slotBButton; }
    static juce::TextButton& storeA (Editor& e) { return e.header.storeSlotAButton; }
    static juce::TextButton& storeB (Editor& e) { return e.header.storeSlotBButton; }
    static juce::Label& title (Editor& e) { return e.header.titleLabel; }
    static juce::Label& subtitle (Editor& e) { return e.header.subtitleLabel; }
    // Pointers are used because std::array cannot hold references; the order is 1x, 2x, 4x.
    static std::array<juce::ToggleButton*, 3> qualityButtons (Editor& e)
    {
        // These toggles are distinct from oversamplingBox, which is exposed further down.
        return { &e.header.os1xButton, &e.header.os2xButton, &e.header.os4xButton };
    }
    // Sits with the header accessors but reads the label owned by the level meters.
    static juce::Label& grReadout (Editor& e) { return e.levelMeters.grReadoutLabel; }

    /** The eight bands in chain order: high pass, the equaliser's six, low pass. */
    struct Bands
    {
        // Holds a reference, so a Bands must not outlive the editor it was made from.
        Editor& e;
        // Index 0 maps to the high pass, 7 to the low pass, and 1 to 6 map to equaliser.bands[i -
        // 1]; for example, i = 3 gives bands[2]. An index above 7 is passed on to bands unchecked.
        BandControls& operator[] (size_t i) const
        {
            return i == 0 ? e.filtersDrive.highPass : i == 7 ? e.filtersDrive.lowPass
                                                             : e.equaliser.bands[i - 1];
        }
    };
    static Bands eqBands (Editor& e) { return { e }; }

    /** Opens or closes the advanced views of tape and compressor, as clicks do. */
    static void setAdvancedViews (Editor& e, bool advanced)
    {
        // Only buttons whose state differs are clicked, so a repeat call with the same flag
        // toggles nothing back, and triggerClick runs the same listeners a user's click would.
        for (auto* b : { &e.tape.tapeAdvancedButton, &e.compressor.compAdvancedButton })
            if (b->getToggleState() != advanced)
                b->triggerClick();
    }

// Each use makes a static accessor named after the member alone, returning auto& to
// e.section.member; section may be a path such as header.presetBar. Two sections with a member of
// the same name would therefore produce clashing accessors.
#define VORNEL_SECTION_MEMBER(section, member) \
    static auto& member (Editor& e) { return e.section.member; }
    // slotAButton is also reachable as slotA; both return the same button.
    VORNEL_SECTION_MEMBER (header, themeButton)
    VORNEL_SECTION_MEMBER (header, slotAButton)
    VORNEL_SECTION_MEMBER (header, os4xButton)
    VORNEL_SECTION_MEMBER (header, oversamplingBox)
    VORNEL_SECTION_MEMBER (header.presetBar, presetNameButton)
    VORNEL_SECTION_MEMBER (header.presetBar, prevPresetButton)
    VORNEL_SECTION_MEMBER (header.presetBar, nextPresetButton)
    VORNEL_SECTION_MEMBER (header, updateIndicator)
    VORNEL_SECTION_MEMBER (equaliser, eqPrePostButton)
    VORNEL_SECTION_MEMBER (equaliser, eqOnButton)
    VORNEL_SECTION_MEMBER (equaliser, eqResetButton)
    VORNEL_SECTION_MEMBER (tape, tapeResetButton)
    VORNEL_SECTION_MEMBER (compressor, compResetButton)
    VORNEL_SECTION_MEMBER (console, consoleThickButton)
    VORNEL_SECTION_MEMBER (console, consolePunchButton)
    VORNEL_SECTION_MEMBER (console, consoleFocusButton)
    VORNEL_SECTION_MEMBER (console, consoleDescriptionLabel)
    VORNEL_SECTION_MEMBER (console, consoleAmountSlider)
    VORNEL_SECTION_MEMBER (console, consoleAmountLabel)
    VORNEL_SECTION_MEMBER (filtersDrive, distTubeButton)
    VORNEL_SECTION_MEMBER (filtersDrive, distXfmrButton)
    VORNEL_SECTION_MEMBER (filtersDrive, distExciteButton)
    VORNEL_SECTION_MEMBER (filtersDrive, distClipButton)
    VORNEL_SECTION_MEMBER (filtersDrive, distDriveSlider)
    VORNEL_SECTION_MEMBER (filtersDrive, distToneSlider)
    VORNEL_SECTION_MEMBER (filtersDrive, distMixSlider)
    VORNEL_SECTION_MEMBER (filtersDrive, distDriveLabel)
    VORNEL_SECTION_MEMBER (filtersDrive, distToneLabel)
    VORNEL_SECTION_MEMBER (filtersDrive, distMixLabel)
    VORNEL_SECTION_MEMBER (filtersDrive, distTitleLabel)
    VORNEL_SECTION_MEMBER (filtersDrive, distOnButton)
    VORNEL_SECTION_MEMBER (deEsser, deEssAmountSlider)
    VORNEL_SECTION_MEMBER (deEsser, deEssAmountLabel)
    VORNEL_SECTION_MEMBER (deEsser, deEssDeltaButton)
    VORNEL_SECTION_MEMBER (deEsser, deEssOnButton)
    VORNEL_SECTION_MEMBER (output, outputGainSlider)
    VORNEL_SECTION_MEMBER (output, ceilingLabel)
    VORNEL_SECTION_MEMBER (output, ceilingSlider)
    VORNEL_SECTION_MEMBER (output, protectButton)
    VORNEL_SECTION_MEMBER (output, masterBypassButton)
    VORNEL_SECTION_MEMBER (output, magicAirButton)
    VORNEL_SECTION_MEMBER (tape, tapeTitleLabel)
    VORNEL_SECTION_MEMBER (tape, tapeOnButton)
    VORNEL_SECTION_MEMBER (tape, tapeDriveSlider)
    VORNEL_SECTION_MEMBER (tape, tapeCharacterSlider)
    VORNEL_SECTION_MEMBER (tape, tapeCompSlider)
    VORNEL_SECTION_MEMBER (tape, tapeHfSoftSlider)
    VORNEL_SECTION_MEMBER (tape, tapeLfBumpSlider)
    VORNEL_SECTION_MEMBER (tape, tapeMixSlider)
    VORNEL_SECTION_MEMBER (tape, tapeInputSlider)
    VORNEL_SECTION_MEMBER (tape, tapeDriveLabel)
    VORNEL_SECTION_MEMBER (tape, tapeCharacterLabel)
    VORNEL_SECTION_MEMBER (tape, tapeCompLabel)
    VORNEL_SECTION_MEMBER (tape, tapeHfSoftLabel)
    VORNEL_SECTION_MEMBER (tape, tapeLfBumpLabel)
    VORNEL_SECTION_MEMBER (tape, tapeMixLabel)
    VORNEL_SECTION_MEMBER (tape, tapeInputLabel)
    VORNEL_SECTION_MEMBER (tape, tapeLedLabel)
    VORNEL_SECTION_MEMBER (tape, tapeSpeedLabel)
    VORNEL_SECTION_MEMBER (tape, tapeSpeed15Button)
    VORNEL_SECTION_MEMBER (tape, tapeSpeed30Button)
    VORNEL_SECTION_MEMBER (tape, tapeMasterButton)
    VORNEL_SECTION_MEMBER (tape, tapeClassicButton)
    VORNEL_SECTION_MEMBER (tape, tapeVintageButton)
    VORNEL_SECTION_MEMBER (tape, tapeAdvancedButton)
    VORNEL_SECTION_MEMBER (tape, tapeLevelMatchButton)
    VORNEL_SECTION_MEMBER (compressor, compTitleLabel)
    VORNEL_SECTION_MEMBER (compressor, compOnButton)
    VORNEL_SECTION_MEMBER (compressor, compInputSlider)
    VORNEL_SECTION_MEMBER (compressor, compThresholdSlider)
    VORNEL_SECTION_MEMBER (compressor, compAttackSlider)
    VORNEL_SECTION_MEMBER (compressor, compReleaseSlider)
    VORNEL_SECTION_MEMBER (compressor, compOutputSlider)
    VORNEL_SECTION_MEMBER (compressor, compDryMixSlider)
    VORNEL_SECTION_MEMBER (compressor, compInputLabel)
    VORNEL_SECTION_MEMBER (compressor, compThresholdLabel)
    VORNEL_SECTION_MEMBER (compressor, compAttackLabel)
    VORNEL_SECTION_MEMBER (compressor, compReleaseLabel)
    VORNEL_SECTION_MEMBER (compressor, compOutputLabel)
    VORNEL_SECTION_MEMBER (compressor, compDryMixLabel)
    VORNEL_SECTION_MEMBER (compressor, compAdvancedButton)
    VORNEL_SECTION_MEMBER (compressor, compSimpleAttackLabel)
    VORNEL_SECTION_MEMBER (compressor, compSimpleReleaseLabel)
    VORNEL_SECTION_MEMBER (compressor, attackFastButton)
    VORNEL_SECTION_MEMBER (compressor, attackMedButton)
    VORNEL_SECTION_MEMBER (compressor, attackSlowButton)
    VORNEL_SECTION_MEMBER (compressor, releaseFastButton)
    VORNEL_SECTION_MEMBER (compressor, releaseMedButton)
    VORNEL_SECTION_MEMBER (compressor, releaseSlowButton)
#undef VORNEL_SECTION_MEMBER
};
