// Feeds arbitrary bytes to setStateInformation, as a host handing back a damaged or hostile
// project would. Every input must load or be refused without a crash, a hang or a sanitizer
// report, and whatever the processor then saves must load again.

#include "plugin/PluginProcessor.h"
#include "plugin/StateBlock.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

namespace
{
std::string& homePath()
{
    static std::string path;
    return path;
}

VornelAudioProcessor& processor()
{
    // One processor for the whole run: building one per input would drown the loads in setup.
    // Never torn down: libFuzzer leaves through exit(), after JUCE's own statics are gone.
    static auto* instance = [] {
        // A state may name a user preset, whose lookup creates the presets folder: keep that
        // inside a temporary HOME of this run's own, never the user's.
        // Removed at exit (libFuzzer ends a run through exit()) with no JUCE call, as JUCE's
        // statics may be gone by then.
        const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("vornel-fuzz-home-" + juce::Uuid().toDashedString());
        home.createDirectory();
        homePath() = home.getFullPathName().toStdString();
        std::atexit ([] { std::error_code ignored; std::filesystem::remove_all (homePath(), ignored); });
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        juce::initialiseJuce_GUI();
        return new VornelAudioProcessor();
    }();
    return *instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    auto& p = processor();

    // Inputs that start like a state block go in as they are, so the block checks get fuzzed;
    // anything else is taken as the XML text and wrapped in a well-formed block, so mutations
    // reach the parser, the migration and the loading steps instead of dying at the header.
    static constexpr uint8_t magic[] { 0x56, 0x43, 0x32, 0x21 };

    if (size >= sizeof (magic) && std::memcmp (data, magic, sizeof (magic)) == 0)
    {
        p.setStateInformation (data, static_cast<int> (size));
    }
    else
    {
        juce::MemoryOutputStream block;
        block.write (magic, sizeof (magic));
        block.writeInt (static_cast<int> (size));
        block.write (data, size);
        block.writeByte (0);
        p.setStateInformation (block.getData(), static_cast<int> (block.getDataSize()));
    }

    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    // What we save, we must be able to load: a host has nothing else to give back.
    if (vornel::state::readStateBlock (saved.getData(), static_cast<int> (saved.getSize()), "PARAMETERS").xml == nullptr)
        __builtin_trap();

    p.setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));

    // Recalling slots runs the stored trees back through the parameter store.
    p.recallABSlot (false);
    p.recallABSlot (true);
    return 0;
}
