// The font list for assistive technology: its rows are list items named "Family Style", made
// only when asked for, the keyboard's row is the selected one, and a row's actions are the
// popup's items, which send their message for that row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Accessible.h>
#include <Font.h>
#include <Looper.h>
#include <MenuItem.h>
#include <Message.h>
#include <PopUpMenu.h>
#include <ScrollView.h>
#include <Window.h>

#include "Eventually.h"
#include "FontView.h"
#include "Glyphwise.h"
#include "display/headless/HeadlessControl.h"

namespace headless = kit::display::headless;

namespace {

// Shows a font list in a window on the headless display and examines it through its accessible
// elements, as assistive technology would. The popup's single item targets a separate looper,
// which records the row index each message carries, so an action performed on a row can be traced
// to its delivery. The element tree is locked while it is inspected and released before the wait
// for that message. At the end one row is kept by reference while its window is destroyed.
constexpr uint32 kInfo = 'gwDI';

// Keeps the font index of every "Info" it receives.
class InfoLooper : public BLooper {
public:
    InfoLooper() : BLooper("info") {}
    void MessageReceived(BMessage* message) override
    {
        // Stays -1 unless the message carries an index; messages of another kind or without one
        // are not recorded.
        int32 index = -1;
        if (message->what == kInfo && message->FindInt32("font_index", &index) == B_OK) {
            Lock();
            fIndexes.push_back(index);
            Unlock();
        }
    }
    // Returns a copy made under the lock, so the test's thread can compare it while the looper
    // goes on receiving.
    std::vector<int32> Indexes()
    {
        Lock();
        std::vector<int32> copy = fIndexes;
        Unlock();
        return copy;
    }

private:
    std::vector<int32> fIndexes;
};

class ListWindow : public BWindow {
public:
    ListWindow() : BWindow(BRect(50, 50, 800, 460), "list", B_TITLED_WINDOW, 0) {}
};

TEST(FontViewAccessible, RowsAreNamedListItemsWithTheSelectionAndThePopupsActions)
{
    ASSERT_EQ(headless::Start(), B_OK);
    FontList fonts;
    count_fonts2(fonts);
    // The checks below read rows 0 to 2 and move to row 2.
    ASSERT_GE(fonts.size(), 3u);
    auto* looper = new InfoLooper;
    looper->Run();

    auto* window = new ListWindow;
    auto* view = new FontView(BRect(0, 0, 735, 395), "FontView", "font_view", nullptr, fonts);
    auto* popup = new BPopUpMenu("font_popupmenu", true, true);
    auto* info = new BMenuItem("Info", new BMessage(kInfo));
    info->SetTarget(looper);
    popup->AddItem(info);
    view->SetPopUpMenu(popup);
    window->AddChild(new BScrollView("scroll", view, B_FOLLOW_ALL_SIDES, 0, true, true));
    window->Show();
    ASSERT_TRUE(headless::WaitForIdle());

    BAccessible* list = view->Accessible();
    // The timeout is in microseconds, so this waits at most one second.
    ASSERT_EQ(list->Lock(1000000), B_OK);
    EXPECT_EQ(list->Role(), B_ACCESSIBLE_LIST);
    ASSERT_EQ(list->CountChildren(), int32(fonts.size()));
    for (int32 i = 0; i < 3; i++) {
        font_family family;
        font_style style;
        fonts[i]->GetFamilyAndStyle(&family, &style);
        BAccessible* row = list->ChildAt(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row, list->ChildAt(i)) << "one element per row";
        EXPECT_EQ(row->Role(), B_ACCESSIBLE_LIST_ITEM);
        EXPECT_EQ(std::string(row->Name()), std::string(family) + " " + style);
        EXPECT_EQ(row->IndexInParent(), i);
        EXPECT_EQ(row->Parent(), list);
        // Compares both ways: the current row must be selected and the other rows looked at must
        // not be.
        EXPECT_EQ((row->States() & B_ACCESSIBLE_SELECTED) != 0, i == view->CurrentIndex()) << i;
    }
    // An index one past the end or below zero gives null.
    EXPECT_EQ(list->ChildAt(int32(fonts.size())), nullptr);
    EXPECT_EQ(list->ChildAt(-1), nullptr);

    // The keyboard's row moves: the selection follows.
    view->ShowRow(2);
    EXPECT_NE(list->ChildAt(2)->States() & B_ACCESSIBLE_SELECTED, 0u);
    EXPECT_EQ(list->ChildAt(0)->States() & B_ACCESSIBLE_SELECTED, 0u);

    // Row 1 is not the selected row, which is now 2, so the index received shows that the action
    // works on its own row and not on the selection.
    BAccessible* row = list->ChildAt(1);
    ASSERT_EQ(row->CountActions(), 1);
    EXPECT_STREQ(row->ActionName(0), "Info");
    EXPECT_TRUE(row->DoAction(0));
    // The only action has index 0, so 1 is out of range and must be refused.
    EXPECT_FALSE(row->DoAction(1));
    list->Unlock();
    // The whole list is compared, so an index from the refused action would not match.
    EXPECT_TRUE(Eventually([&] { return looper->Indexes() == std::vector<int32>{1}; }));

    // The rows outlive the view as defunct elements.
    row->AcquireReference();
    window->Lock();
    // Quit needs the window locked, and it destroys the window along with the view inside it.
    window->Quit();
    EXPECT_TRUE(Eventually([&] { return row->IsDefunct(); }));
    row->ReleaseReference();
    looper->Lock();
    looper->Quit();
    headless::Stop();
    // The view was built on these fonts, so they are deleted only after its window has gone.
    for (BFont* font : fonts)
        delete font;
}

} // namespace
