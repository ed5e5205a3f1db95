// Assistive technology's first look at the font list: a list of 10,000 rows (the machine's
// fonts, repeated), freshly attached, whose first screen of rows is listed through the ATK
// adapter's objects as a screen reader's first walk asks for them: the count, then each row's
// object, name and states. The rows are made only as they are asked for, so the time must not
// grow with the list; the goal is below 50 ms.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <Accessible.h>
#include <Font.h>
#include <ScrollView.h>
#include <Window.h>

#include "ElementObject.h"
#include "FontView.h"
#include "Glyphwise.h"
#include "display/headless/HeadlessControl.h"

namespace headless = kit::display::headless;

namespace {

constexpr int32 kRows = 10000;

class ListWindow : public BWindow {
public:
    ListWindow() : BWindow(BRect(50, 50, 800, 460), "Glyphwise v0.561", B_DOCUMENT_WINDOW, 0) {}
};

FontList& LongList()
{
    static FontList* list = [] {
        auto* fonts = new FontList;
        FontList installed;
        int saved = dup(1);   // the enumeration's diagnostics
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        count_fonts2(installed);
        fflush(stdout);
        dup2(saved, 1);
        close(null);
        close(saved);
        for (int32 i = 0; i < kRows && !installed.empty(); i++)
            fonts->push_back(installed[i % installed.size()]);
        return fonts;
    }();
    return *list;
}

void BM_ListFirstScreenOfRows(benchmark::State& state)
{
    if (headless::Start() != B_OK) {
        state.SkipWithError("no headless screen");
        return;
    }
    FontList& fonts = LongList();
    auto* window = new ListWindow;
    window->Show();
    int32 listed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window->Lock();
        auto* view = new FontView(BRect(0, 92, 735, 395), "FontView", "font_view", nullptr, fonts);
        auto* scroll = new BScrollView("scroll", view, B_FOLLOW_ALL_SIDES, 0, true, true);
        window->AddChild(scroll);
        BAccessible* list = view->Accessible();
        window->Unlock();
        state.ResumeTiming();

        AtkObject* object = glyphwise_atk::ObjectFor(list);
        const gint count = atk_object_get_n_accessible_children(object);
        listed = 0;
        for (gint i = 0; i < count; i++) {
            AtkObject* row = atk_object_ref_accessible_child(object, i);
            benchmark::DoNotOptimize(atk_object_get_name(row));
            AtkStateSet* states = atk_object_ref_state_set(row);
            const bool showing = atk_state_set_contains_state(states, ATK_STATE_SHOWING);
            g_object_unref(states);
            g_object_unref(row);
            if (!showing && i > 0)
                break;   // past the first screen
            listed++;
        }

        state.PauseTiming();
        window->Lock();
        window->RemoveChild(scroll);
        delete scroll;
        window->Unlock();
        state.ResumeTiming();
    }
    state.counters["rows"] = kRows;
    state.counters["listed"] = listed;
    window->Lock();
    window->Quit();
    headless::Stop();
}
BENCHMARK(BM_ListFirstScreenOfRows)->Unit(benchmark::kMillisecond);

} // namespace
