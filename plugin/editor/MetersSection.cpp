#include "plugin/editor/MetersSection.h"

namespace vornel::editor
{
MetersSection::MetersSection (VornelAudioProcessor& p) : EditorSection ("Meters", p)
{
    addTextLabel (inMeterLabel, 11.0f, juce::Justification::centred, "IN");
    addTextLabel (outMeterLabel, 11.0f, juce::Justification::centred, "OUT");
    addTextLabel (grMeterLabel, 11.0f, juce::Justification::centred, "GR");
    addTextLabel (grReadoutLabel, 9.0f, juce::Justification::centredLeft, "0.0 dB");
}

MetersSection::~MetersSection() = default;

void MetersSection::showReduction (float reductionDb)
{
    if (auto text = juce::String (reductionDb, 1) + " dB"; text != grText)
    {
        grText = text;
        grReadoutLabel.setText (grText, juce::dontSendNotification);
    }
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
    for (int i = 0; i < 5; ++i)
        meterBarBounds[(size_t) i] = juce::Rectangle<int> (meterArea.getX() + 26 + 24 * i, meterArea.getY(), 24, meterArea.getHeight())
                                         .reduced (3, 2);
    const int labelY = labelRow.getY();
    inMeterLabel.setBounds (meterBarBounds[0].getX(), labelY, meterBarBounds[1].getRight() - meterBarBounds[0].getX(), 18);
    outMeterLabel.setBounds (meterBarBounds[2].getX(), labelY, meterBarBounds[3].getRight() - meterBarBounds[2].getX(), 18);
    grMeterLabel.setBounds (meterBarBounds[4].getCentreX() - 12, labelY, 24, 18);
    const int readoutX = std::max (grScaleBounds.getX() - 2, meterBarBounds[4].getCentreX() + 14);
    grReadoutLabel.setBounds (readoutX, labelY, getWidth() - readoutX, 18);
}
} // namespace vornel::editor
