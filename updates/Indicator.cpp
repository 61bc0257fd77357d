#include "updates/Indicator.h"

#include "common/JuceCompat.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace hvk::updates
{
namespace
{
constexpr int kPollIntervalMs = 500;

enum MenuItem
{
    openDownloadPage = 1,
    remindLater = 2,
    skipVersion = 3,
    checkNow = 4,
    automaticChecks = 5,
    betaReleases = 6,
    statusMessage = 99
};

juce::String labelOf (const Release& release)
{
    return juce::String::fromUTF8 (release.versionLabel.c_str(), static_cast<int> (release.versionLabel.size()));
}
} // namespace

Indicator::Indicator (Service& serviceToShow)
    : service (serviceToShow), unsavedSettingsTold (serviceToShow.snapshot().unsavedSettings)
{
    setComponentID ("hvk-update-notice");
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    setButtonText (service.config.version);
    setTooltip (defaultTooltip);
    onClick = [this] { showMenu(); };
    startTimer (kPollIntervalMs);
}

Indicator::~Indicator()
{
    closeMenu();
    stopTimer();
    service.setVisible (false);
}

bool Indicator::hasUpdate() const
{
    return getButtonText() == updateText;
}

void Indicator::closeMenu()
{
    if (auto* menu = openMenu.getComponent())
    {
        menu->setLookAndFeel (nullptr);
        menu->setVisible (false);
        menu->exitModalState (0);
    }

    openMenu = nullptr;
}

void Indicator::timerCallback()
{
    service.setVisible (isShowing());
    const auto snapshot = service.snapshot();

    if (snapshot.unsavedSettings > unsavedSettingsTold)
    {
        unsavedSettingsTold = snapshot.unsavedSettings;
        tellSettingNotSaved (snapshot.unsavedReason);
    }

    if (snapshot.release.has_value())
    {
        setButtonText (updateText);
        setTooltip (labelOf (*snapshot.release) + juce::String::fromUTF8 (" \xe2\x80\x94 click for download and reminder options"));

        if (isShowing() && snapshot.release->sequence != lastShownSequence)
        {
            lastShownSequence = snapshot.release->sequence;
            service.action (Action::MarkShown, lastShownSequence);
        }
    }
    else
    {
        lastShownSequence = 0;
        setButtonText (service.config.version);
        setTooltip (snapshot.message.isNotEmpty() ? snapshot.message : juce::String (defaultTooltip));
    }

    followCheck (snapshot);
}

void Indicator::followCheck (const Snapshot& snapshot)
{
    // The service offers the release a check found at its next pass, after the answer: the
    // answer's menu, while still open, shows the offer then.
    if (awaitingOffer && (openMenu == nullptr || menuShowsOffer))
        awaitingOffer = false;

    if (awaitingOffer && snapshot.release.has_value())
    {
        awaitingOffer = false;
        showMenu();
        return;
    }

    if (! awaitingAnswer || snapshot.checkAnswers == checkAnswersSeen || ! isShowing())
        return;

    // Never over a box or another menu the user has open; the answer waits until it has gone.
    if (auto* modal = juce::Component::getCurrentlyModalComponent(); modal != nullptr && modal != openMenu.getComponent())
        return;

    checkAnswersSeen = snapshot.checkAnswers;
    awaitingAnswer = snapshot.message == status::checking;

    // Said where the user chose "Check now": the menu again, its status line holding the answer.
    showMenu();
    awaitingOffer = snapshot.message == status::updateAvailable && ! menuShowsOffer;
}

void Indicator::tellSettingNotSaved (const juce::String& reason)
{
    // Centred on the plug-in's window, as its other boxes are: centred on this small button near
    // the window's top edge, the box stuck out over the host's title bar.
    juce::Component* owner = findParentComponentOfClass<juce::AudioProcessorEditor>();

    if (owner == nullptr)
        owner = getTopLevelComponent();

    // The box takes the look of the window holding the indicator.
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, notSavedTitle,
                                            "The update setting could not be saved, so it stays as it was. " + reason,
                                            "OK", owner);
}

void Indicator::showMenu()
{
    closeMenu();
    const auto snapshot = service.snapshot();
    menuShowsOffer = snapshot.release.has_value();

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    menu.addSectionHeader (snapshot.release.has_value() ? labelOf (*snapshot.release) : service.config.version);

    if (snapshot.release.has_value())
    {
        menu.addItem (openDownloadPage, "Open download page");
        menu.addItem (remindLater, "Remind me in 3 days");
        menu.addItem (skipVersion, "Skip this version");
        menu.addSeparator();
    }

    if (snapshot.message.isNotEmpty())
        menu.addItem (statusMessage, snapshot.message, false, false);

    menu.addItem (checkNow, "Check now");
    menu.addItem (automaticChecks, "Automatically check for updates", true, snapshot.automatic);
    menu.addItem (betaReleases, "Include beta releases", true, snapshot.beta);

    // A window of its own, placed whole on the screen below the button: inside the button's
    // parent (a narrow header strip) the menu was cut away.
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent (this)
                             .withDeletionCheck (*this)
                             .withMaximumNumColumns (1);

    // The result decides from the snapshot the user saw, never from a newer one.
    menu.showMenuAsync (options, [safeThis = juce::Component::SafePointer<Indicator> (this), snapshot] (int itemId) {
        if (safeThis != nullptr)
            safeThis->handleMenuResult (itemId, snapshot);
    });

    openMenu = juce::Component::getCurrentlyModalComponent();
}

void Indicator::handleMenuResult (int itemId, const Snapshot& menuSnapshot)
{
    switch (itemId)
    {
        case openDownloadPage:
            if (menuSnapshot.release.has_value())
            {
                juce::URL (service.config.downloadServer + "/downloads/" + service.config.product).launchInDefaultBrowser();
                service.action (Action::RemindLater, 0);
            }
            break;

        case remindLater:
            service.action (Action::RemindLater, 0);
            break;

        case skipVersion:
            if (menuSnapshot.release.has_value())
                service.action (Action::SkipVersion, menuSnapshot.release->sequence);
            break;

        case checkNow:
            checkAnswersSeen = service.snapshot().checkAnswers;
            awaitingAnswer = true;
            service.action (Action::CheckNow, 0);
            break;

        case automaticChecks:
            service.action (static_cast<Action> (static_cast<int> (Action::EnableAutomatic) + (menuSnapshot.automatic ? 1 : 0)), 0);
            break;

        case betaReleases:
            service.action (static_cast<Action> (static_cast<int> (Action::EnableBeta) + (menuSnapshot.beta ? 1 : 0)), 0);
            break;

        default:
            break;
    }
}

void Indicator::lookAndFeelChanged()
{
    juce::TextButton::lookAndFeelChanged();
    closeMenu();
}

void Indicator::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const bool active = shouldDrawButtonAsHighlighted || shouldDrawButtonAsDown;
    g.setColour (findColour (juce::TextButton::textColourOffId).withAlpha (active ? 1.0f : 0.85f));
    g.setFont (vornel::compat::makeFont (juce::jlimit (1.0f, 12.0f, static_cast<float> (getHeight()) - 1.0f)));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centredLeft, true);
}
} // namespace hvk::updates
