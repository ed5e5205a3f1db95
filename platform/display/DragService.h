// The display server's part in a drag, on the display thread: the image window it shows under
// the pointer when the drag starts and takes away when the pointer's part ends, and any window
// kept under the pointer (FollowPointer). The backend carries the drag itself; the later
// answers to a drop go through its BackendHost (DragSession.h: ConvertLater and the others).
#pragma once

#include <string>

#include "display/Backend.h"
#include "display/InputShaping.h"
#include "display/Protocol.h"

namespace kit::display {

class DragService {
public:
    explicit DragService(Backend& backend) : fBackend(backend) {}

    // The drag's image (when it has one) as a window of its own, id imageWindow, under the
    // pointer; then the backend's drag. resName and resClass are the program's WM_CLASS.
    void StartDrag(StartDragRequest& request, WindowId imageWindow, const PointerState& pointer,
        const std::string& resName, const std::string& resClass);
    void DragEnded();                                            // the image goes
    void Follow(const FollowPointerRequest& request, const PointerState& pointer);
    bool Following() const { return fFollower != kNoWindow; }
    void PointerMoved(const PointerState& pointer);              // the follower goes with it
    void WindowDestroyed(WindowId window);                       // before the backend's DestroyWindow

private:
    void MoveFollower(const PointerState& pointer);

    Backend& fBackend;
    WindowId fFollower = kNoWindow;                              // kept under the pointer
    WindowId fDragImage = kNoWindow;
    int32 fHotX = 0, fHotY = 0;
};

} // namespace kit::display
