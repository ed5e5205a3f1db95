// BPictureButton: which picture shows when, and when it invokes; BStringView's text placement.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <Bitmap.h>
#include <InterfaceDefs.h>
#include <Picture.h>
#include <PictureButton.h>
#include <StringView.h>

#include "ControlsTestUtil.h"
#include "Ink.h"
#include "MessageLogWindow.h"

namespace {

using namespace controls_test;
using Entry = MessageLogWindow::Entry;

// The log windows below keep just these two codes, so the size of Take() counts button invocations
// and other window messages never enter the count.
constexpr uint32 kUp = 'gwSU';
constexpr uint32 kDown = 'gwSD';
// One flat colour per picture, so a single pixel tells which is on show: red is off, green is on
// and grey is disabled.
const rgb_color kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kGrey{128, 128, 128, 255};

// Packs a colour as alpha, red, green, blue from the top byte down, to compare with
// headless::ReadPixel(). The alpha is forced to 0xff whatever the colour holds, so kGreen becomes
// 0xff00ff00.
uint32 Pixel(rgb_color c)
{
    return 0xff000000u | uint32(c.red) << 16 | uint32(c.green) << 8 | c.blue;
}

// Records pictures on a view in a palette bitmap, as the program records its button faces.
class Recorder {
public:
    // Bitmap and view are 15 x 10 pixels because BRect edges are inclusive, the same size as the
    // button frames, so a recorded face covers its button exactly. The last bitmap argument lets
    // it take child views.
    Recorder() : fBitmap(BRect(0, 0, 14, 9), B_CMAP8, true), fView(new BView(fBitmap.Bounds(), "draw_to_bmp", B_FOLLOW_NONE, B_WILL_DRAW))
    {
        // Held until the destructor, since a view may draw only while its looper is locked. The
        // face methods therefore take no lock themselves.
        fBitmap.Lock();
        fBitmap.AddChild(fView);
    }
    ~Recorder()
    {
        // The bitmap deletes views still attached to it, so the view is detached before it is
        // deleted here. The lock goes last because the removal needs it.
        fBitmap.RemoveChild(fView);
        delete fView;
        fBitmap.Unlock();
    }
    // A face of one colour.
    std::unique_ptr<BPicture> Face(rgb_color colour)
    {
        auto picture = std::make_unique<BPicture>();
        // Until EndPicture() the drawing calls are recorded into the picture and leave the
        // bitmap's pixels alone.
        fView->BeginPicture(picture.get());
        fView->SetHighColor(colour);
        fView->FillRect(fView->Bounds());
        fView->EndPicture();
        return picture;
    }
    // The size buttons' raised or sunken face with an up arrow.
    std::unique_ptr<BPicture> SizeButtonFace(bool raised)
    {
        auto picture = std::make_unique<BPicture>();
        fView->BeginPicture(picture.get());
        BRect r = fView->Bounds();
        rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
        rgb_color dark = tint_color(panel, B_DARKEN_3_TINT), white{255, 255, 255, 255};
        fView->SetHighColor(raised ? panel : tint_color(panel, B_DARKEN_1_TINT));
        // Fills (2, 2) to (12, 7). The edge lines run along the outermost pixels, so the picture
        // leaves the ring between them undrawn.
        fView->FillRect(r.InsetByCopy(2, 2));
        fView->SetHighColor(raised ? white : dark);
        fView->StrokeLine(r.LeftBottom(), r.LeftTop());
        fView->StrokeLine(r.LeftTop(), r.RightTop());
        // The second pair of edges is drawn later and so takes the top right and bottom left
        // corners. Swapping the two colours is what turns raised into sunken.
        fView->SetHighColor(raised ? dark : white);
        fView->StrokeLine(r.RightTop(), r.RightBottom());
        fView->StrokeLine(r.RightBottom(), r.LeftBottom());
        fView->SetHighColor(0, 0, 0);
        const BPoint arrow[] = {BPoint(7, 3), BPoint(4, 6), BPoint(10, 6)};
        fView->FillPolygon(arrow, 3);
        fView->EndPicture();
        return picture;
    }

private:
    BBitmap fBitmap;
    BView* fView;
};

class PictureButtonTest : public HeadlessTest {
protected:
    // The up button's frame in a panel: (92, 35, 106, 44); screen (192, 135) to (206, 144).
    void Build(uint32 behavior)
    {
        fWindow = new MessageLogWindow(300, 100, {kUp, kDown});
        fWindows.push_back(fWindow);
        auto* panel = new BView(BRect(0, 0, 299, 99), "upper_view", B_FOLLOW_ALL, B_WILL_DRAW);
        panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
        Recorder recorder;
        auto off = recorder.Face(kRed), on = recorder.Face(kGreen), disabled = recorder.Face(kGrey);
        fButton = new BPictureButton(BRect(92, 35, 106, 44), "button_fontsize_up", off.get(), on.get(),
            new BMessage(kUp), behavior);
        // Covers the disabled button while its value is off, the state in which the test disables
        // it.
        fButton->SetDisabledOff(disabled.get());
        // The button keeps copies: the originals go now.
        off.reset();
        on.reset();
        disabled.reset();
        panel->AddChild(fButton);
        fWindow->AddChild(panel);
        // From here the window runs on its own thread, so later access to the button has to lock
        // the window.
        fWindow->Show();
        Settle();
    }
    // Column 7, row 5 of the button, well inside its frame.
    uint32 Face() { return headless::ReadPixel(199, 140); }
    int32 Value()
    {
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and compiles
        // only in void functions.
        EXPECT_TRUE(fWindow->Lock());
        int32 value = fButton->Value();
        fWindow->Unlock();
        return value;
    }

    MessageLogWindow* fWindow = nullptr;
    BPictureButton* fButton = nullptr;
};

// Both cases press inside and leave for x 250. The button spans x 192 to 206, so a release at 200
// counts as inside and sends one message, while one at 250 sends none.
TEST_F(PictureButtonTest, OneStateShowsTheOnPictureOnlyWhilePressedOverItAndInvokesOnReleaseInside)
{
    Build(B_ONE_STATE_BUTTON);
    EXPECT_EQ(Face(), Pixel(kRed));
    struct Case {
        const char* name;
        int32 releaseX;   // after the pointer has been away at x 250
        size_t invokes;
    } cases[] = {
        {"back over the button", 200, 1},
        {"outside", 250, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless::MouseDown(199, 140);
        Settle();
        EXPECT_EQ(Value(), B_CONTROL_ON);
        EXPECT_EQ(Face(), Pixel(kGreen));
        headless::MoveMouse(250, 140);
        Settle();
        EXPECT_EQ(Face(), Pixel(kRed));   // off while the pointer is away
        headless::MoveMouse(c.releaseX, 140);
        Settle();
        headless::MouseUp(c.releaseX, 140);
        Settle();
        EXPECT_EQ(Value(), B_CONTROL_OFF);
        EXPECT_EQ(Face(), Pixel(kRed));
        // Take() also empties the log, so each case counts its own messages and the key presses
        // below start from nothing.
        EXPECT_EQ(fWindow->Take().size(), c.invokes);
    }

    // Focused (the press gave it the focus), Space and Enter invoke it.
    headless::TypeKey(" ");
    headless::TypeKey("\n");
    Settle();
    EXPECT_EQ(fWindow->Take(), (std::vector<Entry>{{kUp, B_CONTROL_OFF}, {kUp, B_CONTROL_OFF}}));

    // Disabled: its own picture, and a click does nothing.
    ASSERT_TRUE(fWindow->Lock());
    fButton->SetEnabled(false);
    fWindow->Unlock();
    Settle();
    EXPECT_EQ(Face(), Pixel(kGrey));
    headless::Click(199, 140);
    Settle();
    EXPECT_EQ(Face(), Pixel(kGrey));
    EXPECT_TRUE(fWindow->Take().empty());
}

TEST_F(PictureButtonTest, TwoStateFlipsOnEachClickInside)
{
    Build(B_TWO_STATE_BUTTON);
    struct Step {
        int32 releaseX;
        int32 value;   // afterwards
        size_t invokes;
    } steps[] = {{200, B_CONTROL_ON, 1}, {250, B_CONTROL_ON, 0}, {200, B_CONTROL_OFF, 1}};
    // The steps share one button and depend on their order: off turns on, the release outside
    // leaves it on, and the last click turns it off.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.releaseX);
        int32 before = Value();
        headless::MouseDown(199, 140);
        Settle();
        EXPECT_NE(Value(), before);   // shown flipped while held
        headless::MoveMouse(s.releaseX, 140);
        headless::MouseUp(s.releaseX, 140);
        Settle();
        EXPECT_EQ(Value(), s.value);
        EXPECT_EQ(Face(), Pixel(s.value == B_CONTROL_ON ? kGreen : kRed));
        EXPECT_EQ(fWindow->Take().size(), s.invokes);
    }
}

// Both size buttons as the main window builds them.
TEST_F(PictureButtonTest, SizeButtonFacesShowRaisedAtRestAndSunkenWhileHeld)
{
    fWindow = new MessageLogWindow(300, 100, {kUp, kDown});
    fWindows.push_back(fWindow);
    auto* panel = new BView(BRect(0, 0, 299, 99), "upper_view", B_FOLLOW_ALL, B_WILL_DRAW);
    rgb_color grey = ui_color(B_PANEL_BACKGROUND_COLOR);
    panel->SetViewColor(grey);
    {
        Recorder recorder;
        auto upOff = recorder.SizeButtonFace(true), upOn = recorder.SizeButtonFace(false);
        panel->AddChild(new BPictureButton(BRect(92, 35, 106, 44), "button_fontsize_up", upOff.get(), upOn.get(),
            new BMessage(kUp)));
        panel->AddChild(new BPictureButton(BRect(92, 45, 106, 54), "button_fontsize_down", upOff.get(),
            upOn.get(), new BMessage(kDown)));
    }
    fWindow->AddChild(panel);
    fWindow->Show();
    Settle();
    const uint32 white = 0xffffffffu, dark = Pixel(tint_color(grey, B_DARKEN_3_TINT));
    struct Probe {
        int32 x, y;
        uint32 atRest, held;
    } probes[] = {
        {192, 140, white, dark},   // left edge
        {206, 140, dark, white},   // right edge
        {194, 141, Pixel(grey), Pixel(tint_color(grey, B_DARKEN_1_TINT))},   // inside
        {199, 139, 0xff000000u, 0xff000000u},   // the arrow
        {193, 140, Pixel(grey), Pixel(grey)},   // the gap between edge and face shows the panel
        {199, 136, Pixel(grey), Pixel(grey)},
    };
    headless::MouseDown(199, 150);   // the lower button is not touched by holding this one
    Settle();
    for (const Probe& p : probes) {
        EXPECT_EQ(headless::ReadPixel(p.x, p.y), p.atRest) << p.x << "," << p.y;
        EXPECT_EQ(headless::ReadPixel(p.x, p.y + 10), p.held) << p.x << "," << p.y + 10;
    }
    if (const char* folder = getenv("GLYPHWISE_SHOTS"))
        headless::SaveScreenshot(std::string(folder) + "/size-buttons.png");
    headless::MouseUp(199, 150);
    Settle();
    EXPECT_EQ(fWindow->Take(), (std::vector<Entry>{{kDown, B_CONTROL_OFF}}));

    // The press gave the lower button the focus: its mark goes round its frame, over neither
    // face; the upper button's edge stays where the two meet.
    const uint32 nav = Pixel(keyboard_navigation_color());
    struct Mark {
        int32 x, y;
        bool upperFocused;   // the mark's colour there while the upper button has the focus
        bool lowerFocused;
    } marks[] = {
        {191, 150, false, true}, {207, 150, false, true}, {199, 155, false, true},
        {191, 140, true, false}, {207, 140, true, false}, {199, 134, true, false},
        {199, 144, false, false},   // the upper face's bottom edge
        {199, 145, false, false},   // the lower face's top edge
        {193, 150, false, false}, {193, 140, false, false},
    };
    for (const Mark& m : marks)
        EXPECT_EQ(headless::ReadPixel(m.x, m.y) == nav, m.lowerFocused) << m.x << "," << m.y;
    EXPECT_EQ(headless::ReadPixel(199, 145), 0xffffffffu);   // raised again
    headless::Click(199, 140);   // the focus moves up, and the old mark goes
    Settle();
    for (const Mark& m : marks)
        EXPECT_EQ(headless::ReadPixel(m.x, m.y) == nav, m.upperFocused) << m.x << "," << m.y;
    EXPECT_EQ(headless::ReadPixel(199, 144), dark);
    EXPECT_EQ(fWindow->Take(), (std::vector<Entry>{{kUp, B_CONTROL_OFF}}));
}

// Where the string view's ink lies for each alignment, in an 80 x 20 frame.
TEST(StringView, TextSitsOnTheBottomAlignedAsAsked)
{
    BBitmap bitmap(BRect(0, 0, 79, 19), B_RGB32, true);
    // The view fills the bitmap from its origin, so view and pixel coordinates agree. Once added,
    // it is deleted with the bitmap.
    auto* view = new BStringView(bitmap.Bounds(), "fgcolor_label", "Foreground : ");
    bitmap.AddChild(view);
    EXPECT_STREQ(view->Text(), "Foreground : ");
    EXPECT_EQ(view->HighColor(), ui_color(B_PANEL_TEXT_COLOR));
    // Needs the bitmap locked by the caller. Each call wipes the view to white first, so ink from
    // the previous alignment cannot widen the measured area.
    auto draw = [&](alignment a) {
        view->SetAlignment(a);
        view->SetText("Label");
        view->SetHighColor(view->HighColor());
        view->SetLowColor(255, 255, 255);
        view->FillRect(view->Bounds(), B_SOLID_LOW);
        view->Draw(view->Bounds());
        return InkIn(bitmap, 0, 0, 79, 19);
    };
    ASSERT_TRUE(bitmap.Lock());
    Ink left = draw(B_ALIGN_LEFT), right = draw(B_ALIGN_RIGHT), centre = draw(B_ALIGN_CENTER);
    bitmap.Unlock();
    ASSERT_GE(left.right, 0);
    EXPECT_LE(left.left, 2);
    EXPECT_GE(right.right, 76);
    // Compares the free space on both sides: ink from 25 to 53 leaves 25 and 26 pixels, within the
    // tolerance of 2.
    EXPECT_NEAR(centre.left, 79 - centre.right, 2);
    EXPECT_GT(left.top, 4);        // along the bottom, not the top of a taller frame
    EXPECT_GE(left.bottom, 12);
    // Alignment may move the text sideways only.
    EXPECT_EQ(left.bottom, right.bottom);
}

} // namespace
