// A window's full present on Wayland against the bare wl_shm present of the same area
// (WaylandPresentFloor.h), taken in turn. Run it inside bench/display/sway.py.
//
// Both are timed from the write until the compositor has answered a round trip sent after the
// frame's commit on the same connection: the floor's on its own, the window's on the backend's
// connection (caught as it opens, and asked on a queue of the benchmark's own, which sends the
// commit the backend made with it), once the window may write again. A pause after each frame lets the
// compositor's frame callback come, so that the window's present is committed at once.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <wayland-client.h>

#include "WaylandPresentFloor.h"
#include "display/DisplayServer.h"

using namespace kit::display;

namespace {

const int32 kWidth = 751, kHeight = 411;   // the main window's content area
constexpr auto kPause = std::chrono::milliseconds(20);   // beyond a frame of a 60 Hz output

std::atomic<bool> gCatchConnection{false};
std::atomic<wl_display*> gCaught{nullptr};

} // namespace

// The backend's connection, caught as it opens: the benchmark asks its round trips there.
extern "C" wl_display* wl_display_connect(const char* name)
{
    using Connect = wl_display* (*)(const char*);
    static Connect real = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "wl_display_connect"));
    wl_display* display = real(name);
    if (gCatchConnection.exchange(false))
        gCaught = display;
    return display;
}

namespace {

void SyncDone(void* data, wl_callback* callback, uint32_t)
{
    *static_cast<bool*>(data) = true;
    wl_callback_destroy(callback);
}

const wl_callback_listener kSyncListener = {SyncDone};

// A round trip on another thread's connection, through a queue of our own.
class RoundTripper {
public:
    explicit RoundTripper(wl_display* display) : fDisplay(display), fQueue(wl_display_create_queue(display)) {}
    ~RoundTripper() { wl_event_queue_destroy(fQueue); }
    bool Run()
    {
        auto* wrapper = static_cast<wl_display*>(wl_proxy_create_wrapper(fDisplay));
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper), fQueue);
        wl_callback* callback = wl_display_sync(wrapper);
        wl_proxy_wrapper_destroy(wrapper);
        bool done = false;
        wl_callback_add_listener(callback, &kSyncListener, &done);
        while (!done) {
            if (wl_display_dispatch_queue(fDisplay, fQueue) < 0)
                return false;
        }
        return true;
    }

private:
    wl_display* fDisplay;
    wl_event_queue* fQueue;
};

// A server with one shown window of the main window's size, as the window paints it.
struct Scene {
    Scene() : server(MakeBackend(BackendKind::Wayland))
    {
        gCatchConnection = true;
        if (server.Start() != B_OK)
            return;
        WindowSpec windowSpec;
        windowSpec.title = "present bench";
        windowSpec.frame = IntRect{0, 0, kWidth, kHeight};
        id = server.CreateWindow(windowSpec, nullptr);
        server.Show(id);
        buffer = server.MakeBackBuffer(kWidth, kHeight);
        if (buffer == nullptr)
            return;
        kit::render::Surface pixels = buffer->View();
        for (int32 y = 0; y < pixels.height; y++)
            for (int32 x = 0; x < pixels.width; x++)
                *pixels.Pixel(x, y) = 0xff000000u | static_cast<uint32>(x * y);
        server.Present(id, buffer, {IntRect{0, 0, kWidth, kHeight}});
        server.Sync();
    }
    ~Scene()
    {
        if (id != kNoWindow)
            server.DestroyWindow(id);
    }
    bool Open() const { return id != kNoWindow && buffer != nullptr && gCaught.load() != nullptr; }

    // One frame as a window makes it: wait for the turn, change a pixel, present; then the
    // moment it may write again (the backend has made the commit by then).
    void Frame(const IntRect& damage, uint32 i)
    {
        buffer->BeginWriting();
        *buffer->View().Pixel(damage.x + int32(i % uint32(damage.width)), damage.y) ^= 0xff;
        buffer->EndWriting();
        server.Present(id, buffer, {damage});
        buffer->BeginWriting();
        buffer->EndWriting();
    }

    DisplayServer server;
    WindowId id = kNoWindow;
    std::shared_ptr<WindowBuffer> buffer;
};

double Median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

void BM_PresentWaylandVsFloor(benchmark::State& state)
{
    if (getenv("WAYLAND_DISPLAY") == nullptr) {
        state.SkipWithError("no WAYLAND_DISPLAY (run inside bench/display/sway.py)");
        return;
    }
    Scene scene;
    PresentFloor* floor = present_floor_open(kWidth, kHeight);
    if (!scene.Open() || floor == nullptr) {
        state.SkipWithError(!scene.Open() ? "the backend did not open" : "the floor's connection failed");
        present_floor_close(floor);
        return;
    }
    RoundTripper roundTrip(gCaught);
    const IntRect damage = state.range(0) != 0 ? IntRect{0, 0, kWidth, kHeight} : IntRect{180, 100, 400, 74};
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); };
    std::vector<double> presents, floors;
    uint32 i = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        scene.Frame(damage, i);
        bool answered = roundTrip.Run();
        Clock::time_point end = Clock::now();
        std::this_thread::sleep_for(kPause);
        Clock::time_point floorStart = Clock::now();
        answered = present_floor_frame(floor, damage.x, damage.y, damage.width, damage.height) && answered;
        Clock::time_point floorEnd = Clock::now();
        std::this_thread::sleep_for(kPause);
        if (!answered) {
            state.SkipWithError("the compositor went away");
            break;
        }
        presents.push_back(seconds(start, end));
        floors.push_back(seconds(floorStart, floorEnd));
        state.SetIterationTime(seconds(start, end));
        i++;
    }
    present_floor_close(floor);
    if (presents.empty())
        return;
    double present = Median(presents), put = Median(floors);
    state.counters["present_us"] = present * 1e6;
    state.counters["floor_us"] = put * 1e6;
    state.counters["ratio"] = present / put;
}

// Argument: 1 for the whole window, 0 for one row's sample (400 x 74).
BENCHMARK(BM_PresentWaylandVsFloor)->Arg(1)->Arg(0)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
