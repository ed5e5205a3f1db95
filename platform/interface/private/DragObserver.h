// Tests only: a look at every drag a view starts, before the drag service takes it, so that a
// test can check what a program hands over (the message, the picture, where the pointer sits).
#pragma once

#include <functional>

#include <GraphicsDefs.h>
#include <Point.h>

class BBitmap;
class BHandler;
class BMessage;

namespace kit::interface {

// Called on the dragging view's thread with the window locked; the bitmap (may be NULL) is
// only lent for the call. An empty function removes the observer.
using DragObserver = std::function<void(const BMessage& message, const BBitmap* bitmap,
    drawing_mode mode, BPoint offset, BHandler* replyTo)>;
void SetDragObserver(DragObserver observer);

void NotifyDragObserver(const BMessage& message, const BBitmap* bitmap, drawing_mode mode,
    BPoint offset, BHandler* replyTo);

} // namespace kit::interface
