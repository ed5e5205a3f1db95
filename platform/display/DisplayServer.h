// The display server owns the only connection to the screen, on a thread of its own. Windows send
// requests through a queue; input comes back as protocol events through each window's EventSink.
// It knows no Xlib: the Backend does the talking. It is built of parts: the loop (DisplayLoop.h:
// thread, queue, timers, replies), input shaping (InputShaping.h) and the drag service
// (DragService.h); this is the face the window side uses.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "render/Surface.h"

#include "display/Backend.h"
#include "display/DisplayLoop.h"
#include "display/DragService.h"
#include "display/InputShaping.h"
#include "display/PixelPool.h"
#include "display/Protocol.h"

namespace kit::display {

struct WindowSpec {
    std::string title;                              // UTF-8
    IntRect frame;                                  // client area, screen coordinates
    WindowKind kind = WindowKind::Titled;
    bool resizable = true;
    bool closable = true;
    bool minimizable = true;                        // the window manager offers to minimize it
    bool zoomable = true;                           // ... and to maximize it (when resizable)
    WindowId transientFor = kNoWindow;              // floating and modal windows stay above it
    SizeLimits limits;
};

class DisplayServer final : private LoopClient {
public:
    // The server the windows share. Shared() starts it on first use with the backend the
    // environment picks and returns null (after one clear line on stderr) when no screen opens.
    static DisplayServer* Shared();                              // any thread
    static DisplayServer* SharedIfRunning();                     // any thread; never starts one
    static status_t StartShared(BackendKind kind);               // any thread; B_BUSY if another kind runs
    static status_t StartShared(BackendKind kind, std::unique_ptr<Backend> backend);   // a backend made to measure
    // Begins opening the server Shared() would start, on its display thread, and returns at
    // once; Shared(), SharedIfRunning(), StartShared() and StopShared() wait for the opening to
    // end. Called as the application object is made. Nothing when a server runs, is opening or
    // failed to open, or the environment names no screen. Any thread.
    static void BeginSharedStart();
    // Any thread; ends every window's events. Windows still open keep a server that drops
    // their requests.
    static void StopShared();

    explicit DisplayServer(std::unique_ptr<Backend> backend);
    ~DisplayServer();                                            // stops the thread
    DisplayServer(const DisplayServer&) = delete;
    DisplayServer& operator=(const DisplayServer&) = delete;

    status_t Start();                                            // opens the backend on the new display thread
    status_t BeginStart();                                       // the same, without waiting for the opening
    status_t FinishStart();                                      // waits for it, after BeginStart
    void Stop();                                                 // any thread but the display thread
    BackendKind Kind() const { return fKind; }
    void SetKind(BackendKind kind) { fKind = kind; }

    // Used for WM_CLASS: "application/x-vnd.QZ-Glyphwise" gives "glyphwise", "Glyphwise".
    void SetApplicationSignature(const std::string& signature);  // any thread; before the first window

    // --- requests: any thread, never block on the display thread
    // The sink receives the window's events until DestroyWindow returns; it is not owned.
    WindowId CreateWindow(const WindowSpec& windowSpec, EventSink* sink);
    // After it returns the sink is never called again (called from inside the sink, it only stops
    // later deliveries).
    void DestroyWindow(WindowId window);
    void SetTitle(WindowId window, const std::string& title);
    void Show(WindowId window);
    void Hide(WindowId window);
    void MoveTo(WindowId window, int32 x, int32 y);
    void ResizeTo(WindowId window, int32 width, int32 height);
    void SetSizeLimits(WindowId window, const SizeLimits& limits);
    void Activate(WindowId window);
    // Copies the damaged part of the back buffer now; the caller may reuse the buffer at once.
    // Scrolls the back buffer went through since the last present come first (the screen moves
    // its own pixels), handed over with the present in one go.
    void Present(WindowId window, const render::Surface& backBuffer, const std::vector<IntRect>& damage,
        const std::vector<ScrollAreaRequest>& scrollsFirst = {});
    // A window's back buffer (device pixels): memory the backend reads itself where it can (a
    // shared segment on X11), else plain memory. Null when no memory is to be had.
    std::shared_ptr<WindowBuffer> MakeBackBuffer(int32 width, int32 height);
    // The same as above from such a buffer. A shared one sends only the rectangles: the window
    // must write it only between its BeginWriting and EndWriting (WindowBuffer.h), and must have
    // told it of every scroll in scrollsFirst (ScrollAhead).
    void Present(WindowId window, const std::shared_ptr<WindowBuffer>& backBuffer, const std::vector<IntRect>& damage,
        const std::vector<ScrollAreaRequest>& scrollsFirst = {});
    void GrabPointer(WindowId window, bool grab);                // pointer and keys go to the window only
    // The window moves with the pointer, its (hotX, hotY) under it, until follow is false or the
    // window goes (a drag image).
    void FollowPointer(WindowId window, int32 hotX, int32 hotY, bool follow = true);
    void Beep();
    // Any request of the table, as is: a new request needs no wrapper of its own.
    void Send(Request request);
    void SendAll(std::vector<Request>& requests);                // in order, waking the display thread once

    // --- state: any thread. Everything a window sends or hears is in the program's units; the
    // server converts to and from the screen's device pixels, Scale() of them per unit each way
    // (1 until the backend is open). Present takes a back buffer of Scale() pixels per unit.
    int32 Scale() const;
    PointerState Pointer() const;                                // in units
    // How often threads other than the display thread have asked for the pointer: a view that
    // tracks the mouse by polling shows here.
    uint64 PointerReads() const { return fPointerReads.load(); }
    ScreenInfo Screen() const;                                   // in units, with the scale
    // Waits until every request sent before the call is handled, has reached the screen and the
    // events it caused are delivered. False on timeout or when the server is not running.
    bool Sync(bigtime_t timeout = 5000000);
    // Grows with every request and every delivered event: equal values around a check mean
    // nothing happened in between.
    uint64 Activity() const { return fLoop.Activity(); }
    bool QueueEmpty() const;                                     // all handled, no event on its way

    // The loop, for timers (run on the display thread; pending ones do not keep the server from
    // being idle, a running one does), messages to the program's handlers with replies, and the
    // screen's time of the last input event delivered (DisplayLoop.h, BackendHost.h).
    DisplayLoop& Loop() { return fLoop; }

private:
    // ^LoopClient, display thread
    status_t OpenOnLoop() override;
    void CarryOut(Request& request, std::vector<Event>& events) override;
    void Deliver(std::vector<Event>& events) override;
    void WaitEvents(std::vector<Event>& events, int wakeFd, bigtime_t timeout) override;

    // Display thread: one request. A request the server does not take part in goes to the
    // backend's method for it; a table entry marked Server needs an overload here.
    template <class R> void Carry(R& request, std::vector<Event>&) { fBackend->Carry(request); }
    void Carry(DestroyWindowRequest& request, std::vector<Event>& events);
    void Carry(FollowPointerRequest& request, std::vector<Event>& events);
    void Carry(PresentRequest& request, std::vector<Event>& events);   // keeps the pixels' memory
    void Carry(StartDragRequest& request, std::vector<Event>& events);  // shows the image, then the backend
    PointerState DevicePointer() const { return fInput.DevicePointer(); }   // any thread

    DisplayLoop fLoop;                                           // outlives the backend, its host
    std::unique_ptr<Backend> fBackend;                           // guarded by fLock against Stop's reset
    BackendKind fKind = BackendKind::X11;

    mutable std::mutex fLock;                                    // guards everything below
    std::condition_variable fDelivered;                          // fDelivering changed
    std::unordered_map<WindowId, EventSink*> fSinks;
    WindowId fDelivering = kNoWindow;
    ScreenInfo fScreen;                                          // device pixels, as the backend gave it
    std::string fResName = "glyphwise";
    std::string fResClass = "Glyphwise";

    InputShaping fInput;                                         // display thread, but its pointer: any
    std::unique_ptr<DragService> fDrag;                          // display thread
    PixelPool fPixels;                                           // presented pixels' memory, for reuse
    mutable std::atomic<uint64> fPointerReads{0};
    std::atomic<WindowId> fNextWindow{1};
    int32 fDeviceScale = 1;                                      // display thread: fScreen.scale
    std::atomic<int32> fUnitScale{1};                            // the same, for any thread
};

} // namespace kit::display
