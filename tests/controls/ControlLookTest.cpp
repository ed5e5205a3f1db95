// The shared control look: which colours bevels and field frames put where.
#include <gtest/gtest.h>

#include <algorithm>

#include <Bitmap.h>
#include <Font.h>
#include <InterfaceDefs.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>
#include <View.h>

#include "Ink.h"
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

// --- labels that must fit their room ----------------------------------------------------------

using controls_test::Ink;

// Where a label drawn on white leaves dark pixels, in a 240 x 40 bitmap.
class LabelCanvas {
public:
    LabelCanvas() : fBitmap(BRect(0, 0, 239, 39), B_RGB32, true), fPanel(new BView(fBitmap.Bounds(), "panel", B_FOLLOW_NONE, 0))
    {
        fBitmap.AddChild(fPanel);
    }
    BView* Panel() { return fPanel; }
    // Only the columns from left to right count.
    Ink Draw(BView* label, int32 left = 0, int32 right = 239)
    {
        EXPECT_TRUE(fBitmap.Lock());
        fPanel->SetHighColor(255, 255, 255);
        fPanel->FillRect(fPanel->Bounds());
        fPanel->Sync();
        label->SetLowColor(255, 255, 255);
        label->Draw(label->Bounds());
        label->Sync();
        Ink ink = controls_test::InkIn(fBitmap, left, 0, right, 39);
        fBitmap.Unlock();
        return ink;
    }

private:
    BBitmap fBitmap;
    BView* fPanel;
};

TEST(ControlLook, FittedLabelSizeShrinksOnlyWhatDoesNotFitAndNeverBelowTheSmallest)
{
    LabelCanvas canvas;
    BView* view = canvas.Panel();
    BFont font;
    view->GetFont(&font);
    const float own = font.Size();
    EXPECT_EQ(FittedLabelSize(view, "Size :", 200), own);
    // Trailing blanks take no room: a label fits by what it shows.
    EXPECT_EQ(FittedLabelSize(view, "Size :   ", font.StringWidth("Size :")), own);
    const float room = font.StringWidth("Background :") * 0.9f;
    float smaller = FittedLabelSize(view, "Background :", room);
    EXPECT_LT(smaller, own);
    EXPECT_GE(smaller, kSmallestLabelSize);
    font.SetSize(smaller);
    EXPECT_LE(font.StringWidth("Background :"), room);
    EXPECT_EQ(FittedLabelSize(view, "a label far too long for any room", 20), kSmallestLabelSize);
    // A line taller than the room shrinks the size as well.
    EXPECT_LT(FittedLabelSize(view, "Size :", 200, 9), own);
}

// A string view keeps to what the views added after it leave visible of its frame: a swatch
// over its right end, a second label over its bottom.
TEST(ControlLook, StringViewLabelKeepsClearOfLaterSiblings)
{
    struct Case {
        const char* what;
        BRect cover;   // a later sibling's frame; invalid: none
        int32 maxRight, maxBottom;
    };
    const Case cases[] = {
        {"alone", BRect(), 79, 19},
        {"a swatch from x 70", BRect(70, 5, 100, 17), 67, 19},
        {"a label from y 14", BRect(0, 14, 79, 33), 79, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LabelCanvas canvas;
        auto* label = new BStringView(BRect(0, 0, 79, 19), "fgcolor_label", "Background : ");
        canvas.Panel()->AddChild(label);
        if (c.cover.IsValid())
            canvas.Panel()->AddChild(new BView(c.cover, "colorview", B_FOLLOW_NONE, 0));
        Ink ink = canvas.Draw(label);
        ASSERT_GE(ink.right, 0);
        EXPECT_LE(ink.right, c.maxRight);
        EXPECT_LE(ink.bottom, c.maxBottom);
        EXPECT_GT(ink.right - ink.left, 30);   // smaller, still a readable label
    }
}

// Menu fields and text controls fit their label left of the divider.
TEST(ControlLook, FieldLabelsEndBeforeTheirDivider)
{
    LabelCanvas menuCanvas;
    auto* field = new BMenuField(BRect(0, 0, 239, 19), "output_format_menu", "DnD format :", new BMenu("OutputFormat"));
    field->SetDivider(70);
    menuCanvas.Panel()->AddChild(field);
    Ink ink = menuCanvas.Draw(field);
    ASSERT_GE(ink.right, 0);
    EXPECT_LT(ink.right, 70 - 4);

    // A text control draws its field's frame from the divider: a label running on would show
    // inside the field's white.
    LabelCanvas textCanvas;
    auto* text = new BTextControl(BRect(0, 0, 239, 19), "textcontrol1", "Sample :", "", nullptr);
    text->SetDivider(50);
    textCanvas.Panel()->AddChild(text);
    ink = textCanvas.Draw(text, 0, 49);
    ASSERT_GE(ink.right, 0);
    EXPECT_LE(ink.right, 50 - 3);
    ink = textCanvas.Draw(text, 53, 120);
    EXPECT_TRUE(ink.right < 0 || ink.top > 16) << "ink inside the field from x " << ink.left;
}

// A label too long for its divider even at the smallest size moves the field instead: the whole
// label shows in the smallest size, and the field (its frame, the menu's box) starts after it.
TEST(ControlLook, LabelsTooLongForTheirDividerMoveTheField)
{
    const char* kLabel = "Background colour of the sample :";
    BFont smallest(be_plain_font);
    smallest.SetSize(kSmallestLabelSize);
    const float labelWidth = smallest.StringWidth(kLabel);
    ASSERT_GT(labelWidth, 60);

    LabelCanvas textCanvas;
    auto* text = new BTextControl(BRect(0, 0, 239, 19), "textcontrol1", kLabel, "", nullptr);
    text->SetDivider(40);
    textCanvas.Panel()->AddChild(text);
    EXPECT_EQ(text->Divider(), 40);   // as set: only the layout moves
    const BRect field = text->TextView()->Frame();
    EXPECT_GE(field.left, labelWidth + 3);
    EXPECT_LE(field.left, labelWidth + 3 + 2 + 2);   // just after the label, inside the frame
    Ink ink = textCanvas.Draw(text, 0, int32(field.left) - 3);
    ASSERT_GE(ink.right, 0);
    EXPECT_GE(ink.right - ink.left + 1, labelWidth - 2);   // all of it, in the smallest size
    EXPECT_LE(ink.right, field.left - 3);
    // A label that fits again gives the divider back.
    text->SetLabel("Text :");
    EXPECT_EQ(text->TextView()->Frame().left, 40 + 2);

    LabelCanvas menuCanvas;
    auto* menu = new BMenuField(BRect(0, 0, 239, 19), "output_format_menu", kLabel, new BMenu("OutputFormat"));
    menu->SetDivider(70);
    menuCanvas.Panel()->AddChild(menu);
    const float box = menu->MenuBar()->Frame().left;
    EXPECT_GE(box, labelWidth + 4);
    EXPECT_LE(box, labelWidth + 4 + 1);
    ink = menuCanvas.Draw(menu, 0, int32(box) - 1);
    ASSERT_GE(ink.right, 0);
    EXPECT_GE(ink.right - ink.left + 1, labelWidth - 2);
    EXPECT_LT(ink.right, box - 4 + 1);
}

} // namespace
