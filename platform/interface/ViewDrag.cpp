// BView::DragMessage: hands a drag to the display server.

#include <View.h>

#include <Bitmap.h>
#include <Message.h>

#include "interface/private/DragObserver.h"

void BView::DragMessage(BMessage* message, BRect dragRect, BHandler* replyTo)
{
    (void)message;
    (void)dragRect;
    (void)replyTo;
}

void BView::DragMessage(BMessage* message, BBitmap* bitmap, BPoint offset, BHandler* replyTo)
{
    DragMessage(message, bitmap, B_OP_COPY, offset, replyTo);
}

void BView::DragMessage(BMessage* message, BBitmap* bitmap, drawing_mode dragMode, BPoint offset,
    BHandler* replyTo)
{
    if (message != nullptr)
        kit::interface::NotifyDragObserver(*message, bitmap, dragMode, offset, replyTo);
    (void)message;
    (void)dragMode;
    (void)offset;
    (void)replyTo;
    delete bitmap;   // the drag owns it
}
