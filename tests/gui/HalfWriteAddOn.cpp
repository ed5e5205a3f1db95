// A translator that writes the first bytes of its picture and then fails, as a codec does when
// the disk fills up: the drop reply must not pass such a picture on as a whole one.
#include <TranslatorAddOn.h>

namespace {

const int32_t kIoError = int32_t(0x80000001u);   // B_IO_ERROR

#define HALF_INPUT 'bits', 'bits', 0.5f, 0.5f, "image/x-be-bitmap", "Standard bitmap"
#define HALF_OUTPUT 'HALF', 'bits', 0.5f, 0.5f, "image/x-glyphwise-half", "Half a picture"
#define HALF_DESCRIPTION "Half", 1, "writes half a picture, then fails"

const glyphwise_format kInputs[] = {{HALF_INPUT}};
const glyphwise_format kOutputs[] = {{HALF_OUTPUT}};
// Listed from its note like the real translators, so it is loaded at its first use.
GLYPHWISE_TRANSLATOR_FORMAT_NOTE(GLYPHWISE_NOTE_TRANSLATOR(HALF_DESCRIPTION) GLYPHWISE_NOTE_INPUT(HALF_INPUT)
                                 GLYPHWISE_NOTE_OUTPUT(HALF_OUTPUT));

int32_t Identify(glyphwise_stream*, uint32_t, const char*, uint32_t)
{
    return 0;
}

int32_t Translate(glyphwise_stream*, int32_t, uint32_t, glyphwise_stream* destination)
{
    static const char kStart[] = "HALF-A-PICTURE..";
    destination->write(destination->cookie, kStart, sizeof(kStart) - 1);
    return kIoError;
}

const glyphwise_translator kTranslator = {
    GLYPHWISE_TRANSLATOR_ABI_VERSION, "Half", "writes half a picture, then fails", 1,
    kInputs, 1, kOutputs, 1, Identify, Translate,
};
static_assert(sizeof(kInputs) / sizeof(kInputs[0]) == 1 && sizeof(kOutputs) / sizeof(kOutputs[0]) == 1);

} // namespace

extern "C" __attribute__((visibility("default"))) const glyphwise_translator*
glyphwise_translator_info(const glyphwise_host*)
{
    return &kTranslator;
}
