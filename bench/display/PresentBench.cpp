// Presenting a window's damage: the caller's copy out of its back buffer, the trip through the
// display thread and the backend's put, timed to the moment Sync() returns. Headless always;
// X11 when DISPLAY names a server (run it under Xvfb to compare MIT-SHM with XPutImage).
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <memory>

#include "display/DisplayServer.h"

using namespace kit::display;

namespace {

void Present(benchmark::State& state, BackendKind kind)
{
    if (kind == BackendKind::X11 && getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no DISPLAY");
        return;
    }
    DisplayServer server(MakeBackend(kind));
    if (server.Start() != B_OK) {
        state.SkipWithError("the backend did not open");
        return;
    }
    const int32 width = 751, height = 411;   // the main window's content area
    WindowSpec windowSpec;
    windowSpec.title = "present bench";
    windowSpec.frame = IntRect{0, 0, width, height};
    WindowId id = server.CreateWindow(windowSpec, nullptr);
    server.Show(id);
    kit::render::PixelBuffer buffer(width, height);
    kit::render::Surface pixels = buffer.View();
    for (int32 y = 0; y < height; y++)
        for (int32 x = 0; x < width; x++)
            *pixels.Pixel(x, y) = 0xff000000u | static_cast<uint32>(x * y);
    IntRect damage = state.range(0) != 0 ? IntRect{0, 0, width, height} : IntRect{180, 100, 400, 74};
    server.Sync();
    for (auto _ : state) {
        server.Present(id, pixels, {damage});
        server.Sync();
    }
    state.SetBytesProcessed(state.iterations() * int64(damage.width) * damage.height * 4);
    server.DestroyWindow(id);
}

void BM_PresentHeadless(benchmark::State& state) { Present(state, BackendKind::Headless); }
void BM_PresentX11(benchmark::State& state) { Present(state, BackendKind::X11); }

// Argument: 1 for the whole window, 0 for one row's sample (400 x 74).
BENCHMARK(BM_PresentHeadless)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentX11)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace
