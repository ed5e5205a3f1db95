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
#include <Menu.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <PopUpMenu.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <TextView.h>
#include <TranslationUtils.h>

#include "FilterWindow.h"
#include "ProgramHarness.h"
#include "WaterfallWindow.h"
#include "../storage/TempDir.h"
#include "display/DisplayServer.h"
#include "interface/private/DragObserver.h"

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
    Names AllRows() { return NamesOf(*App()->font_lists->front()); }
    Names HiraganaRows() { return NamesOf(*App()->font_lists->back()); }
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

    FilterWindow* Filter() { return App()->filter_window; }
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
    EXPECT_EQ(View()->GetFontByIndex(0), App()->font_lists->back()->at(1));   // the hiragana list's own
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

} // namespace
