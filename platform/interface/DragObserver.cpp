/*
 * Keeps one observer for the whole process; setting another replaces it. A notification copies it
 * under the lock but calls it after release, so an observer may call SetDragObserver() without
 * deadlock.
 */
#include "interface/private/DragObserver.h"

#include <mutex>

namespace kit::interface {

namespace {

std::mutex sObserverLock;
DragObserver sObserver;

} // namespace

void SetDragObserver(DragObserver observer)
{
    std::lock_guard<std::mutex> guard(sObserverLock);
    sObserver = std::move(observer);
}

void NotifyDragObserver(const BMessage& message, const BBitmap* bitmap, drawing_mode mode,
    BPoint offset, BHandler* replyTo)
{
    DragObserver observer;
    {
        std::lock_guard<std::mutex> guard(sObserverLock);
        observer = sObserver;
    }
    if (observer)
        observer(message, bitmap, mode, offset, replyTo);
}

} // namespace kit::interface
