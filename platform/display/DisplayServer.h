// The display server owns the only connection to the screen, on a thread of its own. Windows send
// requests through a queue; input comes back as protocol events through each window's EventSink.
// It knows no Xlib: the Backend does the talking. Start reading at Run() in DisplayServer.cpp.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "render/Surface.h"

#include "display/Backend.h"
#include "display/BackendHost.h"
#include "display/InputShaping.h"
#include "display/Protocol.h"
#include "display/Replies.h"
#include "display/TimerQueue.h"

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

class DisplayServer {
public:
    // The server the windows share. Shared() starts it on first use with the backend the
    // environment picks and returns null (after one clear line on stderr) when no screen opens.
    static DisplayServer* Shared();                              // any thread
    static DisplayServer* SharedIfRunning();                     // any thread; never starts one
    static status_t StartShared(BackendKind kind);               // any thread; B_BUSY if another kind runs
    static status_t StartShared(BackendKind kind, std::unique_ptr<Backend> backend);   // a backend made to measure
    // Any thread; ends every window's events. Windows still open keep a server that drops
    // their requests.
    static void StopShared();

    explicit DisplayServer(std::unique_ptr<Backend> backend);
    ~DisplayServer();                                            // stops the thread
    DisplayServer(const DisplayServer&) = delete;
    DisplayServer& operator=(const DisplayServer&) = delete;

    status_t Start();                                            // opens the backend on the new display thread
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

    // --- timers: any thread. The callback runs on the display thread (TimerQueue.h), first after
    // delay and, with repeat, every delay from then on, until cancelled. Pending timers do not
    // keep the server from being idle; a running one does. kNoTimer from a stopped server.
    TimerId AddTimer(bigtime_t delay, TimerCallback callback, bool repeat = false);
    TimerId AddTimerAt(bigtime_t deadline, TimerCallback callback);   // once, at a system_time()
    // True when the timer was still due. After it returns the callback never runs again (from
    // another thread it waits for a run in progress to end).
    bool CancelTimer(TimerId timer);

    // --- messages to the program's handlers, with replies (Replies.h): any thread; the server
    // never waits for a handler. done runs once on the display thread: with the reply, at the
    // timeout without it (a later reply is dropped), or with the delivery's error. kNoReply (and
    // nothing sent) from a stopped server.
    ReplyId SendToHandler(const BMessenger& target, const BMessage& message, bigtime_t timeout, ReplyCallback done);
    // True when done had not run; it never will, and what it holds is freed.
    bool CancelReply(ReplyId reply);
    size_t PendingReplyCount() const { return fReplies.Count(); }

    // --- state: any thread. Everything a window sends or hears is in the program's units; the
    // server converts to and from the screen's device pixels, Scale() of them per unit each way
    // (1 until the backend is open). Present takes a back buffer of Scale() pixels per unit.
    int32 Scale() const;
    PointerState Pointer() const;                                // in units
    // How often threads other than the display thread have asked for the pointer: a view that
    // tracks the mouse by polling shows here.
    uint64 PointerReads() const { return fPointerReads.load(); }
    ScreenInfo Screen() const;                                   // in units, with the scale
    // The screen's time of the last input event delivered (0 before the first): the time for
    // selection ownership and the drag protocol.
    ServerTime LastUserTime() const { return fInput.LastUserTime(); }
    // Waits until every request sent before the call is handled and the events it caused are
    // delivered. False on timeout or when the server is not running.
    bool Sync(bigtime_t timeout = 5000000);
    // Grows with every request and every delivered event: equal values around a check mean
    // nothing happened in between.
    uint64 Activity() const { return fActivity.load(); }
    bool QueueEmpty() const;                                     // all handled, no event on its way

private:
    using Work = std::variant<Request, LoopTask>;                // a request, or the host's work

    void Run();
    void Dispatch(Work& work, std::vector<Event>& events);
    void Enqueue(Work work);                                     // any thread; dropped once stopping
    // Display thread: one request. A request the server does not take part in goes to the
    // backend's method for it; a table entry marked Server needs an overload here.
    template <class R> void Carry(R& request, std::vector<Event>&) { fBackend->Carry(request); }
    void Carry(DestroyWindowRequest& request, std::vector<Event>& events);
    void Carry(FollowPointerRequest& request, std::vector<Event>& events);
    void Carry(PresentRequest& request, std::vector<Event>& events);   // keeps the pixels' memory
    void Carry(StartDragRequest& request, std::vector<Event>& events);  // shows the image, then the backend
    void EndDragImage();                                         // display thread
    PointerState DevicePointer() const;                          // any thread; device pixels
    void Deliver(std::vector<Event>& events);
    void Wake();
    void DrainWake();
    void RunTimers(std::vector<Event>& events);
    void RunReplies();
    bool Accepting() const;                                      // running and not stopping

    std::unique_ptr<Backend> fBackend;
    BackendKind fKind = BackendKind::X11;
    std::thread fThread;
    std::atomic<std::thread::id> fThreadId{};
    int fWakeFd = -1;

    mutable std::mutex fLock;                                    // guards everything below
    std::condition_variable fChanged;
    std::deque<Work> fQueue;
    uint64 fSentSeq = 0;
    uint64 fHandledSeq = 0;
    bool fRunning = false;
    bool fStopping = false;
    std::unordered_map<WindowId, EventSink*> fSinks;
    WindowId fDelivering = kNoWindow;
    ScreenInfo fScreen;                                          // device pixels, as the backend gave it
    std::string fResName = "glyphwise";
    std::string fResClass = "Glyphwise";

    TimerQueue fTimers;                                          // its own lock; never taken inside fLock
    // The backend's face of the loop: its deadlines run from Open on, before the server accepts
    // timers of its own.
    class LoopHost final : public BackendHost {
    public:
        explicit LoopHost(DisplayServer& server) : fServer(server) {}
        TimerId AddTimerAt(bigtime_t deadline, TimerCallback callback, bigtime_t interval) override
        {
            return fServer.fTimers.Add(deadline, interval, std::move(callback));
        }
        bool CancelTimer(TimerId timer) override { return fServer.fTimers.Cancel(timer); }
        ReplyId SendToHandler(const BMessenger& target, const BMessage& message, bigtime_t timeout,
            ReplyCallback done) override
        {
            return fServer.SendToHandler(target, message, timeout, std::move(done));
        }
        void RunOnLoop(LoopTask task) override { fServer.Enqueue(std::move(task)); }
        ServerTime LastUserTime() const override { return fServer.LastUserTime(); }

    private:
        DisplayServer& fServer;
    };
    LoopHost fHost{*this};
    PendingReplies fReplies;                                     // the same; deadlines in fTimers

    std::atomic<uint64> fActivity{0};
    mutable std::atomic<uint64> fPointerReads{0};
    std::atomic<WindowId> fNextWindow{1};

    void Follow();                                               // display thread: move the follower
    PixelStore SparePixels();                                    // any thread
    void RecyclePixels(PixelStore&& pixels);                     // display thread

    std::mutex fSpareLock;                                       // guards fSpare only
    std::vector<PixelStore> fSpare;                              // presented pixels' memory, for reuse

    int32 fDeviceScale = 1;                                      // display thread: fScreen.scale
    std::atomic<int32> fUnitScale{1};                            // the same, for any thread

    // Display thread only: the window that follows the pointer, and a drag's image window.
    WindowId fFollower = kNoWindow;
    WindowId fDragImage = kNoWindow;
    int32 fHotX = 0, fHotY = 0;

    InputShaping fInput;                                         // display thread, but its pointer: any
};

// "application/x-vnd.QZ-Glyphwise" -> ("glyphwise", "Glyphwise"); empty when nothing is left.
void ClassHintFromSignature(const std::string& signature, std::string& resName, std::string& resClass);

} // namespace kit::display
