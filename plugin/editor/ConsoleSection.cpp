/*
 * Builds the console row: three model buttons that together set consoleMode 0..3, an amount
 * slider, a hidden description, and an activity lamp and bar driven by meter readings. The mode
 * buttons write the mode themselves through writePlain. followParameters then lights at most one
 * button, enables the amount only for a model, and sets the description text. tickMeters steps
 * `activity` from the console level and repaints only on a visible change. paintFace draws the
 * lamp from that value and paintOverChildren draws the bar over the amount slider.
 */
#include "plugin/editor/ConsoleSection.h"

#include "common/JuceCompat.h"
#include "common/ParameterIds.h"
#include "ui/EditorFaceGeometry.h"

namespace vornel::editor
{
ConsoleSection::ConsoleSection (const SectionParameters& sectionParameters)
    : EditorSection ("Console"), parameters (sectionParameters)
{
    addTextLabel (consoleTitleLabel, 11.0f, juce::Justification::centredLeft, "COLOR");
    // Narrow cells: the default 5-pixel margins left "CO..." of the word.
    consoleTitleLabel.setBorderSize ({ 1, 3, 1, 0 });
    configureLabel (consoleLedLabel, 10.0f, juce::Justification::centredRight);
    // Mouse clicks pass through this label; the lamp is painted into its bounds by paintFace.
    consoleLedLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (consoleLedLabel);
    addTextLabel (consoleDescriptionLabel, 10.0f, juce::Justification::centredLeft, "Clean strip");
    for (auto* b : { &consoleThickButton, &consolePunchButton, &consoleFocusButton })
    {
        b->setClickingTogglesState (true);
        addAndMakeVisible (*b);
    }
    consoleAmountSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    consoleAmountSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 52, 18);
    consoleAmountSlider.setTextValueSuffix (" %");
    addAndMakeVisible (consoleAmountSlider);
    addTextLabel (consoleAmountLabel, 10.0f, juce::Justification::centredLeft, "Amt");

    const std::array<juce::TextButton*, 3> modeButtons { &consoleThickButton, &consolePunchButton, &consoleFocusButton };
    // Each button's mode is its 1-based index. Clicking the lit button toggles it off, so 0, the
    // clean strip, is written. Clicking another button writes its own index, and followParameters
    // then unlights the rest.
    for (int mode = 1; mode <= 3; ++mode)
        modeButtons[(size_t) mode - 1]->onClick = [this, mode, button = modeButtons[(size_t) mode - 1]] {
            parameters.writePlain (ids::consoleMode, button->getToggleState() ? (float) mode : 0.0f);
            followParameters();
            if (onModeClicked)
                onModeClicked();
        };

    attachments.attach (ids::consoleAmount, consoleAmountSlider);
    followParameters();
}

ConsoleSection::~ConsoleSection() = default;

int ConsoleSection::modeIndex() const
{
    // The clamp keeps the index inside the four descriptions: a stray -1 gives 0 and 7 gives 3.
    return std::clamp (compat::roundHalfAway (parameters.value (ids::consoleMode)), 0, 3);
}

void ConsoleSection::resized()
{
    consoleTitleLabel.setBounds (4, 4, 34, 20);
    consoleThickButton.setBounds (39, 4, 44, 20);
    consolePunchButton.setBounds (87, 4, 44, 20);
    consoleFocusButton.setBounds (135, 4, 46, 20);
    consoleLedLabel.setBounds (184, 4, 16, 20);
    consoleAmountLabel.setBounds (4, 26, 28, 18);
    consoleAmountSlider.setBounds (32, 26, 168, 18);
    consoleDescriptionLabel.setBounds ({}); // kept for its text, given no area
}

void ConsoleSection::applyPalette (const ThemePalette& p)
{
    // Kept because paintOverChildren draws the activity bar with these colours.
    palette = p;
    consoleTitleLabel.setColour (juce::Label::textColourId, p.consoleText);
    consoleDescriptionLabel.setColour (juce::Label::textColourId, p.consoleText.withAlpha ((juce::uint8) 0xe0));
    consoleAmountLabel.setColour (juce::Label::textColourId, p.consoleText.withAlpha ((juce::uint8) 0xe6));
    consoleAmountSlider.setColour (juce::Slider::thumbColourId, p.outputKnobThumb);
}

void ConsoleSection::paintPanel (juce::Graphics& g, const ui::face::Style& style) const
{
    ui::face::paintPanel (g, style, getPanelArea(), { { getPanelArea(), style.palette.tapeTint } });
}

void ConsoleSection::paintFace (juce::Graphics& g, const ui::face::Style& style) const
{
    using ui::face::withAlphaByte;
    const auto& p = style.palette;
    // No frame is drawn when the section has no area.
    if (! getLocalBounds().isEmpty())
    {
        const auto box = getLocalBounds().toFloat();
        // Integer halving: a width of 205 puts midX at 102.
        const float midX = (float) (getWidth() / 2);
        g.setGradientFill (ui::face::verticalGradient (withAlphaByte (p.accentGlow, 0x38), midX, box.getY(), withAlphaByte (p.baseTint, 0x14),
                                                       box.getBottom()));
        g.fillRoundedRectangle (ui::face::reducedClamped (box, 1.0f), 6.0f);
        g.setColour (withAlphaByte (p.edge, 0xb2));
        g.drawRoundedRectangle (box, 6.0f, 1.0f);
    }
    ui::face::paintActivityLamp (g, style, consoleLedLabel.getBounds(), activity);
}

void ConsoleSection::paintOverChildren (juce::Graphics& g)
{
    // Read once so every test and colour below uses the same value.
    const float a = activity;
    const auto& amount = consoleAmountSlider;
    const auto slider = amount.getBounds();
    // In Clean mode the amount does nothing and its slider is dimmed: a bar drawn over it would
    // hide the value it still shows. The lamp keeps showing the activity.
    if (! (a > 0.02f) || slider.isEmpty() || ! amount.isEnabled())
        return;
    const auto& p = palette;
    const auto bar = ui::face::consoleActivityBar (slider, a);
    juce::Colour colour;
    // Three colour bands blend low to mid to high, with alpha rising with the activity. At a = 0.5
    // the colour is about 43% of the way from low to mid, at alpha 0.70.
    if (a < 0.35f)
        colour = ui::face::withAlphaFraction (p.levelLow, 0.45f + 0.8f * a);
    else if (a < 0.7f)
        colour = ui::face::withAlphaFraction (p.levelLow.interpolatedWith (p.levelMid, (a - 0.35f) / 0.35f), 0.55f + 0.3f * a);
    else
        colour = ui::face::withAlphaFraction (p.levelMid.interpolatedWith (p.levelHigh, (a - 0.7f) / 0.3f), 0.65f + 0.2f * a);
    g.setColour (colour);
    g.fillRoundedRectangle (bar, 3.0f);
    g.setColour (ui::face::withAlphaByte (colour, 0x1f));
    // A faint glow is drawn 2 pixels above the bar and 10 pixels tall, at alpha byte 0x1f of the
    // bar colour.
    g.fillRoundedRectangle (bar.withY (bar.getY() - 2.0f).withHeight (10.0f), 4.0f);
}

void ConsoleSection::tickMeters (const MeterReadings& readings)
{
    activity = ui::meters::stepActivity (activity, readings.consoleLevelDb, readings.audioFlowing);
    // Repaints only once the activity moves by 0.02 or more from the last drawn value.
    // lastDrawnActivity starts at -1, so the first tick with activity in 0..1 always repaints.
    if (std::abs (activity - lastDrawnActivity) >= 0.02f)
    {
        lastDrawnActivity = activity;
        repaint();
    }
}

void ConsoleSection::followParameters()
{
    // Mode 0 is the clean strip: no model button lit, the amount has nothing to do.
    const int mode = modeIndex();
    // The index is mode - 1, so the clean strip passes -1.
    lightOnlyButton ({ &consoleThickButton, &consolePunchButton, &consoleFocusButton }, mode - 1);

    const bool coloured = mode != 0;
    consoleAmountSlider.setEnabled (coloured);
    consoleAmountLabel.setEnabled (coloured);
    // A model-less strip greys out the amount but keeps it readable.
    consoleAmountSlider.setAlpha (coloured ? 1.0f : 0.45f);
    consoleAmountLabel.setAlpha (coloured ? 1.0f : 0.65f);

    static constexpr const char* descriptions[] { "Clean strip", "Transformer weight, even harmonics", "Discrete edge, firmer clip",
                                                  "Cleaner mids, odd tone" };
    // modeIndex clamps to 0..3, matching the four entries.
    consoleDescriptionLabel.setText (descriptions[mode], juce::dontSendNotification);
}
} // namespace vornel::editor
