// Typing into a text view on the headless screen, and what the window tells the display about
// text input: which window takes text, where its caret is, and the pointer's shape.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <Font.h>
#include <InterfaceDefs.h>
#include <TextView.h>
#include <View.h>
#include <Window.h>

#include "display/headless/HeadlessControl.h"

namespace headless = kit::display::headless;
using kit::display::CursorKind;

namespace {

class TextInputTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(headless::Start(), B_OK); }
    void TearDown() override
    {
        if (fWindow != nullptr && fWindow->Lock())
            fWindow->Quit();
        headless::Stop();
    }

    // A window at (100, 100), 300 x 200: an editable text view on the left half, a plain view
    // and a read-only text view on the right.
    void Open()
    {
        fWindow = new BWindow(BRect(100, 100, 399, 299), "typing", B_TITLED_WINDOW, 0);
        fText = new BTextView(BRect(0, 0, 149, 199), "text", BRect(4, 4, 145, 195), B_FOLLOW_NONE, B_NAVIGABLE);
        fPlain = new BView(BRect(150, 0, 299, 99), "plain", B_FOLLOW_NONE, B_NAVIGABLE);
        fReadOnly = new BTextView(BRect(150, 100, 299, 199), "label", BRect(0, 0, 149, 99), B_FOLLOW_NONE, 0);
        fReadOnly->MakeEditable(false);
        fWindow->AddChild(fText);
        fWindow->AddChild(fPlain);
        fWindow->AddChild(fReadOnly);
        fWindow->Show();
        Settle();
    }

    void Settle() { ASSERT_TRUE(headless::WaitForIdle()); }

    headless::WindowInfo Info()
    {
        for (const headless::WindowInfo& info : headless::Windows()) {
            if (info.title == "typing")
                return info;
        }
        ADD_FAILURE() << "no window";
        return {};
    }

    std::string Text()
    {
        fWindow->Lock();
        std::string text = fText->Text();
        fWindow->Unlock();
        return text;
    }

    BWindow* fWindow = nullptr;
    BTextView* fText = nullptr;
    BView* fPlain = nullptr;
    BTextView* fReadOnly = nullptr;
};

TEST_F(TextInputTest, PointerIsAnIBeamOverEditableTextOnly)
{
    Open();
    struct Case {
        int32 x, y;
        CursorKind shape;
        const char* where;
    } cases[] = {
        {150, 150, CursorKind::IBeam, "editable text"},
        {300, 150, CursorKind::Arrow, "plain view"},
        {120, 120, CursorKind::IBeam, "editable text again"},
        {300, 250, CursorKind::Arrow, "read-only text"},
    };
    for (const Case& c : cases) {
        headless::MoveMouse(c.x, c.y);
        Settle();
        EXPECT_EQ(headless::PointerShape(), c.shape) << c.where;
    }

    // A text view made read-only under the pointer gives the arrow back at once.
    headless::MoveMouse(150, 150);
    Settle();
    fWindow->Lock();
    fText->MakeEditable(false);
    fWindow->Unlock();
    Settle();
    EXPECT_EQ(headless::PointerShape(), CursorKind::Arrow);
}

TEST_F(TextInputTest, TextInputFollowsTheFocusAndTheCaret)
{
    Open();
    EXPECT_FALSE(Info().takesText);

    headless::Click(150, 150);   // into the text view, which takes the focus
    Settle();
    headless::WindowInfo info = Info();
    EXPECT_TRUE(info.takesText);
    fWindow->Lock();
    const float lineHeight = fText->LineHeight();
    BFont font;
    fText->GetFont(&font);
    font_height height;
    font.GetHeight(&height);
    fWindow->Unlock();
    // An empty text: the caret at the text rectangle's left, on the first baseline.
    EXPECT_EQ(info.caretX, 4);
    EXPECT_EQ(info.caretBaseline, 4 + int32(std::ceil(height.ascent)));
    EXPECT_EQ(info.caretLineHeight, int32(std::ceil(lineHeight)));

    headless::TypeText("ab");
    Settle();
    int32 afterTwo = Info().caretX;
    EXPECT_GT(afterTwo, 4);
    headless::TypeKey("\n");
    Settle();
    info = Info();
    EXPECT_EQ(info.caretX, 4);
    EXPECT_EQ(info.caretBaseline, 4 + int32(std::ceil(height.ascent)) + int32(lineHeight));

    // A view that takes no text switches the input method off; Tab back switches it on.
    fWindow->Lock();
    fPlain->MakeFocus(true);
    fWindow->Unlock();
    Settle();
    EXPECT_FALSE(Info().takesText);
    fWindow->Lock();
    fText->MakeFocus(true);
    fWindow->Unlock();
    Settle();
    EXPECT_TRUE(Info().takesText);

    // The focused text view leaving the window leaves no text input behind.
    fWindow->Lock();
    fWindow->RemoveChild(fText);
    fWindow->Unlock();
    Settle();
    EXPECT_FALSE(Info().takesText);
    delete fText;
    fText = nullptr;
}

TEST_F(TextInputTest, TypingEditsAtTheCaret)
{
    Open();
    headless::Click(150, 150);
    Settle();
    struct Step {
        std::string key;
        const char* expected;
    } steps[] = {
        {"h", "h"},
        {"é", "hé"},
        {"に", "héに"},
        {std::string(1, B_LEFT_ARROW), "héに"},
        {std::string(1, B_BACKSPACE), "hに"},       // a whole two-byte character
        {std::string(1, B_RIGHT_ARROW), "hに"},
        {"!", "hに!"},
        {std::string(1, B_HOME), "hに!"},
        {std::string(1, B_DELETE), "に!"},
        {std::string(1, B_BACKSPACE), "に!"},       // nothing before the caret
        {std::string(1, B_END), "に!"},
        {std::string(1, B_DELETE), "に!"},          // nothing after it
        {std::string(1, B_ESCAPE), "に!"},          // types nothing
    };
    for (const Step& step : steps) {
        headless::TypeKey(step.key);
        Settle();
        EXPECT_EQ(Text(), step.expected) << "after key " << int(uint8(step.key[0]));
    }

    // A read-only text view types nothing.
    fWindow->Lock();
    fText->MakeEditable(false);
    fWindow->Unlock();
    headless::TypeKey("x");
    Settle();
    EXPECT_EQ(Text(), "に!");
}

TEST_F(TextInputTest, ClickPlacesTheCaretBetweenCharacters)
{
    Open();
    fWindow->Lock();
    fText->SetText("iiiiWWWW");
    BFont font;
    fText->GetFont(&font);
    float narrow = font.StringWidth("iiii");
    fWindow->Unlock();
    // Just right of the fourth narrow letter's middle lands after it; the far left before all.
    headless::Click(100 + 4 + int32(narrow) + 1, 110);
    Settle();
    int32 start = -1, end = -1;
    fWindow->Lock();
    fText->GetSelection(&start, &end);
    fWindow->Unlock();
    EXPECT_EQ(end, 4);
    headless::Click(101, 110);
    Settle();
    fWindow->Lock();
    fText->GetSelection(&start, &end);
    fWindow->Unlock();
    EXPECT_EQ(end, 0);
    headless::TypeKey("x");
    Settle();
    EXPECT_EQ(Text(), "xiiiiWWWW");
}

} // namespace
