// Helpers for the translation tests: 'bits' streams built and parsed by hand, temporary folders.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include <DataIO.h>
#include <GraphicsDefs.h>
#include <TranslatorRoster.h>

namespace translation_test {

// A picture as B, G, R, A bytes, rows top to bottom without padding.
struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    color_space space = B_RGBA32;
    std::vector<uint8_t> pixels;

    const uint8_t* At(uint32_t x, uint32_t y) const { return &pixels[(size_t(y) * width + x) * 4]; }
};

// 7 x 5 pixels, every one a different colour; with alpha the alphas run from 0 to 255.
Picture SamplePicture(bool withAlpha);

// The 'bits' stream of a picture with the given row length (0: no padding).
std::vector<uint8_t> MakeBits(const Picture& picture, uint32_t rowBytes = 0);
// Parses a 'bits' stream of B_RGB32 or B_RGBA32; false when it is not one.
bool ParseBits(const void* data, size_t size, Picture& picture);

std::vector<uint8_t> Contents(const BMallocIO& io);

// A roster of the translators built with the tests, shared by all of them.
BTranslatorRoster& Roster();
// The translator whose first output format is the type.
translator_id WriterOf(uint32 type);
// Encodes a picture through the roster with the translator the program would pick.
std::vector<uint8_t> Encode(const Picture& picture, uint32 type);
// Reads a file into a picture as the program does, through the roster into 'bits'.
status_t Decode(const std::vector<uint8_t>& file, Picture& picture);
void SetBigEndian32(std::vector<uint8_t>& data, size_t offset, uint32_t value);
void SetBigEndianFloat(std::vector<uint8_t>& data, size_t offset, float value);

// A fresh folder under the system's temporary folder, removed with its contents on destruction.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& Path() const { return fPath; }
    std::string Write(const std::string& name, const std::vector<uint8_t>& data) const;

private:
    std::string fPath;
};

std::vector<uint8_t> ReadFile(const std::string& path);

} // namespace translation_test
