// Drags through the pointer on the headless screen: a view's DragMessage, its picture under the
// pointer, drops on the program's own windows (with the negotiation back and forth), other
// programs' scripted drop targets, Escape, and one drag at a time.
#include <gtest/gtest.h>

#include <dirent.h>
#include <string.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include <OS.h>
#include <View.h>
#include <Window.h>

#include "DragSourceView.h"
#include "ScratchFolder.h"
#include "display/DragSession.h"
#include "display/headless/HeadlessControl.h"

namespace headless = kit::display::headless;
using namespace kit::display;
using headless::ForeignDrop;
using headless::ForeignTarget;
using headless::WindowInfo;
using kit::display::testing::DragSourceView;
using kit::display::testing::DropTargetView;
using kit::display::testing::PictureBytes;
using kit::display::testing::ReadFile;
using kit::display::testing::ScratchFolder;

namespace {

// Folder, name and uri keep their defaults here; a test that needs them sets them on the returned
// value. The frame is left, top, width, height in screen pixels, so {700, 0, 100, 100} holds the
// point (750, 50).
ForeignTarget Target(ForeignTarget::Kind kind, IntRect frame, std::vector<std::string> wanted = {},
    bool asksWhileMoving = false)
{
    ForeignTarget target;
    target.kind = kind;
    target.frame = frame;
    target.wanted = std::move(wanted);
    target.asksWhileMoving = asksWhileMoving;
    return target;
}

// Counts the direct entries, links and subfolders included, without descending. A folder that
// cannot be opened gives -1, so it never passes for an empty one.
int32 CountEntries(const std::string& folder)
{
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        return -1;
    int32 count = 0;
    while (dirent* entry = readdir(directory))
        count += strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0;
    closedir(directory);
    return count;
}

// Searches the screen's window list, so it tells whether a picture is still shown, whichever drag
// it belongs to.
bool HasDragImage()
{
    for (const WindowInfo& window : headless::Windows()) {
        if (window.kind == WindowKind::DragImage)
            return true;
    }
    return false;
}

// The path a URI list names (one line, CRLF).
std::string PathOfUriList(const std::string& list)
{
    FileUriTarget target;
    if (list.size() < 2 || ParseFileUri(list.substr(0, list.size() - 2), target) != B_OK)
        return {};
    return target.folder + "/" + target.name;
}

// Polls a condition under a generous deadline, for states WaitForIdle cannot reach (a window held).
template <typename Condition>
bool Eventually(Condition condition)
{
    // Times are in microseconds: up to ten seconds, with one look per millisecond.
    for (bigtime_t end = system_time() + 10000000; system_time() < end; snooze(1000)) {
        if (condition())
            return true;
    }
    // One last look, since the condition may have come true during the final snooze.
    return condition();
}

// Each test gets a fresh screen with two windows side by side. The source view fills its window,
// (100, 100) to (299, 199); the target view leaves a strip of its window bare. The tests' fixed
// coordinates depend on this layout.
class HeadlessDragTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(headless::Start(), B_OK);
        fSourceWindow = new BWindow(BRect(100, 100, 299, 199), "source", B_TITLED_WINDOW, 0);
        fSource = new DragSourceView(BRect(0, 0, 199, 99));
        fSourceWindow->AddChild(fSource);
        fSourceWindow->Show();
        fTargetWindow = new BWindow(BRect(400, 100, 599, 199), "target", B_TITLED_WINDOW, 0);
        // Starts 50 pixels in, so on the screen the view covers x 450 to 599, while 400 to 449
        // belongs to the window alone.
        fTarget = new DropTargetView(BRect(50, 0, 199, 99));
        fTargetWindow->AddChild(fTarget);
        fTargetWindow->Show();
        // The pointer events of a test need both windows on the screen already.
        ASSERT_TRUE(headless::WaitForIdle());
    }
    void TearDown() override
    {
        headless::ClearForeignTargets();
        for (BWindow* window : {fSourceWindow, fTargetWindow}) {
            // Quit() must be called with the window locked. It deletes the window along with its
            // child views, so fSource and fTarget need no delete of their own.
            if (window->Lock())
                window->Quit();
        }
        headless::Stop();
        // Ends a session that a test left open; otherwise it would hold off the drags of the next
        // test.
        EndDragSession();
    }

    // Press on the source, move to (x, y) and release there.
    void DragTo(int32 x, int32 y)
    {
        // (150, 150) lies inside the source view. The wait after the press lets the view handle it
        // before the pointer moves, and the wait after the moves has the drag settled over (x, y)
        // before the button comes up.
        headless::MouseDown(150, 150);
        ASSERT_TRUE(headless::WaitForIdle());
        headless::MoveMouse(x - 1, y - 1);
        headless::MoveMouse(x, y);
        ASSERT_TRUE(headless::WaitForIdle());
        headless::MouseUp(x, y);
        ASSERT_TRUE(headless::WaitForIdle());
    }

    BWindow* fSourceWindow = nullptr;
    BWindow* fTargetWindow = nullptr;
    // Both views belong to their windows once added and are gone after TearDown quits those.
    DragSourceView* fSource = nullptr;
    DropTargetView* fTarget = nullptr;
    ScratchFolder fFolder;
};

TEST_F(HeadlessDragTest, DropOnOurOwnWindowReachesTheViewAndTheAnswersGoBothWays)
{
    headless::MouseDown(150, 150);
    ASSERT_TRUE(headless::WaitForIdle());
    headless::MoveMouse(500, 150);
    ASSERT_TRUE(headless::WaitForIdle());
    EXPECT_TRUE(headless::Dragging());
    // The picture hangs under the pointer with its hot spot there, translucent red over the target.
    uint32 under = headless::ReadPixel(500, 150);
    // Pixels read as 0xAARRGGBB. The bare view is 0xff2828c8, with red at 40 and blue at 200, so
    // red above 180 and blue below 60 can only come from the picture lying over it.
    EXPECT_GT((under >> 16) & 0xff, 180u);
    EXPECT_LT(under & 0xff, 60u) << "mostly red, a little of the blue view shows through";
    // Zero would mean that nothing of the view came through the picture.
    EXPECT_NE(under & 0xff, 0u);
    // The 40-pixel picture starts 5 left of the pointer: the blue view shows on either side.
    EXPECT_EQ(headless::ReadPixel(494, 150), 0xff2828c8u);
    // With the pointer at 500 and the hot spot 5 pixels in, the picture covers x 495 to 534. That
    // makes 534 its last column, and 494 and 535 the first bare ones.
    EXPECT_EQ(headless::ReadPixel(534, 150), under);
    EXPECT_EQ(headless::ReadPixel(535, 150), 0xff2828c8u);

    // The release is away from the last move at (500, 150), so the drop point checked below has to
    // come from the release itself.
    headless::MouseUp(520, 160);
    ASSERT_TRUE(headless::WaitForIdle());
    EXPECT_EQ(fTarget->Drops(), 1);
    EXPECT_EQ(fTarget->DropWhat(), B_SIMPLE_DATA);
    BPoint offset;
    EXPECT_EQ(fTarget->DropPoint(&offset), BPoint(520, 160)) << "in screen coordinates";
    EXPECT_EQ(offset, BPoint(5, 5)) << "the pointer's place in the picture";
    // The target asked for a type; the source answered with the data, back to the target.
    EXPECT_EQ(fSource->Answers(), (std::vector<std::string>{"image/png"}));
    EXPECT_EQ(fSource->PreviousFontIndex(), 3) << "the answer's previous message is the drag message";
    // The target records the type it received, an equals sign and the bytes, which shows that the
    // answer reached it whole.
    EXPECT_EQ(fTarget->Data(), "image/png=" + PictureBytes("image/png"));
    EXPECT_FALSE(HasDragImage());
    EXPECT_FALSE(headless::Dragging());
    EXPECT_EQ(CurrentDragSession(), nullptr);
}

TEST_F(HeadlessDragTest, DropOutsideEveryViewOrOnTheBareScreenGoesNowhere)
{
    DragTo(420, 150);   // the target window, left of its view: the window itself takes it
    EXPECT_EQ(fTarget->Drops(), 0);
    DragTo(800, 600);
    // No target took the drag, so nobody may have asked the source for data.
    EXPECT_TRUE(fSource->Answers().empty());
    EXPECT_FALSE(HasDragImage());
    EXPECT_EQ(CurrentDragSession(), nullptr);
    // Both drags did begin, so the missing drops are not due to a drag that never started.
    EXPECT_EQ(fSource->Starts(), 2);
}

TEST_F(HeadlessDragTest, EscapeCancelsAndTheNextPressWorksAsUsual)
{
    headless::MouseDown(150, 150);
    headless::MoveMouse(500, 150);
    ASSERT_TRUE(headless::WaitForIdle());
    // Without a drag on the screen, Escape would have nothing to cancel and the rest would prove
    // nothing.
    ASSERT_TRUE(HasDragImage());
    headless::TypeKey("\x1b");
    ASSERT_TRUE(headless::WaitForIdle());
    EXPECT_FALSE(HasDragImage());
    // The button is still down after Escape. Its release arrives over the target view and must not
    // count as a drop.
    headless::MouseUp(500, 150);
    ASSERT_TRUE(headless::WaitForIdle());
    EXPECT_EQ(fTarget->Drops(), 0);
    DragTo(520, 150);
    EXPECT_EQ(fTarget->Drops(), 1);
}

TEST_F(HeadlessDragTest, ASecondDragDuringTheFirstIsRefused)
{
    // A drag whose pointer part is still under way (its button never released) holds off the next.
    auto held = StartDragSession(kit::display::testing::TestDragMessage(), BMessenger(fSource));
    ASSERT_NE(held, nullptr);
    DragTo(520, 150);
    EXPECT_EQ(fSource->Starts(), 1) << "the view asked";
    EXPECT_EQ(fTarget->Drops(), 0) << "but its drag was refused";
    EXPECT_FALSE(HasDragImage());
    // The refusal must leave the running session in place, not replace or end it.
    EXPECT_EQ(CurrentDragSession(), held);
    // Once the held session is ended, the very same gesture succeeds, so that session alone was
    // the reason for the refusal.
    EndDragSession(held);
    DragTo(520, 150);
    EXPECT_EQ(fTarget->Drops(), 1);
}

TEST_F(HeadlessDragTest, ADragReleasedButStillAnsweringGivesWayToTheNextPress)
{
    // The first drag's target asks its source, whose window the test holds: that drop is not
    // finished when the second press moves, and the second drag must start all the same.
    headless::AddForeignTarget(Target(ForeignTarget::Kind::Picking, IntRect{700, 0, 100, 100}, {"image/png"}));
    // The second drag needs a source of its own, because the first window cannot handle a press
    // while the test holds its lock.
    BWindow* otherWindow = new BWindow(BRect(100, 300, 299, 399), "other source", B_TITLED_WINDOW, 0);
    auto* other = new DragSourceView(BRect(0, 0, 199, 99));
    otherWindow->AddChild(other);
    otherWindow->Show();
    ASSERT_TRUE(headless::WaitForIdle());

    headless::MouseDown(150, 150);
    ASSERT_TRUE(headless::WaitForIdle());
    headless::MoveMouse(750, 50);
    ASSERT_TRUE(headless::WaitForIdle());
    ASSERT_TRUE(headless::Dragging());
    // Taken before the release, so the test can go on watching this session and compare it with
    // the current one later.
    std::shared_ptr<DragSession> first = CurrentDragSession();
    // While the test holds this lock, the window's thread cannot dispatch messages, so the
    // source's answer has to wait. Until Unlock() the test polls with Eventually.
    ASSERT_TRUE(fSourceWindow->Lock());
    headless::MouseUp(750, 50);
    // The old picture must be gone first; otherwise the HasDragImage() check after the next press
    // could be satisfied by the first drag's picture.
    ASSERT_TRUE(Eventually([&] { return first->PointerPartOver() && !HasDragImage(); }));
    EXPECT_EQ(CurrentDragSession(), first) << "still answering its target";

    // Press and move follow each other without a wait, so the second drag has to start even when
    // both are queued together.
    headless::MouseDown(150, 350);
    headless::MoveMouse(151, 350);
    EXPECT_TRUE(Eventually([] { return headless::Dragging() && HasDragImage(); })) << "the quick press and move dragged";
    headless::MoveMouse(520, 150);
    headless::MouseUp(520, 150);
    // The second drop completes while the first is still waiting for its source.
    EXPECT_TRUE(Eventually([&] { return fTarget->Drops() == 1; }));

    // Lets the source window answer at last, which completes the first drop.
    fSourceWindow->Unlock();
    ASSERT_TRUE(headless::WaitForForeignDrops(1));
    std::vector<ForeignDrop> drops = headless::ForeignDrops();
    EXPECT_EQ(drops[0].status, B_OK) << "the first drop still got its data";
    EXPECT_EQ(drops[0].bytes, PictureBytes("image/png"));
    ASSERT_TRUE(headless::WaitForIdle());
    EXPECT_EQ(other->Starts(), 1);
    // The fixture does not know this window, so the test quits it before TearDown stops the
    // screen.
    if (otherWindow->Lock())
        otherWindow->Quit();
}

TEST_F(HeadlessDragTest, ForeignTargetsTakeDataFilesAndUriLists)
{
    // image/jpeg is listed first, yet the drop below must report image/png: a wanted type the drag
    // cannot supply is passed over for the next.
    ForeignTarget picking = Target(ForeignTarget::Kind::Picking, IntRect{700, 0, 100, 100}, {"image/jpeg", "image/png"});
    ForeignTarget fileManager = Target(ForeignTarget::Kind::DirectSave, IntRect{700, 200, 100, 100});
    fileManager.folder = fFolder.Path();
    // Looks at the files while the pointer moves over it, then takes the list at the drop.
    ForeignTarget uriTaker = Target(ForeignTarget::Kind::Picking, IntRect{700, 400, 100, 100}, {"text/uri-list"}, true);
    headless::AddForeignTarget(picking);
    headless::AddForeignTarget(fileManager);
    headless::AddForeignTarget(uriTaker);

    DragTo(750, 50);
    ASSERT_TRUE(headless::WaitForForeignDrops(1));
    DragTo(750, 250);
    ASSERT_TRUE(headless::WaitForForeignDrops(2));
    DragTo(750, 450);
    // The count goes from 2 to 4 because this target records two drops, one while the pointer
    // moves and one at the release.
    ASSERT_TRUE(headless::WaitForForeignDrops(4));

    std::vector<ForeignDrop> drops = headless::ForeignDrops();
    EXPECT_EQ(drops[0].type, "image/png");
    EXPECT_EQ(drops[0].status, B_OK);
    EXPECT_EQ(drops[0].bytes, PictureBytes("image/png"));
    EXPECT_EQ(drops[1].answer, DirectSaveAnswer::Success);
    EXPECT_EQ(drops[1].suggestedName, "Glyphwise_image_clip.png");
    EXPECT_EQ(drops[1].savedPath, fFolder / "Glyphwise_image_clip.png");
    EXPECT_EQ(ReadFile(fFolder / "Glyphwise_image_clip.png"), PictureBytes("image/png"));
    ASSERT_TRUE(drops[2].whileMoving);
    EXPECT_EQ(drops[2].status, B_OK);
    EXPECT_EQ(drops[3].bytes, drops[2].bytes) << "one file per drag, however often it is asked";
    std::string path = PathOfUriList(drops[3].bytes);
    // The substring starts at the last slash and keeps it, hence the slash in the expected name.
    EXPECT_EQ(path.substr(path.rfind('/')), "/Glyphwise_image_clip.png");
    EXPECT_EQ(ReadFile(path), PictureBytes("image/png"));
    struct stat info;
    ASSERT_EQ(stat(path.substr(0, path.rfind('/')).c_str(), &info), 0);
    // The first answer is for the picking target, the second for the direct save and the third for
    // the URI list. That list was asked for twice but cost only one answer, since the file was
    // already written.
    EXPECT_EQ(fSource->Answers(), (std::vector<std::string>{"image/png", "application/octet-stream",
                                      "application/octet-stream"}));
    EXPECT_EQ(CurrentDragSession(), nullptr);
}

TEST_F(HeadlessDragTest, HostileDirectSavesAreRefusedAndLeaveNothingBehind)
{
    // The folder starts with exactly two entries, "sub" and "link.png"; the counts below rest on
    // that.
    ASSERT_EQ(mkdir((fFolder / "sub").c_str(), 0700), 0);
    ASSERT_EQ(symlink("/etc/passwd", (fFolder / "link.png").c_str()), 0);
    // These targets name the whole URI themselves. From "sub", two steps up would land beside the
    // scratch folder; %2F decodes to a slash and %00 to a NUL. A URI for another host is answered
    // with Failure, the others with Error.
    struct Case {
        const char* name;
        std::string uri;
        DirectSaveAnswer answer;
    } cases[] = {
        {"another machine", "file://elsewhere.example" + fFolder.Path() + "/a.png", DirectSaveAnswer::Failure},
        {"up and out", FileUriFromPath(fFolder.Path()) + "/sub/../../a.png", DirectSaveAnswer::Error},
        {"an escaped slash", FileUriFromPath(fFolder.Path()) + "/sub%2F..%2Fa.png", DirectSaveAnswer::Error},
        {"a NUL byte", FileUriFromPath(fFolder.Path()) + "/a%00.png", DirectSaveAnswer::Error},
        {"a folder that does not exist", FileUriFromPath(fFolder.Path()) + "/none/a.png", DirectSaveAnswer::Error},
    };
    for (const Case& c : cases) {
        ForeignTarget target = Target(ForeignTarget::Kind::DirectSave, IntRect{700, 0, 100, 100});
        target.uri = c.uri;
        // Each round waits for one drop and reads entry 0, so it relies on the clearing to discard
        // the previous round's record as well as its target.
        headless::ClearForeignTargets();
        headless::AddForeignTarget(target);
        DragTo(750, 50);
        ASSERT_TRUE(headless::WaitForForeignDrops(1)) << c.name;
        EXPECT_EQ(headless::ForeignDrops()[0].answer, c.answer) << c.name;
        // Still the two entries made at the start: a refused save must not leave even an empty or
        // partial file.
        EXPECT_EQ(CountEntries(fFolder.Path()), 2) << c.name;
        EXPECT_EQ(CountEntries(fFolder / "sub"), 0) << c.name;
    }
    // A name that is a folder, or a link, is never written: a free name is taken beside it.
    for (const char* taken : {"sub", "link.png"}) {
        ForeignTarget target = Target(ForeignTarget::Kind::DirectSave, IntRect{700, 0, 100, 100});
        target.folder = fFolder.Path();
        target.name = taken;
        headless::ClearForeignTargets();
        headless::AddForeignTarget(target);
        DragTo(750, 50);
        ASSERT_TRUE(headless::WaitForForeignDrops(1)) << taken;
        EXPECT_EQ(headless::ForeignDrops()[0].answer, DirectSaveAnswer::Success) << taken;
        // Success alone is not enough: the save must report a path other than the taken one.
        EXPECT_NE(headless::ForeignDrops()[0].savedPath, fFolder / taken) << taken;
    }
    // Had the write followed the link, the picture's text would turn up in the file it points to.
    EXPECT_EQ(ReadFile("/etc/passwd").find("picture as"), std::string::npos);
    // Answers add up over the whole test. Seven drags leave two, so the five refused saves were
    // turned down without asking the view for data.
    EXPECT_TRUE(fSource->Answers().size() == 2) << "only the two free names asked the view to write";
}

} // namespace
