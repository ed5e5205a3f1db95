// The program under LANG=ja_JP.UTF-8 on the headless screen: menus, labels, titles and alerts
// come from the Japanese catalogue, the font report keeps its English field names, numbers keep
// the C form, and the longer labels stay whole, their fields moved after them.
#include <gtest/gtest.h>

#include <locale.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include <Alert.h>
#include <Button.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <PopUpMenu.h>
#include <Slider.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>

#include "ProgramHarness.h"
#include "app/private/LooperPrivate.h"
#include "interface/private/ControlLook.h"

namespace headless = kit::display::headless;

namespace {

class JapaneseTest : public ProgramTest {
protected:
    void SetUp() override
    {
        ProgramTest::SetUp();
        locale_t japanese = newlocale(LC_ALL_MASK, "ja_JP.UTF-8", locale_t(nullptr));
        if (japanese == locale_t(nullptr))
            GTEST_SKIP() << "the ja_JP.UTF-8 locale is not generated (scripts/install-deps.sh)";
        freelocale(japanese);
        // The application takes the language from the environment, once per process.
        setenv("LANG", "ja_JP.UTF-8", 1);
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "GLYPHWISE_LOCALEDIR"})
            unsetenv(name);
    }

    BWindow* Window() { return MainWindow(); }
    BView* PanelChild(int32 index) { return Window()->FindView("upper_view")->ChildAt(index); }

    // The labels of a menu's items in order, "-" for a separator.
    static std::vector<std::string> ItemLabels(BMenu* menu)
    {
        std::vector<std::string> labels;
        for (int32 i = 0; i < menu->CountItems(); i++) {
            BMenuItem* item = menu->ItemAt(i);
            labels.push_back(dynamic_cast<BSeparatorItem*>(item) != nullptr ? "-" : item->Label());
        }
        return labels;
    }
};

using Labels = std::vector<std::string>;

TEST_F(JapaneseTest, MenusLabelsAndTitlesComeFromTheCatalogue)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_STREQ(setlocale(LC_MESSAGES, nullptr), "ja_JP.UTF-8");
    EXPECT_STREQ(setlocale(LC_NUMERIC, nullptr), "C");   // settings and reports print "1.5"
    ASSERT_TRUE(Window()->Lock());
    EXPECT_STREQ(Window()->Title(), kTitle);   // the name and version read the same

    BMenuBar* bar = Window()->KeyMenuBar();
    EXPECT_EQ(ItemLabels(bar), (Labels{"ファイル", "オプション"}));
    EXPECT_EQ(ItemLabels(bar->ItemAt(0)->Submenu()), (Labels{"Glyphwise について…", "-", "終了"}));
    EXPECT_EQ(ItemLabels(bar->ItemAt(1)->Submenu()),
        (Labels{"アンチエイリアスを有効にする", "ガイド線を表示する", "ひらがなを含むフォントのみ表示", "-",
            "現在の設定を保存", "-", "絞り込み..."}));
    // The items still send what they sent: only the words changed.
    EXPECT_EQ(bar->ItemAt(1)->Submenu()->ItemAt(1)->Message()->what, uint32('gwSL'));

    EXPECT_STREQ(App()->Controls().text_control->Label(), "テキスト :");
    EXPECT_STREQ(App()->Controls().text_control->Text(), "Glyphwise For BeOS!");   // the sample, not a label
    EXPECT_STREQ(App()->Controls().size_control->Label(), "サイズ :");
    EXPECT_STREQ(App()->Controls().size_control->Text(), "48");
    EXPECT_STREQ(App()->Controls().size_slider->MinLimitLabel(), "10 ポイント");
    EXPECT_STREQ(App()->Controls().format_field->Label(), "ドラッグ形式 :");
    BMenuItem* automatic = App()->Controls().format_field->Menu()->ItemAt(0);
    EXPECT_STREQ(automatic->Label(), "自動");
    const char* format = nullptr;
    ASSERT_EQ(automatic->Message()->FindString("format", &format), B_OK);
    EXPECT_STREQ(format, "auto");
    EXPECT_STREQ(static_cast<BStringView*>(PanelChild(5))->Text(), "前景色 : ");
    EXPECT_STREQ(static_cast<BStringView*>(PanelChild(6))->Text(), "背景色 : ");
    EXPECT_EQ(ItemLabels(View()->PopUpMenu()), (Labels{"情報", "画像をコピー", "フォントファイル情報", "サイズ一覧"}));
    Window()->Unlock();

    // The swatches open their choosers (the application thread holds a chooser until it shows).
    ASSERT_TRUE(Command('gwFG'));
    EXPECT_TRUE(WaitForWindow("前景色の選択", true));
    ASSERT_TRUE(Command('gwBG'));
    EXPECT_TRUE(WaitForWindow("背景色の選択", true));
    for (uint32 swatch : {'gwFG', 'gwBG'})
        ASSERT_TRUE(Command(swatch));   // and hide them again
    EXPECT_TRUE(Eventually([] {
        for (const auto& info : headless::Windows()) {
            if (info.visible && (info.title == "前景色の選択" || info.title == "背景色の選択"))
                return false;
        }
        return true;
    }));
}

// The topmost alert, locked; NULL when none is open.
BAlert* LockedAlert()
{
    std::vector<int32> tokens = kit::app::WindowTokens();
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it) {
        BLooper* looper = kit::app::LockLooperByToken(*it, 1000000);
        if (looper == nullptr)
            continue;
        if (auto* alert = dynamic_cast<BAlert*>(looper))
            return alert;
        looper->Unlock();
    }
    return nullptr;
}

// The alert's title and button are Japanese; the report is the one every language gets.
TEST_F(JapaneseTest, InfoReportKeepsItsEnglishFieldNames)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(Window()->Lock());
    std::string expected = build_font_info_report(View()->GetFontByIndex(1), View()->Text());
    Window()->Unlock();
    ASSERT_NE(expected.find("Family    : "), std::string::npos);
    ASSERT_NE(expected.find("Size      :  48.00"), std::string::npos);

    BMessage info('gwDI');
    info.AddInt32("font_index", 1);
    ASSERT_EQ(be_app->PostMessage(&info), B_OK);
    ASSERT_TRUE(WaitForWindow("このフォントについて", true));
    BAlert* alert = LockedAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->TextView()->Text(), expected);
    ASSERT_NE(alert->ButtonAt(0), nullptr);
    EXPECT_STREQ(alert->ButtonAt(0)->Label(), "OK");
    alert->Unlock();
    headless::TypeKey("\n");
    EXPECT_TRUE(WaitForWindow("このフォントについて", false));
    EXPECT_TRUE(Command('none'));
}

// "テキスト :" does not fit the 40 units before its field even at the smallest label size: the
// field starts after it instead. The others fit, perhaps smaller, before their dividers.
TEST_F(JapaneseTest, LongerLabelsStayWholeBeforeTheirFields)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(headless::WaitForIdle());
    ASSERT_TRUE(Window()->Lock());
    struct Field {
        BView* control;
        const char* label;
        float divider;
        float start;   // where the field's frame or the menu's box begins
        float gap;
    };
    BTextControl* text = App()->Controls().text_control;
    BTextControl* size = App()->Controls().size_control;
    BMenuField* format = App()->Controls().format_field;
    const Field fields[] = {
        {text, text->Label(), text->Divider(), text->TextView()->Frame().left - 2, 3},
        {size, size->Label(), size->Divider(), size->TextView()->Frame().left - 2, 3},
        {format, format->Label(), format->Divider(), format->MenuBar()->Frame().left, 4},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.label);
        const float size = kit::interface::FittedLabelSize(f.control, f.label, f.start - f.gap);
        BFont font;
        f.control->GetFont(&font);
        font.SetSize(size);
        EXPECT_GE(size, kit::interface::kSmallestLabelSize);
        EXPECT_LE(font.StringWidth(f.label), f.start - f.gap + 1);
        EXPECT_GE(f.start, f.divider);
    }
    EXPECT_GT(fields[0].start, fields[0].divider);   // moved
    Window()->Unlock();
    ASSERT_TRUE(headless::WaitForIdle());
    EXPECT_EQ(headless::SaveScreenshot(SCREENSHOT_DIR "/japanese-main-window.png"), B_OK);
}

} // namespace
