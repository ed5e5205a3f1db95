// "Copy Image" against other programs on a private Xvfb: xclip lists the picture's formats and
// reads its PNG, and a GTK 3 program pastes it as an image, each at the picture's size.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <AppDefs.h>
#include <Bitmap.h>
#include <DataIO.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <TranslationUtils.h>
#include <Window.h>

#include "FontView.h"
#include "Glyphwise.h"
#include "PrivateXvfb.h"
#include "ProgramThread.h"
#include "display/DisplayServer.h"

using namespace kit::display;
using namespace kit::display::testing;

namespace {

// Checks the clipboard from outside the process. The fixture runs the application on a private X
// server with its own configuration folder, and the test sends it the copy command for row 0. The
// same row is then drawn again in this process to learn the expected size. Child processes read
// the clipboard and their output is compared with that size, so the application must keep running
// until the last paste.
constexpr const char* kXclip = "/usr/bin/xclip";
constexpr const char* kPython = "/usr/bin/python3";

class CopyImageX11 : public ::testing::Test {
protected:
    // The server lives in a static and outlasts single tests, so it is released here, after the
    // suite's last one.
    static void TearDownTestSuite() { sXvfb.reset(); }

    void SetUp() override
    {
        for (const char* tool : {kXclip, kPython}) {
            if (!Executable(tool))
                GTEST_SKIP() << tool << " is not installed (scripts/install-deps.sh)";
        }
        if (!EnsureStarted(sXvfb))
            GTEST_SKIP() << "Xvfb is not available";
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char dir[] = "/tmp/glyphwise-clip-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        fConfigHome = dir;
        setenv("XDG_CONFIG_HOME", dir, 1);
        setenv("GLYPHWISE_TRANSLATORS", GLYPHWISE_TRANSLATOR_DIR, 1);
        setenv("DISPLAY", sXvfb->Name().c_str(), 1);
        unsetenv("GLYPHWISE_DISPLAY");
        DisplayServer::StopShared();
        ASSERT_EQ(DisplayServer::StartShared(BackendKind::X11), B_OK);

        fProgram.Start();
        Eventually([&] { return fProgram.App() != nullptr; });
        ASSERT_NE(fProgram.App(), nullptr);
    }
    // GoogleTest calls this even when SetUp skipped or failed early, so fConfigHome may still be
    // empty.
    void TearDown() override
    {
        fProgram.Stop();
        DisplayServer::StopShared();
        if (!fConfigHome.empty())
            (void)system(("rm -rf '" + fConfigHome + "'").c_str());
    }

    // Hands the command to the application and returns once it has been handled.
    bool Command(BMessage message)
    {
        // Passing a reply makes the send synchronous. Both timeouts are in microseconds, 20
        // seconds each, and running out of either gives false.
        BMessage reply;
        return BMessenger(fProgram.App()).SendMessage(&message, &reply, 20000000, 20000000) == B_OK;
    }
    // args[0] is the program's own name and must be present, since the failure message reads it.
    std::string Run(const char* path, const std::vector<std::string>& args)
    {
        bool ok = false;
        std::string out = CaptureOutput(path, args, &ok);
        EXPECT_TRUE(ok) << args[0] << " failed";
        return out;
    }

    static std::unique_ptr<PrivateXvfb> sXvfb;
    std::string fConfigHome;
    ProgramThread fProgram;
};

std::unique_ptr<PrivateXvfb> CopyImageX11::sXvfb;

} // namespace

TEST_F(CopyImageX11, OtherProgramsPasteTheCopiedPicture)
{
    FontView* view = fProgram.App()->ListView();
    ASSERT_NE(view, nullptr);
    std::set<std::string> types;
    for (const auto& entry : fProgram.App()->Pictures().Catalogue())
        types.insert(entry.first);
    ASSERT_TRUE(types.count("image/png"));

    BMessage copy('gwCI');
    copy.AddInt32("font_index", 0);
    ASSERT_TRUE(Command(copy));
    ASSERT_TRUE(DisplayServer::Shared()->Sync());
    // The picture the copy took, drawn again now that the application has handled it.
    ASSERT_TRUE(view->LockLooper());
    std::unique_ptr<BBitmap> expected(view->CreateSamplePicture(0));
    view->UnlockLooper();
    ASSERT_NE(expected, nullptr);
    const BRect bounds = expected->Bounds();

    std::istringstream listed(Run(kXclip, {"xclip", "-o", "-selection", "clipboard", "-t", "TARGETS"}));
    std::set<std::string> targets;
    for (std::string line; std::getline(listed, line);)
        targets.insert(line);
    // Only missing types fail; further targets in the list are accepted.
    for (const std::string& type : types)
        EXPECT_TRUE(targets.count(type)) << type << " is not offered";

    std::string png = Run(kXclip, {"xclip", "-o", "-selection", "clipboard", "-t", "image/png"});
    // The stream reads png's buffer in place, so png must outlive it.
    BMemoryIO stream(png.data(), png.size());
    std::unique_ptr<BBitmap> pasted(BTranslationUtils::GetBitmap(&stream));
    ASSERT_NE(pasted, nullptr) << "not a picture: " << png.substr(0, 8);
    EXPECT_EQ(pasted->Bounds(), bounds);

    std::ostringstream size;
    // Bounds run from the first to the last pixel, hence the + 1: a right edge of 99 and a bottom
    // of 47 give "100 48".
    size << int(bounds.Width()) + 1 << " " << int(bounds.Height()) + 1 << "\n";
    EXPECT_EQ(Run(kPython, {"python3", GTK_PASTE_SCRIPT}), size.str());
}
