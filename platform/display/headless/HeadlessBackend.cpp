// The in-memory screen.
#include "display/headless/HeadlessBackend.h"

#include <poll.h>
#include <string.h>

#include <algorithm>

#include <OS.h>

#include "display/ScrollPixels.h"

namespace kit::display::headless {

// Stacking rank, higher over lower. Raise sorts fWindows by it, so the rank decides between kinds
// and the order of raising decides within one rank.
static int Layer(WindowKind kind)
{
    if (kind == WindowKind::DragImage)
        return 3;
    if (kind == WindowKind::Menu)
        return 2;
    return kind == WindowKind::Floating || kind == WindowKind::Modal ? 1 : 0;
}

// Straight-alpha source over an opaque destination, as a compositor shows a drag image.
static uint32 Over(uint32 source, uint32 destination)
{
    uint32 a = source >> 24;
    auto channel = [&](int shift) {
        uint32 s = (source >> shift) & 0xff, d = (destination >> shift) & 0xff;
        // Adding 127 rounds to the nearest value: 200 at alpha 128 over 100 gives (25600 + 12700 +
        // 127) / 255 = 150.
        return ((s * a + d * (255 - a) + 127) / 255) << shift;
    };
    return 0xff000000u | channel(16) | channel(8) | channel(0);
}

HeadlessBackend::HeadlessBackend(int32 width, int32 height, int32 scale)
    : fWidth(width > 0 ? width : kDefaultWidth), fHeight(height > 0 ? height : kDefaultHeight),
      fScale(scale > 0 ? scale : 1)
{
}

status_t HeadlessBackend::Open()
{
    std::lock_guard<std::mutex> lock(fLock);
    // The zero point from which NextServerTime counts milliseconds.
    fEpoch = system_time();
    return B_OK;
}

ScreenInfo HeadlessBackend::Screen() const
{
    return ScreenInfo{fWidth, fHeight, fScale};
}

void HeadlessBackend::WaitEvents(std::vector<Event>& out, int wakeFd, bigtime_t timeout)
{
    {
        std::lock_guard<std::mutex> lock(fLock);
        // Events queued by earlier requests are handed over at once, without sleeping, so they do
        // not sit here until the next wake.
        if (!fPending.empty()) {
            for (Event& e : fPending)
                out.push_back(std::move(e));
            fPending.clear();
            return;
        }
    }
    // The lock is released by now, so other threads can read the screen while the loop sleeps.
    if (timeout == 0)
        return;
    // Nothing happens on this screen unless a request arrives, so wait for the wake alone.
    pollfd fd{wakeFd, POLLIN, 0};
    // Rounded up: waking before the deadline would only make the loop spin until it.
    int ms = timeout < 0 ? -1 : static_cast<int>(std::min<bigtime_t>((timeout + 999) / 1000, 1 << 30));
    // 1500 microseconds become 2 ms, and a negative timeout waits for the wake alone. The
    // descriptor is polled but not read, so emptying it is left to the caller. Events that a
    // request queues are collected by the next call.
    poll(&fd, 1, ms);
}

// Call with fLock held. The pointer names this window only until fWindows is next reordered, grown
// or shrunk.
HeadlessBackend::Window* HeadlessBackend::Find(WindowId id)
{
    for (Window& w : fWindows) {
        if (w.info.id == id)
            return &w;
    }
    return nullptr;
}

// fWindows runs from bottom to top, so the search goes backwards and the first hit is the topmost
// window. Call with fLock held.
const HeadlessBackend::Window* HeadlessBackend::TopWindowAt(int32 x, int32 y) const
{
    for (auto it = fWindows.rbegin(); it != fWindows.rend(); ++it) {
        // Drag images never take input: the pointer sees through them.
        if (it->info.visible && it->info.kind != WindowKind::DragImage && it->info.frame.Contains(x, y))
            return &*it;
    }
    return nullptr;
}

void HeadlessBackend::Raise(WindowId id)
{
    auto it = std::find_if(fWindows.begin(), fWindows.end(), [id](const Window& w) { return w.info.id == id; });
    if (it == fWindows.end())
        return;
    // Moves the window to the end and closes the gap: raising A in A B C gives B C A. If C is a
    // menu and the others are normal windows, the sort below then makes it B A C, so A ends on top
    // of its own layer only.
    std::rotate(it, it + 1, fWindows.end());
    // Floating and modal windows stay above the others.
    std::stable_sort(fWindows.begin(), fWindows.end(),
        [](const Window& a, const Window& b) { return Layer(a.info.kind) < Layer(b.info.kind); });
}

// Moves the focus and queues the events for it, the old window's deactivation before the new one's
// activation. Call with fLock held.
void HeadlessBackend::Focus(WindowId id, bigtime_t when)
{
    // Without this check, focusing the active window again would queue a needless pair of events.
    if (fFocus == id)
        return;
    if (Window* old = Find(fFocus)) {
        old->info.focused = false;
        fPending.push_back(WindowActivatedEvent{fFocus, when, false});
    }
    fFocus = id;
    if (Window* now = Find(id)) {
        now->info.focused = true;
        fPending.push_back(WindowActivatedEvent{id, when, true});
    } else {
        // An id without a window leaves nothing focused, although the old window has already been
        // told that it lost the focus.
        fFocus = kNoWindow;
    }
}

// --- requests --------------------------------------------------------------------------------

void HeadlessBackend::CreateWindow(const CreateWindowRequest& r)
{
    std::lock_guard<std::mutex> lock(fLock);
    // An id already in use is ignored, so the existing window keeps its state and pixels.
    if (Find(r.window) != nullptr)
        return;
    Window window;
    window.info.id = r.window;
    window.info.title = r.title;
    window.info.kind = r.kind;
    window.info.transientFor = r.transientFor;
    window.info.limits = r.limits;
    window.info.frame = r.frame;
    window.info.frame.width = std::clamp(r.frame.width, std::max(1, r.limits.minWidth), std::max(1, r.limits.maxWidth));
    window.info.frame.height = std::clamp(r.frame.height, std::max(1, r.limits.minHeight), std::max(1, r.limits.maxHeight));
    window.resizable = r.resizable;
    window.closable = r.closable;
    // The window joins the list only once its pixels exist. If that fails, later requests for this
    // id find no window and do nothing.
    if (!window.pixels.Resize(window.info.frame.width, window.info.frame.height))
        return;
    fWindows.push_back(std::move(window));
    // The window was appended on top of everything; this sorts it below the higher layers, such as
    // a normal window below an open menu.
    Raise(r.window);
}

void HeadlessBackend::DestroyWindow(const DestroyWindowRequest& r)
{
    std::lock_guard<std::mutex> lock(fLock);
    fWindows.erase(std::remove_if(fWindows.begin(), fWindows.end(), [&](const Window& w) { return w.info.id == r.window; }),
        fWindows.end());
    // The ids kept outside the list are cleared too, so none of them names a window that is gone.
    // The focus is dropped without an event and, unlike in Hide, is not passed on to another
    // window.
    if (fGrab == r.window) {
        fGrab = kNoWindow;
        fExplicitGrab = false;
    }
    if (fUnderPointer == r.window)
        fUnderPointer = kNoWindow;
    if (fFocus == r.window)
        fFocus = kNoWindow;
}

void HeadlessBackend::Present(const PresentRequest& r)
{
    std::lock_guard<std::mutex> lock(fLock);
    Window* window = Find(r.window);
    if (window == nullptr)
        return;
    render::Surface target = window->pixels.View();
    // The pixels of the rectangles lie one after another, each packed row by row at its own full
    // width, including parts that fall outside the window.
    const uint32* source = r.pixels.data();
    const uint32* end = source + r.pixels.size();
    for (const IntRect& rect : r.rects) {
        // A negative side counts as zero, so such a rectangle takes no pixels from the source.
        size_t count = static_cast<size_t>(std::max(rect.width, 0)) * std::max(rect.height, 0);
        if (count > static_cast<size_t>(end - source))
            return;   // a malformed request: never read past its pixels
        int32 left = std::max(rect.x, 0);
        int32 right = std::min(rect.x + rect.width, target.width);
        for (int32 row = 0; row < rect.height && right > left; row++) {
            int32 y = rect.y + row;
            if (y < 0 || y >= target.height)
                continue;
            // The source offset uses the unclipped width. A rectangle at x -10, 50 wide, on a
            // window 30 wide has left 0 and right 30: each row skips 10 source pixels, copies 30
            // and leaves the last 10.
            memcpy(target.Pixel(left, y), source + static_cast<size_t>(row) * rect.width + (left - rect.x),
                static_cast<size_t>(right - left) * 4);
        }
        // Steps over the whole rectangle even when it was clipped, or the next one would start at
        // the wrong pixel.
        source += count;
    }
}

void HeadlessBackend::ScrollArea(const ScrollAreaRequest& r)
{
    // Every window keeps all its pixels here, covered or not: nothing is ever left uncopied.
    std::lock_guard<std::mutex> lock(fLock);
    if (Window* window = Find(r.window))
        MovePixels(window->pixels.View(), r.area, r.dx, r.dy);
}

void HeadlessBackend::SetTitle(const SetTitleRequest& r)
{
    std::lock_guard<std::mutex> lock(fLock);
    if (Window* window = Find(r.window))
        window->info.title = r.title;
}

void HeadlessBackend::Show(const ShowWindowRequest& r)
{
    std::lock_guard<std::mutex> lock(fLock);
    Window* window = Find(r.window);
    if (window == nullptr)
        return;
    window->info.visible = true;
    IntRect all{0, 0, window->info.frame.width, window->info.frame.height};
    // Queued even if the window was visible before, so showing it again asks for a full repaint.
    fPending.push_back(ExposeEvent{r.window, {all}});
    Raise(r.window);
    if (window->info.kind != WindowKind::Menu && window->info.kind != WindowKind::DragImage)
        Focus(r.window, system_time());
}

void HeadlessBackend::Hide(const HideWindowRequest& r)
{
    std::lock_guard<std::mutex> lock(fLock);
    Window* window = Find(r.window);
    if (window == nullptr || !window->info.visible)
        return;
    window->info.visible = false;
    // A hidden window gives up the pointer, whether it held an explicit grab or one that lasts
    // while a button is down.
    if (fGrab == r.window) {
        fGrab = kNoWindow;
        fExplicitGrab = false;
    }
    if (fFocus == r.window) {
        // The focus goes to the topmost window still visible. The flag was cleared above, so the
        // search cannot pick the window being hidden. With none left, Focus gets kNoWindow and
        // queues the deactivation alone.
        WindowId next = kNoWindow;
        for (auto it = fWindows.rbegin(); it != fWindows.rend(); ++it) {
            if (it->info.visible) {
                next = it->info.id;
                break;
            }
        }
        Focus(next, system_time());
    }
}

void HeadlessBackend::Move(const MoveWindowRequest& r)
{
    std::lock_guard<std::mutex> lock(fLock);
    Window* window = Find(r.window);
    // A move to the present position queues no event, so a client that answers each move event
    // with the same position does not go round in circles.
    if (window == nullptr || (window->info.frame.x == r.x && window->info.frame.y == r.y))
        return;
    window->info.frame.x = r.x;
    window->info.frame.y = r.y;
    fPending.push_back(WindowMovedEvent{r.window, system_time(), r.x, r.y});
}

void HeadlessBackend::ResizeLocked(Window& window, int32 width, int32 height, bigtime_t when)
{
    const SizeLimits& l = window.info.limits;
    // The upper bound is raised to at least the lower one, as std::clamp requires: a minimum of
    // 200 with a maximum of 100 gives 200.
    width = std::clamp(width, std::max(1, l.minWidth), std::max({1, l.minWidth, l.maxWidth}));
    height = std::clamp(height, std::max(1, l.minHeight), std::max({1, l.minHeight, l.maxHeight}));
    if (width == window.info.frame.width && height == window.info.frame.height)
        return;
    render::PixelBuffer pixels;
    // The old buffer stays in place until the new one is ready, so a failed allocation leaves size
    // and pixels as they were and queues nothing.
    if (!pixels.Resize(width, height))
        return;
    render::Surface from = window.pixels.View(), to = pixels.View();
    // The top left part common to both sizes is kept: going from 300 x 200 to 200 x 400 keeps 200
    // x 200 pixels.
    int32 keepWidth = std::min(from.width, to.width);
    for (int32 y = 0; y < std::min(from.height, to.height); y++)
        memcpy(to.Pixel(0, y), from.Pixel(0, y), static_cast<size_t>(keepWidth) * 4);
    window.pixels = std::move(pixels);
    window.info.frame.width = width;
    window.info.frame.height = height;
    // The new size is announced before the expose, so the window knows it by the time it is asked
    // to repaint.
    fPending.push_back(WindowResizedEvent{window.info.id, when, width, height});
    fPending.push_back(ExposeEvent{window.info.id, {IntRect{0, 0, width, height}}});
}

void HeadlessBackend::Resize(const ResizeWindowRequest& r)
{
    std::lock_guard<std::mutex> lock(fLock);
    if (Window* window = Find(r.window))
        ResizeLocked(*window, r.width, r.height, system_time());
}

void HeadlessBackend::SetSizeLimits(const SetSizeLimitsRequest& r)
{
    std::lock_guard<std::mutex> lock(fLock);
    Window* window = Find(r.window);
    if (window == nullptr)
        return;
    // Stored first, because ResizeLocked clamps against the window's own limits. A frame already
    // inside them comes out unchanged and queues no events.
    window->info.limits = r.limits;
    // A window outside its new limits is brought inside them, as a window manager would.
    ResizeLocked(*window, window->info.frame.width, window->info.frame.height, system_time());
}

void HeadlessBackend::Activate(const ActivateWindowRequest& r)
{
    std::lock_guard<std::mutex> lock(fLock);
    Window* window = Find(r.window);
    // A hidden window is neither raised nor focused; it has to be shown first.
    if (window == nullptr || !window->info.visible)
        return;
    Raise(r.window);
    Focus(r.window, system_time());
}

void HeadlessBackend::GrabPointer(const GrabPointerRequest& r)
{
    std::lock_guard<std::mutex> lock(fLock);
    if (r.grab) {
        if (Find(r.window) == nullptr)
            return;
        fGrab = r.window;
        fExplicitGrab = true;
    } else if (fGrab == r.window && fExplicitGrab) {
        fExplicitGrab = false;
        // If a button is still down, the window keeps the pointer as an ordinary button grab,
        // which PointerGrab does not report. A release from a window that does not hold the
        // explicit grab never gets here.
        fGrab = fButtons != 0 ? r.window : kNoWindow;
    }
}

void HeadlessBackend::Beep(const BeepRequest&)
{
    std::lock_guard<std::mutex> lock(fLock);
    fBeeps++;
}

// --- the test side ---------------------------------------------------------------------------

uint32 HeadlessBackend::ReadPixel(int32 x, int32 y) const
{
    std::lock_guard<std::mutex> lock(fLock);
    if (x < 0 || y < 0 || x >= fWidth || y >= fHeight)
        return kBackground;
    // Finds the topmost window that is not a drag image; the loop below blends the drag images
    // over its pixel, or over the background if there is no window.
    const Window* window = TopWindowAt(x, y);
    uint32 pixel = kBackground;
    if (window != nullptr) {
        render::Surface s = window->pixels.View();
        int32 wx = x - window->info.frame.x, wy = y - window->info.frame.y;
        if (wx < s.width && wy < s.height)
            pixel = *s.Pixel(wx, wy);
    }
    for (const Window& image : fWindows) {
        if (image.info.kind != WindowKind::DragImage || !image.info.visible || !image.info.frame.Contains(x, y))
            continue;
        render::Surface s = image.pixels.View();
        int32 wx = x - image.info.frame.x, wy = y - image.info.frame.y;
        if (wx < s.width && wy < s.height)
            pixel = Over(*s.Pixel(wx, wy), pixel);
    }
    return pixel;
}

render::PixelBuffer HeadlessBackend::CaptureScreen() const
{
    std::lock_guard<std::mutex> lock(fLock);
    render::PixelBuffer screen(fWidth, fHeight);
    render::Surface out = screen.View();
    // A buffer without usable pixels is returned as it is, before any row is written.
    if (!out.IsValid())
        return screen;
    for (int32 y = 0; y < fHeight; y++) {
        uint32* row = out.Pixel(0, y);
        std::fill(row, row + fWidth, kBackground);
    }
    // Painted from bottom to top, so later windows cover earlier ones. Drag images have the
    // highest rank and come last, which lets them blend over finished pixels.
    for (const Window& window : fWindows) {
        if (!window.info.visible)
            continue;
        render::Surface in = window.pixels.View();
        const IntRect& f = window.info.frame;
        // A window at x -20, 100 wide, on a screen 640 wide gets left 0 and right 80, and each row
        // is read from the window's column 20 on.
        int32 left = std::max(f.x, 0), right = std::min(f.x + in.width, fWidth);
        if (right <= left)
            continue;
        for (int32 y = std::max(f.y, 0); y < std::min(f.y + in.height, fHeight); y++) {
            // Other windows count as opaque: their pixels are copied whole, alpha included.
            if (window.info.kind != WindowKind::DragImage) {
                memcpy(out.Pixel(left, y), in.Pixel(left - f.x, y - f.y), static_cast<size_t>(right - left) * 4);
                continue;
            }
            for (int32 x = left; x < right; x++)
                *out.Pixel(x, y) = Over(*in.Pixel(x - f.x, y - f.y), *out.Pixel(x, y));
        }
    }
    return screen;
}

// Copies in stacking order, bottom first, which the caller can examine without the lock.
std::vector<WindowInfo> HeadlessBackend::Windows() const
{
    std::lock_guard<std::mutex> lock(fLock);
    std::vector<WindowInfo> result;
    for (const Window& window : fWindows)
        result.push_back(window.info);
    return result;
}

void HeadlessBackend::SetTextInput(const SetTextInputRequest& r)
{
    std::lock_guard<std::mutex> lock(fLock);
    if (Window* w = Find(r.window))
        w->info.takesText = r.takesText;
}

void HeadlessBackend::SetCaretSpot(const SetCaretSpotRequest& r)
{
    std::lock_guard<std::mutex> lock(fLock);
    // Nothing is drawn for the caret; the values are kept in the window's info, where Windows()
    // shows them.
    if (Window* w = Find(r.window)) {
        w->info.caretX = r.x;
        w->info.caretBaseline = r.baseline;
        w->info.caretLineHeight = r.lineHeight;
    }
}

void HeadlessBackend::SetCursor(const SetCursorRequest& r)
{
    std::lock_guard<std::mutex> lock(fLock);
    if (Window* w = Find(r.window))
        w->info.cursor = r.shape;
}

CursorKind HeadlessBackend::PointerShape() const
{
    std::lock_guard<std::mutex> lock(fLock);
    // The shape comes from the window under the pointer, even while another window holds a grab.
    // Over the bare screen it is the arrow.
    const Window* w = TopWindowAt(fPointerX, fPointerY);
    return w != nullptr ? w->info.cursor : CursorKind::Arrow;
}

WindowId HeadlessBackend::PointerGrab() const
{
    std::lock_guard<std::mutex> lock(fLock);
    return fExplicitGrab ? fGrab : kNoWindow;
}

int32 HeadlessBackend::Beeps() const
{
    std::lock_guard<std::mutex> lock(fLock);
    return fBeeps;
}

ServerTime HeadlessBackend::LastServerTime() const
{
    std::lock_guard<std::mutex> lock(fLock);
    return fServerTime;
}

// Takes no lock, while LastServerTime reads the same field under fLock, so call it with the lock
// held.
ServerTime HeadlessBackend::NextServerTime()
{
    // Starts at 1: 0 means "no time". Wraps after 49 days, as the X server's does.
    ServerTime elapsed = static_cast<ServerTime>((system_time() - fEpoch) / 1000) + 1;
    // Each time is later than the one before, even within one millisecond: if the last was 500 and
    // 500 have elapsed, the result is 501. The signed difference keeps this true across the wrap,
    // where 5 counts as 11 after 4294967290.
    fServerTime = static_cast<int32>(elapsed - fServerTime) > 0 ? elapsed : fServerTime + 1;
    // Stepping past the largest value lands on 0, which is reserved, so 1 is used instead.
    if (fServerTime == 0)
        fServerTime = 1;
    return fServerTime;
}

} // namespace kit::display::headless
