#pragma once

// The VST3 SDK's headers the host link uses, with their warnings kept out of our build.

#include <juce_audio_processors/juce_audio_processors.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wunused-parameter", "-Wextra-semi", "-Wextra",
                                     "-Wzero-as-null-pointer-constant", "-Wsign-conversion", "-Wfloat-equal",
                                     "-Wshorten-64-to-32", "-Wcast-align", "-Wimplicit-int-conversion",
                                     "-Wdeprecated-copy-dtor", "-Wdeprecated-declarations",
                                     "-Winconsistent-missing-destructor-override", "-Wsuggest-override",
                                     "-Winconsistent-missing-override")
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <public.sdk/source/vst/vsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace vornel::vst3
{
/** The handler the host set last on JUCE's edit controller, which is the SDK's EditController
    (JUCE 7 offers no other way to it). Read inside the host's calls on its controller, the thread
    the host sets it on. */
Steinberg::Vst::IComponentHandler* handlerOf (Steinberg::Vst::IEditController& controller);
} // namespace vornel::vst3
