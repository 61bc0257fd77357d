/*
 * Builds the header strip: title, update indicator, preset bar, undo and redo, two A/B slots with
 * store buttons, quality buttons and the theme button. Each action comes in through Actions and
 * runs on its click. Quality goes through a hidden combo box attached to the oversampling
 * parameter. The three buttons select in the box, and every change of the box relights them.
 * `switchStates` packs whether undo and redo are available, so `showSwitchStates` enables those
 * buttons only when that changes.
 */
#include "plugin/editor/HeaderSection.h"

#include "common/JuceCompat.h"
#include "common/ParameterIds.h"
#include "ui/EditorFaceGeometry.h"

namespace vornel::editor
{
namespace
{
constexpr int kSlotRadioGroup = 48001;

/** The update indicator: a small "v" and the version, or "UPDATE" in the accent colour while a
    release is offered. */
class VornelUpdateIndicator final : public hvk::updates::Indicator
{
public:
    explicit VornelUpdateIndicator (hvk::updates::Service& updateService) : Indicator (updateService) {}

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override
    {
        // The text matches the base's update text while a release is offered; otherwise it holds
        // the version number.
        const bool update = getButtonText() == updateText;
        const auto colour = findColour (update ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
        // Outside hover and press, text draws at 85 percent of its colour's alpha: an alpha of 200
        // draws at 170. The min keeps the result within a byte.
        const float factor = shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown ? 1.0f : 0.85f;
        const int alpha = std::min (255, compat::roundHalfAway (colour.getAlpha() * factor));
        g.setColour (colour.withAlpha ((juce::uint8) alpha));
        g.setFont (compat::makeFont (8.5f, update));
        g.drawText (update ? juce::String ("UPDATE") : "v" + getButtonText(), getLocalBounds(),
                    juce::Justification::centredLeft, false);
    }
};
} // namespace

HeaderSection::HeaderSection (const SectionParameters& sectionParameters, PresetManager& presets,
                              hvk::updates::Service& updates, Actions actions)
    : EditorSection ("Header"), presetBar (presets), parameters (sectionParameters)
{
    addTextLabel (titleLabel, 17.0f, juce::Justification::centredLeft, "VORNEL");
    addTextLabel (subtitleLabel, 8.5f, juce::Justification::centredLeft, "CHANNEL ARCHITECTURE");

    updateIndicator = std::make_unique<VornelUpdateIndicator> (updates);
    addAndMakeVisible (*updateIndicator);

    themeButton.setClickingTogglesState (true);
    addAndMakeVisible (themeButton);

    addAndMakeVisible (presetBar);

    for (auto* b : { &undoButton, &redoButton, &slotAButton, &slotBButton, &storeSlotAButton, &storeSlotBButton })
        addAndMakeVisible (*b);
    for (auto* b : { &slotAButton, &slotBButton })
    {
        b->setClickingTogglesState (true);
        b->setRadioGroupId (kSlotRadioGroup);
    }
    slotAButton.setToggleState (true, juce::dontSendNotification);

    undoButton.onClick = std::move (actions.undo);
    redoButton.onClick = std::move (actions.redo);
    // Store A passes false and store B passes true; with no `storeSlot` action the click does
    // nothing.
    for (const auto& slot : { std::pair { &storeSlotAButton, false }, std::pair { &storeSlotBButton, true } })
        slot.first->onClick = [store = actions.storeSlot, slotB = slot.second] {
            if (store)
                store (slotB);
        };

    // The radio group switches the other slot off with a click notification, so a handler runs
    // for the slot being left too: only the slot whose button is on recalls.
    slotAButton.onClick = [this, recall = actions.recallSlot] {
        if (! slotAButton.getToggleState())
            return;
        if (! recall || ! recall (false))
            slotAButton.setToggleState (false, juce::dontSendNotification);
    };
    slotBButton.onClick = [this, recall = actions.recallSlot] {
        if (! slotBButton.getToggleState())
            return;
        // If slot B cannot be recalled, the lit button goes back to slot A.
        if (! recall || ! recall (true))
            slotAButton.setToggleState (true, juce::dontSendNotification);
    };

    // Quality selector.
    configureLabel (qualityLabel, 10.0f, juce::Justification::centredRight);
    qualityLabel.setText ("QUALITY", juce::dontSendNotification);
    // Item ids 1, 2 and 3 stand for 1x, 2x and 4x. Each quality button selects the id one above
    // its position.
    oversamplingBox.addItem ("1x", 1);
    oversamplingBox.addItem ("2x", 2);
    oversamplingBox.addItem ("4x", 3);
    // The box is never shown; it only carries the attachment to `osFactor`.
    oversamplingBox.setVisible (false);
    addAndMakeVisible (qualityLabel);
    addChildComponent (oversamplingBox);

    const std::array<juce::ToggleButton*, 3> qualityButtons { &os1xButton, &os2xButton, &os4xButton };
    const char* qualityTexts[] { "1x", "2x", "4x" };
    for (size_t i = 0; i < qualityButtons.size(); ++i)
    {
        auto* b = qualityButtons[i];
        b->setButtonText (qualityTexts[i]);
        // Clicks don't toggle these buttons; their lit state comes only from
        // `syncOversamplingButtons`.
        b->setClickingTogglesState (false);
        b->getProperties().set ("embossed", true);
        addAndMakeVisible (*b);
        b->onClick = [this, id = (int) i + 1] {
            // The selection notifies asynchronously, so the buttons are also synced right away for
            // immediate feedback.
            oversamplingBox.setSelectedId (id, juce::sendNotificationAsync);
            syncOversamplingButtons();
        };
    }
    // Relights the buttons whenever the box changes, including when the attachment moves it to a
    // new parameter value.
    oversamplingBox.onChange = [this] { syncOversamplingButtons(); };

    attachments.attach (ids::osFactor, oversamplingBox);
}

HeaderSection::~HeaderSection() = default;

void HeaderSection::syncOversamplingButtons()
{
    // Selected id minus one is the button's position: id 3 lights 4x. With nothing selected (id 0)
    // the index is -1 and no button lights.
    lightOnlyButton ({ &os1xButton, &os2xButton, &os4xButton }, oversamplingBox.getSelectedId() - 1);
}

void HeaderSection::resized()
{
    // From the left.
    auto row = getLocalBounds().reduced (2);
    titleLabel.setBounds (row.removeFromLeft (72));
    // A 145-pixel slot: the subtitle takes the first 100 pixels and the update indicator the
    // remaining 45.
    auto subtitleSlot = row.removeFromLeft (145);
    subtitleLabel.setBounds (subtitleSlot.removeFromLeft (100));
    updateIndicator->setBounds (subtitleSlot);
    row.removeFromLeft (8);
    // The preset bar is 224 pixels wide: 176 plus 24 on each side.
    presetBar.setBounds (row.removeFromLeft (24 + 176 + 24));

    // ... and from the right.
    themeButton.setBounds (row.removeFromRight (50));
    row.removeFromRight (10);
    storeSlotBButton.setBounds (row.removeFromRight (48));
    storeSlotAButton.setBounds (row.removeFromRight (48));
    row.removeFromRight (10);
    slotBButton.setBounds (row.removeFromRight (28));
    slotAButton.setBounds (row.removeFromRight (28));
    row.removeFromRight (10);
    redoButton.setBounds (row.removeFromRight (42));
    undoButton.setBounds (row.removeFromRight (42));
    row.removeFromRight (10);
    // Each quality button gets a 30-pixel cell, trimmed by one pixel on each side.
    os4xButton.setBounds (row.removeFromRight (30).reduced (1, 0));
    os2xButton.setBounds (row.removeFromRight (30).reduced (1, 0));
    os1xButton.setBounds (row.removeFromRight (30).reduced (1, 0));
    qualityLabel.setBounds (row.removeFromRight (48));
}

void HeaderSection::applyPalette (const ThemePalette& p)
{
    themeButton.setColour (juce::TextButton::buttonOnColourId, p.edge);
    titleLabel.setColour (juce::Label::textColourId, p.textPrimary);
    subtitleLabel.setColour (juce::Label::textColourId, p.textPrimary.withAlpha ((juce::uint8) 0xb2));
    updateIndicator->setColour (juce::TextButton::textColourOffId, p.textPrimary.withAlpha ((juce::uint8) 0xcc));
    updateIndicator->setColour (juce::TextButton::textColourOnId, p.headerAccent);
    presetBar.applyPalette (p);
}

void HeaderSection::paintFace (juce::Graphics& g, const ui::face::Style& style) const
{
    // A header placed without a panel paints no underline.
    if (getPanelArea().isEmpty())
        return;
    g.setColour (ui::face::withAlphaByte (style.palette.headerAccent, 0xf5));
    g.fillRoundedRectangle (ui::face::headerUnderline (getPanelArea()), 0.7f);
}

juce::uint32 HeaderSection::switchStates() const
{
    // Bit 0 means undo is available and bit 1 means redo: with both available the value is 3.
    return (parameters.history().canUndo() ? 1u : 0u) | (parameters.history().canRedo() ? 2u : 0u);
}

void HeaderSection::showSwitchStates (const Dimming&)
{
    undoButton.setEnabled (parameters.history().canUndo());
    redoButton.setEnabled (parameters.history().canRedo());
}
} // namespace vornel::editor
