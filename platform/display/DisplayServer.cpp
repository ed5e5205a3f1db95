// The display thread: request queue, dispatch to the backend, event delivery to the windows.
#include "display/DisplayServer.h"

#include "display/DragSession.h"
#include "display/Fields.h"
#include "display/Units.h"
#include "display/SystemClipboard.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <sys/eventfd.h>

#include <algorithm>
#include <future>
#include <type_traits>

#include <OS.h>

namespace kit::display {

// --- the shared server -----------------------------------------------------------------------

namespace {
std::mutex sSharedLock;
std::unique_ptr<DisplayServer> sShared;
// Stopped servers stay allocated: a window that outlives its server still holds a pointer to
// it, and requests to a stopped server are dropped instead of touching freed memory.
std::vector<std::unique_ptr<DisplayServer>> sRetired;
bool sSharedFailed = false;
} // namespace

// --- units and device pixels -----------------------------------------------------------------
// Windows speak in the program's units; the backends in device pixels, scale of them per unit
// each way. Requests are converted on their way in, events on their way out.

namespace {

// Every scaled field of the request (Protocol.h), whatever the request. Presents are converted
// where their pixels are copied; drag hot spots are places in the drag image, whose pixels go
// to the screen as they are.
void RequestToDevice(Request& request, int32 scale)
{
    if (scale == 1)
        return;
    std::visit([scale](auto& r) { ForEachField(r, [scale](auto& field) { ScaleToDevice(field, scale); }); }, request);
}

int32 ToUnits(int32 device, int32 scale)
{
    return FloorToUnits(device, scale);
}

} // namespace

static status_t StartSharedLocked(BackendKind kind, std::unique_ptr<Backend> backend = nullptr)
{
    if (sShared)
        return sShared->Kind() == kind ? B_OK : B_BUSY;
    auto server = std::make_unique<DisplayServer>(backend ? std::move(backend) : MakeBackend(kind));
    server->SetKind(kind);
    status_t status = server->Start();
    if (status != B_OK)
        return status;
    sShared = std::move(server);
    sSharedFailed = false;
    ConnectSystemClipboard(*sShared);
    return B_OK;
}

DisplayServer* DisplayServer::Shared()
{
    std::lock_guard<std::mutex> lock(sSharedLock);
    if (!sShared && !sSharedFailed) {
        if (StartSharedLocked(BackendKindFromEnvironment()) != B_OK) {
            // The backend printed why; say once what to do about it.
            fprintf(stderr, "glyphwise: no screen to show windows on (set DISPLAY, or GLYPHWISE_DISPLAY=headless)\n");
            sSharedFailed = true;
        }
    }
    return sShared.get();
}

status_t DisplayServer::StartShared(BackendKind kind, std::unique_ptr<Backend> backend)
{
    std::lock_guard<std::mutex> lock(sSharedLock);
    return StartSharedLocked(kind, std::move(backend));
}

DisplayServer* DisplayServer::SharedIfRunning()
{
    std::lock_guard<std::mutex> lock(sSharedLock);
    return sShared.get();
}

status_t DisplayServer::StartShared(BackendKind kind)
{
    std::lock_guard<std::mutex> lock(sSharedLock);
    return StartSharedLocked(kind);
}

void DisplayServer::StopShared()
{
    DisplayServer* server;
    {
        std::lock_guard<std::mutex> lock(sSharedLock);
        if (!sShared)
            return;
        server = sShared.get();
        sRetired.push_back(std::move(sShared));
        sSharedFailed = false;
    }
    server->Stop();
}

// --- life ------------------------------------------------------------------------------------

DisplayServer::DisplayServer(std::unique_ptr<Backend> backend)
    : fBackend(std::move(backend)),
      // A timer added on the display thread is seen before the loop waits again.
      fTimers([this] {
          if (std::this_thread::get_id() != fThreadId)
              Wake();
      }),
      fReplies(fTimers, [this] { Wake(); })
{
    if (fBackend)
        fBackend->SetHost(&fHost);
}

DisplayServer::~DisplayServer()
{
    Stop();
    // A handler may still answer an old message: it must not write to the descriptor once closed.
    fReplies.Close();
    if (fWakeFd >= 0)
        close(fWakeFd);
}

status_t DisplayServer::Start()
{
    if (!fBackend)
        return B_NO_INIT;
    if (fThread.joinable())
        return B_BUSY;
    if (fWakeFd < 0) {
        fWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fWakeFd < 0)
            return B_ERROR;
    }
    std::promise<status_t> opened;
    std::future<status_t> result = opened.get_future();
    // The promise moves into the thread: it keeps running after the result is taken.
    {
        std::lock_guard<std::mutex> lock(fLock);
        fStopping = false;
    }
    fThread = std::thread([this, opened = std::move(opened)]() mutable {
        fThreadId = std::this_thread::get_id();
        // The backend is opened here because only this thread may ever talk to the screen.
        status_t status = fBackend->Open();
        if (status == B_OK) {
            std::lock_guard<std::mutex> lock(fLock);
            fScreen = fBackend->Screen();
            if (fScreen.scale < 1)
                fScreen.scale = 1;
            fDeviceScale = fScreen.scale;
            fUnitScale = fScreen.scale;
            fRunning = true;
        }
        opened.set_value(status);
        if (status == B_OK)
            Run();
    });
    status_t status = result.get();
    if (status != B_OK) {
        fThread.join();
        return status;
    }
    return B_OK;
}

void DisplayServer::Stop()
{
    if (!fThread.joinable() || std::this_thread::get_id() == fThread.get_id())
        return;
    {
        std::lock_guard<std::mutex> lock(fLock);
        fStopping = true;
    }
    Wake();
    fThread.join();
    fReplies.Clear();
    fTimers.Clear();
    {
        std::lock_guard<std::mutex> lock(fLock);
        fRunning = false;
        fSinks.clear();
        fQueue.clear();
        fHandledSeq = fSentSeq;
        fChanged.notify_all();
    }
    // The display thread has ended, so the connection may be closed from here.
    fBackend.reset();
}

void DisplayServer::SetApplicationSignature(const std::string& signature)
{
    std::string name, cls;
    ClassHintFromSignature(signature, name, cls);
    if (name.empty())
        return;
    std::lock_guard<std::mutex> lock(fLock);
    fResName = name;
    fResClass = cls;
}

// --- the loop --------------------------------------------------------------------------------

void DisplayServer::Run()
{
    std::vector<Event> events;
    for (;;) {
        DrainWake();
        RunReplies();
        RunTimers(events);
        std::deque<Work> batch;
        uint64 seq;
        {
            std::lock_guard<std::mutex> lock(fLock);
            if (fStopping)
                break;
            batch.swap(fQueue);
            seq = fSentSeq;
        }
        if (!batch.empty()) {
            events.clear();
            for (Work& work : batch)
                Dispatch(work, events);
            Deliver(events);
            // Collect what the requests caused (and flush them to the screen) before Sync returns.
            events.clear();
            fBackend->WaitEvents(events, fWakeFd, 0);
            Deliver(events);
            std::lock_guard<std::mutex> lock(fLock);
            fHandledSeq = seq;
            fChanged.notify_all();
            continue;
        }
        events.clear();
        fBackend->WaitEvents(events, fWakeFd, fTimers.WaitTime(system_time()));
        Deliver(events);
    }
}

void DisplayServer::RunReplies()
{
    if (fReplies.RunArrived() > 0)
        fActivity++;
}

void DisplayServer::RunTimers(std::vector<Event>& events)
{
    events.clear();
    if (fTimers.RunDue(system_time(), events) == 0)
        return;
    Deliver(events);
    fActivity++;
}

void DisplayServer::Dispatch(Work& work, std::vector<Event>& events)
{
    if (LoopTask* task = std::get_if<LoopTask>(&work))
        (*task)(events);
    else
        std::visit([&](auto& r) { Carry(r, events); }, std::get<Request>(work));
}

// The requests the server takes part in itself; every other goes straight to the backend.
void DisplayServer::Carry(DestroyWindowRequest& r, std::vector<Event>&)
{
    if (fFollower == r.window)
        fFollower = kNoWindow;
    fBackend->DestroyWindow(r);
}

void DisplayServer::Carry(FollowPointerRequest& r, std::vector<Event>&)
{
    fFollower = r.follow ? r.window : (fFollower == r.window ? kNoWindow : fFollower);
    fHotX = r.hotX;
    fHotY = r.hotY;
    Follow();
}

void DisplayServer::Carry(PresentRequest& r, std::vector<Event>&)
{
    fBackend->Present(r);
    r.shared.reset();   // the screen has read the window's pixels: it may write them again
    RecyclePixels(std::move(r.pixels));
}

void DisplayServer::Carry(StartDragRequest& r, std::vector<Event>&)
{
    EndDragImage();
    const DragImage* image = r.session != nullptr ? &r.session->Image() : nullptr;
    if (image != nullptr && image->pixels.Width() > 0) {
        // The image window is the server's own: no sink, and it goes when the drag ends.
        const render::PixelBuffer& pixels = image->pixels;
        PointerState pointer = DevicePointer();
        WindowId id = fNextWindow++;
        CreateWindowRequest create{id, "drag", IntRect{pointer.x - r.hotX, pointer.y - r.hotY, pixels.Width(),
            pixels.Height()}, WindowKind::DragImage, false, false, kNoWindow, SizeLimits{}, fResName, fResClass};
        fBackend->CreateWindow(create);
        PresentRequest present{id, pixels.Width(), pixels.Height(), {IntRect{0, 0, pixels.Width(), pixels.Height()}}, {}, {}};
        render::Surface view = pixels.View();
        present.pixels.assign(reinterpret_cast<const uint32*>(view.bits),
            reinterpret_cast<const uint32*>(view.bits) + static_cast<size_t>(pixels.Width()) * pixels.Height());
        fBackend->Present(present);
        fBackend->Show(ShowWindowRequest{id});
        fDragImage = fFollower = id;
        fHotX = r.hotX;
        fHotY = r.hotY;
        r.image = id;
    }
    fBackend->StartDrag(r);
}

void DisplayServer::EndDragImage()
{
    if (fDragImage == kNoWindow)
        return;
    if (fFollower == fDragImage)
        fFollower = kNoWindow;
    fBackend->DestroyWindow(DestroyWindowRequest{fDragImage});
    fDragImage = kNoWindow;
}

void DisplayServer::Deliver(std::vector<Event>& events)
{
    for (Event& event : events) {
        if (std::holds_alternative<DragEndedEvent>(event)) {
            EndDragImage();
            continue;
        }
        fInput.Shape(event, fDeviceScale);
        if (fFollower != kNoWindow
            && (std::holds_alternative<MouseMovedEvent>(event) || std::holds_alternative<MouseDownEvent>(event)
                || std::holds_alternative<MouseUpEvent>(event)))
            Follow();
        WindowId window = TargetOf(event);
        EventSink* sink;
        {
            std::lock_guard<std::mutex> lock(fLock);
            auto it = fSinks.find(window);
            if (it == fSinks.end())
                continue;
            sink = it->second;
            fDelivering = window;
        }
        // No lock held: the sink is program-side code.
        sink->DisplayEvent(event);
        fActivity++;
        std::lock_guard<std::mutex> lock(fLock);
        fDelivering = kNoWindow;
        fChanged.notify_all();
    }
}

void DisplayServer::Wake()
{
    if (fWakeFd < 0)
        return;
    uint64 one = 1;
    ssize_t ignored = write(fWakeFd, &one, sizeof(one));
    (void)ignored;
}

void DisplayServer::DrainWake()
{
    uint64 value;
    while (read(fWakeFd, &value, sizeof(value)) > 0) {
    }
}

// --- requests --------------------------------------------------------------------------------

void DisplayServer::SendAll(std::vector<Request>& requests)
{
    if (requests.empty())
        return;
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (!fRunning || fStopping)
            return;
        for (Request& request : requests) {
            RequestToDevice(request, fScreen.scale);
            fQueue.push_back(std::move(request));
            fSentSeq++;
        }
    }
    fActivity += requests.size();
    Wake();
}

void DisplayServer::Send(Request request)
{
    Enqueue(std::move(request));
}

void DisplayServer::Enqueue(Work work)
{
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (!fRunning || fStopping)
            return;
        if (Request* request = std::get_if<Request>(&work))
            RequestToDevice(*request, fScreen.scale);
        fQueue.push_back(std::move(work));
        fSentSeq++;
    }
    fActivity++;
    Wake();
}

WindowId DisplayServer::CreateWindow(const WindowSpec& windowSpec, EventSink* sink)
{
    WindowId window = fNextWindow++;
    CreateWindowRequest request{window, windowSpec.title, windowSpec.frame, windowSpec.kind, windowSpec.resizable, windowSpec.closable,
        windowSpec.transientFor, windowSpec.limits, {}, {}, windowSpec.minimizable, windowSpec.zoomable};
    {
        std::lock_guard<std::mutex> lock(fLock);
        request.resName = fResName;
        request.resClass = fResClass;
        if (sink != nullptr)
            fSinks[window] = sink;
    }
    Send(std::move(request));
    return window;
}

void DisplayServer::DestroyWindow(WindowId window)
{
    Send(DestroyWindowRequest{window});
    std::unique_lock<std::mutex> lock(fLock);
    fSinks.erase(window);
    if (std::this_thread::get_id() == fThreadId)
        return;
    fChanged.wait(lock, [&] { return fDelivering != window; });
}

void DisplayServer::SetTitle(WindowId window, const std::string& title) { Send(SetTitleRequest{window, title}); }
void DisplayServer::Show(WindowId window) { Send(ShowWindowRequest{window}); }
void DisplayServer::Hide(WindowId window) { Send(HideWindowRequest{window}); }
void DisplayServer::MoveTo(WindowId window, int32 x, int32 y) { Send(MoveWindowRequest{window, x, y}); }
void DisplayServer::ResizeTo(WindowId window, int32 w, int32 h) { Send(ResizeWindowRequest{window, w, h}); }
void DisplayServer::SetSizeLimits(WindowId window, const SizeLimits& l) { Send(SetSizeLimitsRequest{window, l}); }
void DisplayServer::Activate(WindowId window) { Send(ActivateWindowRequest{window}); }
void DisplayServer::GrabPointer(WindowId window, bool grab) { Send(GrabPointerRequest{window, grab}); }
void DisplayServer::FollowPointer(WindowId window, int32 hotX, int32 hotY, bool follow)
{
    Send(FollowPointerRequest{window, hotX, hotY, follow});
}

void DisplayServer::Follow()
{
    if (fFollower == kNoWindow)
        return;
    PointerState pointer = DevicePointer();
    fBackend->Move(MoveWindowRequest{fFollower, pointer.x - fHotX, pointer.y - fHotY});
}
void DisplayServer::Beep() { Send(BeepRequest{}); }

// The damage in device pixels, clipped to the buffer.
static std::vector<IntRect> DeviceDamage(const render::Surface& buffer, const std::vector<IntRect>& damage,
    int32 scale)
{
    std::vector<IntRect> rects;
    for (IntRect r : buffer.IsValid() ? damage : std::vector<IntRect>{}) {
        r = ToDevice(r, scale);   // the back buffer holds scale x scale pixels per unit
        int32 left = max_c(r.x, 0), top = max_c(r.y, 0);
        int32 right = min_c(static_cast<int64>(r.x) + r.width, static_cast<int64>(buffer.width));
        int32 bottom = min_c(static_cast<int64>(r.y) + r.height, static_cast<int64>(buffer.height));
        if (right <= left || bottom <= top)
            continue;
        rects.push_back(IntRect{left, top, right - left, bottom - top});
    }
    return rects;
}

// The scrolls that move anything, to go before the present.
static std::vector<Request> ScrollsFirst(const std::vector<ScrollAreaRequest>& scrolls)
{
    std::vector<Request> requests;
    for (const ScrollAreaRequest& scroll : scrolls) {
        if (!scroll.area.IsEmpty() && (scroll.dx != 0 || scroll.dy != 0))
            requests.push_back(scroll);
    }
    return requests;
}

void DisplayServer::Present(WindowId window, const render::Surface& buffer, const std::vector<IntRect>& damage,
    const std::vector<ScrollAreaRequest>& scrollsFirst)
{
    std::vector<Request> requests = ScrollsFirst(scrollsFirst);
    PresentRequest request{window, buffer.width, buffer.height, DeviceDamage(buffer, damage, Scale()), {}, {}};
    if (!request.rects.empty()) {
        size_t total = 0;
        for (const IntRect& r : request.rects)
            total += static_cast<size_t>(r.width) * r.height;
        request.pixels = SparePixels();
        request.pixels.resize(total);
        uint32* out = request.pixels.data();
        for (const IntRect& r : request.rects) {
            for (int32 y = r.y; y < r.y + r.height; y++) {
                memcpy(out, buffer.Pixel(r.x, y), static_cast<size_t>(r.width) * 4);
                out += r.width;
            }
        }
        requests.push_back(std::move(request));
    }
    SendAll(requests);
}

std::shared_ptr<WindowBuffer> DisplayServer::MakeBackBuffer(int32 width, int32 height)
{
    {
        // Under the lock, so that a Stop on another thread cannot take the backend away meanwhile.
        std::lock_guard<std::mutex> lock(fLock);
        if (fRunning && !fStopping) {
            if (std::shared_ptr<WindowBuffer> shared = fBackend->MakeWindowBuffer(width, height))
                return shared;
        }
    }
    return WindowBuffer::MakePlain(width, height);
}

void DisplayServer::Present(WindowId window, const std::shared_ptr<WindowBuffer>& buffer,
    const std::vector<IntRect>& damage, const std::vector<ScrollAreaRequest>& scrollsFirst)
{
    if (buffer == nullptr)
        return;
    if (!buffer->Shared()) {
        Present(window, buffer->View(), damage, scrollsFirst);
        return;
    }
    // Only the rectangles go; the request holds the buffer's read until the screen has read it,
    // and carries the window's scrolls so that exposes are repainted from it again afterwards.
    std::vector<Request> requests = ScrollsFirst(scrollsFirst);
    PresentRequest request{window, buffer->Width(), buffer->Height(), DeviceDamage(buffer->View(), damage, Scale()),
        {}, buffer->Present(static_cast<int32>(scrollsFirst.size()))};
    if (!request.rects.empty() || !requests.empty())
        requests.push_back(std::move(request));
    SendAll(requests);
}

// A present's pixels are written once and read once; reusing the memory of the last few keeps
// it in the cache instead of handing fresh pages to every present.
PixelStore DisplayServer::SparePixels()
{
    std::lock_guard<std::mutex> lock(fSpareLock);
    if (fSpare.empty())
        return {};
    PixelStore pixels = std::move(fSpare.back());
    fSpare.pop_back();
    return pixels;
}

void DisplayServer::RecyclePixels(PixelStore&& pixels)
{
    constexpr size_t kKept = 4;
    pixels.clear();
    std::lock_guard<std::mutex> lock(fSpareLock);
    if (fSpare.size() < kKept)
        fSpare.push_back(std::move(pixels));
}

// --- timers ----------------------------------------------------------------------------------

bool DisplayServer::Accepting() const
{
    std::lock_guard<std::mutex> lock(fLock);
    return fRunning && !fStopping;
}

TimerId DisplayServer::AddTimer(bigtime_t delay, TimerCallback callback, bool repeat)
{
    if (!Accepting())
        return kNoTimer;
    delay = max_c(delay, static_cast<bigtime_t>(0));
    bigtime_t interval = repeat ? max_c(delay, static_cast<bigtime_t>(1)) : 0;
    return fTimers.Add(system_time() + delay, interval, std::move(callback));
}

TimerId DisplayServer::AddTimerAt(bigtime_t deadline, TimerCallback callback)
{
    if (!Accepting())
        return kNoTimer;
    return fTimers.Add(deadline, 0, std::move(callback));
}

bool DisplayServer::CancelTimer(TimerId timer)
{
    return fTimers.Cancel(timer);
}

// --- messages to handlers ----------------------------------------------------------------------

ReplyId DisplayServer::SendToHandler(const BMessenger& target, const BMessage& message, bigtime_t timeout,
    ReplyCallback done)
{
    if (!Accepting())
        return kNoReply;
    return fReplies.Send(target, message, timeout, std::move(done));
}

bool DisplayServer::CancelReply(ReplyId reply)
{
    return fReplies.Cancel(reply);
}

// --- state -----------------------------------------------------------------------------------

PointerState DisplayServer::DevicePointer() const
{
    return fInput.DevicePointer();
}

PointerState DisplayServer::Pointer() const
{
    PointerState pointer = DevicePointer();
    int32 scale = Scale();
    pointer.x = ToUnits(pointer.x, scale);
    pointer.y = ToUnits(pointer.y, scale);
    // Counted once read: whoever watches the count may change the pointer right after.
    if (std::this_thread::get_id() != fThreadId)
        fPointerReads++;
    return pointer;
}

ScreenInfo DisplayServer::Screen() const
{
    std::lock_guard<std::mutex> lock(fLock);
    return ScreenInfo{ToUnits(fScreen.width, fScreen.scale), ToUnits(fScreen.height, fScreen.scale), fScreen.scale};
}

int32 DisplayServer::Scale() const
{
    return fUnitScale.load(std::memory_order_relaxed);
}

bool DisplayServer::QueueEmpty() const
{
    if (fTimers.Running() || fReplies.Busy())
        return false;
    std::lock_guard<std::mutex> lock(fLock);
    return fQueue.empty() && fHandledSeq == fSentSeq && fDelivering == kNoWindow;
}

bool DisplayServer::Sync(bigtime_t timeout)
{
    if (std::this_thread::get_id() == fThreadId)
        return true;
    std::unique_lock<std::mutex> lock(fLock);
    if (!fRunning)
        return false;
    uint64 target = fSentSeq;
    return fChanged.wait_for(lock, std::chrono::microseconds(timeout),
        [&] { return fHandledSeq >= target || !fRunning; }) && fRunning;
}

// --- helpers ---------------------------------------------------------------------------------

void ClassHintFromSignature(const std::string& signature, std::string& resName, std::string& resClass)
{
    std::string base = signature;
    for (char separator : {'/', '.', '-'}) {
        size_t at = base.rfind(separator);
        if (at != std::string::npos)
            base = base.substr(at + 1);
    }
    resName.clear();
    resClass.clear();
    for (char c : base) {
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_')
            continue;
        resName += static_cast<char>(tolower(static_cast<unsigned char>(c)));
        resClass += c;
    }
    if (!resClass.empty())
        resClass[0] = static_cast<char>(toupper(static_cast<unsigned char>(resClass[0])));
}

} // namespace kit::display
