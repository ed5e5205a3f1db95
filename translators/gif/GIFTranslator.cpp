// GIF images through giflib. Writing builds the palette from the image: its exact colours when
// there are few enough, else a median cut; fully transparent pixels share one transparent
// entry. A picture of 256 colours and transparent pixels gets a second frame for its last
// colour, laid over the first at once. Reading takes the first frame and the frames laid over it
// at once.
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

// What the graphics control extension before a frame says about it.
struct FrameControl {
    int transparent = -1;
    int delay = 0;
    int disposal = DISPOSAL_UNSPECIFIED;
};

// Reads records up to the next frame's descriptor. atEnd is set at the trailer; looping when
// an application extension makes the file an animation.
status_t NextFrame(GifFileType* gif, FrameControl& control, bool& looping, bool& atEnd)
{
    control = FrameControl();
    atEnd = false;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return B_ILLEGAL_DATA;
        if (type == TERMINATE_RECORD_TYPE) {
            atEnd = true;
            return B_OK;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType* block;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return B_ILLEGAL_DATA;
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) {
                    control.transparent = gcb.TransparentColor;
                    control.delay = gcb.DelayTime;
                    control.disposal = gcb.DisposalMode;
                }
            } else if (code == APPLICATION_EXT_FUNC_CODE && block != nullptr && block[0] >= 11
                       && (memcmp(block + 1, "NETSCAPE2.0", 11) == 0 || memcmp(block + 1, "ANIMEXTS1.0", 11) == 0)) {
                looping = true;
            }
            while (block != nullptr) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return B_ILLEGAL_DATA;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE || DGifGetImageDesc(gif) == GIF_ERROR)
            return B_ILLEGAL_DATA;
        const GifImageDesc& frame = gif->Image;
        if (frame.Left < 0 || frame.Top < 0 || frame.Width <= 0 || frame.Height <= 0)
            return B_ILLEGAL_DATA;
        return B_OK;
    }
}

// Paints the frame just described over the picture, leaving its transparent pixels and
// whatever lies outside the picture.
status_t PaintFrame(GifFileType* gif, const FrameControl& control, Image& image)
{
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* map = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (map == nullptr || map->Colors == nullptr)
        return B_ILLEGAL_DATA;

    std::vector<GifPixelType> line(size_t(frame.Width));
    uint64_t visibleWidth = uint64_t(frame.Left) < image.width
        ? std::min<uint64_t>(uint64_t(frame.Width), image.width - uint64_t(frame.Left)) : 0;
    auto paintLine = [&](int y) {
        uint64_t row = uint64_t(frame.Top) + uint64_t(y);
        if (row >= image.height || visibleWidth == 0)
            return;
        uint8_t* out = image.Row(uint32_t(row)) + size_t(frame.Left) * 4;
        for (uint64_t x = 0; x < visibleWidth; x++, out += 4) {
            int index = line[size_t(x)];
            if (index == control.transparent)
                continue;
            GifColorType c = index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
            out[0] = c.Blue;
            out[1] = c.Green;
            out[2] = c.Red;
            out[3] = 255;
        }
    };
    static const int kStart[] = {0, 4, 2, 1};
    static const int kStep[] = {8, 8, 4, 2};
    int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; pass++) {
        int start = frame.Interlace ? kStart[pass] : 0;
        int step = frame.Interlace ? kStep[pass] : 1;
        for (int y = start; y < frame.Height; y += step) {
            if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR)
                return B_ILLEGAL_DATA;
            paintLine(y);
        }
    }
    return B_OK;
}

// The picture is the first frame, with the frames that follow it at once laid over it: a still
// picture of more colours than one palette holds comes as such a stack. An animation shows its
// first frame.
status_t ReadPicture(GifFileType* gif, Image& image)
{
    FrameControl control;
    bool looping = false, atEnd = false;
    status_t status = NextFrame(gif, control, looping, atEnd);
    if (status != B_OK || atEnd)
        return B_ILLEGAL_DATA;   // no image at all

    const GifImageDesc& frame = gif->Image;
    // Some writers give a screen smaller than the frame; the picture is whichever is larger.
    uint64_t width = std::max<uint64_t>(uint64_t(gif->SWidth), uint64_t(frame.Left) + uint64_t(frame.Width));
    uint64_t height = std::max<uint64_t>(uint64_t(gif->SHeight), uint64_t(frame.Top) + uint64_t(frame.Height));
    status = translators::AllocateImage(image, width, height, true);
    if (status == B_OK)
        status = PaintFrame(gif, control, image);
    if (status != B_OK)
        return status;

    // What follows a complete first frame is optional: damage there keeps what was painted.
    while (!looping && control.delay == 0
           && (control.disposal == DISPOSAL_UNSPECIFIED || control.disposal == DISPOSE_DO_NOT)) {
        if (NextFrame(gif, control, looping, atEnd) != B_OK || atEnd || looping
            || PaintFrame(gif, control, image) != B_OK)
            break;
    }
    image.hasAlpha = false;
    for (size_t i = 3; i < image.pixels.size() && !image.hasAlpha; i += 4)
        image.hasAlpha = image.pixels[i] != 255;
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
        status = ReadPicture(gif, image);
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

// Writes one frame: the pixels of rect (x, y, width, height) as indexOf gives them.
template <typename IndexOf>
status_t PutFrame(GifFileType* gif, uint32_t left, uint32_t top, uint32_t width, uint32_t height,
                  ColorMapObject* localMap, IndexOf indexOf)
{
    if (EGifPutImageDesc(gif, int(left), int(top), int(width), int(height), false, localMap) == GIF_ERROR)
        return B_ERROR;
    std::vector<GifPixelType> line(width);
    for (uint32_t y = top; y < top + height; y++) {
        for (uint32_t x = 0; x < width; x++)
            line[x] = indexOf(left + x, y);
        if (EGifPutLine(gif, line.data(), int(width)) == GIF_ERROR)
            return B_ERROR;
    }
    return B_OK;
}

status_t PutControl(GifFileType* gif, int disposal, int transparentIndex)
{
    GraphicsControlBlock control = {disposal, false, 0, transparentIndex};
    GifByteType block[4];
    size_t length = EGifGCBToExtension(&control, block);
    return EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), block) == GIF_ERROR ? B_ERROR : B_OK;
}

status_t Encode(const Image& image, glyphwise_stream* destination)
{
    if (image.width > kMaxGifSide || image.height > kMaxGifSide)
        return B_BAD_VALUE;

    const size_t pixelCount = size_t(image.width) * image.height;
    bool transparency = false;
    for (size_t i = 0; i < pixelCount && image.hasAlpha; i++)
        transparency |= image.pixels[i * 4 + 3] == 0;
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
            previousIndex = table.FindOrAdd(key, 256);
            fits = previousIndex >= 0;
        }
        provisional[i] = uint8_t(previousIndex);
    }
    std::vector<GifColorType> palette;
    std::vector<uint8_t> binIndex;
    uint8_t renumber[256];
    // With transparent pixels the palette has room for 255 colours; a 256th one is written in
    // a second frame of its own, laid over the first.
    bool spill = false;
    int spilled = -1;   // provisional index of that colour
    GifColorType spilledColour = {0, 0, 0};
    if (fits) {
        std::vector<std::pair<uint32_t, uint8_t>> keys = table.Entries();
        std::sort(keys.begin(), keys.end());   // the same picture always gives the same file
        spill = transparency && keys.size() == 256;
        if (spill) {
            spilled = keys.back().second;
            uint32_t key = keys.back().first;
            spilledColour = GifColorType{uint8_t(key >> 16), uint8_t(key >> 8), uint8_t(key)};
            keys.pop_back();
        }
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
        MedianCut(colours, transparency ? 255 : 256, palette, boxOf);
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

    auto isSpilled = [&](uint32_t x, uint32_t y) {
        size_t i = size_t(y) * image.width + x;
        return spill && !isTransparent(&image.pixels[i * 4]) && provisional[i] == spilled;
    };
    auto indexOf = [&](uint32_t x, uint32_t y) {
        size_t i = size_t(y) * image.width + x;
        const uint8_t* p = &image.pixels[i * 4];
        if (isTransparent(p) || isSpilled(x, y))
            return GifPixelType(transparentIndex);
        return GifPixelType(fits ? renumber[provisional[i]] : binIndex[Bin(p)]);
    };

    IoState io = {destination, B_OK};
    int error = 0;
    GifFileType* gif = EGifOpen(&io, WriteData, &error);
    if (gif == nullptr)
        return io.status != B_OK ? io.status : B_NO_MEMORY;
    ColorMapObject* map = GifMakeMapObject(mapSize, palette.data());
    GifColorType spillPalette[2] = {spilledColour, {0, 0, 0}};
    ColorMapObject* spillMap = spill ? GifMakeMapObject(2, spillPalette) : nullptr;
    status_t status = map != nullptr && (spillMap != nullptr || !spill) ? B_OK : B_NO_MEMORY;
    EGifSetGifVersion(gif, transparency);
    if (status == B_OK && EGifPutScreenDesc(gif, int(image.width), int(image.height), 8, 0, map) == GIF_ERROR)
        status = B_ERROR;
    if (status == B_OK && transparency)
        status = PutControl(gif, spill ? DISPOSE_DO_NOT : DISPOSAL_UNSPECIFIED, transparentIndex);
    if (status == B_OK)
        status = PutFrame(gif, 0, 0, image.width, image.height, nullptr, indexOf);
    if (status == B_OK && spill) {
        // The second frame covers the rows and columns where the spilled colour lies.
        uint32_t left = image.width, right = 0, top = image.height, bottom = 0;
        for (uint32_t y = 0; y < image.height; y++) {
            for (uint32_t x = 0; x < image.width; x++) {
                if (isSpilled(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        status = PutControl(gif, DISPOSAL_UNSPECIFIED, 1);
        if (status == B_OK)
            status = PutFrame(gif, left, top, right - left + 1, bottom - top + 1, spillMap,
                              [&](uint32_t x, uint32_t y) { return GifPixelType(isSpilled(x, y) ? 0 : 1); });
    }
    if (EGifCloseFile(gif, &error) == GIF_ERROR && status == B_OK)
        status = B_ERROR;
    GifFreeMapObject(map);
    GifFreeMapObject(spillMap);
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
