// An in-memory screen for tests: windows are pixel buffers stacked on a grey background, input is
// injected at screen points and routed like a window system would route it.
// [x] windows, stacking, focus   [x] pointer, wheel, keys   [x] pixels, screenshots
// [x] menus, pointer grabs, drag images (blended by their alpha)   [ ] decorations
// [x] clipboard and primary selection, with a scripted other program
// [x] drops of files from another program, scripted
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "render/Surface.h"

#include "display/Backend.h"
#include "display/DragSession.h"
#include "display/headless/HeadlessSelections.h"

namespace kit::display::headless {

// Input as a person or a window manager would give it; points are screen coordinates.
struct PointerInput { enum Kind : uint8 { Move, Down, Up, Wheel } kind; int32 x, y; uint32 button; float wheelX, wheelY; bigtime_t when; };
struct KeyInput { bool down; std::string bytes; int32 key; uint32 modifiers; int32 rawChar; bigtime_t when; };  // to the focused window
struct ModifiersInput { uint32 modifiers; };                                      // modifiers held from now on
struct WindowInput { enum Kind : uint8 { UserMove, UserResize, CloseBox } kind; WindowId window; int32 a, b; };
// Another program drops files (a text/uri-list, taken as it comes) at a screen point.
struct PeerDropInput { int32 x, y; std::string uriList; };

// Another program's window that takes drops, scripted: it lies below every window of the program
// and answers a drop the way a real one would, through the drag session (HeadlessDrag.cpp).
struct ForeignTarget {
    enum class Kind : uint8 { Picking, DirectSave };
    Kind kind = Kind::Picking;
    IntRect frame;                       // screen coordinates
    std::vector<std::string> wanted;     // Picking: its own order of types (text/uri-list too)
    bool asksWhileMoving = false;        // Picking: asks for the URI list as soon as the pointer is over it
    std::string folder;                  // DirectSave: the folder it shows
    std::string name;                    // DirectSave: the name it writes back; empty: the suggested one
    std::string uri;                     // DirectSave: a whole URI of its own instead of folder and name
};

// What a foreign target got.
struct ForeignDrop {
    size_t target = 0;                   // its index, in the order the targets were added
    bool whileMoving = false;            // asked before the drop
    std::string type;                    // Picking: the type taken; empty when none matched
    status_t status = B_ERROR;           // Picking
    std::string bytes;                   // Picking: the data received
    DirectSaveAnswer answer = DirectSaveAnswer::Error;   // DirectSave
    std::string suggestedName;           // DirectSave: what the drag proposed
    std::string savedPath;               // DirectSave: where the file went, on success
};

// What a test may learn about a window.
struct WindowInfo {
    WindowId id = kNoWindow;
    std::string title;
    IntRect frame;
    WindowKind kind = WindowKind::Titled;
    bool visible = false;
    bool focused = false;
    WindowId transientFor = kNoWindow;
    SizeLimits limits;
    CursorKind cursor = CursorKind::Arrow;
    bool takesText = false;                                      // its focused view takes typed text
    int32 caretX = 0, caretBaseline = 0, caretLineHeight = 0;   // as the window last told
};

class HeadlessBackend : public Backend {
public:
    static constexpr int32 kDefaultWidth = 1280;
    static constexpr int32 kDefaultHeight = 1024;
    static constexpr uint32 kBackground = 0xff808080;            // opaque mid grey

    HeadlessBackend(int32 width = kDefaultWidth, int32 height = kDefaultHeight, int32 scale = 1);

    // ^Backend
    status_t Open() override;
    ScreenInfo Screen() const override;
    void WaitEvents(std::vector<Event>& out, int wakeFd, bigtime_t timeout) override;
    void CreateWindow(const CreateWindowRequest&) override;
    void DestroyWindow(const DestroyWindowRequest&) override;
    void Present(const PresentRequest&) override;
    void ScrollArea(const ScrollAreaRequest&) override;
    void SetTitle(const SetTitleRequest&) override;
    void Show(const ShowWindowRequest&) override;
    void Hide(const HideWindowRequest&) override;
    void Move(const MoveWindowRequest&) override;
    void Resize(const ResizeWindowRequest&) override;
    void SetSizeLimits(const SetSizeLimitsRequest&) override;
    void Activate(const ActivateWindowRequest&) override;
    void GrabPointer(const GrabPointerRequest&) override;
    void Beep(const BeepRequest&) override;
    void SetTextInput(const SetTextInputRequest&) override;
    void SetCaretSpot(const SetCaretSpotRequest&) override;
    void SetCursor(const SetCursorRequest&) override;
    void OwnSelection(const OwnSelectionRequest& r) override { fSelections.Own(r); }
    void ReadSelection(const ReadSelectionRequest& r) override { fSelections.Read(r); }
    void CancelSelectionRead(const CancelSelectionReadRequest& r) override { fSelections.Cancel(r); }
    void StartDrag(const StartDragRequest&) override;

    // --- the test side: display thread (run on the loop, HeadlessControl.h); the events go to
    // out. Built into kit_display_testing only.
    void Inject(const PointerInput&, std::vector<Event>& out);
    void Inject(const KeyInput&, std::vector<Event>& out);
    void Inject(const ModifiersInput&, std::vector<Event>& out);
    void Inject(const WindowInput&, std::vector<Event>& out);
    void Inject(const PeerDropInput&, std::vector<Event>& out);   // HeadlessFileDrop.cpp

    // --- the test side: any thread
    BackendHost* Loop() const { return Host(); }                // the display loop it runs on
    uint32 ReadPixel(int32 x, int32 y) const;                   // 0xAARRGGBB; background off-screen
    render::PixelBuffer CaptureScreen() const;                   // every visible window, stacked
    std::vector<WindowInfo> Windows() const;                     // bottom to top
    int32 Beeps() const;
    WindowId PointerGrab() const;                                // the window that grabbed pointer and keys, if any
    CursorKind PointerShape() const;                             // of the window under the pointer
    HeadlessSelections& Selections() { return fSelections; }    // the scripted other program
    // Other programs' drop targets (any thread); what they got, in the order it came.
    size_t AddForeignTarget(const ForeignTarget& target);
    void ClearForeignTargets();
    std::vector<ForeignDrop> ForeignDrops() const;
    bool Dragging() const;                                       // a drag's pointer part is under way
    // Every drag the program started on this screen, in order: its message, image, hot spot
    // and reply handler, as the display got them.
    std::vector<std::shared_ptr<const DragSession>> StartedDrags() const;
    // The fake server clock: milliseconds since the screen opened, one more at least for each
    // input, so input times are unique and increasing, as a test's other programs expect.
    ServerTime LastServerTime() const;

private:
    struct Window {
        WindowInfo info;
        bool resizable = true;
        bool closable = true;
        render::PixelBuffer pixels;
    };

    Window* Find(WindowId id);
    const Window* TopWindowAt(int32 x, int32 y) const;
    void Raise(WindowId id);
    void Focus(WindowId id, bigtime_t when);
    void ResizeLocked(Window& window, int32 width, int32 height, bigtime_t when);
    void Route(const PointerInput& r, std::vector<Event>& out, ServerTime stamp);
    ServerTime NextServerTime();                                 // locked
    // The drag, locked (HeadlessDrag.cpp): the pointer over a foreign target, the release, Escape.
    void DragMoved(int32 x, int32 y);
    void DragReleased(int32 x, int32 y, bigtime_t when, std::vector<Event>& out);
    void CancelDrag(std::vector<Event>& out);
    const ForeignTarget* ForeignTargetAt(int32 x, int32 y, size_t* index) const;
    void Record(ForeignDrop drop);                               // any thread, unlocked

    int32 fWidth, fHeight;
    int32 fScale;                                                // device pixels per unit
    mutable std::mutex fLock;                                    // guards everything below
    std::vector<Window> fWindows;                                // bottom to top
    std::vector<Event> fPending;                                 // events the requests caused
    WindowId fFocus = kNoWindow;
    WindowId fUnderPointer = kNoWindow;
    WindowId fGrab = kNoWindow;                                 // holds the press, or grabbed the pointer
    bool fExplicitGrab = false;
    int32 fPointerX = 0, fPointerY = 0;
    uint32 fButtons = 0;
    uint32 fModifiers = 0;
    int32 fBeeps = 0;
    HeadlessSelections fSelections;                              // locks itself
    bigtime_t fEpoch = 0;                                        // when the screen opened
    ServerTime fServerTime = 0;                                  // the last time handed out

    std::shared_ptr<DragSession> fDrag;                          // the drag whose button is held
    WindowId fDragSource = kNoWindow;
    int32 fDragHotX = 0, fDragHotY = 0;
    std::vector<ForeignTarget> fForeign;
    std::vector<bool> fAskedWhileMoving;                         // per foreign target, this drag
    std::vector<ForeignDrop> fForeignDrops;
    std::vector<std::shared_ptr<const DragSession>> fStartedDrags;
};

} // namespace kit::display::headless
