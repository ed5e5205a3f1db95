// Presenting a window's damage through the display thread and the backend's put, timed to the
// moment the window may draw again. Headless always; X11 when DISPLAY names a server (run it
// under Xvfb; without MIT-SHM the window's buffer is plain memory and presents copy it).
//
// BM_PresentX11 is the window's own path: its back buffer is the backend's memory (the shared
// segment), a present sends rectangles, and the next write waits until the server has read
// them. BM_PresentX11Copied presents from a caller's memory (tests, the drag image).
// BM_PresentX11VsFloor takes the window's full present and the floor (XShmPutImage + XSync of
// the same area on a connection of its own, present_floor's loop) in turn and gives the medians.
#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xdg-shell-client-protocol.h>

#include "display/DisplayServer.h"

using namespace kit::display;

namespace {

const int32 kWidth = 751, kHeight = 411;   // the main window's content area

void Fill(const kit::render::Surface& pixels)
{
    for (int32 y = 0; y < pixels.height; y++)
        for (int32 x = 0; x < pixels.width; x++)
            *pixels.Pixel(x, y) = 0xff000000u | static_cast<uint32>(x * y);
}

IntRect Damage(const benchmark::State& state)
{
    return state.range(0) != 0 ? IntRect{0, 0, kWidth, kHeight} : IntRect{180, 100, 400, 74};
}

// A server with one shown window of the main window's size.
struct Scene {
    explicit Scene(BackendKind kind) : server(MakeBackend(kind))
    {
        if (server.Start() != B_OK)
            return;
        WindowSpec windowSpec;
        windowSpec.title = "present bench";
        windowSpec.frame = IntRect{0, 0, kWidth, kHeight};
        id = server.CreateWindow(windowSpec, nullptr);
        server.Show(id);
        buffer = server.MakeBackBuffer(kWidth, kHeight);
        Fill(buffer->View());
        server.Present(id, buffer, {IntRect{0, 0, kWidth, kHeight}});
        server.Sync();
    }
    ~Scene()
    {
        if (id != kNoWindow)
            server.DestroyWindow(id);
    }
    bool Open() const { return id != kNoWindow && buffer != nullptr; }

    // One frame as a window makes it: wait for the turn, change a pixel, present.
    void Frame(const IntRect& damage, uint32 i)
    {
        buffer->BeginWriting();
        *buffer->View().Pixel(damage.x + int32(i % uint32(damage.width)), damage.y) ^= 0xff;
        buffer->EndWriting();
        server.Present(id, buffer, {damage});
    }
    // The last frame has been read by the screen.
    void Drain()
    {
        buffer->BeginWriting();
        buffer->EndWriting();
    }

    DisplayServer server;
    WindowId id = kNoWindow;
    std::shared_ptr<WindowBuffer> buffer;
};

bool SkipWithoutDisplay(benchmark::State& state, BackendKind kind)
{
    if (kind == BackendKind::X11 && getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no DISPLAY");
        return true;
    }
    if (kind == BackendKind::Wayland && getenv("WAYLAND_DISPLAY") == nullptr) {
        state.SkipWithError("no WAYLAND_DISPLAY");
        return true;
    }
    return false;
}

void Present(benchmark::State& state, BackendKind kind)
{
    if (SkipWithoutDisplay(state, kind))
        return;
    Scene scene(kind);
    if (!scene.Open()) {
        state.SkipWithError("the backend did not open");
        return;
    }
    IntRect damage = Damage(state);
    uint32 i = 0;
    for (auto _ : state)
        scene.Frame(damage, i++);
    scene.Drain();
    state.counters["shared"] = scene.buffer->Shared();
    state.SetBytesProcessed(state.iterations() * int64(damage.width) * damage.height * 4);
}

void BM_PresentHeadless(benchmark::State& state) { Present(state, BackendKind::Headless); }
void BM_PresentWayland(benchmark::State& state) { Present(state, BackendKind::Wayland); }
void BM_PresentX11(benchmark::State& state) { Present(state, BackendKind::X11); }

void BM_PresentX11Copied(benchmark::State& state)
{
    if (SkipWithoutDisplay(state, BackendKind::X11))
        return;
    Scene scene(BackendKind::X11);
    if (!scene.Open()) {
        state.SkipWithError("the backend did not open");
        return;
    }
    kit::render::PixelBuffer own(kWidth, kHeight);
    Fill(own.View());
    IntRect damage = Damage(state);
    for (auto _ : state) {
        scene.server.Present(scene.id, own.View(), {damage});
        scene.server.Sync();
    }
    state.SetBytesProcessed(state.iterations() * int64(damage.width) * damage.height * 4);
}

// present_floor's loop: a window and a segment of its own on a second connection.
class Floor {
public:
    Floor()
    {
        fDisplay = XOpenDisplay(nullptr);
        if (fDisplay == nullptr || !XShmQueryExtension(fDisplay))
            return;
        int screen = DefaultScreen(fDisplay);
        // Below the window being presented, not over it: a covered window would be cheaper to put.
        fWindow = XCreateSimpleWindow(fDisplay, RootWindow(fDisplay, screen), 0, kHeight + 40, kWidth, kHeight, 0, 0, 0);
        XMapWindow(fDisplay, fWindow);
        fGc = XCreateGC(fDisplay, fWindow, 0, nullptr);
        fImage = XShmCreateImage(fDisplay, DefaultVisual(fDisplay, screen), DefaultDepth(fDisplay, screen), ZPixmap,
            nullptr, &fShm, kWidth, kHeight);
        fShm.shmid = shmget(IPC_PRIVATE, fImage->bytes_per_line * fImage->height, IPC_CREAT | 0600);
        fShm.shmaddr = fImage->data = static_cast<char*>(shmat(fShm.shmid, nullptr, 0));
        fShm.readOnly = False;
        XShmAttach(fDisplay, &fShm);
        XSync(fDisplay, False);
        shmctl(fShm.shmid, IPC_RMID, nullptr);
        memset(fImage->data, 0xC0, fImage->bytes_per_line * fImage->height);
        fOpen = true;
    }
    ~Floor()
    {
        if (fOpen) {
            XShmDetach(fDisplay, &fShm);
            XSync(fDisplay, False);
            shmdt(fShm.shmaddr);
        }
        if (fDisplay != nullptr)
            XCloseDisplay(fDisplay);
    }
    bool Open() const { return fOpen; }

    void Put(const IntRect& area, uint32 i)
    {
        fImage->data[(i * 4) % (fImage->bytes_per_line * fImage->height)] ^= 0xFF;   // not the same frame twice
        XShmPutImage(fDisplay, fWindow, fGc, fImage, area.x, area.y, area.x, area.y, area.width, area.height, False);
        XSync(fDisplay, False);
    }

private:
    Display* fDisplay = nullptr;
    Window fWindow = 0;
    GC fGc = nullptr;
    XImage* fImage = nullptr;
    XShmSegmentInfo fShm{};
    bool fOpen = false;
};

// The floor for presenting on Wayland: a toplevel of its own on a second connection, its one
// wl_shm buffer written in place, then attach, damage_buffer, commit and flush.
class WaylandFloor {
public:
    WaylandFloor()
    {
        fDisplay = wl_display_connect(nullptr);
        if (fDisplay == nullptr)
            return;
        wl_registry* registry = wl_display_get_registry(fDisplay);
        wl_registry_add_listener(registry, &kRegistry, this);
        wl_display_roundtrip(fDisplay);
        if (fCompositor == nullptr || fShm == nullptr || fBase == nullptr)
            return;
        fSurface = wl_compositor_create_surface(fCompositor);
        xdg_surface* shell = xdg_wm_base_get_xdg_surface(fBase, fSurface);
        xdg_surface_add_listener(shell, &kShell, this);
        xdg_toplevel* top = xdg_surface_get_toplevel(shell);
        xdg_toplevel_set_title(top, "present floor");
        wl_surface_commit(fSurface);
        while (!fConfigured && wl_display_dispatch(fDisplay) >= 0) {
        }
        fSize = size_t(kWidth) * kHeight * 4;
        int fd = memfd_create("present-floor", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, off_t(fSize)) != 0)
            return;
        fPixels = static_cast<uint8*>(mmap(nullptr, fSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        wl_shm_pool* pool = wl_shm_create_pool(fShm, fd, int32(fSize));
        fBuffer = wl_shm_pool_create_buffer(pool, 0, kWidth, kHeight, kWidth * 4, WL_SHM_FORMAT_XRGB8888);
        wl_shm_pool_destroy(pool);
        close(fd);
        memset(fPixels, 0xC0, fSize);
        fOpen = fPixels != MAP_FAILED && fBuffer != nullptr;
    }
    ~WaylandFloor()
    {
        if (fDisplay != nullptr)
            wl_display_disconnect(fDisplay);
    }
    bool Open() const { return fOpen; }

    void Put(const IntRect& area, uint32 i)
    {
        fPixels[(i * 4) % fSize] ^= 0xFF;   // not the same frame twice
        wl_surface_attach(fSurface, fBuffer, 0, 0);
        wl_surface_damage_buffer(fSurface, area.x, area.y, area.width, area.height);
        wl_surface_commit(fSurface);
        wl_display_flush(fDisplay);
        wl_display_dispatch_pending(fDisplay);
    }

private:
    static void Global(void* data, wl_registry* r, uint32_t name, const char* interface, uint32_t)
    {
        auto* f = static_cast<WaylandFloor*>(data);
        if (strcmp(interface, wl_compositor_interface.name) == 0)
            f->fCompositor = static_cast<wl_compositor*>(wl_registry_bind(r, name, &wl_compositor_interface, 4));
        else if (strcmp(interface, wl_shm_interface.name) == 0)
            f->fShm = static_cast<wl_shm*>(wl_registry_bind(r, name, &wl_shm_interface, 1));
        else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
            f->fBase = static_cast<xdg_wm_base*>(wl_registry_bind(r, name, &xdg_wm_base_interface, 1));
    }
    static void GlobalRemove(void*, wl_registry*, uint32_t) {}
    static void Configure(void* data, xdg_surface* shell, uint32_t serial)
    {
        xdg_surface_ack_configure(shell, serial);
        static_cast<WaylandFloor*>(data)->fConfigured = true;
    }
    static constexpr wl_registry_listener kRegistry = {Global, GlobalRemove};
    static constexpr xdg_surface_listener kShell = {Configure};

    wl_display* fDisplay = nullptr;
    wl_compositor* fCompositor = nullptr;
    wl_shm* fShm = nullptr;
    xdg_wm_base* fBase = nullptr;
    wl_surface* fSurface = nullptr;
    wl_buffer* fBuffer = nullptr;
    uint8* fPixels = nullptr;
    size_t fSize = 0;
    bool fConfigured = false;
    bool fOpen = false;
};

double Median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// The window's present against the floor, in turn, so the machine's load weighs on both alike.
// A present is timed from its write to the moment the next write may start.
void BM_PresentX11VsFloor(benchmark::State& state)
{
    if (SkipWithoutDisplay(state, BackendKind::X11))
        return;
    Scene scene(BackendKind::X11);
    Floor floor;
    if (!scene.Open() || !floor.Open() || !scene.buffer->Shared()) {
        state.SkipWithError(!scene.Open() ? "the backend did not open" : !floor.Open() ? "the floor's connection failed"
                                                                                        : "the window's buffer is not shared");
        return;
    }
    IntRect damage = Damage(state);
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
    std::vector<double> presents, floors;
    uint32 i = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        scene.Frame(damage, i);
        scene.Drain();
        Clock::time_point middle = Clock::now();
        floor.Put(damage, i++);
        Clock::time_point end = Clock::now();
        presents.push_back(seconds(start, middle));
        floors.push_back(seconds(middle, end));
        state.SetIterationTime(seconds(start, middle));
    }
    if (presents.empty())
        return;
    double present = Median(presents), put = Median(floors);
    state.counters["present_us"] = present * 1e6;
    state.counters["floor_us"] = put * 1e6;
    state.counters["ratio"] = present / put;
}

// The same against the Wayland floor: the window's present (the damage copied once into a
// released wl_shm buffer, then damage_buffer and commit) against a bare attach, damage and commit.
void BM_PresentWaylandVsFloor(benchmark::State& state)
{
    if (SkipWithoutDisplay(state, BackendKind::Wayland))
        return;
    Scene scene(BackendKind::Wayland);
    WaylandFloor floor;
    if (!scene.Open() || !floor.Open()) {
        state.SkipWithError(!scene.Open() ? "the backend did not open" : "the floor's connection failed");
        return;
    }
    IntRect damage = Damage(state);
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
    std::vector<double> presents, floors;
    uint32 i = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        scene.Frame(damage, i);
        scene.Drain();
        Clock::time_point middle = Clock::now();
        floor.Put(damage, i++);
        Clock::time_point end = Clock::now();
        presents.push_back(seconds(start, middle));
        floors.push_back(seconds(middle, end));
        state.SetIterationTime(seconds(start, middle));
    }
    if (presents.empty())
        return;
    double present = Median(presents), put = Median(floors);
    state.counters["present_us"] = present * 1e6;
    state.counters["floor_us"] = put * 1e6;
    state.counters["ratio"] = present / put;
}

// Argument: 1 for the whole window, 0 for one row's sample (400 x 74).
BENCHMARK(BM_PresentHeadless)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentX11)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentX11Copied)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentX11VsFloor)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentWayland)->Arg(1)->Arg(0)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentWaylandVsFloor)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
