// Renders the editor's face into PNG files, light and dark, simple and advanced views, so the face can be looked at without
// a host: vornel_render_editor [output folder]. Needs a display (run it through
// tests/run-with-display.sh on a headless machine).

#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"

#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>

namespace
{
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

bool renderFace (bool dark, bool advanced, const juce::File& folder)
{
    VornelAudioProcessor processor;
    processor.setDarkTheme (dark);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());

    // The advanced views of the tape and compressor sections, switched as a click would.
    if (advanced)
    {
        std::function<void (juce::Component&)> switchOn = [&switchOn] (juce::Component& parent) {
            for (auto* child : parent.getChildren())
            {
                if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getName() == "Advanced")
                    button->setToggleState (true, juce::sendNotificationSync);
                switchOn (*child);
            }
        };
        switchOn (*editor);
    }

    // The image is what a first paint after opening shows: no fade is running.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    const auto file = folder.getChildFile (juce::String (dark ? "editor-dark" : "editor-light") + (advanced ? "-advanced" : "") + ".png");
    const bool ok = writePng (image, file);
    std::cout << (ok ? "wrote " : "could not write ") << file.getFullPathName() << "\n";
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::File folder = argc > 1 ? juce::File::getCurrentWorkingDirectory().getChildFile (argv[1])
                                       : juce::File::getCurrentWorkingDirectory();
    if (! folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    // Keep the run away from the user's own presets and update state.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vornel-render-home", {}, false);
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    bool ok = true;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        ok = renderFace (false, false, folder) && renderFace (true, false, folder) && renderFace (false, true, folder)
             && renderFace (true, true, folder);
    }
    home.deleteRecursively();
    return ok ? 0 : 1;
}
