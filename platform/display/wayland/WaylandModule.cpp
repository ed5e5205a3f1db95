// The Wayland backend's module: the one function the program looks up in wayland.so.
#include "display/BackendModule.h"
#include "display/wayland/WaylandBackend.h"

#include <string.h>

extern "C" __attribute__((visibility("default")))
kit::display::Backend* glyphwise_make_backend(const char* kitVersion)
{
    // The module calls into the program's kit: only the kit it was built with will do.
    if (kitVersion == nullptr || strcmp(kitVersion, GLYPHWISE_KIT_VERSION) != 0)
        return nullptr;
    return new kit::display::wayland::WaylandBackend();
}
