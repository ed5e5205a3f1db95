// The list and the keyboard on the headless screen: focus by click and Tab, the navigation keys,
// jumping to a family by typing its first letters, and the overlay that shows what was typed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include <InterfaceDefs.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <Window.h>

#include "FontView.h"
#include "Glyphwise.h"
#include "display/headless/HeadlessControl.h"

namespace headless = kit::display::headless;

namespace {

// The overlay stays until cleared, unless a test asks for it to time out.
class KeysFontView : public FontView {
public:
    KeysFontView(BRect frame, FontList& fonts, bigtime_t overlayTimeout)
        : FontView(frame, "FontView", "font_view", new BMessage('gwSL'), fonts)
    {
        overlay_timeout = overlayTimeout;
    }
    bool MouseDownToDrag(BPoint) override { return false; }
};

class KeysWindow : public BWindow {
public:
    explicit KeysWindow(BRect frame) : BWindow(frame, "fontkeys", B_TITLED_WINDOW, 0) {}
};

const bigtime_t kSecond = 1000000;

class FontViewKeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(headless::Start(), B_OK);
        count_fonts2(fFonts);
        ASSERT_GT(fFonts.size(), 10u);
    }
    void TearDown() override
    {
        if (fWindow != nullptr && fWindow->Lock())
            fWindow->Quit();
        headless::Stop();
        for (BFont* font : fFonts)
            delete font;
    }
    void Build(bigtime_t overlayTimeout = B_INFINITE_TIMEOUT)
    {
        fWindow = new KeysWindow(BRect(100, 100, 100 + 500 + 14 - 1, 100 + 300 - 1));
        fView = new KeysFontView(BRect(0, 0, 499, 299), fFonts, overlayTimeout);
        fScroll = new BScrollView("scrollview1", fView, B_FOLLOW_ALL_SIDES, 0, false, true, B_NO_BORDER);
        fWindow->AddChild(fScroll);
        fWindow->Show();
        Settle();
    }
    void Settle() { ASSERT_TRUE(headless::WaitForIdle()); }

    // The first row whose family starts with prefix, ignoring ASCII case: what a jump must find.
    int32 FirstRow(const std::string& prefix)
    {
        for (size_t i = 0; i < fFonts.size(); i++) {
            font_family family;
            font_style style;
            fFonts[i]->GetFamilyAndStyle(&family, &style);
            if (strncasecmp(family, prefix.c_str(), prefix.size()) == 0)
                return int32(i);
        }
        return -1;
    }
    // Keys typed one after another, each `gap` after the one before.
    void Type(const std::string& text, bigtime_t gap = kSecond / 10)
    {
        for (char c : text) {
            fWhen += gap;
            headless::TypeKey(std::string(1, c), 0, fWhen);
        }
        Settle();
    }
    struct State {
        int32 current;
        std::string prefix;
        bool found;
        bool focus;
        bool overlay;
        BRect bounds;
    };
    State Read()
    {
        EXPECT_TRUE(fWindow->Lock());
        State s{fView->CurrentIndex(), fView->TypedPrefix(), fView->TypedPrefixFound(), fView->IsFocus(),
            fView->OverlayShown(), fView->Bounds()};
        fWindow->Unlock();
        return s;
    }
    BPoint Screen(BPoint viewPoint)
    {
        EXPECT_TRUE(fWindow->Lock());
        BPoint screen = fView->ConvertToScreen(viewPoint);
        fWindow->Unlock();
        return screen;
    }
    rgb_color Pixel(BPoint screen)
    {
        uint32 argb = headless::ReadPixel(int32(std::lround(screen.x)), int32(std::lround(screen.y)));
        return rgb_color{uint8(argb >> 16), uint8(argb >> 8), uint8(argb), 255};
    }
    // A pixel of the focus mark on a row (at the row's middle, left of the names).
    rgb_color MarkPixel(int32 row)
    {
        return Pixel(Screen(BPoint(3, row * 74 + 37)));
    }
    // A pixel on the overlay's right edge, in the visible part's bottom right corner.
    BPoint OverlayEdge()
    {
        EXPECT_TRUE(fWindow->Lock());
        BRect b = fView->Bounds();
        BPoint screen = fView->ConvertToScreen(BPoint(b.right - 6, b.bottom - 9));
        fWindow->Unlock();
        return screen;
    }
    void ExpectRowVisible(int32 row)
    {
        BRect b = Read().bounds;
        // The bar's range starts at 1, so the first row may lose its top pixel.
        EXPECT_GE(float(row * 74), b.top - 1) << row;
        EXPECT_LE(float(row * 74 + 73), b.bottom) << row;
    }

    FontList fFonts;
    KeysWindow* fWindow = nullptr;
    KeysFontView* fView = nullptr;
    BScrollView* fScroll = nullptr;
    bigtime_t fWhen = 100 * kSecond;
};

TEST_F(FontViewKeysTest, FocusByTabAndByClickMarksTheCurrentRowOnlyWhileFocused)
{
    Build();
    const rgb_color mark = keyboard_navigation_color();
    const rgb_color white{255, 255, 255, 255};
    EXPECT_FALSE(Read().focus);
    EXPECT_EQ(MarkPixel(0), white);   // no focus: the row as it always was

    headless::TypeKey("\t");
    Settle();
    EXPECT_TRUE(Read().focus);
    EXPECT_EQ(Read().current, 0);
    EXPECT_EQ(MarkPixel(0), mark);

    ASSERT_TRUE(fWindow->Lock());
    fView->MakeFocus(false);
    fWindow->Unlock();
    Settle();
    EXPECT_EQ(MarkPixel(0), white);

    BPoint row2 = Screen(BPoint(300, 2 * 74 + 30));
    headless::Click(int32(row2.x), int32(row2.y), kit::display::kSecondaryButton);
    Settle();
    if (headless::PointerGrab() != kit::display::kNoWindow) {   // a menu, if one is installed
        headless::TypeKey("\x1b");
        Settle();
    }
    State s = Read();
    EXPECT_TRUE(s.focus);
    EXPECT_EQ(s.current, 2);
    EXPECT_EQ(MarkPixel(2), mark);
    EXPECT_EQ(MarkPixel(0), white);
}

TEST_F(FontViewKeysTest, NavigationKeysMoveTheCurrentRowAndScrollItIntoView)
{
    Build();
    const int32 last = int32(fFonts.size()) - 1;
    const int32 page = 299 / 74 - 1;   // whole rows that fit, less one, as the bar's large step
    struct Case {
        const char* key;
        int32 row;
    } cases[] = {
        {"\x1f", 1},                 // Down
        {"\x1f", 2},
        {"\x0c", 2 + page},          // Page Down
        {"\x04", last},              // End
        {"\x1f", last},              // Down at the end stays
        {"\x1e", last - 1},          // Up
        {"\x0b", last - 1 - page},   // Page Up
        {"\x01", 0},                 // Home
        {"\x1e", 0},                 // Up at the top stays
        {"\x0b", 0},
    };
    headless::TypeKey("\t");
    Settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << int(c.key[0]) << " to row " << c.row);
        headless::TypeKey(c.key);
        Settle();
        EXPECT_EQ(Read().current, c.row);
        ExpectRowVisible(c.row);
    }
}

TEST_F(FontViewKeysTest, TypingJumpsToTheFirstFamilyWithThePrefix)
{
    Build();
    headless::TypeKey("\t");
    Settle();
    ASSERT_GE(FirstRow("gw s"), 0);
    ASSERT_GT(FirstRow("gw st"), FirstRow("gw s"));

    // One key, then a prefix of several, in either case.
    Type("g");
    EXPECT_EQ(Read().current, FirstRow("g"));
    Type("w S", kSecond / 2);
    EXPECT_EQ(Read().prefix, "gw S");
    EXPECT_EQ(Read().current, FirstRow("gw s"));
    ExpectRowVisible(FirstRow("gw s"));
    Type("T");
    EXPECT_EQ(Read().current, FirstRow("gw st"));

    // Each key within a second of the one before extends the prefix, however long it runs.
    headless::TypeKey("\x1b");
    Type("GW M", kSecond * 9 / 10);
    EXPECT_EQ(Read().prefix, "GW M");
    EXPECT_EQ(Read().current, FirstRow("gw m"));

    // More than a second after the last key: a new prefix (a leading space types nothing).
    Type("g", kSecond + 1);
    EXPECT_EQ(Read().prefix, "g");
    EXPECT_EQ(Read().current, FirstRow("g"));

    // Escape forgets the prefix: the next key starts afresh although it comes quickly.
    Type("w b");
    EXPECT_EQ(Read().current, FirstRow("gw b"));
    headless::TypeKey("\x1b");
    Settle();
    EXPECT_EQ(Read().prefix, "");
    Type("gw s");
    EXPECT_EQ(Read().current, FirstRow("gw s"));

    // No family starts so: the current row stays, and the prefix says so.
    Type("x");
    State s = Read();
    EXPECT_EQ(s.prefix, "gw sx");
    EXPECT_FALSE(s.found);
    EXPECT_EQ(s.current, FirstRow("gw s"));
}

TEST_F(FontViewKeysTest, OverlayShowsTheTypedTextAndGoesAway)
{
    Build();
    headless::TypeKey("\t");
    Settle();
    const rgb_color mark = keyboard_navigation_color();
    const rgb_color notFound{200, 0, 0, 255};
    BPoint edge = OverlayEdge();
    rgb_color before = Pixel(edge);
    ASSERT_NE(before, mark);

    Type("gw");
    EXPECT_TRUE(Read().overlay);
    EXPECT_EQ(Pixel(edge), mark);
    Type("q");
    EXPECT_EQ(Pixel(edge), notFound);

    // The rows scroll under it: the overlay stays in the corner and leaves no copy behind.
    BPoint edgeScreen = OverlayEdge();
    headless::Wheel(int32(edgeScreen.x) - 100, int32(edgeScreen.y) - 100, 0, 1);
    Settle();
    ASSERT_GT(Read().bounds.top, 100);
    EXPECT_EQ(Pixel(edge), notFound);
    float moved = Read().bounds.top - 1;
    EXPECT_NE(Pixel(BPoint(edge.x, edge.y - moved)), notFound);

    headless::TypeKey("\x1b");
    Settle();
    EXPECT_FALSE(Read().overlay);
    EXPECT_NE(Pixel(edge), notFound);
    EXPECT_NE(Pixel(edge), mark);
}

TEST_F(FontViewKeysTest, OverlayTimesOutButThePrefixFollowsTheKeysTimes)
{
    Build(50000);
    headless::TypeKey("\t");
    Settle();
    BPoint edge = OverlayEdge();
    rgb_color before = Pixel(edge);
    Type("gw");
    // Gone by itself, once the timeout has passed (waited for, not slept for).
    bigtime_t deadline = system_time() + 10 * kSecond;
    while ((Read().overlay || !(Pixel(edge) == before)) && system_time() < deadline)
        ASSERT_TRUE(headless::WaitForIdle());
    EXPECT_FALSE(Read().overlay);
    EXPECT_EQ(Pixel(edge), before);
    // The keys' own times decide: this one is still within a second of the last.
    Type(" s");
    EXPECT_EQ(Read().prefix, "gw s");
    EXPECT_EQ(Read().current, FirstRow("gw s"));
}

} // namespace
