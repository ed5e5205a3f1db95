// BControl: label, value and what an invoked control sends.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include <Control.h>
#include <Looper.h>
#include <Message.h>
#include <OS.h>

namespace {

class Catcher : public BLooper {
public:
    Catcher() : BLooper("catcher") {}
    void MessageReceived(BMessage* message) override
    {
        if (message->what == 'ctl!') {
            got = std::make_unique<BMessage>(*message);
            arrived.store(true);
        }
    }
    std::unique_ptr<BMessage> got;
    std::atomic<bool> arrived{false};
};

TEST(Control, LabelValueAndInvoke)
{
    BControl control(BRect(0, 0, 49, 19), "control", "Label", new BMessage('ctl!'), B_FOLLOW_NONE,
        B_WILL_DRAW | B_NAVIGABLE);
    EXPECT_STREQ(control.Label(), "Label");
    EXPECT_EQ(control.Value(), B_CONTROL_OFF);
    EXPECT_TRUE(control.IsEnabled());
    control.SetLabel(nullptr);
    EXPECT_EQ(control.Label(), nullptr);
    control.SetValue(7);
    EXPECT_EQ(control.Value(), 7);
    control.SetEnabled(false);
    EXPECT_EQ(control.Flags() & B_NAVIGABLE, 0u);

    auto* catcher = new Catcher;
    catcher->Run();
    control.SetTarget(catcher);
    EXPECT_EQ(control.Invoke(), B_OK);   // invoking does not ask whether the control is enabled
    for (int i = 0; i < 500 && !catcher->arrived.load(); i++)
        snooze(10000);
    ASSERT_TRUE(catcher->arrived.load());
    ASSERT_TRUE(catcher->Lock());
    int32 value = 0;
    int64 when = 0;
    const void* source = nullptr;
    EXPECT_EQ(catcher->got->FindInt32("be:value", &value), B_OK);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(catcher->got->FindInt64("when", &when), B_OK);
    EXPECT_GT(when, 0);
    EXPECT_EQ(catcher->got->FindPointer("source", const_cast<void**>(&source)), B_OK);
    EXPECT_EQ(source, static_cast<const void*>(&control));
    catcher->Quit();

    BControl silent(BRect(0, 0, 9, 9), "silent", nullptr, nullptr, B_FOLLOW_NONE, 0);
    EXPECT_EQ(silent.Invoke(), B_BAD_VALUE);
}

} // namespace
