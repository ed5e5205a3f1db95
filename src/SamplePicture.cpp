// The sample picture: its geometry and its pixels.
#include "SamplePicture.h"

#include <cstdio>
#include <new>

#include <String.h>
#include <View.h>

// Measures one line of sample text and paints it into an off-screen bitmap. Measuring yields the
// image rectangle and the text's left margin, which callers hand on to the painting as bounds and
// offset; a drag may shrink the rectangle in between. The font must already be set to the given
// size, because the width and height come from the font while the size scales the edges and the
// extra space. Delivered pictures go through the same painting as drag images, but with the text
// copied instead of blended.
SamplePictureGeometry measure_sample_picture(const BFont* font, const char* text, float size)
{
    // Glyphs that overhang their first or last escapement edge get room in the picture.
    float leftMargin = 1.0f;
    float rightMargin = 1.0f;
    // GetEdges fills one entry per character, not per byte, so UTF-8 text needs the character
    // count. For empty text no array is made and both margins stay 1.
    int32 count = BString(text).CountChars();
    edge_info* edges = count > 0 ? new (std::nothrow) edge_info[count] : nullptr;
    if (edges != nullptr) {
        font->GetEdges(text, count, edges);
        // Edges are fractions of the font size: a left edge of -0.1 at size 48 gives a margin of 1
        // + 4.8 = 5.8.
        if (edges[0].left < 0)
            leftMargin = 1 + (-edges[0].left) * size;
        if (edges[count - 1].right < 0)
            rightMargin = 1 + (-edges[count - 1].right) * size;
        printf("right_edge = %f\n", rightMargin);
        printf("left_edge = %f\n", leftMargin);
        delete[] edges;
    }

    font_height height;
    font->GetHeight(&height);
    float width = font->StringWidth(text) + 0.5f * size + rightMargin + leftMargin;
    SamplePictureGeometry geometry;
    geometry.image = BRect(0, 0, width, height.ascent + height.descent);
    geometry.edge_offset = BPoint(leftMargin, 0);
    return geometry;
}

BBitmap* draw_sample_bitmap(const BFont* font, BRect bounds, const char* text, rgb_color fg,
    rgb_color bg, BPoint offset, bool transparent)
{
    BBitmap* bitmap = new (std::nothrow) BBitmap(bounds, B_RGB32, true, false);
    if (bitmap == nullptr)
        return nullptr;
    BView* view = new BView(bounds, "draw_to_bmp", B_FOLLOW_NONE, B_WILL_DRAW);
    if (!bitmap->Lock()) {
        delete view;
        // The caller still gets a bitmap here, but nothing has been drawn into it.
        return bitmap;
    }
    bitmap->AddChild(view);

    view->SetDrawingMode(B_OP_COPY);
    view->SetLowColor(bg);
    // The fill is copied, not blended, so that a background with zero alpha replaces the pixels
    // instead of leaving them as they were.
    view->FillRect(bounds, B_SOLID_LOW);
    view->SetHighColor(fg);
    view->SetFont(font, B_FONT_ALL);
    if (transparent) {
        printf("makebitmap transparent mode B_OP_ALPHA");
        view->SetDrawingMode(B_OP_ALPHA);
        view->SetBlendingMode(B_PIXEL_ALPHA, B_ALPHA_OVERLAY);
    } else {
        printf("makebitmap not transparent mode B_OP_COPY");
        view->SetDrawingMode(B_OP_COPY);
    }

    // The baseline keeps the descenders inside the bottom edge; a low picture loses glyph tops.
    font_height height;
    font->GetHeight(&height);
    // With a bottom of 100, a descent of 12 and no vertical offset the baseline lies at 87.
    BPoint origin(offset.x, bounds.bottom - 1 - height.descent + offset.y);
    view->DrawString(text, origin);

    // The view is detached before it is deleted, so the bitmap keeps no pointer to it.
    bitmap->RemoveChild(view);
    bitmap->Unlock();
    delete view;
    return bitmap;
}

BBitmap* draw_delivered_picture(const BFont* font, BRect bounds, const char* text, rgb_color fg,
    rgb_color bg, BPoint edgeOffset)
{
    bg.alpha = 0;
    return draw_sample_bitmap(font, bounds, text, fg, bg, edgeOffset, false);
}
