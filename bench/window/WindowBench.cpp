// The main window on the headless screen with the machine's fonts: a full redraw of the font
// list at 48 points against its floor (clear, the same text from the glyph cache, copy out),
// one scroll step by a row (over rows already drawn, and onward to fonts not drawn yet), the
// scroll step against a full redraw taken in turn, and start-up to the first presented frame.
//
// Redraws are timed on the window's own thread, around the update pass that the kit runs
// (fill, Draw, present), so the figures hold no messaging or waiting.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <AppDefs.h>
#include <Font.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <View.h>
#include <Window.h>

#include "FontView.h"
#include "Glyphwise.h"
#include "display/headless/HeadlessControl.h"

namespace headless = kit::display::headless;

namespace {

enum { kRedrawList = 'bRDL', kRedrawFloor = 'bRDF', kScrollRow = 'bSCR', kScrollOnward = 'bSCO' };

// Standard output off while the program prints its diagnostics.
class QuietStdout {
public:
    QuietStdout()
    {
        fflush(stdout);
        fSaved = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout()
    {
        fflush(stdout);
        dup2(fSaved, 1);
        close(fSaved);
    }

private:
    int fSaved;
};

// The floor: the same rows' text drawn once each into a cleared view, nothing else.
class FloorView : public BView {
public:
    FloorView(BRect frame, FontList& fonts, const char* text)
        : BView(frame, "floor", B_FOLLOW_ALL_SIDES, B_WILL_DRAW), fFonts(fonts), fText(text)
    {
    }
    void Draw(BRect) override
    {
        SetDrawingMode(B_OP_COPY);
        SetLowColor(255, 255, 255);
        SetHighColor(0, 0, 0);
        int32 rows = int32(Bounds().Height()) / 74 + 1;
        for (int32 i = 0; i < rows && i < int32(fFonts.size()); i++) {
            font_family family;
            font_style style;
            fFonts[i]->GetFamilyAndStyle(&family, &style);
            float base = float((i + 1) * 74 - 5);
            SetFont(be_plain_font);
            DrawString(family, BPoint(10, base));
            DrawString(style, BPoint(120, base));
            SetFont(fFonts[i]);
            DrawString(fText, BPoint(180, base - 5));
        }
    }

private:
    FontList& fFonts;
    const char* fText;
};

class BenchWindow : public BWindow {
public:
    explicit BenchWindow(BRect frame) : BWindow(frame, "Glyphwise bench", B_DOCUMENT_WINDOW, 0) {}

    void MessageReceived(BMessage* message) override
    {
        auto start = std::chrono::steady_clock::now();
        switch (message->what) {
        case kRedrawList:
            list->Invalidate();
            break;
        case kRedrawFloor:
            floorView->Invalidate();
            break;
        case kScrollRow: {
            // Down a row and up again in turn: the rows' faces stay open and their glyphs cached.
            BScrollBar* bar = scroll->ScrollBar(B_VERTICAL);
            fDown = !fDown;
            bar->SetValue(bar->Value() + (fDown ? 1 : -1) * list->ItemHeight());
            break;
        }
        case kScrollOnward: {
            // Down a row each time, so every step shows a font not drawn before (back to the top
            // at the end): the face of the new row is opened as well.
            BScrollBar* bar = scroll->ScrollBar(B_VERTICAL);
            float min, max;
            bar->GetRange(&min, &max);
            float next = bar->Value() + list->ItemHeight();
            bar->SetValue(next <= max ? next : min);
            break;
        }
        default:
            BWindow::MessageReceived(message);
            return;
        }
        UpdateIfNeeded();
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::lock_guard<std::mutex> lock(fLock);
        fSeconds = seconds;
        fDone = true;
        fChanged.notify_all();
    }

    // Any thread but the window's: runs one timed step on the window thread.
    double Run(uint32 what)
    {
        {
            std::lock_guard<std::mutex> lock(fLock);
            fDone = false;
        }
        PostMessage(what);
        std::unique_lock<std::mutex> lock(fLock);
        fChanged.wait(lock, [this] { return fDone; });
        return fSeconds;
    }

    FontView* list = nullptr;
    FloorView* floorView = nullptr;
    BScrollView* scroll = nullptr;

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    bool fDone = false;
    double fSeconds = 0;
    bool fDown = false;
};

// The program's layout (the panel's space, the list in its scroll view) in one window, and
// the floor view at the list's place in a window of its own.
struct Scene {
    explicit Scene(int32 visibleRows)
    {
        headless::Start();
        {
            QuietStdout quiet;
            count_fonts2(fonts);
        }
        float height = visibleRows > 0 ? 92 + visibleRows * 74 + 14 : 410;
        BRect windowFrame(50, 50, 800, 50 + height);
        window = new BenchWindow(windowFrame);
        BRect frame = window->Bounds();
        frame.top += 92;
        frame.right -= B_V_SCROLL_BAR_WIDTH;
        frame.bottom -= B_H_SCROLL_BAR_HEIGHT;
        window->list = new FontView(frame, "FontView", "font_view", new BMessage('gwSL'), fonts);
        window->list->SetText("Glyphwise For BeOS!");
        window->scroll = new BScrollView("scrollview1", window->list, B_FOLLOW_ALL_SIDES, B_NAVIGABLE,
            true, true, B_FANCY_BORDER);
        window->AddChild(window->scroll);
        window->Show();

        floorWindow = new BenchWindow(windowFrame);
        floorWindow->floorView = new FloorView(frame, fonts, "Glyphwise For BeOS!");
        floorWindow->AddChild(floorWindow->floorView);
        floorWindow->Show();
        headless::WaitForIdle();
        // The list's rows set their fonts to 48 points while drawing; the floor's fonts too.
        for (BFont* font : fonts)
            font->SetSize(48);
    }
    ~Scene()
    {
        for (BWindow* w : {static_cast<BWindow*>(window), static_cast<BWindow*>(floorWindow)}) {
            if (w->Lock())
                w->Quit();
        }
        headless::Stop();
        for (BFont* font : fonts)
            delete font;
    }

    FontList fonts;
    BenchWindow* window;
    BenchWindow* floorWindow;
};

void Timed(benchmark::State& state, uint32 what)
{
    Scene scene(int32(state.range(0)));
    BenchWindow* window = what == kRedrawFloor ? scene.floorWindow : scene.window;
    for (int i = 0; i < 3; i++)
        window->Run(what);   // warm: faces open, glyphs cached
    for (auto _ : state)
        state.SetIterationTime(window->Run(what));
    state.counters["fonts"] = double(scene.fonts.size());
}

void BM_FullRedraw(benchmark::State& state) { Timed(state, kRedrawList); }
void BM_FullRedrawFloor(benchmark::State& state) { Timed(state, kRedrawFloor); }
void BM_ScrollOneRow(benchmark::State& state) { Timed(state, kScrollRow); }
void BM_ScrollOneRowToNewFonts(benchmark::State& state) { Timed(state, kScrollOnward); }

// A scroll step against a full redraw, the two taken in turn in the same scene so that the
// machine's load weighs on both alike; medians, since a busy machine adds outliers to either.
void BM_ScrollOneRowVsFullRedraw(benchmark::State& state)
{
    Scene scene(int32(state.range(0)));
    for (int i = 0; i < 3; i++) {
        scene.window->Run(kScrollRow);
        scene.window->Run(kRedrawList);
    }
    std::vector<double> scrolls, redraws;
    for (auto _ : state) {
        double scroll = scene.window->Run(kScrollRow);
        redraws.push_back(scene.window->Run(kRedrawList));
        scrolls.push_back(scroll);
        state.SetIterationTime(scroll);
    }
    auto median = [](std::vector<double> v) {
        std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
        return v[v.size() / 2];
    };
    if (scrolls.empty())
        return;
    double scroll = median(scrolls), redraw = median(redraws);
    state.counters["scroll_us"] = scroll * 1e6;
    state.counters["full_redraw_us"] = redraw * 1e6;
    state.counters["ratio"] = scroll / redraw;
}

// 0: the program's 750 x 410 window; 10: a window tall enough for ten rows.
BENCHMARK(BM_FullRedraw)->Arg(0)->Arg(10)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullRedrawFloor)->Arg(0)->Arg(10)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollOneRow)->Arg(0)->Arg(10)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollOneRowToNewFonts)->Arg(0)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ScrollOneRowVsFullRedraw)->Arg(0)->Arg(10)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_StartUpToFirstFrame(benchmark::State& state)
{
    headless::Start();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        FontApplication* app;
        {
            QuietStdout quiet;
            app = new FontApplication();
            headless::WaitForIdle();   // the first frame has been presented
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        QuietStdout quiet;
        delete app;   // never ran: its destructor quits the window
    }
    headless::Stop();
}
BENCHMARK(BM_StartUpToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
