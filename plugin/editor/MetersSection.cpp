/*
 * Drives the input and output level bars and the gain-reduction meter from the readings the window
 * passes on each display tick. tickMeters steps the stored bar states and the shown reduction,
 * then repaints only when something visibly moved; paintFace draws purely from that stored state.
 * resized computes the bar and scale rectangles that both paintFace and the label layout read, so
 * painting before the first layout draws into empty rectangles.
 */
#include "plugin/editor/MetersSection.h"

namespace vornel::editor
{
MetersSection::MetersSection() : EditorSection ("Meters")
{
    addTextLabel (inMeterLabel, 11.0f, juce::Justification::centred, "IN");
    addTextLabel (outMeterLabel, 11.0f, juce::Justification::centred, "OUT");
    addTextLabel (grMeterLabel, 11.0f, juce::Justification::centred, "GR");
    addTextLabel (grReadoutLabel, 9.0f, juce::Justification::centredLeft, "0.0 dB");
}

MetersSection::~MetersSection() = default;

void MetersSection::showReduction (float reductionDb)
{
    // Compared as text so the label is touched only when the one-decimal reading changes: -3.24
    // and -3.21 both give "-3.2 dB", and the second call sets nothing.
    if (auto text = juce::String (reductionDb, 1) + " dB"; text != grText)
    {
        grText = text;
        grReadoutLabel.setText (grText, juce::dontSendNotification);
    }
}

void MetersSection::paintPanel (juce::Graphics& g, const ui::face::Style& style) const
{
    ui::face::paintPanel (g, style, getPanelArea(), { { getPanelArea(), style.palette.meterTint } });
}

void MetersSection::paintFace (juce::Graphics& g, const ui::face::Style& style) const
{
    ui::face::paintSectionTitle (g, style, "INPUT", getPanelArea());
    for (size_t i = 0; i < bars.size(); ++i)
        ui::face::paintLevelBar (g, style, meterBarBounds[i], bars[i]);
    // Slot 4 of meterBarBounds is the gain-reduction bar; bars covers slots 0 to 3 only.
    ui::face::paintReductionMeter (g, style, meterBarBounds[4], reductionShownDb);
    const auto& bar0 = meterBarBounds[0];
    // The level scale is aligned to the first bar inset by one pixel top and bottom; max keeps the
    // height at zero rather than negative when the bar is under 2 pixels tall.
    ui::face::paintMeterScale (g, style, levelScaleBounds,
                               { bar0.getX(), bar0.getY() + 1, bar0.getWidth(), std::max (0, bar0.getHeight() - 2) },
                               { -60.0f, -40.0f, -20.0f, -10.0f, -6.0f, -3.0f, 0.0f }, -60.0f, 0.0f, true, true);
    ui::face::paintMeterScale (g, style, grScaleBounds, meterBarBounds[4], { 0.0f, 3.0f, 6.0f, 12.0f, 18.0f, 24.0f }, 0.0f, 24.0f,
                               false, false);
}

void MetersSection::tickMeters (const MeterReadings& readings)
{
    namespace meters = ui::meters;
    const bool active = readings.audioFlowing;
    bool moved = false;
    for (size_t i = 0; i < bars.size(); ++i)
    {
        const auto before = bars[i];
        // Without flowing audio each bar is fed the floor and no clip, so it falls away instead of
        // freezing at its last level.
        bars[i] = meters::stepLevelBar (before, active ? readings.rmsDb[i] : meters::kFloorDb,
                                        active ? readings.peakDb[i] : meters::kFloorDb, active && readings.clipped[i], active);
        // A change under 0.05 dB does not count, and for clipping only a switch between zero and
        // non-zero ticks counts, so steady meters cause no repaint.
        moved = moved || std::abs (bars[i].rmsDb - before.rmsDb) >= 0.05f || std::abs (bars[i].peakDb - before.peakDb) >= 0.05f
                || std::abs (bars[i].holdDb - before.holdDb) >= 0.05f || (bars[i].clipTicks > 0) != (before.clipTicks > 0);
    }

    const float reductionBefore = reductionShownDb;
    reductionShownDb = meters::stepGainReduction (reductionShownDb, readings.compGainDb, active);
    showReduction (reductionShownDb);
    moved = moved || std::abs (reductionShownDb - reductionBefore) >= 0.05f;
    if (moved)
        repaint();
}

void MetersSection::resized()
{
    // A painted title, the meter area, then the meter labels.
    auto inner = getLocalBounds().reduced (8);
    inner.removeFromTop (24);
    const auto labelRow = inner.removeFromBottom (20);
    const auto meterArea = inner;
    levelScaleBounds = meterArea.withWidth (24);
    grScaleBounds = meterArea.withTrimmedLeft (meterArea.getWidth() - 24);
    // Bars sit 24 pixels apart after a 26-pixel scale gap: with meterArea starting at x 8, bar 0
    // spans 34 to 58 and after reduced(3, 2) is drawn at x 37, 18 wide; bar 4 lands at x 133.
    for (int i = 0; i < 5; ++i)
        meterBarBounds[(size_t) i] = juce::Rectangle<int> (meterArea.getX() + 26 + 24 * i, meterArea.getY(), 24, meterArea.getHeight())
                                         .reduced (3, 2);
    const int labelY = labelRow.getY();
    inMeterLabel.setBounds (meterBarBounds[0].getX(), labelY, meterBarBounds[1].getRight() - meterBarBounds[0].getX(), 18);
    outMeterLabel.setBounds (meterBarBounds[2].getX(), labelY, meterBarBounds[3].getRight() - meterBarBounds[2].getX(), 18);
    grMeterLabel.setBounds (meterBarBounds[4].getCentreX() - 12, labelY, 24, 18);
    // The readout starts 2 pixels left of the gain scale or 14 pixels right of bar 4's centre,
    // whichever is further right, so it never overlaps the GR label.
    const int readoutX = std::max (grScaleBounds.getX() - 2, meterBarBounds[4].getCentreX() + 14);
    grReadoutLabel.setBounds (readoutX, labelY, getWidth() - readoutX, 18);
}
} // namespace vornel::editor
