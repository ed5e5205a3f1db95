// The X11 backend: Xlib on the display thread only, so the connection needs no Xlib locking.
// [x] top-level windows, UTF-8 titles, WM_CLASS, close box, size hints, window types, transients
// [x] present from the window's own MIT-SHM buffer (local servers) or banded XPutImage   [x] mouse, wheel, keys, focus
// [x] resize, move, expose (repainted from the front buffer)     [x] XIM over the spot   [x] cursors
// [x] menus (override-redirect, pointer grab)   [x] drag images (ARGB with a compositor, else shaped)
// [x] CLIPBOARD and PRIMARY (INCR both ways)   [x] scrolling on the server (X11Scroll.cpp)
// [x] drags: drops on our own windows, XDND 5 source with direct save and URI lists (X11Drag.cpp)
// [x] drops of files from other programs: XDND 5 target for text/uri-list (X11DropTarget.cpp)
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "display/Backend.h"

union _XEvent;

namespace kit::display::x11 {

struct X11State;   // Xlib types stay behind this (X11Internal.h)
struct NativeWindow;
class X11Windows;
class X11TextInput;
class X11Cursors;
class SelectionTransfers;
class X11Selections;
class X11Drag;
class X11DropTarget;

class X11Backend : public Backend {
public:
    X11Backend();
    ~X11Backend() override;

    // ^Backend
    status_t Open() override;
    ScreenInfo Screen() const override;
    void WaitEvents(std::vector<Event>& out, int wakeFd, bigtime_t timeout) override;
    std::shared_ptr<WindowBuffer> MakeWindowBuffer(int32 width, int32 height) override;   // a shared segment with MIT-SHM
    void CreateWindow(const CreateWindowRequest&) override;
    void DestroyWindow(const DestroyWindowRequest&) override;
    void Present(const PresentRequest&) override;
    void ScrollArea(const ScrollAreaRequest&) override;   // X11Scroll.cpp
    void SetTitle(const SetTitleRequest&) override;
    void Show(const ShowWindowRequest&) override;
    void Hide(const HideWindowRequest&) override;
    void Move(const MoveWindowRequest&) override;
    void Resize(const ResizeWindowRequest&) override;
    void SetSizeLimits(const SetSizeLimitsRequest&) override;
    void Activate(const ActivateWindowRequest&) override;
    void GrabPointer(const GrabPointerRequest&) override;
    void Beep(const BeepRequest&) override;
    void SyncScreen(const SyncScreenRequest&) override;
    void SetTextInput(const SetTextInputRequest&) override;
    void SetCaretSpot(const SetCaretSpotRequest&) override;
    void SetCursor(const SetCursorRequest&) override;
    void OwnSelection(const OwnSelectionRequest&) override;   // X11Selections.cpp does the work
    void ReadSelection(const ReadSelectionRequest&) override;
    void CancelSelectionRead(const CancelSelectionReadRequest&) override;
    void StartDrag(const StartDragRequest&) override;        // X11Drag.cpp does the work

    // Any thread: the input method server's window while one serves us, else 0.
    unsigned long InputMethodServer() const;

    // X11Events.cpp: the one place where X events become protocol events.
    void Translate(union _XEvent& event, std::vector<Event>& out);

private:
    void SetIcon(const NativeWindow& w, const std::string& name);   // _NET_WM_ICON, read once
    // A window's native part gone. Forget drops what is left of it; a window that another
    // program destroyed is first told as its close box would tell it (if it has one).
    void Forget(NativeWindow& w);
    void WindowDestroyedByOthers(NativeWindow& w, std::vector<Event>& out);
    // After a shared present: its read is held until the server is seen past the put, rather
    // than waited for with a round trip; a writer that would wait asks for the round trip.
    void HoldUntilRead(NativeWindow& w, const SharedPresent& read);
    std::function<void()> HurryFor(WindowId window);

    // How a window's thread reaches the display thread to end its held reads: null once the
    // backend goes, under the lock, so a hurry under way is waited for.
    struct ReadHurry {
        std::mutex lock;
        X11Backend* backend = nullptr;
        BackendHost* host = nullptr;
    };
    std::shared_ptr<ReadHurry> fReadHurry = std::make_shared<ReadHurry>();

    // The input method opens with the first picture put on the screen, or before it when a
    // window takes the focus or text, or a key comes: Xlib's local method reads the locale's
    // whole compose table (some 15 ms of processor), which the start need not carry.
    void StartInputOnce();

    std::unique_ptr<X11State> f;                      // the connection
    std::unique_ptr<X11Windows> fWindows;
    std::unique_ptr<X11TextInput> fInput;
    std::unique_ptr<X11Cursors> fCursors;
    std::unique_ptr<SelectionTransfers> fTransfers;   // every owned selection's large replies
    std::unique_ptr<X11Selections> fSelections;       // CLIPBOARD and PRIMARY, and reading them
    std::unique_ptr<X11Drag> fDrag;                   // the program's drags, XdndSelection
    std::unique_ptr<X11DropTarget> fDropTarget;       // other programs' drags of files onto our windows
    std::vector<unsigned long> fIcon;                 // _NET_WM_ICON's value, read once
    bool fIconRead = false;
    bool fInputStarted = false;
};

} // namespace kit::display::x11
