#include "updates/Indicator.h"
#include "updates/LocalHttpServer.h"
#include "updates/UpdateTestSupport.h"
#include "ui/EditorUserSupport.h"
#include "ui/WindowManager.h"

#include <gtest/gtest.h>

using hvk::updates::Action;
using hvk::updates::Indicator;
using hvk::updates::ServiceTestAccess;

namespace
{
using Commands = std::vector<std::pair<Action, juce::int64>>;

/** An indicator in a window on screen, on a service whose passes the test runs itself. */
class UpdateIndicator : public vornel::test::SteppedServices
{
protected:
    UpdateIndicator() { useServer ("http://127.0.0.1:9"); }

    /** A fresh service and indicator, the service fetching its feed from this server. */
    void useServer (const juce::String& updateServer)
    {
        indicator.reset();
        auto config = vornel::test::testConfig (updateServer);
        // Sequence 0 keeps the worker thread from starting when the indicator reports itself
        // visible; every release in the feed then counts as newer.
        config.client.sequence = 0;
        service = make (config, false);

        window.setBounds (100, 100, 200, 60);
        indicator = std::make_unique<Indicator> (*service);
        indicator->setBounds (10, 10, 120, 24);
        window.addAndMakeVisible (*indicator);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~UpdateIndicator() override
    {
        indicator.reset();
        window.removeFromDesktop();
    }

    void offerRelease()
    {
        storeFreshFeed (vornel::test::feedJson ({ vornel::test::FeedEntry() }));
        ServiceTestAccess::setShowing (*service, true);
        pass (*service);
        ASSERT_TRUE (service->snapshot().release.has_value());
    }

    Commands queued() { return ServiceTestAccess::queuedCommands (*service); }

    /** Gives the window the keyboard focus as the user's click on the indicator would, and waits
        until the window manager has finished with the window. JUCE closes an open popup menu at
        its first mouse check (every 50 ms) while no window of the process has the focus, and at
        once when the window manager moves or restacks the window's frame, which a busy one may
        still do for a window it showed just now. */
    bool takeFocus() { return vornel::test::ui::activateAsAClickDoes (window); }

    std::unique_ptr<hvk::updates::Service> service;
    juce::Component window;
    std::unique_ptr<Indicator> indicator;
};
} // namespace

TEST_F (UpdateIndicator, ShowsTheVersionThenAnOfferReportedShownOnce)
{
    EXPECT_EQ (indicator->getComponentID(), "hvk-update-notice");
    EXPECT_FALSE (indicator->getWantsKeyboardFocus());

    indicator->timerCallback();
    ASSERT_TRUE (indicator->isShowing());
    EXPECT_TRUE (ServiceTestAccess::showing (*service));
    EXPECT_EQ (indicator->getButtonText(), "1.2.4");
    EXPECT_FALSE (indicator->hasUpdate());
    EXPECT_EQ (indicator->getTooltip(), Indicator::defaultTooltip);

    offerRelease();
    indicator->timerCallback();
    indicator->timerCallback();
    EXPECT_TRUE (indicator->hasUpdate());
    EXPECT_EQ (indicator->getTooltip(), juce::String::fromUTF8 ("1.3.0 \xe2\x80\x94 click for download and reminder options"));
    EXPECT_EQ (queued(), (Commands { { Action::MarkShown, 3 } }));

    // The check's message becomes the tooltip once nothing is offered.
    service->action (Action::RemindLater, 0);
    service->action (Action::CheckNow, 0);
    pass (*service);
    indicator->timerCallback();
    EXPECT_EQ (indicator->getButtonText(), "1.2.4");
    EXPECT_EQ (indicator->getTooltip(), hvk::updates::status::checking);
}

TEST_F (UpdateIndicator, AHiddenIndicatorReportsNothingShown)
{
    offerRelease();
    window.setVisible (false);
    indicator->timerCallback();

    EXPECT_FALSE (ServiceTestAccess::showing (*service));
    EXPECT_TRUE (indicator->hasUpdate());
    EXPECT_TRUE (queued().empty());

    window.setVisible (true);
    indicator->timerCallback();
    EXPECT_EQ (queued(), (Commands { { Action::MarkShown, 3 } }));

    indicator.reset();
    EXPECT_FALSE (ServiceTestAccess::showing (*service));
}

TEST_F (UpdateIndicator, MenuChoicesFollowTheSnapshotTheMenuOpenedWith)
{
    hvk::updates::Snapshot none;
    none.automatic = true;
    none.beta = false;

    hvk::updates::Snapshot offer;
    offer.release = hvk::updates::Release { 7, "1.4", "stable", 110000, { "x86_64" }, { "AU" } };
    offer.automatic = false;
    offer.beta = true;

    for (int id : { 0, 1, 3, 99, 7, -1 })
        indicator->handleMenuResult (id, none);

    EXPECT_TRUE (queued().empty());

    indicator->handleMenuResult (2, none);
    indicator->handleMenuResult (3, offer);
    indicator->handleMenuResult (4, none);
    indicator->handleMenuResult (5, none);
    indicator->handleMenuResult (5, offer);
    indicator->handleMenuResult (6, none);
    indicator->handleMenuResult (6, offer);

    EXPECT_EQ (queued(), (Commands { { Action::RemindLater, 0 },
                                     { Action::SkipVersion, 7 },
                                     { Action::CheckNow, 0 },
                                     { Action::DisableAutomatic, 0 },
                                     { Action::EnableAutomatic, 0 },
                                     { Action::EnableBeta, 0 },
                                     { Action::DisableBeta, 0 } }));
}

TEST_F (UpdateIndicator, MenusCloseWithoutAChoice)
{
    ASSERT_TRUE (takeFocus());
    indicator->showMenu();
    auto* first = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE (first, nullptr);

    // A second click replaces the menu, which stays open through several of its mouse checks;
    // a theme change or the editor closing ends it.
    indicator->showMenu();
    auto* second = juce::Component::getCurrentlyModalComponent();
    EXPECT_NE (second, nullptr);
    EXPECT_NE (second, first);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 1);

    indicator->sendLookAndFeelChange();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);

    indicator->showMenu();
    ASSERT_NE (juce::Component::getCurrentlyModalComponent(), nullptr);
    indicator.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
    EXPECT_TRUE (queued().empty());
}

TEST_F (UpdateIndicator, ACheckIsFollowedInItsMenuFromCheckingToTheOffer)
{
    using namespace vornel::test::ui;
    const vornel::test::NoProxy noProxy;
    vornel::test::LocalHttpServer server ({ 200, vornel::test::feedJson ({ vornel::test::FeedEntry() }) });
    useServer (server.baseUrl());
    ASSERT_TRUE (takeFocus());

    const auto menuSaying = [] (const juce::String& text) -> juce::Component* {
        auto* menu = juce::Component::getCurrentlyModalComponent();
        return menu != nullptr && menuItem (*menu, text) != nullptr ? menu : nullptr;
    };

    indicator->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return menuSaying ("Check now") != nullptr; }));
    pump (300); // a menu takes a click only some time after it opened
    clickWithThePointer (*menuItem (*menuSaying ("Check now"), "Check now"));
    ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    EXPECT_EQ (queued(), (Commands { { Action::CheckNow, 0 } }));

    // The worker takes the check: the menu comes back saying so.
    ServiceTestAccess::setShowing (*service, true);
    ASSERT_TRUE (ServiceTestAccess::pass (*service)) << "a download is due";
    ASSERT_TRUE (pumpUntil ([&] { return menuSaying (hvk::updates::status::checking) != nullptr; }));

    // The download answers; the offer itself follows with the next pass, into the same place.
    ServiceTestAccess::fetch (*service);
    ASSERT_TRUE (pumpUntil ([&] { return menuSaying (hvk::updates::status::updateAvailable) != nullptr; }));
    EXPECT_EQ (menuItem (*menuSaying (hvk::updates::status::updateAvailable), "Open download page"), nullptr);
    pass (*service);
    ASSERT_TRUE (pumpUntil ([&] { return menuSaying ("Open download page") != nullptr; }));
    auto* offer = menuSaying ("Open download page");
    EXPECT_NE (menuItem (*offer, "1.3.0"), nullptr) << "the release's label heads the menu";
    EXPECT_NE (menuItem (*offer, hvk::updates::status::updateAvailable), nullptr);

    // Once the user has closed it, the menu stays closed.
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pump (1100);
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
}
