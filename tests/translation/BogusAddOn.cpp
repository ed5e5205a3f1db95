// Add-ons that load but describe themselves wrongly; the roster must skip each of them.
#include <TranslatorAddOn.h>

namespace {

const glyphwise_format kFormats[] = {
    {'bits', 'bits', 0.5f, 0.5f, "image/x-be-bitmap", "Standard bitmap"},
};

int32_t Identify(glyphwise_stream*, uint32_t, const char*, uint32_t)
{
    return 0;
}

// The variant with a null translate pointer leaves this function unreferenced, and the attribute
// keeps the compiler from warning about it.
[[maybe_unused]] int32_t Translate(glyphwise_stream*, int32_t, uint32_t, glyphwise_stream*)
{
    return 0;
}

// Each macro spoils one field and leaves the others filled in, so a skip can be put down to that
// field. With none of the three macros tested here, the translate pointer is null.
const glyphwise_translator kTranslator = {
#if defined(BOGUS_WRONG_ABI)
    GLYPHWISE_TRANSLATOR_ABI_VERSION + 1, "Bogus", "wrong interface version", 1, kFormats, 1, kFormats, 1,
    Identify, Translate,
#elif defined(BOGUS_NO_FORMATS)
    GLYPHWISE_TRANSLATOR_ABI_VERSION, "Bogus", "no output formats", 1, kFormats, 1, kFormats, 0,
    Identify, Translate,
#elif defined(BOGUS_NULL_NAME)
    GLYPHWISE_TRANSLATOR_ABI_VERSION, nullptr, "no name", 1, kFormats, 1, kFormats, 1, Identify, Translate,
#else
    GLYPHWISE_TRANSLATOR_ABI_VERSION, "Bogus", "no translate", 1, kFormats, 1, kFormats, 1, Identify, nullptr,
#endif
};

} // namespace

#if !defined(BOGUS_NO_SYMBOL)
extern "C" __attribute__((visibility("default"))) const glyphwise_translator*
glyphwise_translator_info(const glyphwise_host*)
{
    return &kTranslator;
}
#else
// The table is still exported, but a lookup of glyphwise_translator_info finds no such symbol.
extern "C" __attribute__((visibility("default"))) const glyphwise_translator* some_other_name()
{
    return &kTranslator;
}
#endif
