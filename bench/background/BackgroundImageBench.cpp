// What a background picture costs, as the list's view takes one: the file "image" read into a
// bitmap (BTranslationUtils::GetBitmapFile), installed with SetViewBitmap, the caller's bitmap
// deleted. The picture is a one-bit PNG of side x side pixels, a few kilobytes on disk.
// Counters, in MB over the resident size before: read_peak_MB (the highest while reading),
// peak_MB (the highest while reading and installing), resident_MB (what stays once the caller's
// bitmap is gone), and picture_MB, one copy of the pixels: peak_MB / picture_MB is how many
// times the picture is held at once. An 8192 x 8192 picture (8 KB on disk) peaked at 512 MB,
// twice its pixels, when the reader's picture and the bitmap built from it were both whole.
//   build/bench/background/background_image_bench
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <zlib.h>

#include <benchmark/benchmark.h>

#include <Bitmap.h>
#include <TranslationUtils.h>
#include <TranslatorRoster.h>
#include <View.h>

namespace {

void PutU32(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xff));
}

void Chunk(std::string& png, const char* type, const std::string& data)
{
    PutU32(png, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    png += body;
    PutU32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
}

// A white square, one bit per pixel: deflate makes a few kilobytes of it.
std::string OneBitPng(uint32_t side)
{
    std::string raw;
    std::string row(1 + side / 8, '\0');
    for (uint32_t y = 0; y < side; y++)
        raw += row;
    uLongf size = compressBound(raw.size());
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9);
    packed.resize(size);
    std::string header;
    PutU32(header, side);
    PutU32(header, side);
    header += std::string("\x01\x03\x00\x00\x00", 5);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    Chunk(png, "IHDR", header);
    Chunk(png, "PLTE", std::string("\xff\xff\xff\x00\x00\x00", 6));
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", "");
    return png;
}

long StatusKilobytes(const char* field)
{
    FILE* file = fopen("/proc/self/status", "r");
    if (file == nullptr)
        return -1;
    char line[256];
    long value = -1;
    size_t length = strlen(field);
    while (fgets(line, sizeof(line), file) != nullptr) {
        if (strncmp(line, field, length) == 0)
            value = strtol(line + length, nullptr, 10);
    }
    fclose(file);
    return value;
}

void ResetPeak()
{
    FILE* file = fopen("/proc/self/clear_refs", "w");
    if (file != nullptr) {
        fputs("5", file);
        fclose(file);
    }
}

void BackgroundImage(benchmark::State& state)
{
    const uint32_t side = static_cast<uint32_t>(state.range(0));
    static bool loaded = false;
    if (!loaded) {
        BTranslatorRoster::Default()->AddTranslators(BUILD_TRANSLATOR_DIR);
        loaded = true;
    }
    char folder[] = "/tmp/glyphwise-background-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::string path = std::string(folder) + "/image";
    std::string png = OneBitPng(side);
    FILE* file = fopen(path.c_str(), "wb");
    fwrite(png.data(), 1, png.size(), file);
    fclose(file);

    double peak = 0, resident = 0, readPeak = 0;
    for (auto _ : state) {
        BView view(BRect(0, 0, 599, 399), "list", B_FOLLOW_ALL, B_WILL_DRAW);
        long before = StatusKilobytes("VmRSS:");
        ResetPeak();
        BBitmap* picture = BTranslationUtils::GetBitmapFile(path.c_str());
        if (picture == nullptr) {
            state.SkipWithError("the picture was not read");
            break;
        }
        readPeak = (StatusKilobytes("VmHWM:") - before) / 1024.0;
        view.SetViewBitmap(picture, 0, B_TILE_BITMAP);
        delete picture;
        peak = (StatusKilobytes("VmHWM:") - before) / 1024.0;
        resident = (StatusKilobytes("VmRSS:") - before) / 1024.0;
        view.ClearViewBitmap();
    }
    state.counters["file_KB"] = png.size() / 1024.0;
    state.counters["picture_MB"] = double(side) * side * 4 / (1024.0 * 1024.0);
    state.counters["peak_MB"] = peak;
    state.counters["read_peak_MB"] = readPeak;
    state.counters["resident_MB"] = resident;
    unlink(path.c_str());
    rmdir(folder);
}

} // namespace

BENCHMARK(BackgroundImage)->Arg(2048)->Arg(8192)->Iterations(1)->Unit(benchmark::kMillisecond);
