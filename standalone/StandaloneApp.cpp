// The Standalone application: JUCE's own Standalone window and app, with these differences. It says
// that it needs a display and exits with status 1 where JUCE's would crash without one, its window
// keeps the editor's size under any window manager, and it reads its settings file and saved
// states only when they are regular files of a fitting size (JUCE's own reading hangs for good on
// a named pipe and never ends on a link to /dev/zero).

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "common/UserFiles.h"
#include "ui/WindowSystem.h"

#include <iostream>

namespace
{
// Far above what the settings (audio set-up, window place, the plug-in's state) and a saved state
// ever hold.
constexpr size_t kMaximumSettingsBytes = 4 << 20;
constexpr size_t kMaximumSavedStateBytes = 2 << 20;

/** JUCE's Standalone window, held at the size JUCE gives it for the editor. JUCE writes the
    window's size hints without a smallest and largest size each time it places the window, so a
    window manager could resize it (Alt and a right drag in openbox, a tiling manager): the hints
    are written again after each move or resize, and every second, as JUCE also places the window
    again by itself when it paints after a pause. */
class VornelStandaloneWindow final : public juce::StandaloneFilterWindow,
                                     private juce::Timer
{
public:
    template <typename... Arguments>
    explicit VornelStandaloneWindow (Arguments&&... arguments)
        : StandaloneFilterWindow (std::forward<Arguments> (arguments)...)
    {
        startTimer (1000);
    }

    void moved() override
    {
        StandaloneFilterWindow::moved();
        holdSize();
    }

    void resized() override
    {
        StandaloneFilterWindow::resized();
        holdSize();
    }

    void visibilityChanged() override
    {
        StandaloneFilterWindow::visibilityChanged();
        holdSize();
    }

private:
    // JUCE's options menu, but "Load a saved state..." goes through the product's own reader.
    void buttonClicked (juce::Button*) override
    {
        juce::PopupMenu menu;
        menu.addItem (1, TRANS ("Audio/MIDI Settings..."));
        menu.addSeparator();
        menu.addItem (2, TRANS ("Save current state..."));
        menu.addItem (3, TRANS ("Load a saved state..."));
        menu.addSeparator();
        menu.addItem (4, TRANS ("Reset to default state"));
        menu.showMenuAsync (juce::PopupMenu::Options(), juce::ModalCallbackFunction::forComponent (menuChosen, this));
    }

    static void menuChosen (int result, VornelStandaloneWindow* window)
    {
        if (window == nullptr || result == 0)
            return;

        if (result == 3)
            window->askUserToLoadState();
        else
            window->handleMenuResult (result);
    }

    void askUserToLoadState()
    {
        stateChooser = std::make_unique<juce::FileChooser> (TRANS ("Load a saved state"), pluginHolder->getLastFile(), juce::String());
        stateChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                   [this] (const juce::FileChooser& chooser) {
                                       if (chooser.getResult() == juce::File())
                                           return;

                                       pluginHolder->setLastFile (chooser);
                                       const auto read = vornel::files::readRegularFile (chooser.getResult(), kMaximumSavedStateBytes);

                                       if (read.status == vornel::files::ReadStatus::read)
                                           pluginHolder->processor->setStateInformation (read.bytes.data(), static_cast<int> (read.bytes.size()));
                                       else
                                           juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon,
                                                                                   TRANS ("Error whilst loading"),
                                                                                   TRANS ("Couldn't read from the specified file!"));
                                   });
    }

    void timerCallback() override { holdSize(); }

    void holdSize()
    {
        if (auto* peer = getPeer())
            vornel::ui::holdWindowSize (*peer);
    }

    std::unique_ptr<juce::FileChooser> stateChooser;
};

class VornelStandaloneApp final : public juce::JUCEApplication
{
public:
    VornelStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        if (! vornel::ui::canShowWindows())
        {
            const auto display = juce::SystemStats::getEnvironmentVariable ("DISPLAY", {});
            std::cerr << JucePlugin_Name << " needs a graphical display and could not open one ("
                      << (display.isEmpty() ? juce::String ("DISPLAY is not set")
                                            : "no display at DISPLAY=" + display)
                      << "). Start it in a desktop session, or set DISPLAY to a running X server." << std::endl;
            setApplicationReturnValue (1);
            quit();
            return;
        }

        mainWindow = std::make_unique<VornelStandaloneWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            openSettings(), false);
        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    /** The settings file, checked before JUCE reads it. Anything but a regular file of a fitting
        size is left as it is: the app starts with default settings, held in memory only, so
        nothing is saved over it. */
    juce::PropertySet* openSettings()
    {
        const auto file = appProperties.getStorageParameters().getDefaultFile();

        if (vornel::files::readRegularFile (file, kMaximumSettingsBytes).status != vornel::files::ReadStatus::refused)
            return appProperties.getUserSettings();

        std::cerr << JucePlugin_Name << ": the settings file " << file.getFullPathName()
                  << " is not a regular file of at most " << (kMaximumSettingsBytes >> 20)
                  << " MiB; starting with default settings, which will not be saved, and leaving the file as it is." << std::endl;
        return &unsavedSettings;
    }

    juce::ApplicationProperties appProperties;
    juce::PropertySet unsavedSettings;
    std::unique_ptr<VornelStandaloneWindow> mainWindow;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new VornelStandaloneApp();
}
