// BBitmap: an offscreen image. One that accepts views is a drawing target of its own: views
// added to it draw straight into its pixels while the caller holds its lock.
#pragma once

#include <GraphicsDefs.h>
#include <Point.h>
#include <Rect.h>
#include <SupportDefs.h>

class BView;

namespace kit::interface {
struct BitmapData;
class BitmapAccess;
}

enum {
    B_BITMAP_CLEAR_TO_WHITE = 0x00000001,
    B_BITMAP_ACCEPTS_VIEWS = 0x00000002,
    B_BITMAP_IS_AREA = 0x00000004,
    B_BITMAP_IS_LOCKED = 0x00000008 | B_BITMAP_IS_AREA,
    B_BITMAP_IS_CONTIGUOUS = 0x00000010 | B_BITMAP_IS_LOCKED,
    B_BITMAP_IS_OFFSCREEN = 0x00000020,
    B_BITMAP_WILL_OVERLAY = 0x00000040 | B_BITMAP_IS_OFFSCREEN,
    B_BITMAP_RESERVE_OVERLAY_CHANNEL = 0x00000080,
};

enum { B_ANY_BYTES_PER_ROW = -1 };

class BBitmap {
public:
    // Bounds use integer coordinates; (0, 0, 79, 39) is 80 x 40 pixels. A bitmap that cannot be
    // made (bad bounds or colour space, too large) has InitCheck() != B_OK and Bits() NULL.
    BBitmap(BRect bounds, color_space space, bool acceptsViews = false, bool needsContiguous = false);
    BBitmap(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow = B_ANY_BYTES_PER_ROW);
    // A copy of source's pixels (not of its views).
    BBitmap(const BBitmap* source, bool acceptsViews = false, bool needsContiguous = false);
    virtual ~BBitmap();      // deletes the views still attached

    status_t InitCheck() const;       // B_OK, B_BAD_VALUE or B_NO_MEMORY
    bool IsValid() const;
    BRect Bounds() const;
    uint32 Flags() const;
    color_space ColorSpace() const;
    // Rows top to bottom, each BytesPerRow() bytes. A bitmap some view shows as its background
    // (SetViewBitmap) shares its pixels with it until this call, which gives it a copy first.
    void* Bits() const;
    int32 BitsLength() const;
    int32 BytesPerRow() const;

    // Copies pixel data to offset (in bytes, row padding included) of the bits. As documented
    // for the interface, B_RGB32 data is packed R, G, B triplets without row padding, converted
    // to the bitmap's colour space (B_RGB32, B_RGBA32 or B_CMAP8); B_CMAP8 data converts to a
    // 32-bit bitmap through the system palette; data in the bitmap's own colour space (other
    // than B_RGB32) is copied as it is, and so is B_RGBA32 data (B, G, R, A bytes) for any
    // 32-bit bitmap. Anything else is ignored.
    void SetBits(const void* data, int32 length, int32 offset, color_space space);

    // --- views (only for bitmaps that accept them) ---
    void AddChild(BView* view);            // takes ownership; fails if view has a parent
    bool RemoveChild(BView* view);         // gives ownership back
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    BView* FindView(const char* name) const;
    BView* FindView(BPoint point) const;

    // The bitmap's own lock, as a window's: false for a bitmap without views.
    bool Lock();
    void Unlock();
    bool IsLocked() const;

private:
    friend class kit::interface::BitmapAccess;
    BBitmap(const BBitmap&) = delete;
    BBitmap& operator=(const BBitmap&) = delete;
    void Init(BRect bounds, uint32 flags, color_space space, int32 bytesPerRow);

    kit::interface::BitmapData* fData;
};
