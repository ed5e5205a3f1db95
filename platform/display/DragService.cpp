// The drag's image window and the window that follows the pointer.
#include "display/DragService.h"

#include "display/DragSession.h"

namespace kit::display {

// Any image left from an earlier drag is taken down first, so at most one image window is held.
// The new window is created, filled and shown before the backend starts, and r.image gives the
// backend its id.
void DragService::StartDrag(StartDragRequest& r, WindowId imageWindow, const PointerState& pointer,
    const std::string& resName, const std::string& resClass)
{
    DragEnded();
    const DragImage* image = r.session != nullptr ? &r.session->Image() : nullptr;
    if (image != nullptr && image->pixels.Width() > 0) {
        // The image window is the server's own: no sink, and it goes when the drag ends.
        const render::PixelBuffer& pixels = image->pixels;
        // Puts the hot spot under the pointer: with the pointer at 500,300 and a hot spot of 16,8
        // the window's corner lands at 484,292.
        CreateWindowRequest create{imageWindow, "drag", IntRect{pointer.x - r.hotX, pointer.y - r.hotY, pixels.Width(),
            pixels.Height()}, WindowKind::DragImage, false, false, kNoWindow, SizeLimits{}, resName, resClass};
        fBackend.CreateWindow(create);
        PresentRequest present{imageWindow, pixels.Width(), pixels.Height(),
            {IntRect{0, 0, pixels.Width(), pixels.Height()}}, {}, {}};
        render::Surface view = pixels.View();
        present.pixels.assign(reinterpret_cast<const uint32*>(view.bits),
            reinterpret_cast<const uint32*>(view.bits) + static_cast<size_t>(pixels.Width()) * pixels.Height());
        fBackend.Present(present);
        fBackend.Show(ShowWindowRequest{imageWindow});
        fDragImage = fFollower = imageWindow;
        fHotX = r.hotX;
        fHotY = r.hotY;
        r.image = imageWindow;
    }
    fBackend.StartDrag(r);
}

void DragService::DragEnded()
{
    // A second call, or the end of a drag that had no image, does nothing.
    if (fDragImage == kNoWindow)
        return;
    // Follow may have put another window under the pointer meanwhile; that one goes on following.
    if (fFollower == fDragImage)
        fFollower = kNoWindow;
    fBackend.DestroyWindow(DestroyWindowRequest{fDragImage});
    fDragImage = kNoWindow;
}

void DragService::Follow(const FollowPointerRequest& r, const PointerState& pointer)
{
    // A request to stop counts only for the window that follows now: stopping window 7 while 9
    // follows leaves 9 in place.
    fFollower = r.follow ? r.window : (fFollower == r.window ? kNoWindow : fFollower);
    fHotX = r.hotX;
    fHotY = r.hotY;
    MoveFollower(pointer);
}

void DragService::PointerMoved(const PointerState& pointer)
{
    MoveFollower(pointer);
}

void DragService::WindowDestroyed(WindowId window)
{
    if (fFollower == window)
        fFollower = kNoWindow;
}

void DragService::MoveFollower(const PointerState& pointer)
{
    if (fFollower == kNoWindow)
        return;
    fBackend.Move(MoveWindowRequest{fFollower, pointer.x - fHotX, pointer.y - fHotY});
}

} // namespace kit::display
