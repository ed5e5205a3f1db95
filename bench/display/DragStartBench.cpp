// How long a drag takes to start: from the press on a view that calls DragMessage to its image
// on the (headless) screen under the pointer, and the release that ends it.
#include <benchmark/benchmark.h>

#include <AppDefs.h>
#include <Bitmap.h>
#include <Message.h>
#include <OS.h>
#include <View.h>
#include <Window.h>

#include "display/DragSession.h"
#include "display/headless/HeadlessControl.h"

namespace headless = kit::display::headless;

namespace {

// A drag image of the largest size the program makes (301 x 101), as it offers it.
class Source : public BView {
public:
    explicit Source(BRect frame) : BView(frame, "source", B_FOLLOW_NONE, B_WILL_DRAW) {}
    void MouseDown(BPoint) override
    {
        BMessage drag(B_SIMPLE_DATA);
        drag.AddString("be:types", "application/octet-stream");
        drag.AddString("be:types", "image/png");
        drag.AddString("be:filetypes", "image/png");
        drag.AddInt32("be:actions", B_COPY_TARGET);
        drag.AddString("be:clip_name", "Glyphwise_image_clip");
        auto* image = new BBitmap(BRect(0, 0, 300, 100), B_RGBA32);
        DragMessage(&drag, image, B_OP_ALPHA, BPoint(10, 10), this);
    }
};

bool ImageShown()
{
    for (const headless::WindowInfo& window : headless::Windows()) {
        if (window.kind == kit::display::WindowKind::DragImage && window.visible)
            return true;
    }
    return false;
}

void BM_DragStartToImageOnScreen(benchmark::State& state)
{
    headless::Start();
    auto* window = new BWindow(BRect(100, 100, 499, 299), "source", B_TITLED_WINDOW, 0);
    window->AddChild(new Source(BRect(0, 0, 399, 199)));
    window->Show();
    headless::WaitForIdle();
    for (auto _ : state) {
        bigtime_t start = system_time();
        headless::MouseDown(200, 200);
        while (!ImageShown()) {
        }
        state.SetIterationTime(static_cast<double>(system_time() - start) / 1e6);
        state.PauseTiming();
        headless::MouseUp(800, 800);
        headless::WaitForIdle();
        kit::display::EndDragSession();
        state.ResumeTiming();
    }
    if (window->Lock())
        window->Quit();
    headless::Stop();
}
BENCHMARK(BM_DragStartToImageOnScreen)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
