// Text in mixed scripts: a line shows in visual order (UAX #9), each run shaped in its own
// direction and its characters drawn in their own fonts, while the caret, clicks and the
// selection stay logical. GW Sans has the Latin letters (boxes 0.5 em wide), GW Arabic the
// Arabic ones (black boxes 1 em wide), GW Smiley 😀 (a red box) and 🎉 (a blue one).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <Font.h>
#include <TextView.h>
#include <Window.h>

#include "ControlsTestUtil.h"
#include "interface/private/TextLayout.h"

namespace {

using namespace controls_test;
using kit::interface::BidiParagraph;

// "مرحبا بالعالم 😀🎉 abc": the words are bytes 0..10 and 11..25, 😀 26..30, 🎉 30..34,
// "abc" 35..38.
const std::string kHello = "\u0645\u0631\u062D\u0628\u0627";
const std::string kWorld = "\u0628\u0627\u0644\u0639\u0627\u0644\u0645";
const std::string kMixed = kHello + " " + kWorld + " \U0001F600\U0001F389 abc";

TEST(BidiParagraph, RunsComeLeftToRightWithTheirDirections)
{
    const std::string alef = "\u0627", beh = "\u0628";
    struct Case {
        const char* name;
        std::string text;
        bool rightToLeft;   // the paragraph
        std::vector<BidiParagraph::Run> runs;
    } cases[] = {
        {"Latin only", "abc def", false, {{0, 7, false}}},
        {"no strong character", "12 !", false, {{0, 4, false}}},
        {"Arabic only", alef + beh, true, {{0, 4, true}}},
        {"Arabic inside Latin", "ab " + alef + beh + " c", false, {{0, 3, false}, {3, 7, true}, {7, 9, false}}},
        // The first strong character decides; numbers keep their order inside Arabic.
        {"Latin inside Arabic", alef + " ab " + beh, true, {{5, 8, true}, {3, 5, false}, {0, 3, true}}},
        {"digits inside Arabic", alef + " 12", true, {{3, 5, false}, {0, 3, true}}},
        {"the mixed line", kMixed, true, {{35, 38, false}, {0, 35, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BidiParagraph paragraph(c.text.data(), int32(c.text.size()));
        EXPECT_EQ(paragraph.IsRightToLeft(), c.rightToLeft);
        std::vector<BidiParagraph::Run> runs = paragraph.LineRuns(0, int32(c.text.size()));
        ASSERT_EQ(runs.size(), c.runs.size());
        for (size_t i = 0; i < runs.size(); i++) {
            EXPECT_EQ(runs[i].start, c.runs[i].start) << i;
            EXPECT_EQ(runs[i].end, c.runs[i].end) << i;
            EXPECT_EQ(runs[i].rightToLeft, c.runs[i].rightToLeft) << i;
        }
    }
}

// What a pixel shows.
enum class Ink { None, Black, Red, Blue };

Ink InkOf(uint32 pixel)
{
    const uint32 r = pixel >> 16 & 0xff, g = pixel >> 8 & 0xff, b = pixel & 0xff;
    if (r < 64 && g < 64 && b < 64)
        return Ink::Black;
    if (r > 192 && g < 64 && b < 64)
        return Ink::Red;
    if (b > 192 && r < 64 && g < 64)
        return Ink::Blue;
    return Ink::None;
}

// A stretch of one ink along a screen row: columns left..right.
struct Stretch {
    Ink ink;
    int32 left, right;
};

class TextViewBidiTest : public HeadlessTest {
protected:
    // A window at (100, 100) holding a one-line text view; its text starts at x 110 and its
    // line's glyph boxes span screen rows 107 to 120 at 20 points.
    void Build(const std::string& text)
    {
        BWindow* window = Open("bidi", 400, 40);
        fWindow = window;
        fText = new BTextView(BRect(0, 0, 399, 39), "text", BRect(10, 5, 389, 34), B_FOLLOW_NONE,
            B_WILL_DRAW | B_NAVIGABLE);
        fText->SetWordWrap(false);
        BFont font;
        ASSERT_EQ(font.SetFamilyAndStyle("GW Sans", "Regular"), B_OK);
        font.SetSize(20);
        fText->SetFont(&font);
        fText->SetText(text.c_str());
        window->AddChild(fText);
        window->Show();
        Settle();
    }

    static std::vector<Stretch> Row(int32 y)
    {
        std::vector<Stretch> row;
        for (int32 x = 100; x < 500; x++) {
            const Ink ink = InkOf(headless::ReadPixel(x, y));
            if (ink == Ink::None)
                continue;
            if (!row.empty() && row.back().ink == ink && row.back().right == x - 1)
                row.back().right = x;
            else
                row.push_back({ink, x, x});
        }
        return row;
    }

    void ClickAt(int32 x)
    {
        headless::Click(x, 114);
        Settle();
    }
    int32 Caret()
    {
        int32 start = -1, end = -1;
        EXPECT_TRUE(fWindow->Lock());
        fText->GetSelection(&start, &end);
        fWindow->Unlock();
        EXPECT_EQ(start, end);
        return end;
    }
    int32 CaretX()
    {
        for (const auto& info : headless::Windows()) {
            if (info.title == "bidi")
                return info.caretX + 100;   // the window's content is at (100, 100)
        }
        ADD_FAILURE() << "no window";
        return -1;
    }

    BWindow* fWindow = nullptr;
    BTextView* fText = nullptr;
};

TEST_F(TextViewBidiTest, MixedLineShowsInVisualOrderWithLogicalCaretAndClicks)
{
    Build(kMixed);
    // Left to right: "abc", then the emoji in right-to-left order (🎉 before 😀), then the
    // two Arabic words from their ends, the first word rightmost.
    if (const char* folder = getenv("GLYPHWISE_SHOTS"))
        headless::SaveScreenshot(std::string(folder) + "/mixed-scripts.png");
    const std::vector<Stretch> row = Row(114);
    std::vector<Ink> inks;
    for (const Stretch& s : row)
        inks.push_back(s.ink);
    std::vector<Ink> expected{Ink::Black, Ink::Black, Ink::Black, Ink::Blue, Ink::Red};
    expected.insert(expected.end(), 12, Ink::Black);
    ASSERT_EQ(inks, expected);
    EXPECT_EQ(row[0].right - row[0].left + 1, 8);    // a Latin box
    EXPECT_EQ(row[5].right - row[5].left + 1, 16);   // an Arabic one
    EXPECT_EQ(row[0].left, 111);                      // the line starts at the left
    const Stretch a = row[0], c = row[2], party = row[3], smile = row[4];
    const Stretch worldEnd = row[5], helloStart = row[16];

    // The caret is at the end after SetText: just after "c", left of the emoji.
    ClickAt(100);   // takes the focus; the far left is before "a"
    EXPECT_EQ(Caret(), 35);
    EXPECT_LE(CaretX(), a.left);
    struct Click {
        const char* name;
        int32 x;
        int32 offset;
    } clicks[] = {
        {"right half of 😀: before it", smile.right - 3, 26},
        {"left half of 😀: after it", smile.left + 3, 30},
        {"left half of 🎉: after it", party.left + 3, 34},
        {"right half of c", c.right - 1, 38},
        {"left half of the last Arabic letter", worldEnd.left + 3, 25},
        {"right half of the first Arabic letter", helloStart.right - 3, 0},
        {"past the right end: the start", 495, 0},
    };
    for (const Click& k : clicks) {
        SCOPED_TRACE(k.name);
        ClickAt(k.x);
        EXPECT_EQ(Caret(), k.offset);
    }
    // Where the caret shows (and the input method puts its window) for some offsets.
    struct Spot {
        int32 offset;
        int32 left, right;   // the caret lies between these columns
    } spots[] = {
        {0, helloStart.right, 500},
        {26, smile.right, worldEnd.left},      // before 😀: on its right
        {30, party.right, smile.left},         // between the emoji
        {38, c.right, party.left},             // the end: after "c"
    };
    for (const Spot& s : spots) {
        SCOPED_TRACE(s.offset);
        ASSERT_TRUE(fWindow->Lock());
        fText->Select(s.offset, s.offset);
        fWindow->Unlock();
        Settle();
        EXPECT_GT(CaretX(), s.left);
        EXPECT_LT(CaretX(), s.right);
    }
}

TEST_F(TextViewBidiTest, SelectionAcrossDirectionsShowsInPieces)
{
    Build(kMixed);
    const std::vector<Stretch> row = Row(114);
    ASSERT_EQ(row.size(), 17u);
    ASSERT_TRUE(fWindow->Lock());
    fText->MakeFocus(true);
    fText->Select(19, 36);   // the last three letters of the second word to "a"
    fWindow->Unlock();
    Settle();
    // Row 106 is inside the line, above the glyphs: only the highlight colours it.
    auto highlighted = [](int32 x) { return (headless::ReadPixel(x, 106) & 0x00ffffffu) != 0x00ffffffu; };
    struct Probe {
        const char* name;
        int32 x;
        bool selected;
    } probes[] = {
        {"a", (row[0].left + row[0].right) / 2, true},
        {"b", (row[1].left + row[1].right) / 2, false},
        {"c", (row[2].left + row[2].right) / 2, false},
        {"the space after c", row[2].right + 4, true},
        {"🎉", (row[3].left + row[3].right) / 2, true},
        {"😀", (row[4].left + row[4].right) / 2, true},
        {"the last letter", (row[5].left + row[5].right) / 2, true},
        {"the third last letter", (row[7].left + row[7].right) / 2, true},
        {"the fourth last letter", (row[8].left + row[8].right) / 2, false},
        {"the first word", (row[16].left + row[16].right) / 2, false},
    };
    for (const Probe& p : probes)
        EXPECT_EQ(highlighted(p.x), p.selected) << p.name;
}

} // namespace
