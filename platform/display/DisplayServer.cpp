// The display server: the window side's face of the loop, input shaping and the drag service.
#include "display/DisplayServer.h"

#include "display/ClassHint.h"
#include "display/Fields.h"
#include "display/SystemClipboard.h"
#include "display/Units.h"

#include "app/private/ApplicationStart.h"

#include <stdio.h>
#include <string.h>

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
// Begun by BeginSharedStart and not yet waited for; its kind, and whether an early opening of
// that kind failed (it is not tried again: the backend said why already).
std::unique_ptr<DisplayServer> sOpening;
bool sOpeningFailed = false;
BackendKind sOpeningKind = BackendKind::X11;

// Every application object begins opening the screen as it is made.
[[maybe_unused]] const bool sOpensWithTheApplication
    = (app::AddApplicationStartHook(&DisplayServer::BeginSharedStart), true);
} // namespace

// Waits for an opening BeginSharedStart began; it becomes the shared server if it opened.
static void FinishOpeningLocked()
{
    if (!sOpening)
        return;
    std::unique_ptr<DisplayServer> server = std::move(sOpening);
    if (server->FinishStart() != B_OK) {
        sOpeningFailed = true;
        return;
    }
    sShared = std::move(server);
    ConnectSystemClipboard(*sShared);
}

static status_t StartSharedLocked(BackendKind kind, std::unique_ptr<Backend> backend = nullptr)
{
    FinishOpeningLocked();
    if (sOpeningFailed && !backend && kind == sOpeningKind && !sShared) {
        sOpeningFailed = false;   // what failed early is the answer to the first who asks
        return B_ERROR;
    }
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

// Starts the server on first use, with the kind taken from the environment, and returns null when
// that fails. The pointer stays valid after StopShared, because stopped servers are kept in
// sRetired.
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
    FinishOpeningLocked();
    return sShared.get();
}

void DisplayServer::BeginSharedStart()
{
    std::lock_guard<std::mutex> lock(sSharedLock);
    if (sShared || sOpening || sOpeningFailed || sSharedFailed)
        return;
    const BackendKind kind = BackendKindFromEnvironment();
    if (!ScreenNamedInEnvironment(kind))
        return;   // the first window says that there is no screen, as it would have
    auto server = std::make_unique<DisplayServer>(MakeBackend(kind));
    server->SetKind(kind);
    if (server->BeginStart() != B_OK)
        return;
    sOpening = std::move(server);
    sOpeningKind = kind;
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
        FinishOpeningLocked();
        // A screen that did not open is tried again by the next who asks.
        sOpeningFailed = false;
        sSharedFailed = false;
        if (!sShared)
            return;
        server = sShared.get();
        sRetired.push_back(std::move(sShared));
    }
    server->Stop();
}

// --- units and device pixels: windows speak in units, backends in device pixels -------------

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

bool IsPointerEvent(const Event& event)
{
    return std::holds_alternative<MouseMovedEvent>(event) || std::holds_alternative<MouseDownEvent>(event)
        || std::holds_alternative<MouseUpEvent>(event);
}

} // namespace

// --- life ------------------------------------------------------------------------------------

DisplayServer::DisplayServer(std::unique_ptr<Backend> backend) : fBackend(std::move(backend))
{
    if (fBackend) {
        fBackend->SetHost(&fLoop);
        fDrag = std::make_unique<DragService>(*fBackend);
    }
}

DisplayServer::~DisplayServer()
{
    Stop();
}

status_t DisplayServer::Start()
{
    const status_t status = BeginStart();
    return status == B_OK ? FinishStart() : status;
}

status_t DisplayServer::BeginStart()
{
    if (!fBackend)
        return B_NO_INIT;
    return fLoop.BeginStart(*this);
}

// The backend is opened on the display thread because only that thread may ever talk to the
// screen.
status_t DisplayServer::OpenOnLoop()
{
    status_t status = fBackend->Open();
    if (status != B_OK)
        return status;
    ScreenInfo screen = fBackend->Screen();
    screen.scale = max_c(screen.scale, 1);
    std::lock_guard<std::mutex> lock(fLock);
    fScreen = screen;
    fDeviceScale = screen.scale;
    fUnitScale = screen.scale;
    return B_OK;
}

status_t DisplayServer::FinishStart()
{
    return fLoop.FinishStart();
}

void DisplayServer::Stop()
{
    if (!fLoop.Stop())
        return;
    std::unique_ptr<Backend> gone;
    {
        std::lock_guard<std::mutex> lock(fLock);
        fSinks.clear();
        fDelivered.notify_all();
        fDrag.reset();
        gone = std::move(fBackend);
    }
    // The display thread has ended, so the connection may be closed from here.
    gone.reset();
}

// Affects windows created from now on, as the names are copied into each create request. A
// signature that yields no usable name leaves the earlier ones in place.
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

// --- the display thread ----------------------------------------------------------------------

void DisplayServer::WaitEvents(std::vector<Event>& events, int wakeFd, bigtime_t timeout)
{
    fBackend->WaitEvents(events, wakeFd, timeout);
}

void DisplayServer::CarryOut(Request& request, std::vector<Event>& events)
{
    std::visit([&](auto& r) { Carry(r, events); }, request);
}

// The requests the server takes part in itself; every other goes straight to the backend.
void DisplayServer::Carry(DestroyWindowRequest& r, std::vector<Event>&)
{
    fDrag->WindowDestroyed(r.window);
    fBackend->DestroyWindow(r);
}

void DisplayServer::Carry(FollowPointerRequest& r, std::vector<Event>&)
{
    fDrag->Follow(r, DevicePointer());
}

void DisplayServer::Carry(PresentRequest& r, std::vector<Event>&)
{
    fBackend->Present(r);
    r.shared.reset();   // the screen has read the window's pixels: it may write them again
    fPixels.Give(std::move(r.pixels));
}

void DisplayServer::Carry(StartDragRequest& r, std::vector<Event>&)
{
    std::string resName, resClass;
    {
        std::lock_guard<std::mutex> lock(fLock);
        resName = fResName;
        resClass = fResClass;
    }
    fDrag->StartDrag(r, fNextWindow++, DevicePointer(), resName, resClass);
}

void DisplayServer::Deliver(std::vector<Event>& events)
{
    for (Event& event : events) {
        if (std::holds_alternative<DragEndedEvent>(event)) {
            fDrag->DragEnded();
            continue;
        }
        if (ServerTime time = ServerTimeOf(event))
            fLoop.NoteUserTime(time);
        fInput.Shape(event, fDeviceScale);
        if (fDrag->Following() && IsPointerEvent(event))
            fDrag->PointerMoved(DevicePointer());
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
        fLoop.NoteActivity();
        std::lock_guard<std::mutex> lock(fLock);
        fDelivering = kNoWindow;
        fDelivered.notify_all();
    }
}

// --- requests --------------------------------------------------------------------------------

void DisplayServer::SendAll(std::vector<Request>& requests)
{
    // Once the loop runs, the scale is the screen's.
    if (requests.empty() || !fLoop.Accepting())
        return;
    for (Request& request : requests)
        RequestToDevice(request, Scale());
    fLoop.PostAll(requests);
}

void DisplayServer::Send(Request request)
{
    if (!fLoop.Accepting())
        return;
    RequestToDevice(request, Scale());
    fLoop.Post(std::move(request));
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
    if (fLoop.OnLoopThread())
        return;
    fDelivered.wait(lock, [&] { return fDelivering != window; });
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
void DisplayServer::Beep() { Send(BeepRequest{}); }

// The damage in device pixels, clipped to the buffer.
static std::vector<IntRect> DeviceDamage(const render::Surface& buffer, const std::vector<IntRect>& damage,
    int32 scale)
{
    std::vector<IntRect> rects;
    // An invalid buffer yields no rectangles at all.
    for (IntRect r : buffer.IsValid() ? damage : std::vector<IntRect>{}) {
        r = ToDevice(r, scale);   // the back buffer holds scale x scale pixels per unit
        int32 left = max_c(r.x, 0), top = max_c(r.y, 0);
        // Added in 64 bits, since a clamped x plus a clamped width can exceed 32 bits. At scale 2
        // in a 200 x 100 buffer, damage 90, -5, 20 x 20 becomes 180, -10, 40 x 40 and is cut to
        // 180, 0, 20 x 30.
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
        // A scroll of an empty area or by no distance changes nothing and is left out.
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
        request.pixels = fPixels.Take();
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
        if (fBackend != nullptr && fLoop.Accepting()) {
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
    // A plain buffer takes the copying way above.
    if (!buffer->Shared()) {
        Present(window, buffer->View(), damage, scrollsFirst);
        return;
    }
    // Only the rectangles go; the request holds the buffer's read until the screen has read it,
    // and carries the window's scrolls so that exposes are repainted from it again afterwards.
    std::vector<Request> requests = ScrollsFirst(scrollsFirst);
    PresentRequest request{window, buffer->Width(), buffer->Height(), DeviceDamage(buffer->View(), damage, Scale()),
        {}, buffer->Present(static_cast<int32>(scrollsFirst.size()))};
    // Unlike the copying form, scrolls without damage still take the present along, since it
    // carries the buffer's read. With neither, the request is dropped and releases that read.
    if (!request.rects.empty() || !requests.empty())
        requests.push_back(std::move(request));
    SendAll(requests);
}

// --- state -----------------------------------------------------------------------------------

PointerState DisplayServer::Pointer() const
{
    PointerState pointer = DevicePointer();
    int32 scale = Scale();
    pointer.x = FloorToUnits(pointer.x, scale);
    pointer.y = FloorToUnits(pointer.y, scale);
    // Counted once read: whoever watches the count may change the pointer right after.
    if (!fLoop.OnLoopThread())
        fPointerReads++;
    return pointer;
}

ScreenInfo DisplayServer::Screen() const
{
    std::lock_guard<std::mutex> lock(fLock);
    return ScreenInfo{FloorToUnits(fScreen.width, fScreen.scale), FloorToUnits(fScreen.height, fScreen.scale),
        fScreen.scale};
}

int32 DisplayServer::Scale() const
{
    // Read without fLock. Relaxed order is enough, as no other data is published through this
    // number.
    return fUnitScale.load(std::memory_order_relaxed);
}

bool DisplayServer::QueueEmpty() const
{
    if (!fLoop.Idle())
        return false;
    std::lock_guard<std::mutex> lock(fLock);
    return fDelivering == kNoWindow;
}

bool DisplayServer::Sync(bigtime_t timeout)
{
    fLoop.Post(SyncScreenRequest{});
    return fLoop.Sync(timeout);
}

} // namespace kit::display
