#include "translation/private/Palette.h"

#include <mutex>

namespace kit::translation {

glyphwise_host* HostServices()
{
    static glyphwise_host sHost;
    static std::once_flag once;
    std::call_once(once, [] {
        sHost.abi_version = GLYPHWISE_TRANSLATOR_ABI_VERSION;
        sHost.cmap8_palette = nullptr;
    });
    return &sHost;
}

} // namespace kit::translation
