// Backend selection.
#include "display/Backend.h"

#include <stdlib.h>
#include <string.h>

#include "display/headless/HeadlessBackend.h"
#include "display/x11/X11Backend.h"

namespace kit::display {

std::unique_ptr<Backend> MakeBackend(BackendKind kind)
{
    switch (kind) {
        case BackendKind::X11: return std::make_unique<x11::X11Backend>();
        case BackendKind::Headless: return std::make_unique<headless::HeadlessBackend>();
    }
    return nullptr;
}

BackendKind BackendKindFromEnvironment()
{
    const char* value = getenv("GLYPHWISE_DISPLAY");
    if (value != nullptr && strcmp(value, "headless") == 0)
        return BackendKind::Headless;
    return BackendKind::X11;
}

} // namespace kit::display
