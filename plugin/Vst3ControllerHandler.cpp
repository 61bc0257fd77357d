// Alone in its file: the SDK's controller class is compiled into the VST3 plug-in only, not into
// the code the tests link, so the sanitizer's type check of this one cast could not link there
// (the file is built without it).

#include "plugin/Vst3ControllerHandler.h"

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wunused-parameter", "-Wextra-semi", "-Wextra",
                                     "-Wzero-as-null-pointer-constant", "-Wsign-conversion", "-Wfloat-equal",
                                     "-Wshorten-64-to-32", "-Wcast-align", "-Wimplicit-int-conversion",
                                     "-Wdeprecated-copy-dtor", "-Wdeprecated-declarations",
                                     "-Winconsistent-missing-destructor-override", "-Wsuggest-override",
                                     "-Winconsistent-missing-override")
#include <public.sdk/source/vst/vsteditcontroller.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace vornel::vst3
{
Steinberg::Vst::IComponentHandler* handlerOf (Steinberg::Vst::IEditController& controller)
{
    return static_cast<Steinberg::Vst::EditController&> (controller).getComponentHandler();
}
} // namespace vornel::vst3
