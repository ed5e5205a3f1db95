// GIF images through giflib. Writing builds the palette from the image: its exact colours when
// there are few enough, else a median cut; fully transparent pixels share one transparent
// entry. Reading takes the first frame.
#include <string.h>

#include <gif_lib.h>

#include <algorithm>
#include <new>
#include <iterator>
#include <vector>

#include "TranslatorCommon.h"

using translators::Image;

namespace {

constexpr uint32_t kMaxGifSide = 65535;

struct IoState {
    glyphwise_stream* stream;
    status_t status;
};

int ReadData(GifFileType* gif, GifByteType* buffer, int length)
{
    auto* io = static_cast<IoState*>(gif->UserData);
    int done = 0;
    while (done < length) {
        int64_t got = io->stream->read(io->stream->cookie, buffer + done, size_t(length - done));
        if (got < 0) {
            io->status = static_cast<status_t>(got);
            break;
        }
        if (got == 0)
            break;
        done += int(got);
    }
    return done;
}

int WriteData(GifFileType* gif, const GifByteType* buffer, int length)
{
    auto* io = static_cast<IoState*>(gif->UserData);
    if (io->status != B_OK)
        return 0;
    io->status = translators::WriteAll(io->stream, buffer, size_t(length));
    return io->status == B_OK ? length : 0;
}

bool Recognise(glyphwise_stream* source)
{
    uint8_t start[6];
    return translators::ReadExactly(source, start, sizeof(start)) == B_OK
        && (memcmp(start, "GIF87a", 6) == 0 || memcmp(start, "GIF89a", 6) == 0);
}

// --- reading ---

status_t ReadFirstFrame(GifFileType* gif, Image& image)
{
    int transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return B_ILLEGAL_DATA;
        if (type == TERMINATE_RECORD_TYPE)
            return B_ILLEGAL_DATA;   // no image at all
        if (type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType* block;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return B_ILLEGAL_DATA;
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
            }
            while (block != nullptr) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return B_ILLEGAL_DATA;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE)
            return B_ILLEGAL_DATA;
        if (DGifGetImageDesc(gif) == GIF_ERROR)
            return B_ILLEGAL_DATA;
        break;
    }

    const GifImageDesc& frame = gif->Image;
    if (frame.Left < 0 || frame.Top < 0 || frame.Width <= 0 || frame.Height <= 0)
        return B_ILLEGAL_DATA;
    // Some writers give a screen smaller than the frame; the picture is whichever is larger.
    uint64_t width = std::max<uint64_t>(uint64_t(gif->SWidth), uint64_t(frame.Left) + uint64_t(frame.Width));
    uint64_t height = std::max<uint64_t>(uint64_t(gif->SHeight), uint64_t(frame.Top) + uint64_t(frame.Height));
    status_t status = translators::AllocateImage(image, width, height, true);
    if (status != B_OK)
        return status;
    const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (map == nullptr || map->Colors == nullptr)
        return B_ILLEGAL_DATA;

    std::vector<GifPixelType> line(size_t(frame.Width));
    bool sawTransparent = false;
    auto paintLine = [&](uint32_t y) {
        uint8_t* out = image.Row(uint32_t(frame.Top) + y) + size_t(frame.Left) * 4;
        for (int x = 0; x < frame.Width; x++, out += 4) {
            int index = line[size_t(x)];
            if (index == transparent) {
                sawTransparent = true;
                continue;
            }
            GifColorType c = index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
            out[0] = c.Blue;
            out[1] = c.Green;
            out[2] = c.Red;
            out[3] = 255;
        }
    };
    if (frame.Interlace) {
        static const int kStart[] = {0, 4, 2, 1};
        static const int kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; pass++) {
            for (int y = kStart[pass]; y < frame.Height; y += kStep[pass]) {
                if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR)
                    return B_ILLEGAL_DATA;
                paintLine(uint32_t(y));
            }
        }
    } else {
        for (int y = 0; y < frame.Height; y++) {
            if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR)
                return B_ILLEGAL_DATA;
            paintLine(uint32_t(y));
        }
    }
    bool covered = frame.Left == 0 && frame.Top == 0 && uint64_t(frame.Width) == width
        && uint64_t(frame.Height) == height;
    image.hasAlpha = sawTransparent || !covered;
    return B_OK;
}

status_t Decode(glyphwise_stream* source, Image& image)
{
    IoState io = {source, B_OK};
    int error = 0;
    GifFileType* gif = DGifOpen(&io, ReadData, &error);
    if (gif == nullptr)
        return io.status != B_OK ? io.status : B_ILLEGAL_DATA;
    status_t status;
    try {
        status = ReadFirstFrame(gif, image);
    } catch (const std::bad_alloc&) {
        status = B_NO_MEMORY;
    }
    DGifCloseFile(gif, &error);
    if (status != B_OK && io.status != B_OK)
        status = io.status;
    return status;
}

// --- writing ---

uint32_t Key(const uint8_t* bgra)
{
    return uint32_t(bgra[2]) << 16 | uint32_t(bgra[1]) << 8 | bgra[0];
}

// The distinct colours of a picture while there are at most 256: open addressing in a table
// four times that size, so a lookup is a probe or two.
class ColourTable {
public:
    ColourTable() { std::fill(std::begin(fKeys), std::end(fKeys), kEmpty); }

    // The colour's index in order of appearance, or -1 when it would be colour number room + 1.
    int FindOrAdd(uint32_t key, size_t room)
    {
        uint32_t slot = (key * 2654435761u) >> (32 - kSlotBits);
        while (fKeys[slot] != kEmpty) {
            if (fKeys[slot] == key)
                return fValues[slot];
            slot = (slot + 1) & (kSlots - 1);
        }
        if (fCount == room)
            return -1;
        fKeys[slot] = key;
        fValues[slot] = uint8_t(fCount);
        return int(fCount++);
    }

    std::vector<std::pair<uint32_t, uint8_t>> Entries() const
    {
        std::vector<std::pair<uint32_t, uint8_t>> entries;
        for (size_t i = 0; i < kSlots; i++) {
            if (fKeys[i] != kEmpty)
                entries.emplace_back(fKeys[i], fValues[i]);
        }
        return entries;
    }

private:
    static constexpr int kSlotBits = 10;
    static constexpr size_t kSlots = size_t(1) << kSlotBits;
    static constexpr uint32_t kEmpty = UINT32_MAX;   // keys are 24-bit colours
    uint32_t fKeys[kSlots];
    uint8_t fValues[kSlots];
    size_t fCount = 0;
};

// Colours beyond the palette's room are counted in bins of 6 bits per channel, which bounds
// the work and the memory whatever the picture holds.
constexpr int kBinBits = 6;

uint32_t Bin(const uint8_t* bgra)
{
    return uint32_t(bgra[2] >> 2) << 12 | uint32_t(bgra[1] >> 2) << 6 | uint32_t(bgra[0] >> 2);
}

// The centre of a bin as a 24-bit colour.
uint32_t BinColour(uint32_t bin)
{
    uint32_t r = (bin >> 12) & 63, g = (bin >> 6) & 63, b = bin & 63;
    return (r << 2 | 2) << 16 | (g << 2 | 2) << 8 | (b << 2 | 2);
}

// Median cut over (colour, count) pairs: splits the box with the widest channel at the median
// by pixel count until there are `wanted` boxes. Each box becomes one palette entry, the
// count-weighted mean of its colours; boxOf receives each pair's entry.
void MedianCut(std::vector<std::pair<uint32_t, uint32_t>>& colours, size_t wanted,
               std::vector<GifColorType>& palette, std::vector<uint8_t>& boxOf)
{
    auto channel = [](uint32_t key, int c) { return int(key >> (16 - 8 * c)) & 0xff; };
    struct Box {
        size_t begin, end;
    };
    std::vector<Box> boxes = {{0, colours.size()}};
    while (boxes.size() < wanted) {
        int bestRange = 0;
        size_t bestBox = 0;
        int bestChannel = 0;
        for (size_t b = 0; b < boxes.size(); b++) {
            if (boxes[b].end - boxes[b].begin < 2)
                continue;
            for (int c = 0; c < 3; c++) {
                int lo = 255, hi = 0;
                for (size_t i = boxes[b].begin; i < boxes[b].end; i++) {
                    int v = channel(colours[i].first, c);
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
                if (hi - lo > bestRange) {
                    bestRange = hi - lo;
                    bestBox = b;
                    bestChannel = c;
                }
            }
        }
        if (bestRange == 0)
            break;
        Box box = boxes[bestBox];
        std::sort(colours.begin() + long(box.begin), colours.begin() + long(box.end),
                  [&](const auto& a, const auto& b) { return channel(a.first, bestChannel) < channel(b.first, bestChannel); });
        uint64_t total = 0;
        for (size_t i = box.begin; i < box.end; i++)
            total += colours[i].second;
        uint64_t running = 0;
        size_t split = box.begin + 1;
        for (size_t i = box.begin; i < box.end - 1; i++) {
            running += colours[i].second;
            split = i + 1;
            if (running * 2 >= total)
                break;
        }
        boxes[bestBox] = {box.begin, split};
        boxes.push_back({split, box.end});
    }
    boxOf.assign(colours.size(), 0);
    for (const Box& box : boxes) {
        uint64_t sum[3] = {0, 0, 0}, count = 0;
        for (size_t i = box.begin; i < box.end; i++) {
            for (int c = 0; c < 3; c++)
                sum[c] += uint64_t(channel(colours[i].first, c)) * colours[i].second;
            count += colours[i].second;
            boxOf[i] = uint8_t(palette.size());
        }
        palette.push_back(GifColorType{uint8_t(sum[0] / count), uint8_t(sum[1] / count), uint8_t(sum[2] / count)});
    }
}

status_t Encode(const Image& image, glyphwise_stream* destination)
{
    if (image.width > kMaxGifSide || image.height > kMaxGifSide)
        return B_BAD_VALUE;

    const size_t pixelCount = size_t(image.width) * image.height;
    bool transparency = false;
    for (size_t i = 0; i < pixelCount && image.hasAlpha; i++)
        transparency |= image.pixels[i * 4 + 3] == 0;
    const size_t room = transparency ? 255 : 256;
    auto isTransparent = [&](const uint8_t* p) { return transparency && p[3] == 0; };

    // The exact colours when they fit: each pixel gets the provisional index of its colour in
    // order of appearance, renumbered afterwards so that the palette is sorted.
    ColourTable table;
    std::vector<uint8_t> provisional(pixelCount);
    bool fits = true;
    uint32_t previousKey = UINT32_MAX;
    int previousIndex = 0;
    for (size_t i = 0; i < pixelCount && fits; i++) {
        const uint8_t* p = &image.pixels[i * 4];
        if (isTransparent(p))
            continue;
        uint32_t key = Key(p);
        if (key != previousKey) {
            previousKey = key;
            previousIndex = table.FindOrAdd(key, room);
            fits = previousIndex >= 0;
        }
        provisional[i] = uint8_t(previousIndex);
    }
    std::vector<GifColorType> palette;
    std::vector<uint8_t> binIndex;
    uint8_t renumber[256];
    if (fits) {
        std::vector<std::pair<uint32_t, uint8_t>> keys = table.Entries();
        std::sort(keys.begin(), keys.end());   // the same picture always gives the same file
        for (const auto& entry : keys) {
            renumber[entry.second] = uint8_t(palette.size());
            palette.push_back(GifColorType{uint8_t(entry.first >> 16), uint8_t(entry.first >> 8), uint8_t(entry.first)});
        }
    } else {
        std::vector<uint32_t> counts(size_t(1) << (3 * kBinBits), 0);
        for (size_t i = 0; i < pixelCount; i++) {
            const uint8_t* p = &image.pixels[i * 4];
            if (!isTransparent(p))
                counts[Bin(p)]++;
        }
        std::vector<std::pair<uint32_t, uint32_t>> colours;   // (bin colour, count)
        for (uint32_t bin = 0; bin < counts.size(); bin++) {
            if (counts[bin] != 0)
                colours.emplace_back(BinColour(bin), counts[bin]);
        }
        std::vector<uint8_t> boxOf;
        MedianCut(colours, room, palette, boxOf);
        binIndex.assign(counts.size(), 0);
        for (size_t i = 0; i < colours.size(); i++) {
            uint32_t c = colours[i].first;
            uint32_t bin = ((c >> 18) & 63) << 12 | ((c >> 10) & 63) << 6 | ((c >> 2) & 63);
            binIndex[bin] = boxOf[i];
        }
    }
    int transparentIndex = -1;
    if (transparency) {
        transparentIndex = int(palette.size());
        palette.push_back(GifColorType{0, 0, 0});
    }
    int mapSize = 2;
    while (mapSize < int(palette.size()))
        mapSize *= 2;
    palette.resize(size_t(mapSize), GifColorType{0, 0, 0});

    std::vector<GifPixelType> line(image.width);
    IoState io = {destination, B_OK};
    int error = 0;
    GifFileType* gif = EGifOpen(&io, WriteData, &error);
    if (gif == nullptr)
        return io.status != B_OK ? io.status : B_NO_MEMORY;
    ColorMapObject* map = GifMakeMapObject(mapSize, palette.data());
    status_t status = map != nullptr ? B_OK : B_NO_MEMORY;
    EGifSetGifVersion(gif, transparency);
    if (status == B_OK && EGifPutScreenDesc(gif, int(image.width), int(image.height), 8, 0, map) == GIF_ERROR)
        status = B_ERROR;
    if (status == B_OK && transparency) {
        GraphicsControlBlock control = {DISPOSAL_UNSPECIFIED, false, 0, transparentIndex};
        GifByteType block[4];
        size_t length = EGifGCBToExtension(&control, block);
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), block) == GIF_ERROR)
            status = B_ERROR;
    }
    if (status == B_OK && EGifPutImageDesc(gif, 0, 0, int(image.width), int(image.height), false, nullptr) == GIF_ERROR)
        status = B_ERROR;
    for (uint32_t y = 0; status == B_OK && y < image.height; y++) {
        const uint8_t* p = image.Row(y);
        const uint8_t* indices = &provisional[size_t(y) * image.width];
        for (uint32_t x = 0; x < image.width; x++, p += 4) {
            if (isTransparent(p))
                line[x] = GifPixelType(transparentIndex);
            else
                line[x] = fits ? renumber[indices[x]] : binIndex[Bin(p)];
        }
        if (EGifPutLine(gif, line.data(), int(image.width)) == GIF_ERROR)
            status = B_ERROR;
    }
    if (EGifCloseFile(gif, &error) == GIF_ERROR && status == B_OK)
        status = B_ERROR;
    GifFreeMapObject(map);
    if (io.status != B_OK)
        status = io.status;
    return status;
}

status_t EncodeChecked(const Image& image, glyphwise_stream* destination)
{
    try {
        return Encode(image, destination);
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
}

const translators::Codec kCodec = {'GIFf', Recognise, Decode, EncodeChecked};

} // namespace

GLYPHWISE_IMAGE_TRANSLATOR(kCodec, "GIF images", "Reads and writes GIF images (giflib).", 100,
                           'GIFf', "image/gif", "GIF image", 0.8f, 0.6f)
