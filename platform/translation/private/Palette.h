// The host services handed to every translator add-on.
#pragma once

#include <TranslatorAddOn.h>

namespace kit::translation {

// Built on first use from the kit's B_CMAP8 palette; lives for the whole process.
glyphwise_host* HostServices();

} // namespace kit::translation
