// The Wayland backend: libwayland-client on the display thread only.
// [x] xdg-shell toplevels: title, app id, size limits, parents for choosers and alerts
// [x] server-side frames through xdg-decoration where the compositor offers them
// [x] wl_shm buffers (a few per window, reused), damage_buffer, frame callbacks pacing commits
// [x] pointer, buttons, wheel and smooth scrolling, keys through xkbcommon, repeat, cursors
// [x] menus as xdg_popup with a grab, placed by xdg_positioner   [x] the output's integer scale
// [x] the clipboard and the primary selection both ways (WaylandSelections.cpp)
// [x] drags through the data device, the image as the drag icon (WaylandDrag.cpp)
// [x] text-input-v3: the caret rectangle, the composition over the caret, commits (WaylandTextInput.cpp)
#pragma once

#include <memory>

#include "display/Backend.h"

namespace kit::display::wayland {

struct WaylandState;

class WaylandBackend : public Backend {
public:
    WaylandBackend();
    ~WaylandBackend() override;

    // ^Backend
    status_t Open() override;
    ScreenInfo Screen() const override;
    void WaitEvents(std::vector<Event>& out, int wakeFd, bigtime_t timeout) override;
    std::shared_ptr<WindowBuffer> MakeWindowBuffer(int32 width, int32 height) override;
    void CreateWindow(const CreateWindowRequest&) override;   // WaylandWindows.cpp, as the rest
    void DestroyWindow(const DestroyWindowRequest&) override;
    void Present(const PresentRequest&) override;
    void ScrollArea(const ScrollAreaRequest&) override;
    void SetTitle(const SetTitleRequest&) override;
    void Show(const ShowWindowRequest&) override;
    void Hide(const HideWindowRequest&) override;
    void Move(const MoveWindowRequest&) override;
    void Resize(const ResizeWindowRequest&) override;
    void SetSizeLimits(const SetSizeLimitsRequest&) override;
    void GrabPointer(const GrabPointerRequest&) override;
    void SetCursor(const SetCursorRequest&) override;
    void SetTextInput(const SetTextInputRequest&) override;   // WaylandTextInput.cpp
    void SetCaretSpot(const SetCaretSpotRequest&) override;
    void StartDrag(const StartDragRequest&) override;        // WaylandDrag.cpp
    void OwnSelection(const OwnSelectionRequest&) override;   // WaylandSelections.cpp
    void ReadSelection(const ReadSelectionRequest&) override;
    void CancelSelectionRead(const CancelSelectionReadRequest&) override;

private:
    bool RoundTrip(bigtime_t timeout);
    bool ReadConnection(int wakeFd, bigtime_t timeout);
    void CheckConnection();
    void UpdateActivation(std::vector<Event>& out);

    std::unique_ptr<WaylandState> f;
};

} // namespace kit::display::wayland
