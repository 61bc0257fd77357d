/*
 * Builds the equaliser's six bands as chain bands 1 to 6. Each band has a solo-listen button that
 * drives the shared BandListen, and the section adds pre/post, on and reset switches. The band
 * controls come from the shared `setUpBand`; this section adds the listen buttons, the pre/post
 * text and the dimming. `switchStates` packs the on switch, the listen flag and the listened band.
 * So `showSwitchStates` runs again whenever any of them changes, through a click or through
 * BandListen.
 */
#include "plugin/editor/EqualiserSection.h"

#include "common/ParameterIds.h"

namespace vornel::editor
{
namespace
{
// Indexed by chain band, like `kBandNames`; the equaliser uses entries 1 to 6 only.
constexpr const char* kBandPrefixes[8] { "HP", "LS", "B1", "B2", "B3", "B4", "HS", "LP" }; // control IDs
constexpr const char* kBandNames[8] { "HP", "LS", "LMF", "MF", "HMF", "HF", "Air", "LP" };

/** The chain's band number of an equaliser band. */
constexpr int chainBand (size_t k) noexcept
{
    // Equaliser band k (0..5) is chain band k+1: `bands[0]` is chain band 1, named "LS".
    return (int) k + 1;
}
} // namespace

EqualiserSection::EqualiserSection (const SectionParameters& sectionParameters, BandListen listen, std::function<void()> reset)
    : EditorSection ("Equaliser"), parameters (sectionParameters), bandListen (listen)
{
    addAndMakeVisible (eqResetButton);
    eqResetButton.setButtonText ("RESET");
    eqResetButton.onClick = [this, resetParameters = std::move (reset)] {
        // The listen is ended before the parameters go back, so no band stays soloed after a
        // reset.
        bandListen.setActive (false);
        resetParameters();
    };

    eqPrePostButton.setClickingTogglesState (true);
    eqPrePostButton.onClick = [this] {
        refreshPrePostText();
        repaintWindow();
    };
    addAndMakeVisible (eqPrePostButton);
    configureOnSwitch (eqOnButton, "EQ ON");
    eqOnButton.onClick = [this] { repaintWindow(); };
    addAndMakeVisible (eqOnButton);

    for (size_t k = 0; k < bands.size(); ++k)
    {
        auto& band = bands[k];
        const int listenIndex = chainBand (k);
        const juce::String name (kBandNames[listenIndex]);
        // A listen button's id is the band's prefix plus "_LISTEN", for example "LS_LISTEN" for
        // `bands[0]`.
        band.listenButton.setComponentID (juce::String (kBandPrefixes[listenIndex]) + "_LISTEN");
        band.listenButton.setTitle (name + " solo listen");
        band.listenButton.setTooltip ("Solo listen to " + name
                                      + ". Sweep this band's frequency to find a target; click again to return to the EQ.");
        band.listenButton.onClick = [this, &band, listenIndex] {
            const bool on = band.listenButton.getToggleState();
            // The band first: the audio thread must never listen to a stale band.
            bandListen.setBand (std::clamp (listenIndex, 1, 6));
            bandListen.setActive (on);
            if (onListenChanged)
                onListenChanged();
        };
        addAndMakeVisible (band.listenButton);
        // Passed the chain band index, so `setUpBand` takes this band's ids and name from the
        // chain's tables.
        setUpBand (band, (size_t) listenIndex, parameters, attachments);
    }
    // The high shelf, the last band, shows no Q: hidden, its value box takes no focus.
    bands[5].qSlider.setVisible (false);

    attachments.attach (ids::eqPost, eqPrePostButton);
    // Runs after the attachment has brought the button to the stored value, so the first text
    // already reads "Post" or "Pre" to match.
    refreshPrePostText();
    attachments.attach (ids::eqBypass, eqOnButton);
}

EqualiserSection::~EqualiserSection() = default;

void EqualiserSection::refreshPrePostText()
{
    const juce::String text (eqPrePostButton.getToggleState() ? "Post" : "Pre");
    if (eqPrePostButton.getButtonText() != text)
        eqPrePostButton.setButtonText (text);
}

void EqualiserSection::resized()
{
    // Switches on the top line, then six band columns.
    eqPrePostButton.setBounds (44, 6, 44, 20);
    eqResetButton.setBounds (90, 6, 46, 20);
    eqOnButton.setBounds (496, 6, 84, 20);
    for (int k = 0; k < 6; ++k)
    {
        auto& band = bands[(size_t) k];
        // Columns sit 95 pixels apart, so `bands[5]` starts at x = 484.
        const int x = 9 + 95 * k;
        band.nameLabel.setBounds (x, 31, 89, 16);
        band.freqSlider.setBounds (x, 54, 89, 72);
        band.listenButton.setBounds (x + 75, 92, 20, 20);
        band.listenButton.toFront (false); // it overlaps the frequency knob's corner
        band.gainSlider.setBounds (x, 137, 89, 72);
        // The last band's hidden Q knob gets empty bounds. The enable buttons also get empty
        // bounds, so bands here show no switch.
        band.qSlider.setBounds (k == 5 ? juce::Rectangle<int>() : juce::Rectangle<int> (x, 221, 89, 72));
        band.enableButton.setBounds ({});
    }
}

void EqualiserSection::showSwitchStates (const Dimming& dim)
{
    const bool eqOn = parameters.isOn (ids::eqBypass);
    for (auto& band : bands)
        dimSection (eqOn, dim.section, { &band.freqSlider, &band.gainSlider, &band.qSlider }, { &band.nameLabel });
    dimSection (eqOn, dim.section, {}, { &eqPrePostButton });

    const bool listening = bandListen.isActive();
    for (size_t k = 0; k < bands.size(); ++k)
    {
        auto& button = bands[k].listenButton;
        bool lit = false;
        if (eqOn)
        {
            button.setEnabled (true);
            button.setAlpha (1.0f);
            // Only the button of the listened band is lit, and only while the listen is active and
            // the EQ is on.
            lit = listening && bandListen.band() == chainBand (k);
        }
        else
        {
            button.setAlpha (dim.section);
        }
        // Set without notification, so no listen handler runs.
        button.setToggleState (lit, juce::dontSendNotification);
        button.setEnabled (eqOn);
    }
}

void EqualiserSection::paintPanel (juce::Graphics& g, const ui::face::Style& style) const
{
    ui::face::paintPanel (g, style, getPanelArea(), { { getPanelArea(), style.palette.eqTint } });
}

void EqualiserSection::paintFace (juce::Graphics& g, const ui::face::Style& style) const
{
    ui::face::paintSectionTitle (g, style, "EQ", getPanelArea());
}

juce::uint32 EqualiserSection::switchStates() const
{
    const auto band = (juce::uint32) std::clamp (bandListen.band(), 0, 7);
    // Bit 0 is the on switch, bit 1 the listen, and bits 2 and up the band. Example: on, listening
    // to band 3 packs 1 | 2 | 12 = 15.
    return (parameters.isOn (ids::eqBypass) ? 1u : 0u) | (bandListen.isActive() ? 2u : 0u) | (band << 2);
}

void EqualiserSection::followParameters()
{
    // Each index is converted to its chain band, so every band's switch reads its own parameter.
    for (size_t k = 0; k < bands.size(); ++k)
        followBandSwitch (bands[k], (size_t) chainBand (k), parameters);
}
} // namespace vornel::editor
