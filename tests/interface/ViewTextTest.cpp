// Text through a view in a bitmap, with the fixture fonts: box glyphs 500 units wide with ink
// from 50 to 450 and 700 high, so at size 10 a glyph's first and last ink columns are half
// covered and the rest fully.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include <Bitmap.h>
#include <Font.h>
#include <Picture.h>
#include <String.h>
#include <View.h>

namespace {

// Reads four bytes stored as blue, green, red, alpha; the point must lie inside the bitmap.
rgb_color PixelAt(const BBitmap& bitmap, int x, int y)
{
    const uint8* p = static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow() + x * 4;
    return rgb_color{p[2], p[1], p[0], p[3]};
}

// Half coverage is not an exact fraction in eight bits, so blended channels are compared with a
// slack of 3.
bool Near(uint8 a, int b)
{
    return abs(int(a) - b) <= 3;
}

// Gives each test a locked 30 x 15 bitmap and a view set to the fixture font at size 10, where one
// glyph advances the pen by 5 pixels.
class ViewTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fBitmap = new BBitmap(BRect(0, 0, 29, 14), B_RGB32, true);
        fView = new BView(fBitmap->Bounds(), "draw_to_bmp", B_FOLLOW_NONE, B_WILL_DRAW);
        ASSERT_TRUE(fBitmap->Lock());
        fBitmap->AddChild(fView);
        ASSERT_EQ(fFont.SetFamilyAndStyle("GW Sans", "Regular"), B_OK);
        fFont.SetSize(10);
        fView->SetFont(&fFont, B_FONT_ALL);
    }
    void TearDown() override
    {
        fBitmap->Unlock();
        delete fBitmap;     // takes the view with it
    }
    // Switches to copy mode so that the colour, alpha included, replaces what is there. A test
    // that wants another mode has to set it after this call.
    void Fill(rgb_color low)
    {
        fView->SetDrawingMode(B_OP_COPY);
        fView->SetLowColor(low);
        fView->FillRect(fView->Bounds(), B_SOLID_LOW);
    }

    BBitmap* fBitmap = nullptr;
    BView* fView = nullptr;
    BFont fFont;
};

// "A" drawn at (2, 10) covers columns 2 (half), 3..5 (full), 6 (half) in rows 3..9.
TEST_F(ViewTextTest, CopyModeMixesLowAndHighByCoverage)
{
    // The background's alpha is 0, so the alpha at the glyph's edge also shows the mix: halfway
    // from 0 to 255 is about 128.
    Fill(rgb_color{0, 0, 200, 0});
    fView->SetHighColor(rgb_color{200, 100, 0, 255});
    fView->DrawString("A", BPoint(2, 10));

    EXPECT_EQ(PixelAt(*fBitmap, 4, 5), (rgb_color{200, 100, 0, 255}));
    // Column 2 is half covered: red (0 + 200) / 2 = 100, green (0 + 100) / 2 = 50, blue (200 + 0)
    // / 2 = 100.
    rgb_color edge = PixelAt(*fBitmap, 2, 5);
    EXPECT_TRUE(Near(edge.red, 100) && Near(edge.green, 50) && Near(edge.blue, 100) && Near(edge.alpha, 128))
        << int(edge.red) << " " << int(edge.green) << " " << int(edge.blue) << " " << int(edge.alpha);
    // Ink ends on the row above the baseline; nothing left or right of the glyph.
    EXPECT_EQ(PixelAt(*fBitmap, 4, 9), (rgb_color{200, 100, 0, 255}));
    // This probe and the next two lie just outside the ink: the baseline row, the row above the
    // top, and the column to the left.
    EXPECT_EQ(PixelAt(*fBitmap, 4, 10), (rgb_color{0, 0, 200, 0}));
    EXPECT_EQ(PixelAt(*fBitmap, 4, 2), (rgb_color{0, 0, 200, 0}));
    EXPECT_EQ(PixelAt(*fBitmap, 1, 5), (rgb_color{0, 0, 200, 0}));
}

TEST_F(ViewTextTest, OverModeBlendsWithWhatIsThere)
{
    Fill(rgb_color{0, 0, 200, 255});
    fView->SetDrawingMode(B_OP_OVER);
    // Were the low colour mixed in, as in copy mode, red at the edge would be about 228 instead of
    // 100.
    fView->SetLowColor(rgb_color{255, 0, 0, 255});    // ignored in this mode
    fView->SetHighColor(rgb_color{200, 100, 0, 255});
    fView->DrawString("A", BPoint(2, 10));
    rgb_color edge = PixelAt(*fBitmap, 2, 5);
    EXPECT_TRUE(Near(edge.red, 100) && Near(edge.green, 50) && Near(edge.blue, 100) && edge.alpha == 255);
    EXPECT_EQ(PixelAt(*fBitmap, 4, 5), (rgb_color{200, 100, 0, 255}));
}

TEST_F(ViewTextTest, AlphaModeOnATransparentBitmapLeavesTranslucentGlyphs)
{
    // Over fully transparent pixels the glyph keeps its own colour and only its alpha is scaled by
    // coverage: 230 in full columns, about 115 in half-covered ones. Colours darkened towards the
    // black underneath would fail the exact checks.
    Fill(rgb_color{0, 0, 0, 0});
    fView->SetDrawingMode(B_OP_ALPHA);
    fView->SetBlendingMode(B_PIXEL_ALPHA, B_ALPHA_OVERLAY);
    fView->SetHighColor(rgb_color{40, 80, 160, 230});
    fView->DrawString("A", BPoint(2, 10));
    EXPECT_EQ(PixelAt(*fBitmap, 4, 5), (rgb_color{40, 80, 160, 230}));
    rgb_color edge = PixelAt(*fBitmap, 2, 5);
    EXPECT_EQ(edge.red, 40);
    EXPECT_EQ(edge.green, 80);
    EXPECT_EQ(edge.blue, 160);
    EXPECT_TRUE(Near(edge.alpha, 115)) << int(edge.alpha);
    EXPECT_EQ(PixelAt(*fBitmap, 4, 10), (rgb_color{0, 0, 0, 0}));
}

TEST_F(ViewTextTest, WithoutAntialiasingEveryPixelIsFullOrEmpty)
{
    BFont aliased(fFont);
    aliased.SetFlags(B_DISABLE_ANTIALIASING);
    // The mask takes over only the flags, so family and size stay as SetUp left them.
    fView->SetFont(&aliased, B_FONT_FLAGS);
    Fill(rgb_color{255, 255, 255, 255});
    fView->SetHighColor(rgb_color{0, 0, 0, 255});
    fView->DrawString("AB", BPoint(2, 10));
    // The text takes columns 2..11, so the loop sees every glyph edge and some background on both
    // sides. With antialiasing the edges would be grey.
    for (int x = 0; x < 14; x++) {
        rgb_color c = PixelAt(*fBitmap, x, 5);
        EXPECT_TRUE(c.red == 0 || c.red == 255) << x << ": " << int(c.red);
    }
    EXPECT_EQ(PixelAt(*fBitmap, 4, 5).red, 0);
}

TEST_F(ViewTextTest, PenMovesPastTheTextAndMetricsFollowTheFont)
{
    fView->MovePenTo(BPoint(2, 10));
    fView->DrawString("AB");
    // Two glyphs of 5 pixels each move the pen from 2 to 12, and the one below moves it to 17.
    EXPECT_EQ(fView->PenLocation(), BPoint(12, 10));
    fView->DrawString("C", 1);
    EXPECT_EQ(fView->PenLocation(), BPoint(17, 10));
    EXPECT_FLOAT_EQ(fView->StringWidth("ABC"), 15.0f);
    EXPECT_FLOAT_EQ(fView->StringWidth("ABC", 2), 10.0f);
    font_height height;
    fView->GetFontHeight(&height);
    EXPECT_FLOAT_EQ(height.ascent, 8.0f);
    EXPECT_FLOAT_EQ(height.descent, 2.0f);

    // Only the size changes: the advance doubles to 10, and the family read back is the same.
    fView->SetFontSize(20);
    EXPECT_FLOAT_EQ(fView->StringWidth("A"), 10.0f);
    BFont current;
    fView->GetFont(&current);
    EXPECT_EQ(current.Size(), 20.0f);
    font_family family;
    font_style style;
    current.GetFamilyAndStyle(&family, &style);
    EXPECT_STREQ(family, "GW Sans");

    // Empty, NULL or cut strings draw nothing and do not move the pen wrongly.
    fView->MovePenTo(BPoint(1, 1));
    fView->DrawString("");
    // Even the location passed along with the null string leaves the pen where it was.
    fView->DrawString(nullptr, BPoint(3, 3));
    EXPECT_EQ(fView->PenLocation(), BPoint(1, 1));
}

TEST_F(ViewTextTest, TextClipsAtTheBitmapEdge)
{
    Fill(rgb_color{255, 255, 255, 255});
    fView->SetHighColor(rgb_color{0, 0, 0, 255});
    fView->DrawString("AAAAAAAAAAAAAAAAAAAA", BPoint(0, 10));     // 100 pixels into 30
    // The sixth glyph starts at column 25, so column 28 is its last fully covered one.
    EXPECT_EQ(PixelAt(*fBitmap, 28, 5).red, 0);
    fView->DrawString("A", BPoint(0, 3));                           // its top above row 0
    // With the baseline at 3 the ink would fill rows -4..2. Row 0 was white after the first
    // string, so black here comes from the visible part of this glyph.
    EXPECT_EQ(PixelAt(*fBitmap, 2, 0).red, 0);
}

// At size 10 every fixture character is 5 pixels wide (the ellipsis too: the face draws its
// missing-glyph box for it), the space 2.5.
TEST_F(ViewTextTest, TruncatedStringsFitWithAnEllipsis)
{
    const std::string e = "\xe2\x80\xa6";
    struct Case {
        const char* text;
        uint32 mode;
        float width;
        std::string expected;
    } cases[] = {
        {"ABCDEFGH", B_TRUNCATE_END, 40, "ABCDEFGH"},               // fits exactly
        {"ABCDEFGH", B_TRUNCATE_END, 39, "ABCDEF" + e},
        {"ABCDEFGH", B_TRUNCATE_BEGINNING, 25, e + "EFGH"},
        {"ABCDEFGH", B_TRUNCATE_MIDDLE, 25, "AB" + e + "GH"},
        {"ABC DEFGH", B_TRUNCATE_END, 24, "ABC" + e},                // no space before the ellipsis
        {"\xc3\xa4\xc3\xb6\xc3\xbc\xc3\xa4", B_TRUNCATE_END, 16, "\xc3\xa4\xc3\xb6" + e},   // whole characters
        {"ABCDEFGH", B_TRUNCATE_END, 5, e},
        {"ABCDEFGH", B_TRUNCATE_END, 4, ""},                          // not even the ellipsis fits
    };
    for (const Case& c : cases) {
        BString text(c.text);
        fFont.TruncateString(&text, c.mode, c.width);
        EXPECT_EQ(std::string(text.String()), c.expected) << c.text << " in " << c.width;
        EXPECT_LE(fFont.StringWidth(text.String()), c.width) << c.text;
    }
}

TEST_F(ViewTextTest, ColourGlyphsKeepTheirOwnColours)
{
    BFont colour;
    ASSERT_EQ(colour.SetFamilyAndStyle("GW Colour", "Regular"), B_OK);
    colour.SetSize(20);
    fView->SetFont(&colour);
    Fill(rgb_color{255, 255, 255, 255});
    fView->SetDrawingMode(B_OP_OVER);
    // Green must appear nowhere, since the glyph's layers bring their own colours.
    fView->SetHighColor(rgb_color{0, 255, 0, 255});
    // Layer 0: a red box over columns 1..8 and the 14 rows above the baseline; layer 1: a blue
    // box over columns 3..6 and the 8 rows above it.
    fView->DrawString("a", BPoint(0, 14));
    EXPECT_EQ(PixelAt(*fBitmap, 2, 3), (rgb_color{255, 0, 0, 255}));
    // Both boxes cover this pixel, and the later layer lies on top.
    EXPECT_EQ(PixelAt(*fBitmap, 5, 10), (rgb_color{0, 0, 255, 255}));
    EXPECT_EQ(PixelAt(*fBitmap, 12, 10), (rgb_color{255, 255, 255, 255}));
}

TEST_F(ViewTextTest, RecordedTextPlaysBackInItsRecordedFont)
{
    BPicture picture;
    fView->BeginPicture(&picture);
    fView->SetHighColor(rgb_color{0, 0, 0, 255});
    // The size is set during recording, so it becomes part of the picture.
    fView->SetFontSize(20);
    fView->DrawString("A", BPoint(0, 14));
    fView->EndPicture();

    Fill(rgb_color{255, 255, 255, 255});
    // A different size is set before playback, so a picture that used the view's font would miss
    // the probed pixels. The view must still have size 5 afterwards.
    BFont small(fFont);
    small.SetSize(5);
    fView->SetFont(&small);
    fView->DrawPicture(&picture, BPoint(10, 0));
    // Size 20: ink from 10 + 1 to 10 + 9 (columns 11..18), rows 0..13.
    EXPECT_EQ(PixelAt(*fBitmap, 11, 1).red, 0);
    EXPECT_EQ(PixelAt(*fBitmap, 18, 13).red, 0);
    EXPECT_EQ(PixelAt(*fBitmap, 19, 13).red, 255);
    BFont after;
    fView->GetFont(&after);
    EXPECT_EQ(after.Size(), 5.0f);
}

} // namespace
