// The standard bitmap translator: checks a 'bits' stream and writes it out unchanged, under the
// MIME type "image/x-be-bitmap".
#include "TranslatorCommon.h"

namespace {

// This one list fills both the kFormats entry and the format notes below, so what the add-on
// announces and what its table holds cannot drift apart.
#define BITS_FORMAT 'bits', 'bits', 0.6f, 0.8f, "image/x-be-bitmap", "Standard bitmap"
#define BITS_NAME "Standard bitmaps"
#define BITS_INFO "Checks and copies images in the standard bitmap format."
#define BITS_VERSION 100

const glyphwise_format kFormats[] = {
    {BITS_FORMAT},
};
GLYPHWISE_TRANSLATOR_FORMAT_NOTE(GLYPHWISE_NOTE_TRANSLATOR(BITS_NAME, BITS_VERSION, BITS_INFO)
                                 GLYPHWISE_NOTE_INPUT(BITS_FORMAT) GLYPHWISE_NOTE_OUTPUT(BITS_FORMAT));

int32_t Identify(glyphwise_stream* source, uint32_t, const char*, uint32_t wantType)
{
    // A wantType of 0 means that the caller takes whatever output there is.
    if (wantType != 0 && wantType != translators::kBitsType)
        return B_NO_TRANSLATOR;
    translators::BitsHeader header;
    status_t status = translators::ReadBitsHeader(source, header);
    // Success is reported as input index 0, the only index Translate accepts; a failure passes on
    // the status of ReadBitsHeader.
    return status == B_OK ? 0 : status;
}

int32_t Translate(glyphwise_stream* source, int32_t inputIndex, uint32_t wantType,
                  glyphwise_stream* destination)
{
    if (inputIndex != 0 || (wantType != 0 && wantType != translators::kBitsType))
        return B_NO_TRANSLATOR;
    translators::BitsHeader header;
    // ReadBitsHeader seeks to the start itself, so it does not matter where an earlier Identify
    // left the stream.
    status_t status = translators::ReadBitsHeader(source, header);
    if (status != B_OK)
        return status;
    // Copy exactly the header and the data it announces, nothing that may trail them.
    status = translators::SeekTo(source, 0);
    if (status != B_OK)
        return status;
    // The sum is made in 64 bits, as dataSize alone may use 32. A 2 x 2 picture of 4-byte pixels
    // gives 32 + 16 = 48 bytes, and ReadBitsHeader has already found the stream long enough for
    // them.
    uint64_t left = translators::kBitsHeaderSize + uint64_t(header.dataSize);
    uint8_t buffer[64 * 1024];
    while (left > 0) {
        // The last piece is shorter: 100000 bytes go out as 65536 and then 34464.
        size_t chunk = left < sizeof(buffer) ? size_t(left) : sizeof(buffer);
        status = translators::ReadExactly(source, buffer, chunk);
        if (status == B_OK)
            status = translators::WriteAll(destination, buffer, chunk);
        if (status != B_OK)
            return status;
        left -= chunk;
    }
    return B_OK;
}

const glyphwise_translator kTranslator = {
    GLYPHWISE_TRANSLATOR_ABI_VERSION,
    BITS_NAME,
    BITS_INFO,
    BITS_VERSION,
    kFormats, 1,
    kFormats, 1,
    Identify,
    Translate,
};

} // namespace

extern "C" __attribute__((visibility("default"))) const glyphwise_translator*
glyphwise_translator_info(const glyphwise_host* host)
{
    translators::SetHost(host);
    return &kTranslator;
}
