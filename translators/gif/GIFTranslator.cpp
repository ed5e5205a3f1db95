// GIF images through giflib. Writing builds the palette from the image: its exact colours when
// there are few enough, else a median cut; fully transparent pixels share one transparent
// entry. Reading takes the first frame.
#include <string.h>

#include <gif_lib.h>

#include <algorithm>
#include <new>
#include <unordered_map>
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

struct Box {
    size_t begin, end;   // range of the colour list
};

// Median cut over the distinct colours, weighted by how often each occurs. Fills the palette
// and maps every colour to its box's entry.
void MedianCut(std::vector<std::pair<uint32_t, uint32_t>>& colours, size_t wanted,
               std::vector<GifColorType>& palette, std::unordered_map<uint32_t, uint8_t>& index)
{
    auto channel = [](uint32_t key, int c) { return int(key >> (16 - 8 * c)) & 0xff; };
    std::vector<Box> boxes = {{0, colours.size()}};
    while (boxes.size() < wanted) {
        // Split the box with the widest channel range.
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
    for (const Box& box : boxes) {
        uint64_t sum[3] = {0, 0, 0}, count = 0;
        for (size_t i = box.begin; i < box.end; i++) {
            for (int c = 0; c < 3; c++)
                sum[c] += uint64_t(channel(colours[i].first, c)) * colours[i].second;
            count += colours[i].second;
            index[colours[i].first] = uint8_t(palette.size());
        }
        palette.push_back(GifColorType{uint8_t(sum[0] / count), uint8_t(sum[1] / count), uint8_t(sum[2] / count)});
    }
}

status_t Encode(const Image& image, glyphwise_stream* destination)
{
    if (image.width > kMaxGifSide || image.height > kMaxGifSide)
        return B_BAD_VALUE;

    std::unordered_map<uint32_t, uint32_t> counts;
    bool transparency = false;
    const size_t pixelCount = size_t(image.width) * image.height;
    for (size_t i = 0; i < pixelCount; i++) {
        const uint8_t* p = &image.pixels[i * 4];
        if (image.hasAlpha && p[3] == 0)
            transparency = true;
        else
            counts[Key(p)]++;
    }
    size_t room = transparency ? 255 : 256;
    std::vector<GifColorType> palette;
    std::unordered_map<uint32_t, uint8_t> index;
    if (counts.size() <= room) {
        std::vector<uint32_t> keys;
        for (const auto& entry : counts)
            keys.push_back(entry.first);
        std::sort(keys.begin(), keys.end());   // the same image always gives the same file
        for (uint32_t key : keys) {
            index[key] = uint8_t(palette.size());
            palette.push_back(GifColorType{uint8_t(key >> 16), uint8_t(key >> 8), uint8_t(key)});
        }
    } else {
        std::vector<std::pair<uint32_t, uint32_t>> colours(counts.begin(), counts.end());
        std::sort(colours.begin(), colours.end());
        MedianCut(colours, room, palette, index);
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
        for (uint32_t x = 0; x < image.width; x++, p += 4)
            line[x] = transparency && p[3] == 0 ? GifPixelType(transparentIndex) : index[Key(p)];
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
