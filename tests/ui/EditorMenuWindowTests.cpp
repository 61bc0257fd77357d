// Menus as a user meets them on the screen: each opens whole within the screen whatever component
// holds its button, and the area a closed menu covered shows the editor again at once, with no
// mouse move to help it. The screen is read back from the X server, not rendered in memory.

#include "support/FakeDesktopServices.h"
#include "support/ProcessorTestAccess.h"
#include "updates/Indicator.h"
#include "updates/StateFile.h"
#include "ui/EditorUserSupport.h"
#include "ui/AlertWindowLookAndFeel.h"
#include "ui/ScreenGrab.h"

namespace
{
using namespace vornel::test::ui;

/** The menu window now open (the modal component), after its messages ran. */
juce::Component* openMenu()
{
    pump (50);
    auto* modal = juce::Component::getCurrentlyModalComponent();
    return modal != nullptr && dynamic_cast<juce::AlertWindow*> (modal) == nullptr ? modal : nullptr;
}

/** Chooses a menu item as the menu's own press does (the path a click on it takes): the item is
    highlighted and triggered, the menu closes and the item's action follows. */
void choose (juce::Component& menu, const juce::String& text)
{
    auto* item = menuItem (menu, text);
    ASSERT_NE (item, nullptr) << text;
    ASSERT_TRUE (item->getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press)) << text;
    pump (20);
}

/** Pixels of two equal-sized images more than a few levels apart in some channel. */
int pixelsDiffering (const juce::Image& a, const juce::Image& b)
{
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (std::abs (p.getRed() - q.getRed()) > 4 || std::abs (p.getGreen() - q.getGreen()) > 4
                || std::abs (p.getBlue() - q.getBlue()) > 4)
                ++count;
        }
    return count;
}

class EditorMenuWindowTest : public OnScreenEditorTest
{
protected:
    /** Opens a menu by clicking its button and checks that it shows whole on the screen. */
    juce::Component* clickOpen (juce::Component& button, const juce::StringArray& expectedItems)
    {
        if (! settleOnScreen (*editor))
        {
            ADD_FAILURE() << "the window manager never answered";
            return nullptr;
        }
        clickAt (button);
        juce::Component::SafePointer<juce::Component> menu (openMenu());
        if (menu == nullptr)
        {
            ADD_FAILURE() << "no menu opened from " << button.getName();
            return nullptr;
        }
        pump (300); // a menu takes a click only some time after it opened
        if (menu == nullptr)
        {
            ADD_FAILURE() << "the menu from " << button.getName() << " closed by itself";
            return nullptr;
        }

        // A window of its own, inside the screen, with every item at its full size inside it.
        EXPECT_TRUE (menu->isOnDesktop());
        const auto screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect (button.getScreenBounds())->totalArea;
        EXPECT_TRUE (screen.contains (menu->getScreenBounds())) << menu->getScreenBounds().toString();
        for (const auto& text : expectedItems)
        {
            auto* item = menuItem (*menu, text);
            if (item == nullptr)
            {
                ADD_FAILURE() << "no item " << text;
                continue;
            }
            EXPECT_TRUE (item->isShowing()) << text;
            int idealWidth = 0, idealHeight = 0;
            menu->getLookAndFeel().getIdealPopupMenuItemSize (text, false, -1, idealWidth, idealHeight);
            EXPECT_GE (item->getHeight(), idealHeight) << text;
            EXPECT_GE (item->getWidth(), idealWidth) << text;
            EXPECT_TRUE (menu->getLocalBounds().contains (item->getBounds())) << text;
            EXPECT_TRUE (screen.contains (item->getScreenBounds())) << text;
        }
        return menu;
    }
};
} // namespace

TEST_F (EditorMenuWindowTest, TheUpdateMenuOpensWholeAndCheckNowAnswers)
{
    openEditor();
    auto& indicator = *UserAccess::updateIndicator (*editor);
    auto* menu = clickOpen (indicator, { "Check now", "Automatically check for updates", "Include beta releases" });
    ASSERT_NE (menu, nullptr);

    // Choosing "Check now" answers in the tooltip (this build checks for nothing).
    const auto tooltipBefore = indicator.getTooltip();
    choose (*menu, "Check now");
    EXPECT_EQ (openMenu(), nullptr);
    EXPECT_TRUE (pumpUntil ([&] { return indicator.getTooltip() != tooltipBefore; }));
    EXPECT_TRUE (indicator.getTooltip().containsIgnoreCase ("disabled")) << indicator.getTooltip();
}

TEST_F (EditorMenuWindowTest, CheckNowAnswersAtOnceInTheMenuItWasChosenFrom)
{
    const auto folder = hvk::updates::updatesFolder(); // in the test's own HOME
    const auto hvkFolder = folder.getParentDirectory().getParentDirectory();
    const auto folderIsAFile = [hvkFolder] {
        return hvkFolder.getParentDirectory().createDirectory().wasOk() && hvkFolder.replaceWithText ("in the way");
    };
    struct Case
    {
        const char* what;
        bool checksEnabled;
        std::function<bool()> prepare;
        juce::String answer;
    };
    const Case cases[] {
        { "this build", false, [] { return true; }, hvk::updates::status::checksDisabled },
        // This build checks nothing, whatever stands in the folder's way.
        { "this build, a file where a parent of the update folder must be", false, folderIsAFile,
          hvk::updates::status::checksDisabled },
        // A build that checks cannot, and says why as a setting that cannot be saved does.
        { "a checking build, a file where a parent of the update folder must be", true, folderIsAFile,
          "Unable to check. The folder \"" + folder.getFullPathName() + "\" could not be created: \""
              + hvkFolder.getFullPathName() + "\" is a file, not a folder." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        editor.reset();
        processor.reset();
        ASSERT_TRUE (home.get().getChildFile (".config").deleteRecursively());
        ASSERT_TRUE (c.prepare());
        processor = std::make_unique<VornelAudioProcessor>();
        auto config = hvk::updates::makeVornelConfig (processor->wrapperType);
        config.checksEnabled = c.checksEnabled;
        config.updateServer = "http://127.0.0.1:9"; // nothing answers there
        VornelProcessorTestAccess (*processor).updateService() = std::make_unique<hvk::updates::Service> (config);
        openEditor();
        auto& indicator = *UserAccess::updateIndicator (*editor);

        for (int round = 0; round < 2; ++round) // the same answer again is still an answer
        {
            SCOPED_TRACE (round);
            juce::Component::SafePointer<juce::Component> chosenFrom (clickOpen (indicator, { "Check now" }));
            ASSERT_NE (chosenFrom, nullptr);
            auto* checkNow = menuItem (*chosenFrom, "Check now");
            ASSERT_NE (checkNow, nullptr);
            clickWithThePointer (*checkNow);
            ASSERT_TRUE (pumpUntil ([&] { return chosenFrom == nullptr; })) << "the menu did not take the choice";

            // The menu comes back by itself, its status line above "Check now" saying the outcome.
            juce::Component* menu = nullptr;
            const auto answered = [&] {
                menu = openMenu();
                return menu != nullptr && menuItem (*menu, c.answer) != nullptr;
            };
            if (! pumpUntil (answered))
            {
                ADD_FAILURE() << "no answer shown; the tooltip reads \"" << indicator.getTooltip() << "\"";
                juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
                pump (100);
                break;
            }

            auto* status = menuItem (*menu, c.answer);
            auto* again = menuItem (*menu, "Check now");
            ASSERT_NE (again, nullptr);
            EXPECT_TRUE (status->isShowing());
            EXPECT_FALSE (status->getAccessibilityHandler()->getActions().contains (juce::AccessibilityActionType::press))
                << "the status line is no choice";
            EXPECT_LT (status->getScreenY(), again->getScreenY());
            const auto screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect (indicator.getScreenBounds())->totalArea;
            EXPECT_TRUE (screen.contains (status->getScreenBounds())) << status->getScreenBounds().toString();
            EXPECT_EQ (indicator.getTooltip(), c.answer);
            EXPECT_EQ (modalAlert(), nullptr);

            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            pump (100);
        }
    }
}

TEST_F (EditorMenuWindowTest, AnUpdateSettingThatCannotBeSavedStaysAsSavedAndTheUserIsTold)
{
    const auto folder = hvk::updates::updatesFolder(); // in the test's own HOME
    const auto stateFile = folder.getChildFile ("vornel.json");
    struct Case
    {
        const char* what;
        std::function<bool()> prepare;
        const char* says; // what the box names as the failure; nullptr when the setting saves
    };
    const Case cases[] {
        { "a writable folder", [] { return true; }, nullptr },
        // The worker cannot make its folder.
        { "a file where a parent folder must be",
          [&] {
              const auto hvk = folder.getParentDirectory().getParentDirectory();
              return hvk.getParentDirectory().createDirectory().wasOk() && hvk.replaceWithText ("in the way");
          },
          "HVK\" is a file, not a folder" },
        // The lock file cannot be opened, as in a folder that cannot be written.
        { "a link where the lock file must be",
          [&] {
              return folder.createDirectory().wasOk()
                     && home.get().getChildFile ("elsewhere").createSymbolicLink (folder.getChildFile ("vornel.lock"), true);
          },
          "vornel.lock\" could not be opened: it is a symbolic link" },
        // The lock is held, the state file cannot be replaced.
        { "a folder where the state file must be",
          [&] { return stateFile.getChildFile ("inside").create().wasOk(); },
          "vornel.json\" could not be written: a folder stands in its place" },
    };

    const auto ticked = [] (juce::Component& menu, const juce::String& text) {
        auto* item = menuItem (menu, text);
        return item != nullptr && item->getAccessibilityHandler()->getCurrentState().isChecked();
    };
    const auto notSavedBox = [] {
        auto* box = modalAlert();
        return box != nullptr && box->getName() == hvk::updates::Indicator::notSavedTitle ? box : nullptr;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        editor.reset();
        processor.reset();
        ASSERT_TRUE (home.get().getChildFile (".config").deleteRecursively());
        ASSERT_TRUE (c.prepare());
        processor = std::make_unique<VornelAudioProcessor>();
        openEditor();
        auto& indicator = *UserAccess::updateIndicator (*editor);

        for (const auto& [setting, key] : { std::pair { "Include beta releases", "beta" },
                                            std::pair { "Automatically check for updates", "automatic" } })
        {
            SCOPED_TRACE (setting);
            auto* menu = clickOpen (indicator, { setting });
            ASSERT_NE (menu, nullptr);
            const bool before = ticked (*menu, setting);
            choose (*menu, setting);
            ASSERT_EQ (openMenu(), nullptr);

            if (c.says == nullptr)
            {
                // The worker's pass saves it; the next menu shows it.
                ASSERT_TRUE (pumpUntil ([&, key = key] {
                    const auto saved = hvk::updates::readStateFile (stateFile).state[key];
                    return saved.isBool() && (bool) saved != before;
                }));
                pump (600); // past the indicator's next look at the service
                EXPECT_EQ (notSavedBox(), nullptr);
            }
            else
            {
                ASSERT_TRUE (pumpUntil ([&] { return notSavedBox() != nullptr; })) << "nobody was told";
                auto* box = notSavedBox();
                EXPECT_TRUE (box->getDescription().contains (c.says)) << box->getDescription();

                // Over the middle of the editor, whole inside it, as the preset boxes are.
                waitUntilPlaced (*box, editor.get());
                const auto boxArea = box->getScreenBounds(), editorArea = editor->getScreenBounds();
                EXPECT_TRUE (editorArea.contains (boxArea)) << boxArea.toString() << " in " << editorArea.toString();
                EXPECT_LE (boxArea.getCentre().getDistanceFrom (editorArea.getCentre()), 2) << boxArea.toString();
                juce::TextButton* ok = nullptr;
                for (auto* child : box->getChildren())
                    if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "OK")
                        ok = button;
                ASSERT_NE (ok, nullptr);
                clickAt (*ok);
                ASSERT_TRUE (pumpUntil ([] { return modalAlert() == nullptr; }));
            }

            menu = clickOpen (indicator, { setting });
            ASSERT_NE (menu, nullptr);
            EXPECT_EQ (ticked (*menu, setting), c.says == nullptr ? ! before : before) << "the menu shows what is saved";
            juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
            pump (100);
        }
    }
}

TEST_F (EditorMenuWindowTest, ThePresetMenuAndItsSubmenusOpenWhole)
{
    openEditor();
    auto* menu = clickOpen (UserAccess::presetNameButton (*editor), { "Default", "Drums", "Copy", "Paste", "Save As..." });
    ASSERT_NE (menu, nullptr);
    moveMouseTo (*menuItem (*menu, "Drums"), { 10, 8 });
    ASSERT_TRUE (pumpUntil ([menu] { return otherMenuShowing (menu, "Parallel Smash") != nullptr; }));
    const auto* sub = otherMenuShowing (menu, "Parallel Smash");
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    EXPECT_TRUE (screen.contains (sub->getScreenBounds())) << sub->getScreenBounds().toString();
    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    pump (100);
}

TEST_F (EditorMenuWindowTest, AChosenMenuItemLeavesNoPictureOfTheMenu)
{
    vornel::test::FakeDesktopServices desktop;
    for (const bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        processor = std::make_unique<VornelAudioProcessor>();
        // On the clipboard: a preset that moves many knobs, as after Copy in another session.
        auto& manager = processor->getPresetManager();
        for (int j = 0; j < (int) manager.factoryPresets->size(); ++j)
            if ((*manager.factoryPresets)[(size_t) j].name == "Drums | Parallel Smash")
                manager.loadFactoryPreset (j);
        manager.copyPresetToClipboard (desktop);
        manager.loadFactoryPreset (0);

        openEditor (dark);
        editor->setDesktopServices (desktop);
        auto* menu = clickOpen (UserAccess::presetNameButton (*editor), { "Paste" });
        ASSERT_NE (menu, nullptr);
        const auto covered = menu->getScreenBounds().getIntersection (editor->getScreenBounds());
        ASSERT_FALSE (covered.isEmpty());

        // Paste chosen, and then no input at all: what the server shows must be the editor.
        choose (*menu, "Paste");
        ASSERT_EQ (openMenu(), nullptr);
        pump (600);
        EXPECT_EQ (processor->getPresetManager().getCurrentIdentity().name, "Pasted");

        const auto onScreen = grabScreen (covered);
        const auto rendered = editor->createComponentSnapshot (editor->getLocalArea (nullptr, covered), true, 1.0f)
                                  .convertedToFormat (juce::Image::RGB);
        saveForViewing (onScreen, juce::String ("after-paste-") + (dark ? "dark" : "light"));
        ASSERT_EQ (onScreen.getBounds(), rendered.getBounds());
        EXPECT_LT (pixelsDiffering (onScreen, rendered), covered.getWidth() * covered.getHeight() / 200)
            << "the closed menu's picture is still on the screen";
        editor.reset();
    }
}

TEST_F (EditorMenuWindowTest, AnotherSizeKeepsTheLayoutAnchoredTopLeft)
{
    openEditor (false, false);
    std::vector<juce::Rectangle<int>> placed;
    for (auto* section : UserAccess::sections (*editor))
        placed.push_back (section->getBounds());
    const auto face = editor->createComponentSnapshot ({ 0, 0, 1100, 670 }, true, 1.0f);

    // A wrapper sizing through the constrainer keeps the size; a forced size keeps the layout.
    editor->setBoundsConstrained ({ 0, 0, 902, 608 });
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1100, 670));
    for (const auto size : { juce::Point<int> (902, 608), juce::Point<int> (1400, 900) })
    {
        editor->setSize (size.x, size.y);
        size_t i = 0;
        for (auto* section : UserAccess::sections (*editor))
            EXPECT_EQ (section->getBounds(), placed[i++]) << section->getName() << " at " << size.toString();
        const auto shown = editor->createComponentSnapshot (editor->getLocalBounds().getIntersection ({ 0, 0, 1100, 670 }), true, 1.0f);
        const auto same = face.getClippedImage (shown.getBounds());
        EXPECT_LT (pixelsDiffering (shown, same), 1) << size.toString();
    }
}

TEST_F (EditorMenuWindowTest, TheDeleteBoxShowsItsWarningIconWholeBesideTheText)
{
    for (const bool dark : { false, true })
    {
        SCOPED_TRACE (dark ? "dark" : "light");
        processor = std::make_unique<VornelAudioProcessor>();
        ASSERT_TRUE (processor->getPresetManager().saveAsPreset ("Warm Bus"));
        openEditor (dark);
        choosePresetMenuItem (*editor, "Delete");
        auto* box = modalAlert();
        ASSERT_NE (box, nullptr);
        const auto face = box->createComponentSnapshot (box->getLocalBounds(), true, 1.0f);
        saveForViewing (face, juce::String ("delete-box-") + (dark ? "dark" : "light"));

        // The icon's tint (the warning red over the box) and the text's ink, above the buttons.
        const auto ground = face.getPixelAt (face.getWidth() - 6, face.getHeight() / 3);
        const auto icon = VornelAlertWindowLookAndFeel::iconArea (box->getLocalBounds().reduced (1)).toNearestIntEdges();
        juce::Rectangle<int> tinted;
        int inkInIconColumn = 0;
        for (int y = 0; y < face.getHeight() - 60; ++y)
            for (int x = 0; x < face.getWidth(); ++x)
            {
                const auto c = face.getPixelAt (x, y);
                if (c.getRed() - c.getBlue() > 40 && c.getRed() - ground.getRed() > -30)
                    tinted = tinted.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : tinted.getUnion ({ x, y, 1, 1 });
                else if (x >= 4 && y >= 4 && x < 80 && ! icon.expanded (1).contains (x, y) && contrastRatio (c, ground) > 3.0)
                    ++inkInIconColumn;
            }
        EXPECT_FALSE (tinted.isEmpty()) << "no warning icon drawn";
        EXPECT_TRUE (icon.expanded (1).contains (tinted)) << tinted.toString() << " outside " << icon.toString();
        EXPECT_TRUE (box->getLocalBounds().reduced (4).contains (tinted)) << "the icon touches the box's edge";
        EXPECT_EQ (inkInIconColumn, 0) << "text runs into the icon's column";

        box->exitModalState (0);
        pump (50);
        editor.reset();
    }
}

TEST_F (EditorMenuWindowTest, AUserPresetWhoseFileWentWhileTheMenuWasOpenSaysSoAndChangesNothing)
{
    auto& presets = processor->getPresetManager();
    setPlain ("OUTPUT_GAIN", 2.0f);
    ASSERT_TRUE (presets.saveAsPreset ("Going"));
    setPlain ("OUTPUT_GAIN", -3.0f);
    ASSERT_TRUE (presets.saveAsPreset ("Kept"));
    openEditor();
    const auto values = allParameters();

    auto* menu = clickOpen (UserAccess::presetNameButton (*editor), { "My Presets" });
    ASSERT_NE (menu, nullptr);
    moveMouseTo (*menuItem (*menu, "My Presets"), { 10, 8 });
    ASSERT_TRUE (pumpUntil ([menu] { return otherMenuShowing (menu, "Going") != nullptr; }));
    auto* mine = otherMenuShowing (menu, "Going");

    ASSERT_TRUE (presets.getPresetFile ("Going").deleteFile()); // in a file manager, meanwhile
    choose (*mine, "Going");

    auto* report = modalAlert();
    ASSERT_NE (report, nullptr) << "choosing it said nothing";
    EXPECT_EQ (report->getName(), "Preset Not Loaded");
    EXPECT_TRUE (report->getDescription().endsWith ("The preset file of \"Going\" is no longer in the presets folder."))
        << report->getDescription();
    report->exitModalState (0);
    pump (50);

    EXPECT_EQ (allParameters(), values);
    EXPECT_FALSE (processor->getUndoManager().getUndoDescriptions().contains ("User Preset: Going"));
    EXPECT_EQ (presets.getCurrentIdentity().name, "Kept");
    EXPECT_TRUE (presets.getCurrentIdentity().fileBacked);
    EXPECT_EQ (UserAccess::presetNameButton (*editor).getButtonText(), "Kept");
}

TEST_F (EditorMenuWindowTest, TheNameDialogsOpenCentredOverTheEditorInAHostWindow)
{
    // A host's window away from the screen's middle: a box centred anywhere else shows it.
    ASSERT_TRUE (processor->getPresetManager().saveAsPreset ("Warm Bus")); // Rename needs a user preset
    openEditorInHostWindow ({ 480, 280 });
    auto& e = *editor;
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;

    for (const auto* item : { "Save As...", "Rename..." })
    {
        SCOPED_TRACE (item);
        ASSERT_TRUE (realClick (UserAccess::presetNameButton (e)));
        auto* menu = openMenu();
        ASSERT_NE (menu, nullptr) << "no menu opened";
        pump (300); // a menu takes a click only some time after it opened
        ASSERT_NE (menuItem (*menu, item), nullptr);
        ASSERT_TRUE (realClick (*menuItem (*menu, item)));
        ASSERT_TRUE (pumpUntil ([] { return modalAlert() != nullptr && modalAlert()->getPeer() != nullptr; })) << "no dialog";
        auto& dialog = *modalAlert();

        // Where the X server shows the dialog and the editor, once the window manager is done.
        const auto offCentre = [&] {
            const auto box = HostWindow::serverScreenBounds (dialog), face = HostWindow::serverScreenBounds (e);
            return box && face ? box->getCentre().getDistanceFrom (face->getCentre()) : 100000;
        };
        pumpUntil ([&] { return offCentre() <= 2; }, 5000);
        waitForWindowManager (dialog);
        const auto box = *HostWindow::serverScreenBounds (dialog), face = *HostWindow::serverScreenBounds (e);
        EXPECT_LE (box.getCentre().getDistanceFrom (face.getCentre()), 2) << box.toString() << " over " << face.toString();
        EXPECT_TRUE (face.contains (box)) << box.toString() << " in " << face.toString();
        EXPECT_TRUE (screen.contains (box)) << box.toString();

        juce::Component* cancel = nullptr;
        for (auto* child : dialog.getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == "Cancel")
                cancel = button;
        ASSERT_NE (cancel, nullptr);
        ASSERT_TRUE (realClick (*cancel));
        ASSERT_TRUE (pumpUntil ([] { return modalAlert() == nullptr; }));
    }
}
