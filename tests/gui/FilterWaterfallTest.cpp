// The filter window and the waterfall with the whole program on the headless screen: typing
// narrows the list at every keystroke, the script menu and the monospace box, Escape and the
// close box bringing every row back, the hiragana option under the filter; the waterfall's ten
// sizes and a line dragged out as a picture file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <Bitmap.h>
#include <CheckBox.h>
#include <Entry.h>
#include <File.h>
#include <Menu.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <PopUpMenu.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <TextView.h>
#include <TranslationUtils.h>
#include <Looper.h>
#include <StorageDefs.h>

#include "FilterWindow.h"
#include "ProgramHarness.h"
#include "WaterfallWindow.h"
#include "../storage/TempDir.h"
#include "app/private/LooperPrivate.h"
#include "display/DisplayServer.h"
#include "display/DragSession.h"

namespace headless = kit::display::headless;

namespace {

using Names = std::vector<std::string>;

std::string NameOf(const BFont* font)
{
    font_family family;
    font_style style;
    font->GetFamilyAndStyle(&family, &style);
    return std::string(family) + " " + style;
}

Names NamesOf(const FontList& list)
{
    Names names;
    for (const BFont* font : list)
        names.push_back(NameOf(font));
    return names;
}

class FilterTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        setenv("GLYPHWISE_TRANSLATORS", GLYPHWISE_TRANSLATOR_DIR, 1);
    }

    // The rows the list shows now.
    Names Rows()
    {
        EXPECT_TRUE(MainWindow()->Lock());
        Names names;
        for (int32 i = 0; i < View()->FontCount(); i++)
            names.push_back(NameOf(View()->GetFontByIndex(i)));
        MainWindow()->Unlock();
        return names;
    }
    Names AllRows() { return NamesOf(App()->Fonts().All()); }
    Names HiraganaRows() { return NamesOf(App()->Fonts().Hiragana()); }
    // Waits until the list shows exactly these rows.
    ::testing::AssertionResult ShowsRows(const Names& expected)
    {
        Names rows;
        bool same = Eventually([&] {
            headless::WaitForIdle();
            rows = Rows();
            return rows == expected;
        });
        if (same)
            return ::testing::AssertionSuccess();
        auto join = [](const Names& names) {
            std::string text;
            for (const std::string& name : names)
                text += "[" + name + "] ";
            return text;
        };
        return ::testing::AssertionFailure() << "shows " << join(rows) << "\nexpected " << join(expected);
    }

    FilterWindow* Filter() { return App()->Filter(); }
    bool FilterShown()
    {
        for (const auto& info : headless::Windows()) {
            if (info.title == "Filter")
                return info.visible;
        }
        return false;
    }
    // Ctrl+F in the main window, as the user opens it.
    void OpenFilter()
    {
        headless::TypeKey("f", B_COMMAND_KEY | B_CONTROL_KEY);
        ASSERT_TRUE(WaitForWindow("Filter", true));
        ASSERT_NE(Filter(), nullptr);
        ASSERT_TRUE(headless::WaitForIdle());
    }
    void ChooseScript(const char* name)
    {
        ASSERT_TRUE(Filter()->Lock());
        BMenuItem* item = Filter()->ScriptField()->Menu()->FindItem(name);
        ASSERT_NE(item, nullptr) << name;
        item->SetMarked(true);
        item->Invoke();
        Filter()->Unlock();
        ASSERT_TRUE(headless::WaitForIdle());
    }
    // A click on the check box, where the screen shows it.
    void ClickMonospace()
    {
        ASSERT_TRUE(Filter()->Lock());
        BCheckBox* box = Filter()->MonospaceBox();
        BPoint where = box->ConvertToScreen(BPoint(6, box->Bounds().Height() / 2));
        Filter()->Unlock();
        headless::Click(int32(where.x), int32(where.y));
        ASSERT_TRUE(headless::WaitForIdle());
    }
    // Chooses an item of the main window's menus as a click in the menu would.
    void Choose(const char* label)
    {
        ASSERT_TRUE(MainWindow()->Lock());
        BMenuItem* item = MainWindow()->KeyMenuBar()->FindItem(label);
        ASSERT_NE(item, nullptr) << label;
        item->Invoke();
        MainWindow()->Unlock();
        ASSERT_TRUE(Command('none'));
    }
    std::string FieldText()
    {
        EXPECT_TRUE(Filter()->Lock());
        std::string text = Filter()->NameField()->Text();
        Filter()->Unlock();
        return text;
    }
};

// Each keystroke narrows the list: every word typed must be in the face's "family style",
// whatever its case and order.
TEST_F(FilterTest, TypingNarrowsTheListAtEveryKeystroke)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const Names all = AllRows();
    ASSERT_NO_FATAL_FAILURE(OpenFilter());
    EXPECT_EQ(Rows(), all);   // an empty filter leaves every row

    const struct {
        const char* key;
        Names rows;
    } keys[] = {
        {"B", {"Glyphwise Long Family Name That Goes Past The Sixty-Three Byte Regular",
                  "gw Beta Regular", "GW Kana Bold", "GW Sans Bold", "GW Vary Bold"}},
        {"o", {"GW Kana Bold", "GW Sans Bold", "GW Vary Bold"}},
        {"L", {"GW Kana Bold", "GW Sans Bold", "GW Vary Bold"}},
        {" ", {"GW Kana Bold", "GW Sans Bold", "GW Vary Bold"}},
        {"s", {"GW Sans Bold"}},
        {"x", {}},
        {"\b", {"GW Sans Bold"}},
    };
    for (const auto& key : keys) {
        SCOPED_TRACE(std::string("after key ") + key.key);
        headless::TypeKey(key.key);
        EXPECT_TRUE(ShowsRows(key.rows));
    }

    // Any order of the words; a family and a style word together.
    ASSERT_TRUE(Filter()->Lock());
    Filter()->NameField()->SelectAll();
    Filter()->Unlock();
    headless::TypeText("mono GW");
    EXPECT_TRUE(ShowsRows({"GW Mono Regular"}));
    // The list keeps its own logic: its bar's range follows the one row left.
    ASSERT_TRUE(MainWindow()->Lock());
    BScrollBar* bar = dynamic_cast<BScrollView*>(View()->Parent())->ScrollBar(B_VERTICAL);
    float min = 0, max = 0;
    bar->GetRange(&min, &max);
    MainWindow()->Unlock();
    EXPECT_EQ(max, 1);
}

// The script menu keeps the faces that cover at least half of a block of the script (GW Half
// covers half of Greek, GW Half Less one letter less); "Monospace only" the fixed-pitch ones;
// all of them combine with the words.
TEST_F(FilterTest, ScriptMenuAndMonospaceBoxNarrowTheList)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(OpenFilter());
    ASSERT_TRUE(Filter()->Lock());
    BMenu* menu = Filter()->ScriptField()->Menu();
    Names scripts;
    for (int32 i = 0; i < menu->CountItems(); i++)
        scripts.push_back(menu->ItemAt(i)->Label());
    Filter()->Unlock();
    EXPECT_EQ(scripts, (Names{"Any", "Latin", "Greek", "Cyrillic", "Arabic", "Hebrew", "Devanagari",
                           "Thai", "Hangul", "Han", "Kana", "Symbols"}));

    ChooseScript("Greek");
    EXPECT_TRUE(ShowsRows({"GW Greek Regular", "GW Half Regular"}));
    ChooseScript("Kana");
    EXPECT_TRUE(ShowsRows({"GW Kana Regular", "GW Kana Bold"}));
    headless::TypeText("bold");
    EXPECT_TRUE(ShowsRows({"GW Kana Bold"}));
    ChooseScript("Arabic");
    EXPECT_TRUE(ShowsRows({}));
    ChooseScript("Any");
    EXPECT_TRUE(ShowsRows({"GW Kana Bold", "GW Sans Bold", "GW Vary Bold"}));

    ASSERT_TRUE(Filter()->Lock());
    Filter()->NameField()->SelectAll();
    Filter()->Unlock();
    headless::TypeKey("\b");
    ASSERT_NO_FATAL_FAILURE(ClickMonospace());
    EXPECT_TRUE(ShowsRows({"GW Emoji Regular", "GW Mono Regular", "GW Pixel Regular"}));
    // The click took the keyboard to the box; Ctrl+F there gives it back to the name field.
    headless::TypeKey("f", B_COMMAND_KEY | B_CONTROL_KEY);
    headless::TypeText("gw mono");
    EXPECT_TRUE(ShowsRows({"GW Mono Regular"}));
    ASSERT_NO_FATAL_FAILURE(ClickMonospace());
    ASSERT_TRUE(Filter()->Lock());
    EXPECT_EQ(Filter()->MonospaceBox()->Value(), B_CONTROL_OFF);
    Filter()->Unlock();
    EXPECT_TRUE(ShowsRows({"GW Mono Regular"}));
    headless::TypeKey("f", B_COMMAND_KEY | B_CONTROL_KEY);
    headless::TypeKey("\b");   // the selected name goes
    EXPECT_TRUE(ShowsRows(AllRows()));
}

// Escape and the close box both show every row again and leave the fields empty for next
// time; rows that come back have the antialiasing chosen while they were filtered out.
TEST_F(FilterTest, EscapeAndTheCloseBoxShowEveryRowAgain)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const Names all = AllRows();
    ASSERT_NO_FATAL_FAILURE(OpenFilter());
    headless::TypeText("bold");
    ASSERT_TRUE(ShowsRows({"GW Kana Bold", "GW Sans Bold", "GW Vary Bold"}));
    headless::TypeKey("\x1b");
    EXPECT_TRUE(ShowsRows(all));
    EXPECT_TRUE(Eventually([&] { return !FilterShown(); }));

    ASSERT_NO_FATAL_FAILURE(OpenFilter());
    EXPECT_EQ(FieldText(), "");
    headless::TypeText("sans");
    ASSERT_TRUE(ShowsRows({"GW Sans Light", "GW Sans Condensed", "GW Sans Regular", "GW Sans Italic",
        "GW Sans Bold"}));
    Choose("Enable Antialiasing");   // off, for the rows shown
    headless::ClickCloseBox(headless::FindWindow("Filter"));
    EXPECT_TRUE(ShowsRows(all));
    EXPECT_TRUE(Eventually([&] { return !FilterShown(); }));
    ASSERT_TRUE(MainWindow()->Lock());
    for (int32 i = 0; i < View()->FontCount(); i++) {
        EXPECT_NE(View()->GetFontByIndex(i)->Flags() & B_DISABLE_ANTIALIASING, 0u)
            << NameOf(View()->GetFontByIndex(i));
    }
    MainWindow()->Unlock();
}

// The filter narrows whichever list the hiragana option chose, and the option goes on working
// as before while the filter is open or closed.
TEST_F(FilterTest, FilterNarrowsTheListTheHiraganaOptionChose)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const Names all = AllRows();
    Choose("Show Only Hiragana Fonts");
    ASSERT_TRUE(ShowsRows(HiraganaRows()));
    ASSERT_EQ(HiraganaRows(), (Names{"GW Kana Regular", "GW Kana Bold"}));

    ASSERT_NO_FATAL_FAILURE(OpenFilter());
    EXPECT_TRUE(ShowsRows(HiraganaRows()));
    headless::TypeText("bold");
    EXPECT_TRUE(ShowsRows({"GW Kana Bold"}));
    ASSERT_TRUE(MainWindow()->Lock());
    EXPECT_EQ(View()->GetFontByIndex(0), App()->Fonts().Hiragana().at(1));   // the hiragana list's own
    MainWindow()->Unlock();

    Choose("Show Only Hiragana Fonts");   // off: the filter goes on over all fonts
    EXPECT_TRUE(ShowsRows({"GW Kana Bold", "GW Sans Bold", "GW Vary Bold"}));
    Choose("Show Only Hiragana Fonts");
    EXPECT_TRUE(ShowsRows({"GW Kana Bold"}));

    headless::TypeKey("\x1b");
    EXPECT_TRUE(ShowsRows(HiraganaRows()));
    Choose("Show Only Hiragana Fonts");
    EXPECT_TRUE(ShowsRows(all));
}

// The new items come after those the menus had.
TEST_F(FilterTest, MenusEndWithTheNewItems)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(MainWindow()->Lock());
    BMenu* option = MainWindow()->KeyMenuBar()->ItemAt(1)->Submenu();
    BMenuItem* filter = option->ItemAt(option->CountItems() - 1);
    EXPECT_STREQ(filter->Label(), "Filter...");
    uint32 modifiers = 0;
    EXPECT_EQ(filter->Shortcut(&modifiers), 'F');
    EXPECT_STREQ(option->ItemAt(option->CountItems() - 3)->Label(), "Save Current Setting");
    BPopUpMenu* popup = View()->PopUpMenu();
    EXPECT_STREQ(popup->ItemAt(0)->Label(), "Info");
    EXPECT_STREQ(popup->ItemAt(1)->Label(), "Copy Image");
    EXPECT_STREQ(popup->ItemAt(popup->CountItems() - 1)->Label(), "Waterfall");
    EXPECT_EQ(popup->ItemAt(popup->CountItems() - 1)->Message()->what, uint32('gwWF'));
    MainWindow()->Unlock();
}


// --- the waterfall ---

// A program that takes drops: it answers every drag message with a copy of `answer`.
class DropTarget : public BLooper {
public:
    DropTarget() : BLooper("drop target") {}
    void MessageReceived(BMessage* message) override
    {
        if (message->what == B_SIMPLE_DATA) {
            BMessage request(answer);
            message->SendReply(&request, this);
        }
    }
    BMessage answer;
};

uint32 Packed(rgb_color c)
{
    return 0xFF000000u | uint32(c.red) << 16 | uint32(c.green) << 8 | c.blue;
}

class WaterfallTest : public FilterTest {
protected:
    void TearDown() override
    {
        if (fTarget != nullptr && fTarget->Lock())
            fTarget->Quit();
        FilterTest::TearDown();
    }
    int32 RowOf(const char* name)
    {
        Names rows = Rows();
        for (size_t i = 0; i < rows.size(); i++) {
            if (rows[i] == name)
                return int32(i);
        }
        return -1;
    }
    // "Waterfall" chosen in the popup menu of a row, as the menu posts it.
    void OpenWaterfall(const char* row)
    {
        BMessage message('gwWF');
        message.AddInt32("font_index", RowOf(row));
        ASSERT_TRUE(Command(message));
        std::string title = std::string("Waterfall: ") + row;
        ASSERT_TRUE(WaitForWindow(title.c_str(), true));
        ASSERT_TRUE(headless::WaitForIdle());
        // The choosers, never shown, stay locked by the application thread: pass them by.
        for (int32 token : kit::app::WindowTokens()) {
            BLooper* looper = kit::app::LockLooperByToken(token, 500000);
            if (looper == nullptr)
                continue;
            if (auto* window = dynamic_cast<WaterfallWindow*>(looper))
                fWaterfall = window;
            looper->Unlock();
        }
        ASSERT_NE(fWaterfall, nullptr);
    }
    BPoint ToScreen(BPoint viewPoint)
    {
        EXPECT_TRUE(fWaterfall->Lock());
        BPoint screen = fWaterfall->View()->ConvertToScreen(viewPoint);
        fWaterfall->Unlock();
        return screen;
    }
    // How many pixels of a column of line's frame the screen shows in colour.
    int32 InkInColumn(int32 line, float x, rgb_color colour)
    {
        EXPECT_TRUE(fWaterfall->Lock());
        BRect frame = fWaterfall->View()->LineFrame(line);
        fWaterfall->Unlock();
        int32 ink = 0;
        for (float y = frame.top; y <= frame.bottom; y++) {
            BPoint at = ToScreen(BPoint(x, y));
            if (headless::ReadPixel(int32(at.x), int32(at.y)) == Packed(colour))
                ink++;
        }
        return ink;
    }

    WaterfallWindow* fWaterfall = nullptr;
    DropTarget* fTarget = nullptr;
};

const rgb_color kInk{200, 0, 0, 255};
const rgb_color kPaper{240, 240, 200, 255};

// Ten lines from 8 to 96 points of the row's face, each as high as a row at its size, in the
// list's colours and without antialiasing when the list has none; the last lines are reached
// by scrolling once the window is made lower. The fixture's glyphs are boxes 0.7 em high.
TEST_F(WaterfallTest, TenLinesAtTheirSizesInTheListsColours)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    View()->SetFGColor(kInk);
    View()->SetBGColor(kPaper);
    Choose("Enable Antialiasing");   // off: glyph edges are whole pixels
    ASSERT_NO_FATAL_FAILURE(OpenWaterfall("GW Sans Regular"));

    ASSERT_TRUE(fWaterfall->Lock());
    WaterfallView* view = fWaterfall->View();
    ASSERT_EQ(view->CountLines(), 10);
    const float sizes[] = {8, 10, 12, 14, 18, 24, 36, 48, 72, 96};
    float top = 0;
    for (int32 line = 0; line < 10; line++) {
        SCOPED_TRACE(line);
        EXPECT_EQ(view->LineSize(line), sizes[line]);
        EXPECT_EQ(NameOf(&view->LineFont(line)), "GW Sans Regular");
        EXPECT_NE(view->LineFont(line).Flags() & B_DISABLE_ANTIALIASING, 0u);
        EXPECT_EQ(view->LineFrame(line).top, top);
        top += std::trunc(1.5f * sizes[line]) + 2;
    }
    const float sampleLeft = view->SampleLeft();
    EXPECT_EQ(view->Bounds().Height() + 1, view->ContentHeight());   // every line shows at first
    fWaterfall->Unlock();

    // Through the middle of the first glyph of each line.
    for (int32 line = 0; line < 10; line++) {
        SCOPED_TRACE(line);
        EXPECT_NEAR(InkInColumn(line, sampleLeft + 0.25f * sizes[line], kInk), 0.7f * sizes[line], 1.0f);
    }
    if (const char* dir = getenv("GLYPHWISE_SCREENSHOTS"))
        headless::SaveScreenshot(std::string(dir) + "/waterfall.png");

    // Made lower, the window scrolls to its last lines.
    headless::UserResizeWindow(headless::FindWindow("Waterfall: GW Sans Regular"), 600, 300);
    ASSERT_TRUE(headless::WaitForIdle());
    ASSERT_TRUE(fWaterfall->Lock());
    BScrollBar* vertical = dynamic_cast<BScrollView*>(view->Parent())->ScrollBar(B_VERTICAL);
    float min = 0, max = 0;
    vertical->GetRange(&min, &max);
    EXPECT_EQ(max, view->ContentHeight() - (view->Bounds().Height() + 1));
    fWaterfall->Unlock();
    ASSERT_GT(max, 0);
    ASSERT_TRUE(fWaterfall->Lock());
    vertical->SetValue(max);
    fWaterfall->Unlock();
    ASSERT_TRUE(headless::WaitForIdle());
    EXPECT_NEAR(InkInColumn(9, sampleLeft + 0.25f * 96, kInk), 0.7f * 96, 1.0f);
    EXPECT_EQ(InkInColumn(9, sampleLeft - 4, kPaper), int32(std::trunc(1.5f * 96) + 2));
}

// A line drags out as a row does: the drag names the line and its size, and the drop answer
// writes the picture of that line at that size into the file the target named.
TEST_F(WaterfallTest, ALineDragsOutAsItsPictureAtItsSize)
{
    const size_t before = headless::StartedDrags().size();
    ASSERT_NO_FATAL_FAILURE(Start());
    View()->SetFGColor(kInk);
    View()->SetBGColor(kPaper);
    ASSERT_NO_FATAL_FAILURE(OpenWaterfall("GW Sans Regular"));
    ASSERT_TRUE(fWaterfall->Lock());
    BRect line = fWaterfall->View()->LineFrame(6);   // 36 points
    const float left = fWaterfall->View()->SampleLeft();
    fWaterfall->Unlock();

    // A press on the line's sample; once the view polls the pointer, a move and the release.
    BPoint at = ToScreen(BPoint(left + 10, line.bottom - 15));
    kit::display::DisplayServer* server = kit::display::DisplayServer::SharedIfRunning();
    ASSERT_NE(server, nullptr);
    uint64 reads = server->PointerReads();
    headless::MouseDown(int32(at.x), int32(at.y));
    ASSERT_TRUE(Eventually([&] { return server->PointerReads() >= reads + 3; }));
    headless::MoveMouse(int32(at.x) + 1, int32(at.y));
    headless::MouseUp(int32(at.x) + 1, int32(at.y));
    ASSERT_TRUE(headless::WaitForIdle());
    ASSERT_TRUE(Eventually([&] { return headless::StartedDrags().size() == before + 1; }));
    std::shared_ptr<const kit::display::DragSession> session = headless::StartedDrags().back();
    BMessage drag = session->Message();
    EXPECT_EQ(session->ReplyTo().Target(nullptr), static_cast<BHandler*>(fWaterfall->View()));
    float size = 0;
    int32 index = -1;
    BRect image;
    EXPECT_EQ(drag.FindFloat("glyphwise:size", &size), B_OK);
    EXPECT_EQ(size, 36);
    EXPECT_EQ(drag.FindInt32("glyphwise:line", &index), B_OK);
    EXPECT_EQ(index, 6);
    ASSERT_EQ(drag.FindRect("glyphwise:rect", &image), B_OK);
    EXPECT_FLOAT_EQ(image.bottom, 36);   // ascent 28.8 + descent 7.2
    const char* type = nullptr;
    EXPECT_EQ(drag.FindString("be:filetypes", &type), B_OK);

    TempDir folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder.Path() + "/line.png";
    ASSERT_TRUE(BFile(path.c_str(), B_CREATE_FILE | B_WRITE_ONLY).InitCheck() == B_OK);
    BMessage request(B_COPY_TARGET);
    request.AddString("be:types", B_FILE_MIME_TYPE);
    request.AddString("be:filetypes", "image/png");
    request.AddString("name", "line.png");
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path(folder.Path().c_str(), &ref), B_OK);
    request.AddRef("directory", &ref);
    fTarget = new DropTarget();
    fTarget->answer = request;
    fTarget->Run();
    fTarget->PostMessage(&drag, fTarget, session->ReplyTo().Target(nullptr));

    std::unique_ptr<BBitmap> picture;
    ASSERT_TRUE(Eventually([&] {
        struct stat info;
        if (stat(path.c_str(), &info) != 0 || info.st_size == 0)
            return false;
        picture.reset(BTranslationUtils::GetBitmapFile(path.c_str()));
        return picture != nullptr;
    }));
    EXPECT_EQ(picture->Bounds(), image);
    auto pixel = [&](int32 x, int32 y) {
        const uint8* p = static_cast<const uint8*>(picture->Bits()) + y * picture->BytesPerRow() + x * 4;
        return rgb_color{p[2], p[1], p[0], 255};
    };
    BPoint edge;
    ASSERT_EQ(drag.FindPoint("glyphwise:edge_offset", &edge), B_OK);
    // 'G', a box from 0.05 to 0.45 em, 0.7 em high on the baseline at 36 - 1 - 7.2.
    EXPECT_EQ(pixel(int32(edge.x + 9), 20), kInk);
    EXPECT_EQ(pixel(int32(edge.x + 9), 1), (rgb_color{kPaper.red, kPaper.green, kPaper.blue, 255}));
}

} // namespace
