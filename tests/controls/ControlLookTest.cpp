// The shared control look: which colours bevels and field frames put where.
#include <gtest/gtest.h>

#include <Bitmap.h>
#include <InterfaceDefs.h>
#include <View.h>

#include "interface/private/ControlLook.h"

namespace {

using namespace kit::interface;

// A 20 x 12 bitmap with a view on it, filled with a colour no frame uses.
class Canvas {
public:
    Canvas() : fBitmap(BRect(0, 0, 19, 11), B_RGB32, true), fView(new BView(fBitmap.Bounds(), "v", B_FOLLOW_NONE, 0))
    {
        fBitmap.AddChild(fView);
        fBitmap.Lock();
        fView->SetHighColor(10, 200, 30);
        fView->FillRect(fBitmap.Bounds());
    }
    ~Canvas() { fBitmap.Unlock(); }
    BView* View() { return fView; }
    rgb_color Pixel(int32 x, int32 y)
    {
        fView->Sync();
        const uint8* p = static_cast<const uint8*>(fBitmap.Bits()) + y * fBitmap.BytesPerRow() + x * 4;
        return rgb_color{p[2], p[1], p[0], 255};
    }

private:
    BBitmap fBitmap;
    BView* fView;
};

TEST(ControlLook, BevelsLightTheFaceFromTheTopLeft)
{
    const rgb_color light = BevelLightColor(), dark = BevelDarkColor();
    EXPECT_EQ(light, (rgb_color{255, 255, 255, 255}));
    EXPECT_EQ(dark, tint_color(PanelColor(), B_DARKEN_3_TINT));
    struct Case {
        bool sunken;
        rgb_color leftTop, rightBottom, face;
    } cases[] = {
        {false, light, dark, PanelColor()},
        {true, dark, light, tint_color(PanelColor(), B_DARKEN_1_TINT)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sunken ? "sunken" : "raised");
        Canvas canvas;
        BRect frame(2, 2, 15, 9);
        BRect inside = c.sunken ? DrawSunkenBevel(canvas.View(), frame) : DrawRaisedBevel(canvas.View(), frame);
        EXPECT_EQ(inside, BRect(3, 3, 14, 8));
        EXPECT_EQ(canvas.Pixel(2, 5), c.leftTop);        // left edge
        EXPECT_EQ(canvas.Pixel(8, 2), c.leftTop);        // top edge
        EXPECT_EQ(canvas.Pixel(15, 5), c.rightBottom);   // right edge
        EXPECT_EQ(canvas.Pixel(8, 9), c.rightBottom);    // bottom edge
        EXPECT_EQ(canvas.Pixel(15, 2), c.rightBottom);   // the top right corner belongs to the shade
        EXPECT_EQ(canvas.Pixel(3, 3), c.face);           // the face reaches the edges
        EXPECT_EQ(canvas.Pixel(14, 8), c.face);
        EXPECT_EQ(canvas.Pixel(1, 1), (rgb_color{10, 200, 30, 255}));   // nothing outside the frame
        EXPECT_EQ(canvas.Pixel(16, 10), (rgb_color{10, 200, 30, 255}));
    }
}

TEST(ControlLook, FieldFrameIsASunkenGrooveRoundAWhiteInside)
{
    const rgb_color nav = keyboard_navigation_color();
    const rgb_color white{255, 255, 255, 255};
    struct Case {
        const char* name;
        bool enabled, focused;
        rgb_color innerLeftTop, inside;
    } cases[] = {
        {"plain", true, false, tint_color(PanelColor(), B_DARKEN_3_TINT), white},
        {"focused", true, true, nav, white},
        {"disabled", false, false, tint_color(PanelColor(), B_DARKEN_2_TINT), FieldColor(false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        BRect inside = DrawFieldFrame(canvas.View(), BRect(0, 0, 19, 11), c.enabled, c.focused);
        EXPECT_EQ(inside, BRect(2, 2, 17, 9));
        EXPECT_EQ(canvas.Pixel(0, 5), tint_color(PanelColor(), B_DARKEN_1_TINT));   // outer shadow
        EXPECT_EQ(canvas.Pixel(19, 5), white);                                       // outer light
        EXPECT_EQ(canvas.Pixel(1, 5), c.innerLeftTop);
        EXPECT_EQ(canvas.Pixel(10, 1), c.innerLeftTop);
        EXPECT_EQ(canvas.Pixel(9, 6), c.inside);
    }
    EXPECT_NE(FieldColor(false), white);   // a disabled field does not look editable
    EXPECT_EQ(ControlTextColor(true), ui_color(B_PANEL_TEXT_COLOR));
    EXPECT_NE(ControlTextColor(false), ControlTextColor(true));
}

} // namespace
