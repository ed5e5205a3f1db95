// User-interface text: the kit's controls and text views fall back to other fonts for
// characters their font lacks, the program's views do not; and text views wrap where
// Unicode's line breaking allows. GW Sans has no kana; GW Kana has the hiragana block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Bitmap.h>
#include <Button.h>
#include <Control.h>
#include <Font.h>
#include <TextView.h>
#include <View.h>

#include "interface/private/FontBridge.h"
#include "render/FontEngine.h"

using kit::interface::SpecFromFont;
using kit::interface::TextFallback;
using kit::render::FontEngine;
using kit::render::TextRun;

namespace {

const char kA[] = "\xE3\x81\x82";    // あ: in GW Kana and GW Stray
const char kNu[] = "\xE3\x81\xAC";   // ぬ: in GW Kana only
const char kIdeograph[] = "\xE4\xB8\x80";   // 一: in no fixture font

BFont Sans(float size)
{
    BFont font;
    EXPECT_EQ(font.SetFamilyAndStyle("GW Sans", "Regular"), B_OK);
    font.SetSize(size);
    return font;
}

// The columns of row y that hold any ink darker than the background.
int32 InkColumns(const BBitmap& bitmap, int32 y)
{
    int32 count = 0;
    const uint8* row = static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow();
    for (int32 x = 0; x < bitmap.Bounds().IntegerWidth() + 1; x++)
        count += row[x * 4 + 1] < 128 ? 1 : 0;
    return count;
}

} // namespace

TEST(UITextTest, EngineShapesMissingCharactersInAFontThatHasThem)
{
    // At size 10 a box glyph advances 5 pixels, a kana 10, the missing-glyph box 5.
    struct Case {
        std::string text;
        TextFallback fallback;
        float advance;
    };
    const Case cases[] = {
        {std::string("a") + kA, TextFallback::None, 10},
        {std::string("a") + kA, TextFallback::UserInterface, 15},
        {std::string(kA) + kNu + "b", TextFallback::UserInterface, 25},
        {std::string("a") + kIdeograph, TextFallback::UserInterface, 10},   // nobody has it
        {"abc", TextFallback::UserInterface, 15},
    };
    for (const Case& c : cases) {
        const TextRun run = FontEngine::Default().Shape(SpecFromFont(Sans(10), c.fallback), c.text.c_str(), -1);
        EXPECT_FLOAT_EQ(run.advance, c.advance) << c.text;
        EXPECT_FLOAT_EQ(FontEngine::Default().StringWidth(SpecFromFont(Sans(10), c.fallback), c.text.c_str(), -1),
            c.advance) << c.text;
    }
    // The kana after the 'a' sits at its pen position with the kana's ink, 8 pixels wide.
    const std::string text = std::string("a") + kA;
    const TextRun run = FontEngine::Default().Shape(SpecFromFont(Sans(10), TextFallback::UserInterface),
        text.c_str(), -1);
    ASSERT_EQ(run.glyphs.size(), 2u);
    EXPECT_FLOAT_EQ(run.glyphs[1].x, 5.0f);
    ASSERT_TRUE(run.glyphs[1].image);
    EXPECT_EQ(run.glyphs[1].image->width, 8);
}

TEST(UITextTest, ControlsAndTextViewsFallBackButTheProgramsViewsDoNot)
{
    const std::string text = std::string(kA) + kNu;
    const BFont font = Sans(10);
    // A control of the program's own, such as a list of samples, draws its own text.
    class ProgramControl : public BControl {
    public:
        ProgramControl() : BControl(BRect(0, 0, 99, 19), "list", nullptr, nullptr, B_FOLLOW_NONE, B_WILL_DRAW) {}
    };
    BView plain(BRect(0, 0, 99, 19), "sample", B_FOLLOW_NONE, B_WILL_DRAW);
    ProgramControl control;
    BTextView textView(BRect(0, 0, 99, 19), "text", BRect(0, 0, 99, 19), B_FOLLOW_NONE, B_WILL_DRAW);
    BButton button(BRect(0, 0, 99, 19), "button", "OK", nullptr);
    struct Case {
        BView* view;
        float width;
    };
    const Case cases[] = {{&plain, 10}, {&control, 10}, {&textView, 20}, {&button, 20}};
    for (const Case& c : cases) {
        c.view->SetFont(&font, B_FONT_ALL);
        EXPECT_FLOAT_EQ(c.view->StringWidth(text.c_str()), c.width) << c.view->Name();
    }

    // The system font falls back in any view, such as the list's name column: nobody chose it
    // to see what it covers. Named as it is, the same face is a sample and does not.
    BFont system(be_plain_font);
    system.SetSize(10);
    font_family family;
    font_style style;
    system.GetFamilyAndStyle(&family, &style);
    ASSERT_STREQ(family, "GW Sans");
    BFont named(system);
    ASSERT_EQ(named.SetFamilyAndStyle(family, style), B_OK);
    plain.SetFont(&system, B_FONT_ALL);
    EXPECT_FLOAT_EQ(plain.StringWidth(text.c_str()), 20);
    plain.SetFont(&named, B_FONT_ALL);
    EXPECT_FLOAT_EQ(plain.StringWidth(text.c_str()), 10);

    // Drawn: the text view shows two kana boxes (8 columns of ink each), the plain view two
    // missing-glyph boxes (4 columns each).
    BBitmap bitmap(BRect(0, 0, 39, 11), B_RGB32, true);
    ASSERT_TRUE(bitmap.Lock());
    auto* sample = new BView(bitmap.Bounds(), "sample", B_FOLLOW_NONE, B_WILL_DRAW);
    auto* ui = new BTextView(bitmap.Bounds(), "ui", bitmap.Bounds(), B_FOLLOW_NONE, B_WILL_DRAW);
    bitmap.AddChild(sample);
    bitmap.AddChild(ui);
    const auto inkOf = [&](BView* view) {
        view->SetFont(&font, B_FONT_ALL);
        view->SetHighColor(0, 0, 0);
        view->SetLowColor(255, 255, 255);
        view->FillRect(view->Bounds(), B_SOLID_LOW);
        view->DrawString(text.c_str(), BPoint(1, 10));
        view->Sync();
        return InkColumns(bitmap, 6);
    };
    EXPECT_EQ(inkOf(sample), 8);
    EXPECT_EQ(inkOf(ui), 16);
    bitmap.Unlock();
}

TEST(UITextTest, TextViewsWrapWhereLinesMayBreak)
{
    // GW Sans at 10: boxes 5 pixels, a space 3; kana 10 pixels, in GW Kana or by fallback.
    struct Case {
        const char* name;
        const char* family;
        std::string text;
        float width;
        std::vector<int32> offsets;   // where each line starts
    };
    const std::string kana = "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\xE3\x81\x8B";
    const Case cases[] = {
        {"fits", "GW Sans", "aaaa bbbb", 50, {0}},
        {"at the space", "GW Sans", "aaaa bbbb cccc", 50, {0, 10}},
        {"spaces hang at the end", "GW Sans", "aaaa    bbbb", 20, {0, 8}},
        {"after a hyphen", "GW Sans", "aaaa-bbbb", 30, {0, 5}},
        {"not before a full stop", "GW Sans", "aaaa bbbb.", 47, {0, 5}},
        {"a word too long breaks by characters", "GW Sans", "aaaaaaaaaa", 22, {0, 4, 8}},
        {"long word after a short one", "GW Sans", "ab cccccccc", 22, {0, 3, 7}},
        {"paragraphs", "GW Sans", "ab\ncd\n\nef", 50, {0, 3, 6, 7}},
        {"kana between characters", "GW Kana", kana, 30, {0, 9}},
        {"kana by fallback", "GW Sans", kana, 30, {0, 9}},
        {"kana after latin", "GW Sans", "aa" + kana, 30, {0, 8, 17}},
    };
    for (const Case& c : cases) {
        BFont font;
        ASSERT_EQ(font.SetFamilyAndStyle(c.family, "Regular"), B_OK);
        font.SetSize(10);
        BTextView view(BRect(0, 0, 199, 99), "wrap", BRect(0, 0, c.width - 1, 99), B_FOLLOW_NONE, B_WILL_DRAW);
        view.SetFont(&font, B_FONT_ALL);
        view.SetText(c.text.c_str());
        std::vector<int32> offsets;
        for (int32 line = 0; line < view.CountLines(); line++)
            offsets.push_back(view.OffsetAt(line));
        EXPECT_EQ(offsets, c.offsets) << c.name;
        EXPECT_EQ(view.OffsetAt(view.CountLines()), view.TextLength()) << c.name;
    }
    // Without wrapping only the line ends count.
    BTextView view(BRect(0, 0, 199, 99), "wrap", BRect(0, 0, 9, 99), B_FOLLOW_NONE, B_WILL_DRAW);
    view.SetWordWrap(false);
    view.SetText("aaaa bbbb\ncc");
    EXPECT_EQ(view.CountLines(), 2);
}
