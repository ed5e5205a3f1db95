// FontView in its scroll view on the headless screen: row geometry, scroll ranges, which rows
// a redraw paints and what a row shows, read back from the screen's pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <limits.h>
#include <unistd.h>

#include <AppDefs.h>
#include <Font.h>
#include <Message.h>
#include <MenuItem.h>
#include <PopUpMenu.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <Window.h>

#include "FontDisplaySetting.h"
#include "FontView.h"
#include "Glyphwise.h"
#include "../storage/TempDir.h"
#include "display/headless/HeadlessControl.h"

namespace headless = kit::display::headless;

namespace {

// Records the rows it is asked to draw, and lets a test outline a row.
class ProbeFontView : public FontView {
public:
    using FontView::FontView;
    void DrawAnFontItem(int32 index) override
    {
        drawn.push_back(index);
        FontView::DrawAnFontItem(index);
    }
    void SetHighlighted(int32 index) { highlighted_index = index; }
    void SetBackgroundField(rgb_color color) { bg_color = color; }   // no view colour
    bool MouseDownToDrag(BPoint where) override
    {
        drags.push_back(where);
        return false;
    }
    std::vector<int32> drawn;
    std::vector<BPoint> drags;
};

class TestWindow : public BWindow {
public:
    explicit TestWindow(BRect frame) : BWindow(frame, "fontview", B_TITLED_WINDOW, 0) {}
};

class FontViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(headless::Start(), B_OK);
        count_fonts2(fFixtureFonts);
        // Rows of one plain face with known metrics: ascent 0.8, descent 0.2 of the size,
        // glyphs that are boxes half an em wide standing on the baseline.
        for (BFont* font : fFixtureFonts) {
            font_family family;
            font_style style;
            font->GetFamilyAndStyle(&family, &style);
            if (strcmp(family, "GW Sans") == 0 && strcmp(style, "Regular") == 0)
                fSans = font;
        }
        ASSERT_NE(fSans, nullptr);
    }
    void TearDown() override
    {
        if (fWindow != nullptr && fWindow->Lock())
            fWindow->Quit();
        headless::Stop();
        for (BFont* font : fFixtureFonts)
            delete font;
    }

    // A window whose content is the view (width x height pixels) and a vertical bar, with no
    // border, at screen (100, 100).
    void Build(FontList fonts, int32 width, int32 height)
    {
        fList = fonts;
        fWindow = new TestWindow(BRect(100, 100, 100 + width + 14 - 1, 100 + height - 1));
        fView = new ProbeFontView(BRect(0, 0, width - 1, height - 1), "FontView", "font_view",
            new BMessage('gwSL'), fList);
        fView->SetText("Glyphwise For BeOS!");
        fScroll = new BScrollView("scrollview1", fView, B_FOLLOW_ALL_SIDES, 0, false, true, B_NO_BORDER);
        fWindow->AddChild(fScroll);
        fWindow->Show();
        Settle();
    }
    FontList Repeat(size_t count)
    {
        FontList list;
        for (size_t i = 0; i < count; i++)
            list.push_back(fSans);
        return list;
    }
    void Settle() { ASSERT_TRUE(headless::WaitForIdle()); }

    struct Bar {
        float min, max, small, large, value;
    };
    Bar ReadBar()
    {
        Bar bar{};
        EXPECT_TRUE(fWindow->Lock());
        BScrollBar* sb = fScroll->ScrollBar(B_VERTICAL);
        sb->GetRange(&bar.min, &bar.max);
        sb->GetSteps(&bar.small, &bar.large);
        bar.value = sb->Value();
        fWindow->Unlock();
        return bar;
    }
    // The screen colour at a point of the view's own coordinates.
    rgb_color ViewPixel(float x, float y)
    {
        EXPECT_TRUE(fWindow->Lock());
        BPoint screen = fView->ConvertToScreen(BPoint(x, y));
        fWindow->Unlock();
        uint32 argb = headless::ReadPixel(int32(std::lround(screen.x)), int32(std::lround(screen.y)));
        return rgb_color{uint8(argb >> 16), uint8(argb >> 8), uint8(argb), 255};
    }

    FontList fFixtureFonts;
    BFont* fSans = nullptr;
    FontList fList;
    TestWindow* fWindow = nullptr;
    ProbeFontView* fView = nullptr;
    BScrollView* fScroll = nullptr;
};

TEST(FontViewState, NewViewDefaultsAndRowHeights)
{
    FontList none;
    FontView view(BRect(0, 0, 299, 299), "FontView", "font_view", new BMessage('gwSL'), none);
    EXPECT_EQ(view.ItemHeight(), 74);
    EXPECT_EQ(view.TextFontSize(), 48);
    EXPECT_EQ(view.FontDrawingMode(), 1);
    EXPECT_FALSE(view.IsAntialiasingEnabled());   // it reports "disabled", which is false
    EXPECT_STREQ(view.Text(), "text not specified.");
    EXPECT_STREQ(view.DnDOutputFormat(), "auto");
    EXPECT_EQ(view.ResizingMode(), uint32(B_FOLLOW_ALL_SIDES));

    struct Case {
        int32 size, height;
    } cases[] = {{1, 3}, {10, 17}, {48, 74}, {665, 999}, {666, 1001}, {1000, 1502}};
    for (const Case& c : cases) {
        view.SetTextFontSize(c.size);
        EXPECT_EQ(view.ItemHeight(), c.height) << c.size;
    }
}

TEST(FontViewState, RowRectanglesAndHitTesting)
{
    BFont a, b, c;
    FontList three{&a, &b, &c};
    FontView view(BRect(0, 0, 299, 299), "FontView", "font_view", nullptr, three);
    EXPECT_EQ(view.GetBoundsByIndex(0), BRect(0, 0.5, 299, 73.5));
    EXPECT_EQ(view.GetBoundsByIndex(2), BRect(0, 148.5, 299, 221.5));
    struct Case {
        float y;
        int32 index;
    } cases[] = {{0, 0}, {73.9f, 0}, {74.0f, 1}, {221.9f, 2}, {222.0f, -1}, {5000, -1}, {-80, -1}};
    for (const Case& k : cases)
        EXPECT_EQ(view.GetFontIndexOnLocation(BPoint(10, k.y)), k.index) << k.y;
    EXPECT_EQ(view.GetFontByIndex(1), &b);
    EXPECT_EQ(view.GetFontByIndex(3), nullptr);
    EXPECT_EQ(view.GetFontByIndex(-1), nullptr);

    FontList none;
    view.SetFonts(none);
    EXPECT_EQ(view.GetFontIndexOnLocation(BPoint(10, 0)), -1);
    EXPECT_EQ(three.size(), 3u);   // the caller's list is left alone
}

TEST(FontViewState, SettingsApplyAndStore)
{
    BFont a, b;
    a.SetFlags(0);
    FontList two{&a, &b};
    FontView view(BRect(0, 0, 299, 299), "FontView", "font_view", nullptr, two);
    FontDisplaySetting fresh;
    fresh.name = "kept";
    fresh.black_white_mode = false;
    view.StoreSetting(&fresh);
    EXPECT_TRUE(fresh.enable_display_lines);
    EXPECT_TRUE(fresh.enable_antialiasing);
    EXPECT_EQ(fresh.font_size, 48.0f);
    EXPECT_EQ(fresh.fg_color, (rgb_color{0, 0, 0, 255}));
    EXPECT_EQ(fresh.bg_color, (rgb_color{255, 255, 255, 255}));
    EXPECT_STREQ(fresh.name.String(), "kept");
    EXPECT_FALSE(fresh.black_white_mode);

    FontDisplaySetting record;
    record.enable_display_lines = false;
    record.enable_antialiasing = false;
    record.font_size = 12.9f;
    record.fg_color = {10, 20, 30, 255};
    record.bg_color = {200, 210, 220, 255};
    view.ApplySetting(&record);
    EXPECT_EQ(view.TextFontSize(), 12);
    EXPECT_EQ(view.ItemHeight(), 20);
    EXPECT_EQ(view.FontDrawingMode(), 0);
    EXPECT_EQ(a.Flags() & B_DISABLE_ANTIALIASING, uint32(B_DISABLE_ANTIALIASING));
    EXPECT_EQ(view.ViewColor(), record.bg_color);

    FontDisplaySetting back;
    view.StoreSetting(&back);
    EXPECT_EQ(back.font_size, 12.0f);
    EXPECT_FALSE(back.enable_display_lines);
    EXPECT_FALSE(back.enable_antialiasing);
    EXPECT_EQ(back.fg_color, record.fg_color);
    EXPECT_EQ(back.bg_color, record.bg_color);

    // A drawing mode with any bit besides the lines' own comes back as 1, even with lines off.
    for (int32 mode : {2, 6, 3}) {
        view.SetFontDrawingMode(mode);
        view.ApplySetting(&record);
        EXPECT_EQ(view.FontDrawingMode(), 1) << mode;
    }

    // Switching antialiasing off twice changes no font the second time.
    a.SetFlags(0);
    view.DisableAntialiasing(true);
    EXPECT_EQ(a.Flags(), 0u);
    view.DisableAntialiasing(false);
    EXPECT_EQ(b.Flags() & B_DISABLE_ANTIALIASING, 0u);
}

TEST(FontViewState, PopUpMenuOwnershipAndTheMessageHook)
{
    FontList none;
    FontView view(BRect(0, 0, 99, 99), "FontView", "font_view", nullptr, none);
    auto* menu = new BPopUpMenu("font_popupmenu");
    view.SetPopUpMenu(menu);
    view.SetPopUpMenu(menu);   // the same menu again stays installed
    EXPECT_EQ(view.PopUpMenu(), menu);
    EXPECT_EQ(menu->CountItems(), 0);

    testing::internal::CaptureStdout();
    BMessage any('abcd'), copy(B_COPY_TARGET);
    view.MessageReceived(&any);
    view.MessageReceived(&copy);
    // The drop answer goes on to the copy, which finds no drag it answers.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
        "FontView::MessageReceived\nFontView::MessageReceived\nFontView::actioncopy\n");
}

TEST_F(FontViewTest, ScrollRangesFollowTheViewHeight)
{
    struct Case {
        const char* name;
        size_t fonts;
        int32 height;   // pixels; H is one less
        Bar bar;
    } cases[] = {
        {"three rows and more", 10, 300, {1, 518, 74, 222, 1}},
        {"between one and two rows", 10, 100, {1, 666, 74, 74, 1}},
        {"less than a row", 10, 50, {1, 701, 74, 39, 1}},
        {"empty list", 0, 300, {1, 1, 74, 222, 1}},
    };
    Build(Repeat(10), 300, 300);
    kit::display::WindowId id = headless::FindWindow("fontview");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FontList list = Repeat(c.fonts);
        fView->SetFonts(list);
        // A resize recomputes the ranges; go through another height so it really changes.
        headless::UserResizeWindow(id, 314, c.height + 7);
        Settle();
        headless::UserResizeWindow(id, 314, c.height);
        Settle();
        Bar bar = ReadBar();
        EXPECT_EQ(bar.min, c.bar.min);
        EXPECT_EQ(bar.max, c.bar.max);
        EXPECT_EQ(bar.small, c.bar.small);
        EXPECT_EQ(bar.large, c.bar.large);
        EXPECT_EQ(bar.value, c.bar.value);
    }
}

TEST_F(FontViewTest, SizeChangeKeepsTheTopRow)
{
    Build(Repeat(100), 300, 300);
    ASSERT_TRUE(fWindow->Lock());
    fScroll->ScrollBar(B_VERTICAL)->SetValue(371);
    fWindow->Unlock();
    fView->SetTextFontSize(10);   // from this (non-window) thread, as the application does
    Settle();
    Bar bar = ReadBar();
    EXPECT_EQ(bar.value, 86);     // (370 / 74) x 17 + 1: row 5 stays on top
    EXPECT_EQ(bar.small, 17);
    ASSERT_TRUE(fWindow->Lock());
    EXPECT_EQ(fView->Bounds().top, 86);
    fWindow->Unlock();
}

TEST_F(FontViewTest, WheelScrollsThreeRowsPerNotch)
{
    Build(Repeat(20), 300, 300);
    // The list's own message hook takes no wheel: the window hands it to the bar.
    testing::internal::CaptureStdout();
    headless::Wheel(200, 200, 0, 1);
    Settle();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ReadBar().value, 1 + 3 * 74);
    headless::Wheel(200, 200, 0, -5);
    Settle();
    EXPECT_EQ(ReadBar().value, 1);
}

TEST_F(FontViewTest, PrimaryPressGoesToTheDragPathOthersOutlineTheRowWhileTheMenuIsUp)
{
    Build(Repeat(3), 300, 300);
    ASSERT_TRUE(fWindow->Lock());
    auto* menu = new BPopUpMenu("font_popupmenu");
    menu->AddItem(new BMenuItem("Info", new BMessage('gwDI')));
    fView->SetPopUpMenu(menu);
    BPoint row1 = fView->ConvertToScreen(BPoint(50, 100));
    BPoint below = fView->ConvertToScreen(BPoint(50, 280));   // under the last row
    fWindow->Unlock();

    headless::Click(int32(below.x), int32(below.y), kit::display::kPrimaryButton);
    Settle();
    headless::MouseDown(int32(row1.x), int32(row1.y), kit::display::kPrimaryButton | kit::display::kSecondaryButton);
    headless::MouseUp(int32(row1.x), int32(row1.y), kit::display::kPrimaryButton | kit::display::kSecondaryButton);
    Settle();
    ASSERT_TRUE(fWindow->Lock());
    ASSERT_EQ(fView->drags.size(), 2u);   // wherever it is, and with other buttons held too
    EXPECT_EQ(fView->drags[0].y, 280);
    fView->drawn.clear();
    fWindow->Unlock();

    // A click leaves the menu open, over the outlined row; Escape closes it.
    headless::Click(int32(row1.x), int32(row1.y), kit::display::kSecondaryButton);
    Settle();
    ASSERT_NE(headless::PointerGrab(), kit::display::kNoWindow);
    headless::TypeKey("\x1b");
    Settle();
    ASSERT_EQ(headless::PointerGrab(), kit::display::kNoWindow);
    ASSERT_TRUE(fWindow->Lock());
    EXPECT_EQ(fView->drags.size(), 2u);
    EXPECT_EQ(fView->HighlightedIndex(), -1);     // the menu has closed again
    ASSERT_FALSE(fView->drawn.empty());
    EXPECT_EQ(fView->drawn.front(), 1);           // outlined at once, then redrawn plain
    fWindow->Unlock();
    EXPECT_NE(ViewPixel(5, 75), (rgb_color{0, 0, 255, 255}));
}

TEST_F(FontViewTest, DrawPaintsOnlyTheRowsOfTheUpdate)
{
    Build(Repeat(3), 300, 300);
    struct Case {
        BRect update;
        std::vector<int32> rows;
    } cases[] = {
        {BRect(0, 150, 299, 160), {2}},
        {BRect(0, 74, 299, 147), {1}},     // exactly one row's band (h = 74)
        {BRect(0, 140, 299, 160), {1, 2}},
        {BRect(0, 0, 299, 10), {0}},
        {BRect(0, 0, 299, 5000), {0, 1, 2}},
    };
    ASSERT_TRUE(fWindow->Lock());
    for (const Case& c : cases) {
        fView->drawn.clear();
        fView->Draw(c.update);
        EXPECT_EQ(fView->drawn, c.rows) << c.update.top;
    }
    fWindow->Unlock();
    // At 666 points a row is taller than 1000 pixels: nothing is drawn, the bar still spans.
    fView->SetTextFontSize(666);
    Settle();
    ASSERT_TRUE(fWindow->Lock());
    fView->drawn.clear();
    fView->Draw(fView->Bounds());
    EXPECT_TRUE(fView->drawn.empty());
    fWindow->Unlock();
    EXPECT_EQ(ReadBar().max, 1001 * 3 - 239);
}

TEST_F(FontViewTest, RowShowsNamesSampleAndGuideLines)
{
    Build(Repeat(3), 700, 300);
    ASSERT_TRUE(fWindow->Lock());
    float top = fView->Bounds().top;   // the bar's range starts at 1
    fWindow->Unlock();
    EXPECT_EQ(top, 1);
    const rgb_color white{255, 255, 255, 255}, black{0, 0, 0, 255};

    // Row 1 (h = 74): names on the baseline 2 x 74 - 5 = 143, the fixture faces' boxes
    // standing on it; the bottom guide at 147, baseline 147 - 9.6, ascent line 38.4 above.
    EXPECT_EQ(ViewPixel(13, 140), black);    // in the family name's first box
    EXPECT_EQ(ViewPixel(123, 140), black);   // in the style name's
    EXPECT_EQ(ViewPixel(13, 146), white);    // below the names' baseline
    float yBottom = 147, yBase = 147 - 9.6f, yTop = yBase - 38.4f;
    EXPECT_EQ(ViewPixel(690, std::round(yBase)), (rgb_color{255, 200, 200, 255}));
    EXPECT_EQ(ViewPixel(690, yBottom), (rgb_color{200, 200, 250, 255}));
    EXPECT_EQ(ViewPixel(690, std::round(yTop)), (rgb_color{200, 250, 200, 255}));
    EXPECT_EQ(ViewPixel(170, yBottom), white);   // the lines start at the sample's left, 180
    EXPECT_EQ(ViewPixel(190, yBase - 5), black);  // inside the sample's first glyph

    // Lines off: the same places are background.
    fView->SetFontDrawingMode(0);
    Settle();
    EXPECT_EQ(ViewPixel(690, yBottom), white);
    EXPECT_EQ(ViewPixel(690, std::round(yBase)), white);
}

TEST_F(FontViewTest, HighlightedRowIsOutlinedAcrossTheWidth)
{
    Build(Repeat(3), 400, 300);
    ASSERT_TRUE(fWindow->Lock());
    fView->SetHighlighted(1);
    fView->Invalidate();
    fWindow->Unlock();
    Settle();
    const rgb_color blue{0, 0, 255, 255};
    // Row 1 spans 74.5 to 147.5: the outline's edges are the rows 75 and 147.
    EXPECT_EQ(ViewPixel(5, 75), blue);
    EXPECT_EQ(ViewPixel(300, 147), blue);
    EXPECT_EQ(ViewPixel(0, 110), blue);
    EXPECT_EQ(ViewPixel(399, 110), blue);
    EXPECT_NE(ViewPixel(300, 148), blue);
    EXPECT_NE(ViewPixel(300, 74), blue);
}

// A width x height BMP file of one colour: bottom-up rows of B, G, R padded to four bytes.
std::string SolidBmp(int32 width, int32 height, rgb_color color)
{
    const uint32 rowBytes = (uint32(width) * 3 + 3) & ~3u;
    const uint32 pixelBytes = rowBytes * uint32(height);
    std::string bmp;
    auto u16 = [&bmp](uint32 v) { bmp += char(v & 0xff); bmp += char((v >> 8) & 0xff); };
    auto u32 = [&u16](uint32 v) { u16(v & 0xffff); u16(v >> 16); };
    bmp += "BM";
    u32(54 + pixelBytes); u32(0); u32(54);
    u32(40); u32(uint32(width)); u32(uint32(height)); u16(1); u16(24); u32(0); u32(pixelBytes);
    u32(2835); u32(2835); u32(0); u32(0);
    for (int32 y = 0; y < height; y++) {
        std::string row;
        for (int32 x = 0; x < width; x++)
            row += std::string{char(color.blue), char(color.green), char(color.red)};
        row.resize(rowBytes, '\0');
        bmp += row;
    }
    return bmp;
}

TEST_F(FontViewTest, AttachingSetsTheViewColourAndTilesTheImageFile)
{
    // The view reads "image" from the current folder when it is made.
    TempDir folder;
    ASSERT_TRUE(folder.Ok());
    WriteWhole(folder / "image", SolidBmp(8, 8, rgb_color{0, 160, 0, 255}));
    char saved[PATH_MAX];
    ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
    ASSERT_EQ(chdir(folder.Path().c_str()), 0);
    fList = Repeat(3);
    fView = new ProbeFontView(BRect(0, 0, 399, 299), "FontView", "font_view", new BMessage('gwSL'), fList);
    ASSERT_EQ(chdir(saved), 0);

    // Attached to a window that is not shown yet: the constructing thread holds its lock.
    const rgb_color chosen{10, 20, 30, 255};
    fView->SetBackgroundField(chosen);
    fWindow = new TestWindow(BRect(100, 100, 100 + 400 + 14 - 1, 100 + 300 - 1));
    fScroll = new BScrollView("scrollview1", fView, B_FOLLOW_ALL_SIDES, 0, false, true, B_NO_BORDER);
    fWindow->AddChild(fScroll);
    EXPECT_EQ(fView->ViewColor(), chosen);

    fWindow->Show();
    Settle();
    // Left of the names, above their baseline: only the background shows there.
    EXPECT_EQ(ViewPixel(5, 5), (rgb_color{0, 160, 0, 255}));
    EXPECT_EQ(ViewPixel(5, 80), (rgb_color{0, 160, 0, 255}));   // and behind the next row
}

} // namespace
