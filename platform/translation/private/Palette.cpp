/*
 * Fills one process-wide host structure on the first call, copying the 256 system colours into
 * rows of red, green, blue and alpha bytes, and gives every caller the same pointer.
 */
#include "translation/private/Palette.h"

#include <mutex>

#include <GraphicsDefs.h>

namespace kit::translation {

glyphwise_host* HostServices()
{
    static glyphwise_host sHost;
    static uint8_t sPalette[256][4];
    static std::once_flag once;
    // Concurrent first callers wait here until the table is complete.
    std::call_once(once, [] {
        const color_map* map = system_colors();
        for (int i = 0; i < 256; i++) {
            const rgb_color& c = map->color_list[i];
            sPalette[i][0] = c.red;
            sPalette[i][1] = c.green;
            sPalette[i][2] = c.blue;
            sPalette[i][3] = c.alpha;
        }
        sHost.abi_version = GLYPHWISE_TRANSLATOR_ABI_VERSION;
        sHost.cmap8_palette = sPalette;
    });
    return &sHost;
}

} // namespace kit::translation
