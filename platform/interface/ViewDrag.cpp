// BView::DragMessage: hands a drag to the display server, which shows its image under the
// pointer and carries it to a drop target (a view of this program, or another program).

#include <View.h>

#include <math.h>

#include <Bitmap.h>
#include <Message.h>
#include <Messenger.h>
#include <Window.h>

#include "display/DragSession.h"
#include "interface/private/BitmapPrivate.h"
#include "interface/private/WindowPrivate.h"

namespace {

using kit::display::DragImage;

constexpr uint32 kOutlineColour = 0xff303030;   // the rectangle form's frame: dark grey, opaque

// The bitmap's pixels as the drag image: with B_OP_ALPHA its alpha makes it translucent; in
// every other mode the picture is opaque, as it would be drawn in that mode.
bool ImageFromBitmap(const BBitmap* bitmap, drawing_mode mode, DragImage& image)
{
    kit::render::ImageSource source = kit::interface::BitmapAccess::Source(bitmap);
    if (source.bits == nullptr || !image.pixels.Resize(source.width, source.height))
        return false;
    kit::render::Surface to = image.pixels.View();
    for (int32 y = 0; y < source.height; y++) {
        const uint8* row = source.bits + static_cast<size_t>(y) * source.bytesPerRow;
        for (int32 x = 0; x < source.width; x++) {
            uint32 pixel = 0;
            switch (source.format) {
                case kit::render::ImageFormat::BGRA32:
                    pixel = reinterpret_cast<const uint32*>(row)[x];
                    break;
                case kit::render::ImageFormat::CMAP8:
                    pixel = source.palette != nullptr ? source.palette[row[x]] : 0;
                    break;
                case kit::render::ImageFormat::Gray8:
                    pixel = 0xff000000u | row[x] * 0x010101u;
                    break;
            }
            if (mode != B_OP_ALPHA)
                pixel |= 0xff000000u;
            *to.Pixel(x, y) = pixel;
        }
    }
    return true;
}

// The rectangle form: a one-pixel frame, see-through inside.
bool OutlineImage(int32 width, int32 height, DragImage& image)
{
    if (!image.pixels.Resize(width, height))
        return false;
    kit::render::Surface to = image.pixels.View();
    for (int32 y = 0; y < height; y++) {
        for (int32 x = 0; x < width; x++) {
            bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            *to.Pixel(x, y) = edge ? kOutlineColour : 0;
        }
    }
    return true;
}

// Starts the drag in the display server; false (nothing started) when the view is in no window
// on a screen, or another drag is under way.
bool StartDrag(BView* view, BMessage* message, DragImage image, BHandler* replyTo)
{
    BWindow* window = view->Window();
    if (message == nullptr || window == nullptr)
        return false;
    kit::interface::WindowData& data = kit::interface::WindowAccess::Data(window);
    if (data.server == nullptr || data.id == kit::display::kNoWindow)
        return false;
    BMessenger replies(replyTo != nullptr ? replyTo : view);
    int32 hotX = image.hotX, hotY = image.hotY;
    std::shared_ptr<kit::display::DragSession> session
        = kit::display::StartDragSession(*message, replies, std::move(image));
    if (session == nullptr)
        return false;   // one drag at a time: this one is refused
    data.server->Send(kit::display::StartDragRequest{session, data.id, kit::display::kNoWindow, hotX, hotY});
    return true;
}

int32 Round(float value)
{
    return static_cast<int32>(floorf(value + 0.5f));
}

} // namespace

void BView::DragMessage(BMessage* message, BRect dragRect, BHandler* replyTo)
{
    if (Window() == nullptr)
        return;
    BRect screenRect = ConvertToScreen(dragRect);
    DragImage image;
    int32 width = Round(screenRect.Width()) + 1, height = Round(screenRect.Height()) + 1;
    if (width > 0 && height > 0)
        OutlineImage(width, height, image);
    // The rectangle keeps its place relative to the pointer.
    kit::display::DisplayServer* server = kit::interface::WindowAccess::Server(Window());
    kit::display::PointerState pointer = server != nullptr ? server->Pointer() : kit::display::PointerState{};
    image.hotX = pointer.x - Round(screenRect.left);
    image.hotY = pointer.y - Round(screenRect.top);
    StartDrag(this, message, std::move(image), replyTo);
}

void BView::DragMessage(BMessage* message, BBitmap* bitmap, BPoint offset, BHandler* replyTo)
{
    DragMessage(message, bitmap, B_OP_COPY, offset, replyTo);
}

void BView::DragMessage(BMessage* message, BBitmap* bitmap, drawing_mode dragMode, BPoint offset,
    BHandler* replyTo)
{
    // The bitmap is the drag's from here on: its pixels are copied and it goes.
    DragImage image;
    BPoint origin(0, 0);
    if (bitmap != nullptr) {
        ImageFromBitmap(bitmap, dragMode, image);
        origin = bitmap->Bounds().LeftTop();
    }
    delete bitmap;
    image.hotX = Round(offset.x - origin.x);
    image.hotY = Round(offset.y - origin.y);
    StartDrag(this, message, std::move(image), replyTo);
}
