// The Standalone application: JUCE's own Standalone window and app, with two differences. It says
// that it needs a display and exits with status 1 where JUCE's would crash without one, and its
// window keeps the editor's size under any window manager.

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "ui/WindowSystem.h"

#include <iostream>

namespace
{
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
    void timerCallback() override { holdSize(); }

    void holdSize()
    {
        if (auto* peer = getPeer())
            vornel::ui::holdWindowSize (*peer);
    }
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
            appProperties.getUserSettings(), false);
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
    juce::ApplicationProperties appProperties;
    std::unique_ptr<VornelStandaloneWindow> mainWindow;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new VornelStandaloneApp();
}
