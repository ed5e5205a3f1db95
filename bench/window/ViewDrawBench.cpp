// The cost of a view's drawing calls themselves, into a bitmap: many small shapes with state
// changes between them, short strings, a line array, and a picture recorded then played. Small
// shapes keep the painter's own work low, so the figures show what the view adds per call.
#include <benchmark/benchmark.h>

#include <Bitmap.h>
#include <Font.h>
#include <Picture.h>
#include <View.h>

namespace {

// A view in a 256 x 256 bitmap, the bitmap locked while it lives.
class Canvas {
public:
    Canvas() : fBitmap(BRect(0, 0, 255, 255), B_RGB32, true)
    {
        fView = new BView(fBitmap.Bounds(), "canvas", B_FOLLOW_NONE, B_WILL_DRAW);
        fBitmap.Lock();
        fBitmap.AddChild(fView);
    }
    ~Canvas() { fBitmap.Unlock(); }
    BView* View() { return fView; }

private:
    BBitmap fBitmap;
    BView* fView;
};

void DrawShapes(BView* view)
{
    for (int32 i = 0; i < 64; i++) {
        float x = float(i % 16) * 16, y = float(i / 16) * 16;
        view->SetHighColor(uint8(i * 4), 80, uint8(255 - i * 4));
        view->FillRect(BRect(x, y, x + 7, y + 7));
        view->StrokeLine(BPoint(x, y + 9), BPoint(x + 12, y + 9));
        view->StrokeRect(BRect(x + 8, y, x + 14, y + 6));
        view->FillEllipse(BRect(x + 2, y + 10, x + 6, y + 14));
    }
}

// Draws into a fresh canvas each round; items: the drawing calls a round makes.
template <typename Draw>
void Rounds(benchmark::State& state, int64_t items, Draw draw)
{
    Canvas canvas;
    for (auto _ : state)
        draw(canvas.View());
    state.SetItemsProcessed(state.iterations() * items);
}

void BM_ViewShapes(benchmark::State& state)
{
    Rounds(state, 64 * 5, DrawShapes);
}
BENCHMARK(BM_ViewShapes);

void BM_ViewStrings(benchmark::State& state)
{
    Rounds(state, 16, [](BView* view) {
        view->SetFontSize(12);
        for (int32 i = 0; i < 16; i++)
            view->DrawString("Sphinx of black quartz", BPoint(2, float(14 + i * 15)));
    });
}
BENCHMARK(BM_ViewStrings);

void BM_ViewLineArray(benchmark::State& state)
{
    Rounds(state, 128, [](BView* view) {
        view->BeginLineArray(128);
        for (int32 i = 0; i < 128; i++)
            view->AddLine(BPoint(float(i), 0), BPoint(float(i), 40), rgb_color{uint8(i * 2), 0, 0, 255});
        view->EndLineArray();
    });
}
BENCHMARK(BM_ViewLineArray);

void BM_ViewPictureRecordAndPlay(benchmark::State& state)
{
    Rounds(state, 64 * 5, [](BView* view) {
        BPicture picture;
        view->BeginPicture(&picture);
        DrawShapes(view);
        view->EndPicture();
        view->DrawPicture(&picture, BPoint(0, 0));
    });
}
BENCHMARK(BM_ViewPictureRecordAndPlay);

} // namespace
