// BBitmap: pixel storage, colour-space rules and the offscreen drawing host.
#include <Bitmap.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <new>
#include <unordered_map>
#include <vector>

#include <Locker.h>
#include <View.h>

#include "interface/private/BitmapPrivate.h"
#include "interface/private/ViewPrivate.h"

namespace kit::interface {

// Bytes one row of width pixels needs at least, or 0 for a colour space the kit cannot hold.
static int64 MinimumBytesPerRow(color_space space, int64 width)
{
    // Rows are padded to four bytes. Five pixels take 20 bytes in 32-bit colour, 12 in B_RGB16 and
    // 8 in B_CMAP8; 33 pixels of B_GRAY1 need two 32-bit words, so 8 bytes. The int64 arithmetic
    // lets Init() test large widths without overflow.
    switch (space) {
        case B_RGB32:
        case B_RGBA32: return width * 4;
        case B_RGB16: return (width * 2 + 3) & ~int64(3);
        case B_CMAP8:
        case B_GRAY8: return (width + 3) & ~int64(3);
        case B_GRAY1: return ((width + 31) / 32) * 4;
        default: return 0;
    }
}

// The kit keeps bitmaps within what an int32 length can describe.
constexpr int64 kMaxBitsLength = INT32_MAX;

const uint32* SystemPalettePixels()
{
    // Built on the first call and kept for the life of the program, so callers may hold the
    // returned pointer. It has 256 entries, so an 8-bit pixel can index it without a range check.
    static const std::vector<uint32> pixels = [] {
        std::vector<uint32> p(256);
        const color_map* map = system_colors();
        for (int i = 0; i < 256; i++)
            p[i] = render::PackPixel(render::Color{map->color_list[i].red, map->color_list[i].green,
                map->color_list[i].blue, map->color_list[i].alpha});
        return p;
    }();
    return pixels.data();
}

// The palette entry for a colour: exact for the palette's own colours (so drawing in the
// interface greys keeps them), else the nearest by the 15-bit map.
static uint8 PaletteIndexFor(const render::Color& c)
{
    static const std::unordered_map<uint32, uint8> exact = [] {
        std::unordered_map<uint32, uint8> m;
        const color_map* map = system_colors();
        // Counting down lets the lowest index win when two entries have the same colour. Entry 255
        // is left out because it is the transparent index, so an exact match never turns an opaque
        // colour into a transparent pixel.
        for (int i = 254; i >= 0; i--) {
            const rgb_color& e = map->color_list[i];
            m[uint32(e.red) << 16 | uint32(e.green) << 8 | e.blue] = uint8(i);
        }
        return m;
    }();
    auto it = exact.find(uint32(c.red) << 16 | uint32(c.green) << 8 | c.blue);
    if (it != exact.end())
        return it->second;
    return index_for_color(system_colors(), rgb_color{c.red, c.green, c.blue, 255});
}

// Holds the pixels and also serves as the host of the views drawing into them. The pixels may be
// used only when status is B_OK; a failed Init() leaves the object in place, but with another
// status.
struct BitmapData : public ViewHost {
    status_t status = B_NO_INIT;
    BRect bounds;
    int32 width = 0;
    int32 height = 0;
    uint32 flags = 0;
    color_space space = B_NO_COLOR_SPACE;
    int32 bytesPerRow = 0;
    // The pixels, shared with the views that show this bitmap as their background until either
    // side writes (see ShareBits); bits is storage.get().
    std::shared_ptr<uint8[]> storage;
    // Must be updated whenever storage is replaced, otherwise writes go to the old pixels.
    uint8* bits = nullptr;
    int32 length = 0;
    // Root views in the order they were added, the last one topmost. The bitmap owns them and
    // deletes them in its destructor unless they are removed first.
    std::vector<BView*> children;
    BLocker locker{"bitmap"};
    // Palette and grey bitmaps are drawn through a 32-bit copy, converted at each call.
    render::PixelBuffer shadow;

    bool AcceptsViews() const { return status == B_OK && (flags & B_BITMAP_ACCEPTS_VIEWS) != 0; }

    void ForgetRootView(BView* view) override
    {
        // Only drops the list entry; the view itself is not deleted here.
        children.erase(std::remove(children.begin(), children.end(), view), children.end());
    }

    void BeginDrawing() override
    {
        // The 32-bit spaces need no conversion, because their surface lies directly over bits.
        if (space != B_CMAP8 && space != B_GRAY8)
            return;
        // Reloads the whole shadow from the real pixels, so drawing starts from whatever SetBits()
        // or a writer using Bits() left there. Without this, EndDrawing() would write stale shadow
        // contents over those changes.
        const uint32* palette = SystemPalettePixels();
        render::Surface s = shadow.View();
        for (int32 y = 0; y < height; y++) {
            const uint8* src = bits + size_t(y) * bytesPerRow;
            uint32* dst = s.Pixel(0, y);
            for (int32 x = 0; x < width; x++) {
                uint32 v = src[x];
                dst[x] = space == B_CMAP8 ? palette[v] : (0xff000000u | v << 16 | v << 8 | v);
            }
        }
    }

    void EndDrawing() override
    {
        if (space != B_CMAP8 && space != B_GRAY8)
            return;
        // Converts the whole bitmap back, however little was drawn, so the cost of each drawing
        // call grows with the bitmap's area.
        render::Surface s = shadow.View();
        for (int32 y = 0; y < height; y++) {
            uint8* dst = bits + size_t(y) * bytesPerRow;
            const uint32* src = s.Pixel(0, y);
            for (int32 x = 0; x < width; x++) {
                render::Color c = render::UnpackPixel(src[x]);
                // The weights 77, 150 and 29 add up to 256, so a grey value v gives (256 * v +
                // 128) >> 8 = v. Grey pixels that were not drawn on therefore survive any number
                // of round trips unchanged.
                if (space == B_GRAY8)
                    dst[x] = uint8((c.red * 77 + c.green * 150 + c.blue * 29 + 128) >> 8);
                else if (c.alpha == 0)
                    dst[x] = B_TRANSPARENT_MAGIC_CMAP8;
                else
                    dst[x] = PaletteIndexFor(c);
            }
        }
    }
};

render::ImageSource BitmapAccess::Source(const BBitmap* bitmap)
{
    // The result borrows the pixels without keeping them alive. It holds only as long as the
    // bitmap exists and its storage is not replaced, which UnshareBits() may do.
    render::ImageSource source;
    if (bitmap == nullptr || bitmap->fData->status != B_OK)
        return source;
    const BitmapData& d = *bitmap->fData;
    switch (d.space) {
        case B_RGB32:
        case B_RGBA32: source.format = render::ImageFormat::BGRA32; break;
        case B_CMAP8:
            source.format = render::ImageFormat::CMAP8;
            source.palette = SystemPalettePixels();
            break;
        case B_GRAY8: source.format = render::ImageFormat::Gray8; break;
        // B_RGB16 and B_GRAY1 can be stored but not used as an image source: the result goes back
        // without bits, as it does for a null or failed bitmap.
        default: return source;
    }
    source.bits = d.bits;
    source.width = d.width;
    source.height = d.height;
    source.bytesPerRow = d.bytesPerRow;
    return source;
}

// Gives a bitmap whose pixels are shared with a view's background a copy of its own before it
// changes them; the background keeps the pixels it was given.
static void UnshareBits(BitmapData& d)
{
    // A count of 1 means no background shares the pixels, so they can be changed in place.
    if (d.storage == nullptr || d.storage.use_count() == 1)
        return;
    std::shared_ptr<uint8[]> own(static_cast<uint8*>(malloc(size_t(d.length))), free);
    if (own == nullptr)
        return;   // the background shows the change too: better than no pixels at all
    memcpy(own.get(), d.bits, size_t(d.length));
    d.storage = std::move(own);
    // Bits must follow the new storage at once, or the next write would still change the shared
    // pixels.
    d.bits = d.storage.get();
}

std::shared_ptr<const BBitmap> BitmapAccess::ShareBits(const BBitmap* bitmap)
{
    if (bitmap == nullptr || bitmap->fData->status != B_OK)
        return nullptr;
    const BitmapData& source = *bitmap->fData;
    // A bitmap that views draw into changes behind the kit's back: it is copied.
    if (source.AcceptsViews())
        return std::make_shared<BBitmap>(bitmap);
    // A one-pixel bitmap serves as a shell; its own small storage is released when the source's is
    // assigned below. No pixels are copied: the raised use count makes the next Bits() or
    // SetBits() on either bitmap copy them first.
    auto shared = std::make_shared<BBitmap>(BRect(0, 0, 0, 0), B_GRAY8);
    BitmapData& d = *shared->fData;
    d.status = source.status;
    d.bounds = source.bounds;
    d.width = source.width;
    d.height = source.height;
    // These flags cannot include B_BITMAP_ACCEPTS_VIEWS, since such sources were copied above, so
    // the shell needs no drawing surface.
    d.flags = source.flags;
    d.space = source.space;
    d.bytesPerRow = source.bytesPerRow;
    d.length = source.length;
    d.storage = source.storage;
    d.bits = source.bits;
    return shared;
}

ViewHost* BitmapAccess::Host(BBitmap* bitmap)
{
    return bitmap != nullptr && bitmap->fData->AcceptsViews() ? bitmap->fData : nullptr;
}

} // namespace kit::interface

using kit::interface::BitmapData;
using kit::interface::ViewAccess;
using kit::interface::MinimumBytesPerRow;
using kit::interface::kMaxBitsLength;

BBitmap::BBitmap(BRect bounds, color_space space, bool acceptsViews, bool needsContiguous)
    : fData(new BitmapData)
{
    uint32 flags = (acceptsViews ? B_BITMAP_ACCEPTS_VIEWS : 0) | (needsContiguous ? B_BITMAP_IS_CONTIGUOUS : 0);
    Init(bounds, flags, space, B_ANY_BYTES_PER_ROW);
}

BBitmap::BBitmap(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow) : fData(new BitmapData)
{
    Init(bounds, flags, space, bytesPerRow);
}

BBitmap::BBitmap(const BBitmap* source, bool acceptsViews, bool needsContiguous) : fData(new BitmapData)
{
    // The object is still created for a null or failed source; callers find out through
    // InitCheck().
    if (source == nullptr || source->InitCheck() != B_OK) {
        fData->status = B_BAD_VALUE;
        return;
    }
    uint32 flags = (acceptsViews ? B_BITMAP_ACCEPTS_VIEWS : 0) | (needsContiguous ? B_BITMAP_IS_CONTIGUOUS : 0);
    // Taking over the source's row length as well makes both buffers equally long, so a single
    // memcpy can copy them, padding included.
    Init(source->Bounds(), flags, source->ColorSpace(), source->BytesPerRow());
    if (fData->status == B_OK)
        memcpy(fData->bits, source->fData->bits, size_t(fData->length));   // reading shares nothing
}

void BBitmap::Init(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow)
{
    BitmapData& d = *fData;
    d.flags = flags;
    d.space = space;
    // This must come before the conversions to integers below, which are undefined for NaN and
    // infinity.
    if (!std::isfinite(bounds.left) || !std::isfinite(bounds.top) || !std::isfinite(bounds.right)
        || !std::isfinite(bounds.bottom) || !bounds.IsValid()) {
        d.status = B_BAD_VALUE;
        return;
    }
    // Bounds name the first and last pixel, so the size is one more than their difference. Left
    // 0.5 and right 9.7 become 0 and 9, which is 10 pixels.
    double left = floor(bounds.left), top = floor(bounds.top);
    double width = floor(bounds.right) - left + 1;
    double height = floor(bounds.bottom) - top + 1;
    if (width < 1 || height < 1) {
        d.status = B_BAD_VALUE;
        return;
    }
    // Asking for a single pixel's row tells an unsupported colour space apart, as it is the only
    // case that gives 0.
    if (MinimumBytesPerRow(space, 1) == 0) {
        d.status = B_BAD_VALUE;
        return;
    }
    // Limiting both sides first keeps the int64 products below from overflowing.
    if (width > kMaxBitsLength || height > kMaxBitsLength) {
        d.status = B_NO_MEMORY;
        return;
    }
    int64 minRow = MinimumBytesPerRow(space, int64(width));
    // A caller may ask for longer rows than needed, but never shorter ones.
    int64 row = bytesPerRow == B_ANY_BYTES_PER_ROW ? minRow : bytesPerRow;
    if (row < minRow) {
        d.status = B_BAD_VALUE;
        return;
    }
    // A 30000 by 30000 bitmap in 32-bit colour needs 120000 * 30000 = 3.6 billion bytes, more than
    // an int32 can hold, so it fails here before anything is allocated.
    if (row > kMaxBitsLength || row * int64(height) > kMaxBitsLength) {
        d.status = B_NO_MEMORY;
        return;
    }
    d.width = int32(width);
    d.height = int32(height);
    d.bytesPerRow = int32(row);
    d.length = int32(row * int64(height));
    d.bounds = BRect(float(left), float(top), float(left + width - 1), float(top + height - 1));
    bool drawsThroughCopy = (flags & B_BITMAP_ACCEPTS_VIEWS) && (space == B_CMAP8 || space == B_GRAY8);
    if (drawsThroughCopy && !d.shadow.Resize(d.width, d.height)) {
        d.status = B_NO_MEMORY;
        return;
    }
    // The interface leaves new pixels undefined; the kit starts them cleared. From calloc, a
    // large bitmap costs memory only where it is written (a picture being read into it is
    // not held twice while the reader still holds its own).
    d.storage = std::shared_ptr<uint8[]>(static_cast<uint8*>(calloc(size_t(d.length), 1)), free);
    d.bits = d.storage.get();
    if (d.bits == nullptr) {
        d.status = B_NO_MEMORY;
        return;
    }
    if (flags & B_BITMAP_CLEAR_TO_WHITE)
        memset(d.bits, space == B_CMAP8 ? 215 : 0xff, size_t(d.length));   // 215: white in the cube
    d.status = B_OK;
    if (flags & B_BITMAP_ACCEPTS_VIEWS) {
        // The surface keeps the raw address, so bits must not move while views can draw. That
        // holds because ShareBits() copies bitmaps that accept views instead of sharing them, and
        // UnshareBits() then finds a single owner.
        if (space == B_RGB32 || space == B_RGBA32)
            d.SetSurface(kit::render::Surface{d.bits, d.width, d.height, d.bytesPerRow});
        else if (drawsThroughCopy)
            d.SetSurface(d.shadow.View());
        // Bounds need not start at zero: a left top corner of (10, 20) gives an offset of (-10,
        // -20), which puts that corner on the first pixel.
        d.SetRootOffset(-d.bounds.left, -d.bounds.top);
    }
}

BBitmap::~BBitmap()
{
    if (fData->AcceptsViews()) {
        fData->locker.Lock();
        std::vector<BView*> children;
        // The loop runs over a local list, so a ForgetRootView() call during deletion cannot
        // disturb it. The host is cleared before each delete, and fData goes last because it holds
        // both the host and the locker.
        children.swap(fData->children);
        for (BView* child : children) {
            ViewAccess::SetHost(child, nullptr);
            delete child;
        }
        fData->locker.Unlock();
    }
    delete fData;
}

status_t BBitmap::InitCheck() const
{
    return fData->status;
}

bool BBitmap::IsValid() const
{
    return fData->status == B_OK;
}

BRect BBitmap::Bounds() const
{
    return fData->status == B_OK ? fData->bounds : BRect();
}

uint32 BBitmap::Flags() const
{
    return fData->flags;
}

color_space BBitmap::ColorSpace() const
{
    return fData->status == B_OK ? fData->space : B_NO_COLOR_SPACE;
}

// Although const, this may move the pixels to new storage. A pointer fetched before ShareBits()
// keeps addressing the shared pixels, so fetch it again before writing.
void* BBitmap::Bits() const
{
    // The caller may write through the pointer.
    kit::interface::UnshareBits(*fData);
    return fData->bits;
}

int32 BBitmap::BitsLength() const
{
    return fData->length;
}

int32 BBitmap::BytesPerRow() const
{
    return fData->bytesPerRow;
}

void BBitmap::SetBits(const void* data, int32 length, int32 offset, color_space space)
{
    BitmapData& d = *fData;
    if (d.status != B_OK || data == nullptr || length <= 0 || offset < 0 || offset >= d.length)
        return;
    kit::interface::UnshareBits(d);
    const uint8* src = static_cast<const uint8*>(data);
    // B_RGB32 input means packed red, green, blue triplets here, not the bitmap's four-byte
    // layout. It is therefore converted even for a B_RGB32 bitmap, while B_RGBA32 input is copied
    // as it is into either 32-bit space.
    bool raw32 = space == B_RGBA32 && (d.space == B_RGB32 || d.space == B_RGBA32);
    if ((space == d.space && space != B_RGB32) || raw32) {
        // A raw copy counts bytes, row padding included, and is cut off at the end: 100 bytes at
        // offset 80 of a 120-byte bitmap copy only 40.
        memcpy(d.bits + offset, src, size_t(std::min(length, d.length - offset)));
        return;
    }
    int32 bpp = d.space == B_CMAP8 ? 1 : (d.space == B_RGB32 || d.space == B_RGBA32 ? 4 : 0);
    int32 srcBpp = space == B_RGB32 ? 3 : (space == B_CMAP8 ? 1 : 0);
    // Zero marks a format with no conversion; such a call leaves the pixels unchanged.
    if (bpp == 0 || srcBpp == 0 || (space == B_CMAP8 && bpp == 1))
        return;
    const color_map* map = system_colors();
    // The offset is a byte position in this bitmap, not in the source. With 40-byte rows of 32-bit
    // pixels, offset 88 is row 2, pixel 2.
    int32 y = offset / d.bytesPerRow;
    int32 x = (offset % d.bytesPerRow) / bpp;
    // Converted input has no row padding: its pixels run on from one row to the next. An
    // incomplete pixel at the end is ignored.
    for (int32 i = 0; i + srcBpp <= length && y < d.height; i += srcBpp) {
        // Also catches an offset that falls in the padding. With 5 pixels in 8-byte rows, offset 6
        // gives x = 6, and writing starts on the next row.
        if (x >= d.width) {
            x = 0;
            if (++y >= d.height)
                break;
        }
        uint8* dst = d.bits + size_t(y) * d.bytesPerRow + size_t(x) * bpp;
        rgb_color c;
        if (space == B_RGB32)
            c = rgb_color{src[i], src[i + 1], src[i + 2], 255};
        else
            c = map->color_list[src[i]];
        if (bpp == 1) {
            *dst = kit::interface::PaletteIndexFor(kit::render::Color{c.red, c.green, c.blue, 255});
        } else {
            // Pixels lie in memory as blue, green, red, alpha, the reverse of the input's colour
            // order.
            dst[0] = c.blue;
            dst[1] = c.green;
            dst[2] = c.red;
            dst[3] = c.alpha;
        }
        x++;
    }
}

// --- views ---

void BBitmap::AddChild(BView* view)
{
    if (view == nullptr || !fData->AcceptsViews())
        return;
    // A view that already has a parent or a host is refused and stays with its owner, so no view
    // can be deleted twice.
    if (view->Parent() != nullptr || ViewAccess::Host(view) != nullptr)
        return;
    fData->children.push_back(view);
    ViewAccess::SetHost(view, fData);
}

bool BBitmap::RemoveChild(BView* view)
{
    if (view == nullptr || !fData->AcceptsViews())
        return false;
    auto it = std::find(fData->children.begin(), fData->children.end(), view);
    if (it == fData->children.end())
        return false;
    // The view is detached but not deleted; from here on it belongs to the caller.
    fData->children.erase(it);
    ViewAccess::SetHost(view, nullptr);
    return true;
}

int32 BBitmap::CountChildren() const
{
    return fData->AcceptsViews() ? int32(fData->children.size()) : 0;
}

BView* BBitmap::ChildAt(int32 index) const
{
    if (!fData->AcceptsViews() || index < 0 || index >= int32(fData->children.size()))
        return nullptr;
    return fData->children[size_t(index)];
}

BView* BBitmap::FindView(const char* name) const
{
    if (!fData->AcceptsViews() || name == nullptr)
        return nullptr;
    // Searches each root view in the order they were added and returns the first match.
    for (BView* child : fData->children) {
        if (BView* found = child->FindView(name))
            return found;
    }
    return nullptr;
}

BView* BBitmap::FindView(BPoint point) const
{
    if (!fData->AcceptsViews())
        return nullptr;
    // The topmost root view under the point, then its deepest child there.
    for (auto it = fData->children.rbegin(); it != fData->children.rend(); ++it) {
        BView* view = *it;
        if (!view->Frame().Contains(point))
            continue;
        // Moves the point into the view's own coordinates, scrolling included. With the frame at
        // (10, 10) and bounds starting at (0, 50), the point (15, 12) becomes (5, 52).
        BPoint local = point - view->Frame().LeftTop() + view->Bounds().LeftTop();
        for (bool descended = true; descended;) {
            descended = false;
            // Later children lie on top, so they are tried first. Each hit restarts the search
            // inside that child, and the walk ends at a view with no child under the point.
            for (int32 i = view->CountChildren() - 1; i >= 0; i--) {
                BView* child = view->ChildAt(i);
                if (child->Frame().Contains(local)) {
                    local = local - child->Frame().LeftTop() + child->Bounds().LeftTop();
                    view = child;
                    descended = true;
                    break;
                }
            }
        }
        return view;
    }
    return nullptr;
}

bool BBitmap::Lock()
{
    // A bitmap without views has nothing to lock and answers false, so callers must check the
    // result before drawing.
    if (!fData->AcceptsViews())
        return false;
    return fData->locker.Lock();
}

void BBitmap::Unlock()
{
    // BLocker's IsLocked() asks whether the calling thread holds the lock, so an Unlock() from any
    // other thread does nothing.
    if (fData->AcceptsViews() && fData->locker.IsLocked())
        fData->locker.Unlock();
}

bool BBitmap::IsLocked() const
{
    return fData->AcceptsViews() && fData->locker.IsLocked();
}
