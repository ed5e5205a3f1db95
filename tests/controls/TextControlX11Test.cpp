// A text control against other programs on a private Xvfb: xclip reads what the field copies
// and offers what it pastes (Japanese included), and the middle button pastes the primary
// selection that xclip holds at the point clicked.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string.h>

#include <string>
#include <vector>

#include <AppDefs.h>
#include <Message.h>
#include <OS.h>
#include <TextControl.h>
#include <TextView.h>
#include <Window.h>

#include "PrivateXvfb.h"
#include "display/DisplayServer.h"

using namespace kit::display;
using namespace kit::display::testing;

namespace {

constexpr const char* kXclip = "/usr/bin/xclip";
constexpr const char* kXdotool = "/usr/bin/xdotool";

// Polls a condition until it holds; the deadline only turns a hang into a failure.
template <class F> bool Eventually(F condition)
{
    bigtime_t deadline = system_time() + 20000000;
    while (system_time() < deadline) {
        if (condition())
            return true;
        snooze(10000);
    }
    return condition();
}

class TextControlX11 : public ::testing::Test {
protected:
    static void TearDownTestSuite()
    {
        delete sXvfb;
        sXvfb = nullptr;
    }

    void SetUp() override
    {
        for (const char* tool : {kXclip, kXdotool}) {
            if (!Executable(tool))
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh)";
        }
        if (sXvfb == nullptr) {
            sXvfb = new PrivateXvfb;
            if (!sXvfb->Start()) {
                delete sXvfb;
                sXvfb = nullptr;
            }
        }
        if (sXvfb == nullptr)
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
        for (pid_t pid : fHelpers) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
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
        ::Window root, parent, *children = nullptr;
        unsigned int count = 0;
        bool mapped = false;
        if (!XQueryTree(fPeer, DefaultRootWindow(fPeer), &root, &parent, &children, &count))
            return false;
        for (unsigned int i = 0; i < count && !mapped; i++) {
            char* name = nullptr;
            if (XFetchName(fPeer, children[i], &name) && name != nullptr) {
                XWindowAttributes attributes;
                mapped = strcmp(name, "textctl") == 0 && XGetWindowAttributes(fPeer, children[i], &attributes)
                    && attributes.map_state == IsViewable;
                XFree(name);
            }
        }
        if (children != nullptr)
            XFree(children);
        return mapped;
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

    // xclip takes the selection with the text and serves it until the test ends.
    void XclipIn(const std::string& text, const char* selection)
    {
        Atom atom = strcmp(selection, "primary") == 0 ? XA_PRIMARY : XInternAtom(fPeer, "CLIPBOARD", False);
        char path[] = "/tmp/glyphwise-textctl-XXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
        ::Window before = XGetSelectionOwner(fPeer, atom);
        fHelpers.push_back(SpawnTied(kXclip, {"xclip", "-i", "-selection", selection, "-quiet", path}));
        bool owned = Eventually([&] {
            ::Window owner = XGetSelectionOwner(fPeer, atom);
            return owner != None && owner != before;
        });
        unlink(path);
        ASSERT_TRUE(owned) << "xclip never took the selection";
    }

    static PrivateXvfb* sXvfb;
    Display* fPeer = nullptr;
    BWindow* fWindow = nullptr;
    BTextControl* fControl = nullptr;
    std::vector<pid_t> fHelpers;
};

PrivateXvfb* TextControlX11::sXvfb = nullptr;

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

} // namespace
