#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor")
#include <pluginterfaces/vst/ivsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace vornel::vst3
{
/** The handler the host set last on JUCE's edit controller, which is the SDK's EditController
    (JUCE 7 offers no other way to it). Read inside the host's calls on its controller, the thread
    the host sets it on. */
Steinberg::Vst::IComponentHandler* handlerOf (Steinberg::Vst::IEditController& controller);
} // namespace vornel::vst3
