// What the list's rows paint on the headless screen: a face whose glyphs reach far past its
// ascent and descent stays in its own row, a long family name stops before the style column,
// and an empty list says that there are no fonts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include <Font.h>
#include <Message.h>
#include <ScrollView.h>
#include <Window.h>

#include "FontView.h"
#include "Glyphwise.h"
#include "display/headless/HeadlessControl.h"

namespace headless = kit::display::headless;

namespace {

const rgb_color kWhite{255, 255, 255, 255};
const rgb_color kBlack{0, 0, 0, 255};

class RowsWindow : public BWindow {
public:
    explicit RowsWindow(BRect frame) : BWindow(frame, "fontrows", B_TITLED_WINDOW, 0) {}
};

class FontViewRowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(headless::Start(), B_OK);
        count_fonts2(fFixtureFonts);
        fSans = Find("GW Sans", "Regular");
        fTall = Find("GW Tall", "Regular");
        fLong = Find("Glyphwise Long Family Name That Goes Past The Sixty-Three Byte", "Regular");
        fWideStyle = Find("GW Wide Style", "Extra Condensed Bold Oblique");
        ASSERT_NE(fWideStyle, nullptr);
        ASSERT_NE(fSans, nullptr);
        ASSERT_NE(fTall, nullptr) << "the tall fixture face is not installed";
        ASSERT_NE(fLong, nullptr);
    }
    void TearDown() override
    {
        if (fWindow != nullptr && fWindow->Lock())
            fWindow->Quit();
        headless::Stop();
        for (BFont* font : fFixtureFonts)
            delete font;
    }
    BFont* Find(const char* wantedFamily, const char* wantedStyle)
    {
        for (BFont* font : fFixtureFonts) {
            font_family family;
            font_style style;
            font->GetFamilyAndStyle(&family, &style);
            if (strcmp(family, wantedFamily) == 0 && strcmp(style, wantedStyle) == 0)
                return font;
        }
        return nullptr;
    }

    // A window whose content is the list (width x height pixels) and its bar, at (100, 100).
    void Build(FontList fonts, int32 width, int32 height)
    {
        fList = fonts;
        fWindow = new RowsWindow(BRect(100, 100, 100 + width + 14 - 1, 100 + height - 1));
        fView = new FontView(BRect(0, 0, width - 1, height - 1), "FontView", "font_view",
            new BMessage('gwSL'), fList);
        fView->SetText("IIII");
        fView->SetFontDrawingMode(0);   // no guide lines: only names and samples paint
        fScroll = new BScrollView("scrollview1", fView, B_FOLLOW_ALL_SIDES, 0, false, true, B_NO_BORDER);
        fWindow->AddChild(fScroll);
        fWindow->Show();
        Settle();
    }
    void Settle() { ASSERT_TRUE(headless::WaitForIdle()); }

    // The screen colour at a point of the view's own coordinates.
    rgb_color ViewPixel(float x, float y)
    {
        EXPECT_TRUE(fWindow->Lock());
        BPoint screen = fView->ConvertToScreen(BPoint(x, y));
        fWindow->Unlock();
        uint32 argb = headless::ReadPixel(int32(std::lround(screen.x)), int32(std::lround(screen.y)));
        return rgb_color{uint8(argb >> 16), uint8(argb >> 8), uint8(argb), 255};
    }
    // The smallest rectangle of the view holding every pixel that is not white; invalid if none.
    BRect InkBounds(BRect area)
    {
        EXPECT_TRUE(fWindow->Lock());
        BPoint origin = fView->ConvertToScreen(BPoint(0, 0));
        fWindow->Unlock();
        kit::render::PixelBuffer screen = headless::CaptureScreen();
        kit::render::Surface pixels = screen.View();
        BRect ink;
        for (float y = area.top; y <= area.bottom; y++) {
            for (float x = area.left; x <= area.right; x++) {
                int32 sx = int32(std::lround(origin.x + x)), sy = int32(std::lround(origin.y + y));
                if (sx < 0 || sy < 0 || sx >= screen.Width() || sy >= screen.Height())
                    continue;
                const uint8* p = pixels.bits + sy * pixels.bytesPerRow + sx * 4;
                if (p[0] == 255 && p[1] == 255 && p[2] == 255)
                    continue;
                ink = ink.IsValid() ? ink | BRect(x, y, x, y) : BRect(x, y, x, y);
            }
        }
        return ink;
    }

    FontList fFixtureFonts;
    BFont* fSans = nullptr;
    BFont* fTall = nullptr;
    BFont* fLong = nullptr;
    BFont* fWideStyle = nullptr;
    FontList fList;
    RowsWindow* fWindow = nullptr;
    FontView* fView = nullptr;
    BScrollView* fScroll = nullptr;
};

// The tall face's glyphs (1.2 em below the baseline to 2.2 em above, at 48 points 57.6 and
// 105.6 pixels) fill their own band and leave the rows around it as those rows drew them.
TEST_F(FontViewRowsTest, TallGlyphsStayInTheirRow)
{
    Build(FontList{fSans, fTall, fSans}, 500, 300);
    // Rows of 74 pixels: row 1 is y 74 to 147, its baseline 147 - 9.6; the first glyph's ink
    // runs from x 182.4 to 201.6.
    const float x = 190;
    EXPECT_EQ(ViewPixel(x, 74), kBlack);
    EXPECT_EQ(ViewPixel(x, 147), kBlack);
    // Row 0's own glyph ends on its baseline, 63.4; row 2's starts at 221 - 9.6 - 38.4.
    for (float y : {66.0f, 70.0f, 73.0f})
        EXPECT_EQ(ViewPixel(x, y), kWhite) << "row 0 at y " << y;
    for (float y : {148.0f, 160.0f, 172.0f})
        EXPECT_EQ(ViewPixel(x, y), kWhite) << "row 2 at y " << y;

    // A redraw of row 2 alone also repaints row 1, which still keeps to its band.
    ASSERT_TRUE(fWindow->Lock());
    fView->Invalidate(BRect(0, 150, 499, 220));
    fWindow->Unlock();
    Settle();
    EXPECT_EQ(ViewPixel(x, 160), kWhite);
    EXPECT_EQ(ViewPixel(x, 120), kBlack);
}

// The family name gives way to an ellipsis before the style column at x 120; the font and
// its report keep the whole name.
TEST_F(FontViewRowsTest, LongFamilyNameStopsBeforeTheStyleColumn)
{
    Build(FontList{fLong, fSans}, 500, 300);
    // Names stand on y 69 in the plain fixture face: boxes 6 pixels apart, 8.4 high.
    BRect family = InkBounds(BRect(0, 58, 119, 72));
    ASSERT_TRUE(family.IsValid());
    EXPECT_EQ(family.left, 10);      // 10 + the first box's inset, rounded down
    EXPECT_LE(family.right, 116);    // a gap before "Regular"
    EXPECT_GE(family.right, 100);    // and not cut far short of it
    BRect style = InkBounds(BRect(117, 58, 179, 72));
    ASSERT_TRUE(style.IsValid());
    EXPECT_EQ(style.left, 120);      // "Regular" where it always is

    // Row 1's short name is drawn whole: "GW Sans" is 6 + 6 + 3 + 4 x 6 pixels wide.
    BRect shortName = InkBounds(BRect(0, 132, 119, 146));
    ASSERT_TRUE(shortName.IsValid());
    EXPECT_EQ(shortName.right, 10 + 39 - 1);

    font_family name;
    font_style styleName;
    fLong->GetFamilyAndStyle(&name, &styleName);
    EXPECT_NE(std::string(build_font_info_report(fLong, "IIII")).find(std::string("Family    : ") + name),
        std::string::npos);
}

TEST_F(FontViewRowsTest, LongStyleNameStopsBeforeTheSample)
{
    Build(FontList{fWideStyle, fSans}, 500, 300);
    // Row 0's names stand on y 69; the sample begins at x 180.
    BRect style = InkBounds(BRect(117, 58, 179, 72));
    ASSERT_TRUE(style.IsValid());
    EXPECT_EQ(style.left, 120);
    EXPECT_LE(style.right, 176);     // a gap before the sample
    EXPECT_GE(style.right, 160);     // and not cut far short of it
    // Nothing of the name reaches into the sample's first pixels beside it.
    ASSERT_TRUE(fWindow->Lock());
    fView->SetText("");
    fWindow->Unlock();
    Settle();
    EXPECT_FALSE(InkBounds(BRect(177, 58, 260, 72)).IsValid());
}

// An empty list shows "No fonts found" in the middle of the list area, and keeps it there
// when the window changes size; a list with rows shows the rows instead.
TEST_F(FontViewRowsTest, EmptyListSaysNoFontsFound)
{
    Build(FontList{}, 400, 300);
    // Boxes of 6 pixels ('f' 4.8) and two spaces of 3, 8.4 high: about 75 by 8.
    BRect ink = InkBounds(BRect(0, 1, 399, 300));
    ASSERT_TRUE(ink.IsValid()) << "nothing drawn";
    EXPECT_NEAR(ink.Width(), 75, 3);
    EXPECT_NEAR(ink.Height(), 8.4f, 1.5f);
    ASSERT_TRUE(fWindow->Lock());
    BRect bounds = fView->Bounds();
    fWindow->Unlock();
    EXPECT_NEAR((ink.left + ink.right) / 2, (bounds.left + bounds.right) / 2, 2);
    EXPECT_NEAR((ink.top + ink.bottom) / 2, (bounds.top + bounds.bottom) / 2, 2);

    ASSERT_TRUE(fWindow->Lock());
    fWindow->ResizeBy(-100, -100);
    fWindow->Unlock();
    Settle();
    ASSERT_TRUE(fWindow->Lock());
    bounds = fView->Bounds();
    fWindow->Unlock();
    BRect moved = InkBounds(BRect(0, 1, bounds.right, bounds.bottom));
    ASSERT_TRUE(moved.IsValid());
    EXPECT_EQ(moved.Width(), ink.Width()) << "an old copy of the message is left behind";
    EXPECT_NEAR((moved.left + moved.right) / 2, (bounds.left + bounds.right) / 2, 2);

    fList = FontList{fSans};
    fView->SetFonts(fList);
    Settle();
    EXPECT_EQ(ViewPixel((moved.left + moved.right) / 2, (moved.top + moved.bottom) / 2), kWhite);
}

} // namespace
