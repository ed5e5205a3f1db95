// What every image translator add-on shares: checked stream access, the standard bitmap format
// ('bits') read and written with every field checked, and the identify/translate logic of a
// translator that converts between one file format and 'bits'.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <vector>

#include <SupportDefs.h>
#include <TranslatorAddOn.h>

namespace translators {

constexpr uint32_t kBitsType = 'bits';
constexpr uint32_t kBitsHeaderSize = 32;
// A file that a reader takes wholly into memory may be at most this long.
constexpr uint64_t kMaxDataSize = 1ull << 28;

// Colour spaces of the kit (GraphicsDefs.h), kept here so add-ons need no kit header.
enum : uint32_t {
    kGray1 = 0x0001,
    kGray8 = 0x0002,
    kCmap8 = 0x0004,
    kRgb16 = 0x0005,
    kRgb32 = 0x0008,
    kRgb32Big = 0x1008,
    kRgba32 = 0x2008,
};

// Zeroed pixel memory from calloc: a large picture costs memory only where it is written, so a
// file that promises a big picture and then ends early stays cheap.
class PixelBuffer {
public:
    PixelBuffer() = default;
    ~PixelBuffer() { free(fData); }
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    bool Allocate(size_t size);   // false when out of memory; the contents are zero
    // Gives the whole pages of the first size bytes back to the system (they read as zero
    // afterwards), so that a picture being handed on piece by piece is not held twice.
    void ReleaseFront(size_t size);
    uint8_t* data() { return fData; }
    const uint8_t* data() const { return fData; }
    size_t size() const { return fSize; }
    uint8_t& operator[](size_t i) { return fData[i]; }
    const uint8_t& operator[](size_t i) const { return fData[i]; }

private:
    uint8_t* fData = nullptr;
    size_t fSize = 0;
};

// An image between a codec and the 'bits' format: B, G, R, A bytes per pixel, rows top to
// bottom, no padding. Opaque images keep alpha 255 and have hasAlpha false.
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    bool hasAlpha = false;
    PixelBuffer pixels;

    uint8_t* Row(uint32_t y) { return pixels.data() + size_t(y) * width * 4; }
    const uint8_t* Row(uint32_t y) const { return pixels.data() + size_t(y) * width * 4; }
};

// Pictures from files: B_OK when the dimensions are non-zero, each side at most
// kMaxReaderSide and the area within GLYPHWISE_TRANSLATOR_MAX_PIXELS. Larger pictures give
// B_NO_MEMORY, so a header cannot make a reader allocate without bound.
constexpr uint64_t kMaxReaderSide = 65535;
status_t CheckDimensions(uint64_t width, uint64_t height);
// A 'bits' stream handed to a writer comes from a bitmap in memory and must hold all of its
// data, so it may be larger: up to kMaxBitsPixels pixels and kMaxBitsDataSize bytes.
constexpr uint64_t kMaxBitsPixels = 1ull << 28;
constexpr uint64_t kMaxBitsDataSize = 1ull << 30;

// Checks the dimensions as CheckDimensions does (or against kMaxBitsPixels for a 'bits'
// source) and allocates the pixels (B_NO_MEMORY when that fails).
enum class Source { File, Bits };
status_t AllocateImage(Image& image, uint64_t width, uint64_t height, bool hasAlpha,
                       Source source = Source::File);

// --- streams ---
status_t ReadExactly(glyphwise_stream* stream, void* buffer, size_t size);   // B_ILLEGAL_DATA when short
status_t WriteAll(glyphwise_stream* stream, const void* buffer, size_t size);
status_t SeekTo(glyphwise_stream* stream, int64_t position);
int64_t StreamSize(glyphwise_stream* stream);
// Reads the whole stream from position 0; B_ILLEGAL_DATA when longer than limit.
status_t ReadAll(glyphwise_stream* stream, std::vector<uint8_t>& data, uint64_t limit = kMaxDataSize);
// Copies the stream from position 0 to the destination as it is.
status_t CopyStream(glyphwise_stream* source, glyphwise_stream* destination);

uint32_t ReadBE32(const uint8_t* p);
uint16_t ReadLE16(const uint8_t* p);
uint32_t ReadLE32(const uint8_t* p);
void WriteBE32(uint8_t* p, uint32_t value);
void WriteLE16(uint8_t* p, uint16_t value);
void WriteLE32(uint8_t* p, uint32_t value);

// --- the standard bitmap format ---
struct BitsHeader {
    uint32_t width;
    uint32_t height;
    uint32_t rowBytes;
    uint32_t colorSpace;
    uint32_t dataSize;
};

// Reads and checks the header at position 0: the magic, integral bounds of a non-empty image
// within kMaxBitsPixels, a colour space the translators know, rows long enough for the width,
// a data size equal to rows x height, and that many bytes present after the header.
status_t ReadBitsHeader(glyphwise_stream* stream, BitsHeader& header);
// Reads a whole 'bits' stream and converts it to an Image.
status_t ReadBits(glyphwise_stream* stream, Image& image);
// Writes the image as B_RGBA32 when it has alpha, else as B_RGB32.
status_t WriteBits(glyphwise_stream* stream, const Image& image);
// The same for an image that is not needed afterwards: its memory goes back as it is written,
// so that the picture and the one the destination builds from it are not held at once.
status_t WriteBitsConsuming(glyphwise_stream* stream, Image& image);

// Keeps the host's services (the B_CMAP8 palette) for this add-on.
void SetHost(const glyphwise_host* host);

// --- a translator between one file format and 'bits' ---
struct Codec {
    uint32_t type;                                   // the format's type code
    bool (*recognise)(glyphwise_stream* source);     // a cheap look at the signature
    status_t (*decode)(glyphwise_stream* source, Image& image);
    status_t (*encode)(const Image& image, glyphwise_stream* destination);
};

// Input 0 and output 0 are the codec's own format, input 1 and output 1 are 'bits'.
int32_t IdentifyImage(const Codec& codec, glyphwise_stream* source, uint32_t wantType);
int32_t TranslateImage(const Codec& codec, glyphwise_stream* source, int32_t inputIndex,
                       uint32_t wantType, glyphwise_stream* destination);

} // namespace translators

// Defines the add-on's exported glyphwise_translator_info for a codec and its description.
#define GLYPHWISE_IMAGE_TRANSLATOR(codec, translatorName, translatorInfo, translatorVersion,   \
                                   ownType, ownMime, ownName, inQuality, inCapability)         \
    namespace {                                                                                \
    const glyphwise_format kInputs[] = {                                                       \
        {ownType, 'bits', inQuality, inCapability, ownMime, ownName},                          \
        {'bits', 'bits', 0.4f, 0.6f, "image/x-be-bitmap", "Standard bitmap"},                  \
    };                                                                                         \
    const glyphwise_format kOutputs[] = {                                                      \
        {ownType, 'bits', inQuality, inCapability, ownMime, ownName},                          \
        {'bits', 'bits', 0.4f, 0.6f, "image/x-be-bitmap", "Standard bitmap"},                  \
    };                                                                                         \
    int32_t Identify(glyphwise_stream* s, uint32_t, const char*, uint32_t want)                \
    {                                                                                          \
        return translators::IdentifyImage(codec, s, want);                                     \
    }                                                                                          \
    int32_t Translate(glyphwise_stream* s, int32_t index, uint32_t want, glyphwise_stream* d)  \
    {                                                                                          \
        return translators::TranslateImage(codec, s, index, want, d);                          \
    }                                                                                          \
    GLYPHWISE_TRANSLATOR_FORMAT_NOTE(                                                          \
        GLYPHWISE_NOTE_TRANSLATOR(translatorName, translatorVersion, translatorInfo)           \
        GLYPHWISE_NOTE_INPUT(ownType, 'bits', inQuality, inCapability, ownMime, ownName)       \
        GLYPHWISE_NOTE_INPUT('bits', 'bits', 0.4f, 0.6f, "image/x-be-bitmap", "Standard bitmap") \
        GLYPHWISE_NOTE_OUTPUT(ownType, 'bits', inQuality, inCapability, ownMime, ownName)      \
        GLYPHWISE_NOTE_OUTPUT('bits', 'bits', 0.4f, 0.6f, "image/x-be-bitmap", "Standard bitmap")); \
    const glyphwise_translator kTranslator = {                                                 \
        GLYPHWISE_TRANSLATOR_ABI_VERSION, translatorName, translatorInfo, translatorVersion,   \
        kInputs, 2, kOutputs, 2, Identify, Translate};                                         \
    }                                                                                          \
    extern "C" __attribute__((visibility("default"))) const glyphwise_translator*              \
    glyphwise_translator_info(const glyphwise_host* host)                                      \
    {                                                                                          \
        translators::SetHost(host);                                                            \
        return &kTranslator;                                                                   \
    }
