#pragma once

#include "updates/Service.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace hvk::updates
{
/** The update button in the editor's header.

    Shows the build's version (button text = config.version) or, while its service offers a
    release, the text "Update available"; the tooltip carries the release's label or the last
    check's message. Every 500 ms it tells the service whether it is on screen (the first time it
    is, the service's worker starts) and reads the service's snapshot; it reports an offered
    release as shown (MarkShown) once per offer while on screen. A click opens the menu of update
    actions: download page, remind later, skip, check now, automatic checks, beta releases. The
    menu ticks the settings as saved; when the service could not save a setting change, a
    "Setting Not Saved" box, centred on the plug-in's editor, says so and what failed. After
    "Check now" the menu opens again by itself as soon as the service answers, the answer in its
    status line; a check still running is followed until its outcome, and a release it found is
    added to that menu, while it is open, once the service offers it.

    For the editor:
    - Construct it on the processor's service, which must outlive it, and add it as a child; it
      has the component ID "hvk-update-notice" and never takes keyboard focus.
    - It is drawn with TextButton::textColourOffId (and textColourOnId, for subclasses that want
      it) and nothing behind the text; subclass and override paintButton for another look,
      telling the states apart with hasUpdate().
    - Its menu uses the indicator's look and feel; any look-and-feel change (such as a theme
      fade) closes an open menu without a choice, as does destroying the indicator. */
class Indicator : public juce::TextButton,
                  public juce::Timer
{
public:
    explicit Indicator (Service& service);
    ~Indicator() override;

    /** Closes an open menu and opens a fresh one built from the current snapshot. */
    void showMenu();

    /** True while the button shows that a release is offered. */
    bool hasUpdate() const;

    /** Runs the command behind a menu item (1 download page, 2 remind later, 3 skip, 4 check now,
        5 automatic checks, 6 beta releases), deciding from the snapshot taken when that menu
        opened; other ids do nothing. */
    void handleMenuResult (int itemId, const Snapshot& menuSnapshot);

    void timerCallback() override;
    void lookAndFeelChanged() override;

    /** Button text while a release is offered. */
    static constexpr auto updateText = "Update available";

    /** Tooltip until a check has left a message. */
    static constexpr auto defaultTooltip = "Update settings and Check now";

    /** Title of the box that says a setting change could not be saved. */
    static constexpr auto notSavedTitle = "Setting Not Saved";

protected:
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    void closeMenu();
    void tellSettingNotSaved (const juce::String& reason);
    void followCheck (const Snapshot& snapshot);

    Service& service;
    juce::Component::SafePointer<juce::Component> openMenu;
    juce::int64 lastShownSequence = 0;
    juce::int64 unsavedSettingsTold = 0;
    bool awaitingAnswer = false;      // the user chose "Check now" here and has no outcome yet
    juce::int64 checkAnswersSeen = 0; // the service's answer count when last shown or asked
    bool awaitingOffer = false;       // the open menu says "Update available" without the offer
    bool menuShowsOffer = false;      // the last menu opened had a release to offer

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Indicator)
};
} // namespace hvk::updates
