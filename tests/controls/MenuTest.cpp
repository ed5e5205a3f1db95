// Menus without a screen: item lists, ownership, radio marking, labels, invoking.
#include <gtest/gtest.h>

#include <atomic>

#include <OS.h>

#include <Looper.h>
#include <InterfaceDefs.h>
#include <Menu.h>
#include <MenuItem.h>
#include <Message.h>
#include <PopUpMenu.h>

namespace {

// Checks menus and items through direct calls, with no window opened. The first three tests build
// items, change marks, shortcuts or modes, and read the result back at once. The last one needs a
// running looper, because an invoked item's message is handled on that looper's own thread and has
// to be waited for.
TEST(Menu, HoldsItemsInOrderAndMarksOneInRadioMode)
{
    BPopUpMenu menu("menu");
    EXPECT_TRUE(menu.IsRadioMode());
    EXPECT_TRUE(menu.IsLabelFromMarked());
    auto* a = new BMenuItem("a", new BMessage('aaaa'));
    auto* b = new BMenuItem("b", new BMessage('bbbb'));
    EXPECT_TRUE(menu.AddItem(a));
    EXPECT_TRUE(menu.AddSeparatorItem());
    EXPECT_TRUE(menu.AddItem(b));
    EXPECT_FALSE(menu.AddItem(a));   // already in a menu
    ASSERT_EQ(menu.CountItems(), 3);
    EXPECT_EQ(menu.ItemAt(0), a);
    // The separator counts as an item, so b is at index 2, not 1.
    EXPECT_EQ(menu.IndexOf(b), 2);
    EXPECT_FALSE(menu.ItemAt(1)->IsEnabled());
    EXPECT_EQ(menu.FindItem("b"), b);
    EXPECT_EQ(menu.FindItem('aaaa'), a);
    EXPECT_EQ(a->Menu(), &menu);

    a->SetMarked(true);
    b->SetMarked(true);
    EXPECT_FALSE(a->IsMarked());
    EXPECT_EQ(menu.FindMarked(), b);

    EXPECT_TRUE(menu.RemoveItem(a));
    EXPECT_EQ(a->Menu(), nullptr);
    EXPECT_EQ(menu.CountItems(), 2);
    // A removed item belongs to the caller again, so the menu's destructor will not free it.
    delete a;
}

TEST(Menu, AnItemsShortcutReportsTheCommandKeyWithItsModifiers)
{
    BMenuItem quit("Quit", nullptr, 'Q');
    BMenuItem lines("Lines", nullptr, 'L', B_SHIFT_KEY);
    BMenuItem plain("Plain", nullptr);
    uint32 modifiers = 0;
    EXPECT_EQ(quit.Shortcut(&modifiers), 'Q');
    EXPECT_EQ(modifiers, uint32(B_COMMAND_KEY));
    EXPECT_EQ(lines.Shortcut(&modifiers), 'L');
    EXPECT_EQ(modifiers, uint32(B_COMMAND_KEY | B_SHIFT_KEY));
    EXPECT_EQ(plain.Shortcut(&modifiers), 0);
    // The previous call left Command and Shift here, so zero shows that an item without a shortcut
    // still writes the modifiers.
    EXPECT_EQ(modifiers, 0u);
}

TEST(Menu, SubmenusAndLabelsFromTheMark)
{
    BMenu bar("bar", B_ITEMS_IN_ROW);
    auto* formats = new BMenu("OutputFormat");
    formats->SetLabelFromMarked(true);
    EXPECT_TRUE(formats->IsRadioMode());
    auto* automatic = new BMenuItem("auto", nullptr);
    auto* png = new BMenuItem("image/png", nullptr);
    formats->AddItem(automatic);
    formats->AddItem(png);
    EXPECT_TRUE(bar.AddItem(formats));
    BMenuItem* super = bar.ItemAt(0);
    ASSERT_NE(super, nullptr);
    EXPECT_EQ(super->Submenu(), formats);
    // With nothing marked yet, the title is the submenu's own name.
    EXPECT_STREQ(super->Label(), "OutputFormat");
    png->SetMarked(true);
    EXPECT_STREQ(super->Label(), "image/png");
    EXPECT_EQ(bar.FindItem("auto"), automatic);   // found in the submenu
    // Leaving radio mode also drops the label-from-mark setting, the reverse of what
    // SetLabelFromMarked(true) did above.
    formats->SetRadioMode(false);
    EXPECT_FALSE(formats->IsLabelFromMarked());
}

class Collector : public BLooper {
public:
    Collector() : BLooper("collector") {}
    void MessageReceived(BMessage* message) override
    {
        if (message->what == 'gwDI') {
            int32 index = -1;
            message->FindInt32("index", &index);
            // Stored before got, so a thread that sees got as true also reads this index. -1 means
            // the message had no index, -2 that none came.
            lastIndex = index;
            got.store(true);
        }
    }
    std::atomic<bool> got{false};
    std::atomic<int32> lastIndex{-2};
};

TEST(Menu, InvokedItemSendsItsIndex)
{
    auto* looper = new Collector;
    looper->Run();
    {
        // The menu and its items are gone before the wait below, so the sent message must not
        // depend on them.
        BPopUpMenu menu("font_popupmenu");
        auto* info = new BMenuItem("Info", new BMessage('gwDI'));
        info->SetTarget(looper);
        menu.AddItem(new BMenuItem("other", nullptr));
        menu.AddItem(info);
        EXPECT_EQ(info->Invoke(), B_OK);
    }
    // Waits at most 500 x 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && !looper->got.load(); i++)
        snooze(10000);
    EXPECT_TRUE(looper->got.load());
    EXPECT_EQ(looper->lastIndex.load(), 1);
    ASSERT_TRUE(looper->Lock());
    // Quit needs the lock and deletes the looper, so its fields are read first.
    looper->Quit();
}

} // namespace
