// Dragging a sample out: the pieces the list's rows and the waterfall's lines share.
#include "SampleDrag.h"

#include <algorithm>

#include <AppDefs.h>
#include <OS.h>

#include "PictureExport.h"
#include "SamplePicture.h"

namespace {

// The drag image never exceeds bounds (0, 0, 300, 100).
const float kDragImageRight = 300;
const float kDragImageBottom = 100;
const bigtime_t kDragPollInterval = 40000;
const rgb_color kDragBorderGrey = {128, 128, 128, 128};
const rgb_color kDragBorderCut = {255, 0, 0, 200};
// The drag image's glyphs, a little translucent over what lies beneath.
const uint8 kDragImageAlpha = 230;

} // namespace

// Blocks the calling thread until the pointer moves or the buttons are up. The buttons are tested
// before the position, so a pointer that moved and was released between two polls counts as a
// click, not a drag. There is no minimum distance.
bool wait_for_drag_movement(BView* view, BPoint where)
{
    for (;;) {
        BPoint position;
        uint32 buttons = 0;
        view->GetMouse(&position, &buttons, true);
        if (buttons == 0)
            return false;
        if (position != where)
            return true;
        snooze(kDragPollInterval);
    }
}

BRect drag_image_rect(BRect image)
{
    BRect drag = image;
    // Only the far edges are capped: an image of 420 by 60 becomes 300 by 60, one of 200 by 40
    // stays as it is.
    drag.right = std::min(drag.right, kDragImageRight);
    drag.bottom = std::min(drag.bottom, kDragImageBottom);
    return drag;
}

void start_sample_drag_message(BMessage* message, const PictureExport& pictures,
    const std::string& format, BRect image)
{
    pictures.AddOfferedTypes(message, format);
    message->AddInt32("be:actions", B_COPY_TARGET);
    message->AddString("be:clip_name", "Glyphwise_image_clip");
    // This is the uncut rectangle: the waterfall draws the delivered picture into it, so a drop
    // gets the whole sample even when the drag image was cut.
    message->AddRect("glyphwise:rect", image);
}

void frame_drag_image(BBitmap* bitmap, BRect drag, BRect image)
{
    BView* view = new BView(drag, "draw_to_bmp", B_FOLLOW_NONE, B_WILL_DRAW);
    if (!bitmap->Lock()) {
        // The view is not attached yet, so the bitmap does not own it and it must be deleted here.
        delete view;
        return;
    }
    bitmap->AddChild(view);
    view->SetDrawingMode(B_OP_ALPHA);
    BRect border(drag.left, drag.top, drag.right - 0.5f, drag.bottom - 0.5f);
    view->SetHighColor(kDragBorderGrey);
    view->StrokeLine(border.LeftBottom(), border.RightBottom(), B_SOLID_HIGH);
    view->SetHighColor(kDragBorderGrey);
    view->StrokeLine(border.LeftTop(), border.LeftBottom(), B_SOLID_HIGH);
    view->SetHighColor(image.right > drag.right ? kDragBorderCut : kDragBorderGrey);
    view->StrokeLine(border.RightTop(), border.RightBottom(), B_SOLID_HIGH);
    // With an image bottom of 140 and a drag bottom of 100 the top edge turns red, because the
    // text is placed from the bottom and loses its upper part.
    view->SetHighColor(image.bottom > drag.bottom ? kDragBorderCut : kDragBorderGrey);
    view->StrokeLine(border.LeftTop(), border.RightTop(), B_SOLID_HIGH);
    bitmap->RemoveChild(view);
    bitmap->Unlock();
    delete view;
}

BPoint drag_image_offset(BPoint where, float textLeft, BPoint edgeOffset, float imageTop, BRect drag)
{
    // With where.x 150, textLeft 60 and an edge offset of 1 the pointer lies at x 91. At where.x
    // 500 the sum is 441, which the clamp below brings down to 300 in a full-width drag image.
    BPoint offset(where.x - textLeft + edgeOffset.x, where.y - imageTop);
    offset.x = std::min(std::max(offset.x, 0.0f), drag.right);
    offset.y = std::min(std::max(offset.y, 0.0f), drag.bottom);
    return offset;
}

bool drag_sample_line(BView* view, const PictureExport& pictures, const SampleLine& line, BPoint where,
    const std::string& format)
{
    if (line.font == nullptr || line.text == nullptr || !line.frame.Contains(where))
        return false;
    SamplePictureGeometry geometry = measure_sample_picture(line.font, line.text, line.size);
    const BRect image = geometry.image;
    const BRect drag = drag_image_rect(image);
    // Nothing is drawn or put in a message until the pointer moves, so a plain click costs only
    // the measuring.
    if (!wait_for_drag_movement(view, where))
        return false;

    BMessage message(B_SIMPLE_DATA);
    start_sample_drag_message(&message, pictures, format, image);
    // The waterfall's MessageReceived finds the font again by this index, and ignores a drop whose
    // message lacks the line, the rectangle or the edge offset.
    message.AddInt32("glyphwise:line", line.index);
    message.AddFloat("glyphwise:size", line.size);
    message.AddPoint("glyphwise:edge_offset", geometry.edge_offset);

    rgb_color imageColor = line.color;
    imageColor.alpha = kDragImageAlpha;
    BBitmap* bitmap = draw_sample_bitmap(line.font, drag, line.text, imageColor, rgb_color{0, 0, 0, 0},
        geometry.edge_offset, true);
    // Without a bitmap only the frame is skipped; the message is still dragged and the result is
    // true.
    if (bitmap != nullptr)
        frame_drag_image(bitmap, drag, image);
    const BPoint offset = drag_image_offset(where, line.text_left, geometry.edge_offset,
        line.frame.bottom - image.bottom, drag);
    view->DragMessage(&message, bitmap, B_OP_ALPHA, offset, view);   // the drag takes the bitmap
    return true;
}
