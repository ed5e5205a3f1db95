// A text control against other programs on a private Xvfb: xclip reads what the field copies
// and offers what it pastes (Japanese included), and the middle button pastes the primary
// selection that xclip holds at the point clicked.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <AppDefs.h>
#include <Message.h>
#include <OS.h>
#include <TextControl.h>
#include <TextView.h>
#include <Window.h>

#include "IncrOwner.h"
#include "PrivateXvfb.h"
#include "X11Peer.h"
#include "display/DisplayServer.h"
#include "support/private/UTF8.h"

using namespace kit::display;
using namespace kit::display::testing;

namespace {

constexpr const char* kXclip = "/usr/bin/xclip";
constexpr const char* kXdotool = "/usr/bin/xdotool";

class TextControlX11 : public ::testing::Test {
protected:
    static void TearDownTestSuite() { sXvfb.reset(); }

    void SetUp() override
    {
        for (const char* tool : {kXclip, kXdotool}) {
            if (!Executable(tool))
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh)";
        }
        if (!EnsureStarted(sXvfb))
            GTEST_SKIP() << "Xvfb is not available";
        setenv("DISPLAY", sXvfb->Name().c_str(), 1);
        unsetenv("GLYPHWISE_DISPLAY");
        unsetenv("XMODIFIERS");
        fPeer = XOpenDisplay(sXvfb->Name().c_str());
        ASSERT_NE(fPeer, nullptr);
        ASSERT_EQ(DisplayServer::StartShared(BackendKind::X11), B_OK);
        OpenWindow();
    }

    void TearDown() override
    {
        if (fWindow != nullptr && fWindow->Lock())
            fWindow->Quit();
        EndHelpers(fHelpers);
        DisplayServer::StopShared();
        if (fPeer != nullptr)
            XCloseDisplay(fPeer);
    }

    // The main window's text field, in a window whose content is at (100, 100) on the screen.
    void OpenWindow()
    {
        fWindow = new BWindow(BRect(100, 100, 419, 159), "textctl", B_TITLED_WINDOW, 0);
        fControl = new BTextControl(BRect(10, 10, 310, 30), "textcontrol1", "Text :", "Glyphwise For BeOS!",
            new BMessage('gwTC'));
        fControl->SetDivider(40);
        fWindow->AddChild(fControl);
        fWindow->Show();
        ASSERT_TRUE(Eventually([&] { return Mapped(); }));
    }

    bool Mapped()
    {
        for (::Window window : TopLevelsNamed(fPeer, "textctl")) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(fPeer, window, &attributes) && attributes.map_state == IsViewable)
                return true;
        }
        return false;
    }

    std::string Text()
    {
        if (!fWindow->Lock())
            return {};
        std::string text = fControl->Text();
        fWindow->Unlock();
        return text;
    }

    void Select(int32 start, int32 end)
    {
        ASSERT_TRUE(fWindow->Lock());
        fControl->TextView()->Select(start, end);
        fWindow->Unlock();
    }

    std::string XclipOut(const char* selection)
    {
        bool ok = false;
        std::string out = CaptureOutput(kXclip, {"xclip", "-o", "-selection", selection}, &ok);
        return ok ? out : std::string("(xclip -o failed)");
    }

    void XclipIn(const std::string& text, const char* selection)
    {
        kit::display::testing::XclipIn(fPeer, text, selection, &fHelpers);
    }

    bool Pasting()
    {
        if (!fWindow->Lock())
            return false;
        bool pasting = fControl->TextView()->IsPasting();
        fWindow->Unlock();
        return pasting;
    }

    static bool Xdotool(const std::vector<std::string>& args)
    {
        bool ok = false;
        CaptureOutput(kXdotool, args, &ok);
        return ok;
    }

    // The pointer over the field and a click in it: the field has the focus, and the keys
    // xdotool types go to the window under the pointer.
    void ClickField()
    {
        ASSERT_TRUE(fWindow->Lock());
        BTextView* field = fControl->TextView();
        BPoint at = field->ConvertToScreen(BPoint(field->Bounds().right - 2, field->Bounds().top + 3));
        fWindow->Unlock();
        ASSERT_TRUE(Xdotool({"xdotool", "mousemove", std::to_string(int(at.x)), std::to_string(int(at.y))}));
        ASSERT_TRUE(Xdotool({"xdotool", "click", "1"}));
        ASSERT_TRUE(Eventually([&] {
            fWindow->Lock();
            bool focused = fControl->TextView()->IsFocus();
            fWindow->Unlock();
            return focused;
        }));
    }

    // A paste of a slow owner's text, under way: the owner has begun to send.
    void StartSlowPaste(IncrOwner& owner)
    {
        owner.Hold(true);
        ASSERT_TRUE(owner.Start(sXvfb->Name()));
        fWindow->PostMessage(B_PASTE, fControl->TextView());
        ASSERT_TRUE(Eventually([&] { return Pasting() && owner.ChunksSent() > 0; }));
    }

    static std::unique_ptr<PrivateXvfb> sXvfb;
    Display* fPeer = nullptr;
    BWindow* fWindow = nullptr;
    BTextControl* fControl = nullptr;
    std::vector<pid_t> fHelpers;
};

std::unique_ptr<PrivateXvfb> TextControlX11::sXvfb;

TEST_F(TextControlX11, CopyAndPasteWithOtherProgramsKeepJapanese)
{
    // Ours to xclip.
    ASSERT_TRUE(fWindow->Lock());
    fControl->SetText("フォント Glyphwise");
    fWindow->Unlock();
    Select(0, 12);   // the four katakana
    fWindow->PostMessage(B_COPY, fControl->TextView());
    EXPECT_TRUE(Eventually([&] { return XclipOut("clipboard") == "フォント"; })) << XclipOut("clipboard");

    // xclip's to ours, replacing the selection; its newline does not get in.
    XclipIn("日本語の\n書体", "clipboard");
    Select(13, 22);   // "Glyphwise"
    fWindow->PostMessage(B_PASTE, fControl->TextView());
    EXPECT_TRUE(Eventually([&] { return Text() == "フォント 日本語の書体"; })) << Text();

    // A cut goes out too, and leaves the field without it.
    Select(0, 13);
    fWindow->PostMessage(B_CUT, fControl->TextView());
    EXPECT_TRUE(Eventually([&] { return XclipOut("clipboard") == "フォント "; })) << XclipOut("clipboard");
    EXPECT_EQ(Text(), "日本語の書体");
}

TEST_F(TextControlX11, MiddleButtonPastesThePrimarySelectionAndSelectingOffersIt)
{
    XclipIn("大きな ", "primary");
    // Just right of "Glyphwise " (the field's text starts two units inside its frame).
    ASSERT_TRUE(fWindow->Lock());
    BTextView* field = fControl->TextView();
    BPoint at = field->ConvertToScreen(BPoint(field->TextRect().left + field->StringWidth("Glyphwise "),
        (field->TextRect().top + field->TextRect().bottom) / 2));
    fWindow->Unlock();
    auto run = [](const std::vector<std::string>& args) {
        bool ok = false;
        CaptureOutput(kXdotool, args, &ok);
        return ok;
    };
    ASSERT_TRUE(run({"xdotool", "mousemove", std::to_string(int(at.x) + 1), std::to_string(int(at.y))}));
    ASSERT_TRUE(run({"xdotool", "click", "2"}));
    EXPECT_TRUE(Eventually([&] { return Text() == "Glyphwise 大きな For BeOS!"; })) << Text();

    // A selection dragged with the mouse becomes the primary selection other programs paste.
    ASSERT_TRUE(fWindow->Lock());
    BPoint to = field->ConvertToScreen(BPoint(field->TextRect().left + field->StringWidth("Glyphwise 大きな"), 0));
    fWindow->Unlock();
    ASSERT_TRUE(run({"xdotool", "mousedown", "1"}));
    ASSERT_TRUE(run({"xdotool", "mousemove", std::to_string(int(to.x) + 1), std::to_string(int(at.y))}));
    ASSERT_TRUE(run({"xdotool", "mouseup", "1"}));
    EXPECT_TRUE(Eventually([&] { return XclipOut("primary") == "大きな"; })) << XclipOut("primary");
}

// An owner that trickles its text holds up neither the window nor its keys; the text lands at
// the caret once it is all there, as much as the field takes, and no more is read.
TEST_F(TextControlX11, APasteFromASlowOwnerLeavesTheWindowAnswering)
{
    std::string offered;
    while (offered.size() < (1 << 20))
        offered += "書体 Glyphwise ";
    IncrOwner owner(offered, 8192);
    ClickField();
    Select(19, 19);   // the caret at the end
    StartSlowPaste(owner);

    ASSERT_TRUE(Xdotool({"xdotool", "key", "q"}));
    EXPECT_TRUE(Eventually([&] { return Text() == "Glyphwise For BeOS!q"; })) << Text();
    EXPECT_TRUE(Pasting()) << "the paste ended before its owner sent the text";

    owner.Hold(false);
    EXPECT_TRUE(Eventually([&] { return !Pasting(); }));
    const std::string expected = "Glyphwise For BeOS!q" + kit::utf8::Cut(offered, 64 * 1024 - 20);
    EXPECT_TRUE(Text() == expected) << Text().size() << " bytes, " << expected.size() << " expected";
    EXPECT_FALSE(owner.Finished()) << "the rest of a text past the field's limit was read too";
}

// Escape gives up a paste waiting for its owner; the next paste, from another owner, goes
// ahead at once.
TEST_F(TextControlX11, EscapeGivesUpAPasteAndTheNextOneGoesAhead)
{
    IncrOwner owner(std::string(1 << 20, 's'), 8192);
    ClickField();
    StartSlowPaste(owner);
    ASSERT_TRUE(Xdotool({"xdotool", "key", "Escape"}));
    EXPECT_TRUE(Eventually([&] { return !Pasting(); }));
    EXPECT_EQ(Text(), "Glyphwise For BeOS!");

    XclipIn("next", "clipboard");
    Select(0, 19);
    fWindow->PostMessage(B_PASTE, fControl->TextView());
    EXPECT_TRUE(Eventually([&] { return Text() == "next"; })) << Text().substr(0, 40);
}

} // namespace
