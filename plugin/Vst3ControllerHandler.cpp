// Alone in its file: the SDK's controller class is compiled into the VST3 plug-in only, not into
// the code the tests link, so the sanitizer's type check of this one cast could not link there
// (the file is built without it).

#include "plugin/Vst3ControllerHandler.h"

namespace vornel::vst3
{
Steinberg::Vst::IComponentHandler* handlerOf (Steinberg::Vst::IEditController& controller)
{
    return static_cast<Steinberg::Vst::EditController&> (controller).getComponentHandler();
}
} // namespace vornel::vst3
