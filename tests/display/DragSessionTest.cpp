// Drag sessions: what other programs are offered, and how their requests reach the drag's reply
// handler and come back as data, direct-saved files and URI lists; then the same through the
// headless screen's scripted drop targets.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <AppDefs.h>
#include <Directory.h>
#include <File.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>

#include "DragSourceView.h"
#include "ScratchFolder.h"
#include "display/DragSession.h"
#include "display/headless/HeadlessControl.h"

using namespace kit::display;
namespace headless = kit::display::headless;

using kit::display::testing::ReadFile;
using kit::display::testing::ScratchFolder;

namespace {

// Gives -1 for a folder that cannot be opened, so a missing folder cannot pass a check for 0
// entries. Hidden files are counted, since just "." and ".." are skipped.
int32 CountEntries(const std::string& folder)
{
    DIR* directory = opendir(folder.c_str());
    if (directory == nullptr)
        return -1;
    int32 count = 0;
    while (dirent* entry = readdir(directory)) {
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
            count++;
    }
    closedir(directory);
    return count;
}

// The 7 comes back as "glyphwise:font_index", which the tests use to tell that a request answers
// this very drag message. With writesFiles false the offer loses its file ways and keeps its image
// types.
BMessage ProgramDrag(const std::vector<const char*>& types, bool writesFiles = true)
{
    return kit::display::testing::TestDragMessage(types, writesFiles, 7);
}

// What a request asked for, as the reply handler saw it.
struct SeenRequest {
    std::string type, fileType, name, folder;
    // Stays -1 when the request has no previous message or that message lacks the field, so a 7
    // cannot turn up by accident.
    int32 fontIndex = -1;   // from the drag message the request answers
};

// Stands in for the program's view: B_COPY_TARGET writes the named file, or answers B_MIME_DATA.
class ReplyHandler : public BLooper {
public:
    ReplyHandler() : BLooper("reply handler") {}

    // Runs on the looper's own thread while the test waits in the session. The request is noted
    // before any data is written or sent back, so a test whose Convert has returned finds it in
    // Seen().
    void MessageReceived(BMessage* message) override
    {
        if (message->what != B_COPY_TARGET) {
            BLooper::MessageReceived(message);
            return;
        }
        SeenRequest seen;
        const char* text = nullptr;
        if (message->FindString("be:types", &text) == B_OK)
            seen.type = text;
        if (message->FindString("be:filetypes", &text) == B_OK)
            seen.fileType = text;
        if (message->FindString("name", &text) == B_OK)
            seen.name = text;
        entry_ref ref;
        // The request names the folder as an entry_ref: the parent's path and the folder's own
        // name are joined here, and the same ref opens the directory further down.
        if (message->FindRef("directory", &ref) == B_OK && ref.directory_path != nullptr)
            seen.folder = std::string(ref.directory_path) + "/" + ref.name;
        if (message->Previous() != nullptr)
            message->Previous()->FindInt32("glyphwise:font_index", &seen.fontIndex);
        {
            // The lock covers just the append, so Seen() is not held up while the file is written
            // or the reply is sent.
            std::lock_guard<std::mutex> guard(fLock);
            fSeen.push_back(seen);
        }
        if (seen.type == kFileMimeType) {
            BDirectory directory(&ref);
            // Opened without B_CREATE_FILE, so this works just when the session has already made
            // the file under that name. B_ERASE_FILE empties it first.
            BFile file(&directory, seen.name.c_str(), B_READ_WRITE | B_ERASE_FILE);
            std::string content = "picture as " + seen.fileType;
            // With writes off the file has been opened and emptied but holds no bytes, the state
            // the nothing-written test needs.
            if (writes)
                file.Write(content.data(), content.size());
        } else {
            // An answer counts when three things agree: the what code B_MIME_DATA, a field named
            // after the requested type, and the type code B_MIME_TYPE. DataFromAnswer turns down a
            // mismatch in any of them.
            BMessage data(B_MIME_DATA);
            std::string content = "picture as " + seen.type;
            data.AddData(seen.type.c_str(), B_MIME_TYPE, content.data(), static_cast<ssize_t>(content.size()));
            message->SendReply(&data);
        }
    }

    // Hands out a copy made under the lock, so a test can look through it while the looper thread
    // goes on appending.
    std::vector<SeenRequest> Seen()
    {
        std::lock_guard<std::mutex> guard(fLock);
        return fSeen;
    }

    // Atomic because the test thread sets it and the looper thread reads it.
    std::atomic<bool> writes{true};

private:
    std::mutex fLock;
    std::vector<SeenRequest> fSeen;
};

class DragSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A looper must come from the heap, because Quit() deletes it. Run() starts the thread
        // that will answer the requests.
        fHandler = new ReplyHandler;
        fHandler->Run();
    }
    void TearDown() override
    {
        // The session goes first, so no current drag still points at the handler when the handler
        // quits.
        EndDragSession();
        // Quit() requires the looper to be locked by the caller. It also deletes the object, so
        // fHandler must not be used or deleted afterwards.
        fHandler->Lock();
        fHandler->Quit();
    }
    // With no handler named, messages go to the looper itself, as it has no preferred handler, and
    // so reach ReplyHandler::MessageReceived.
    BMessenger Handler() const { return BMessenger(nullptr, fHandler); }

    ReplyHandler* fHandler = nullptr;
    ScratchFolder fFolder;
};

// In the first case image/png moves from third place to the front and its second mention is
// dropped, while the other formats keep the drag's order. The two file ways follow at the end, and
// just when the drag can write files.
TEST(OfferedTypes, ImagesPngFirstEachOnceThenDirectSaveAndUriList)
{
    struct Case {
        const char* what;
        BMessage drag;
        std::vector<std::string> offered;
    } cases[] = {
        {"every translator, one key twice",
            ProgramDrag({"image/x-be-bitmap", "image/webp", "image/png", "image/png", "image/jpeg"}),
            {"image/png", "image/x-be-bitmap", "image/webp", "image/jpeg", kDirectSaveType, kUriListType}},
        {"one format", ProgramDrag({"image/jpeg"}), {"image/jpeg", kDirectSaveType, kUriListType}},
        {"no file writing", ProgramDrag({"image/png", "image/gif"}, false), {"image/png", "image/gif"}},
        // Nothing to write a file as: a file would stay empty, so no file ways are offered.
        {"empty catalogue", ProgramDrag({}), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OfferedTypes(ReadDragOffer(c.drag)), c.offered) << c.what;

    // The types are all still in the message here; taking away the allowed actions alone is enough
    // to empty the offer.
    BMessage noCopy = ProgramDrag({"image/png"});
    noCopy.RemoveName("be:actions");
    EXPECT_TRUE(OfferedTypes(ReadDragOffer(noCopy)).empty()) << "a drag that allows no copy offers nothing";
}

// Reading the message leaves the repeated image/png in both lists: dropping repeats and putting
// PNG first is the work of OfferedTypes. The extra kFileMimeType at the front of types is what
// marks a drag that writes files.
TEST(DragOffer, ReadsTheNegotiationFieldsOnce)
{
    DragOffer offer = ReadDragOffer(ProgramDrag({"image/png", "image/png"}));
    EXPECT_EQ(offer.types, (std::vector<std::string>{kFileMimeType, "image/png", "image/png"}));
    EXPECT_EQ(offer.fileTypes, (std::vector<std::string>{"image/png", "image/png"}));
    EXPECT_EQ(offer.actions, (std::vector<int32>{static_cast<int32>(B_COPY_TARGET)}));
    EXPECT_EQ(offer.clipName, "Glyphwise_image_clip");
    EXPECT_TRUE(offer.OffersCopy());
    EXPECT_TRUE(offer.WritesFiles());
}

// PNG decides the extension whenever it is among the file types, even listed after JPEG; the first
// line of the test checks this, the second the case with JPEG alone.
TEST_F(DragSessionTest, SuggestedNameIsTheClipNameWithTheFileTypesExtension)
{
    EXPECT_EQ(DragSession(ProgramDrag({"image/jpeg", "image/png"}), Handler()).SuggestedName(), "Glyphwise_image_clip.png");
    EXPECT_EQ(DragSession(ProgramDrag({"image/jpeg"}), Handler()).SuggestedName(), "Glyphwise_image_clip.jpg");
    BMessage drag = ProgramDrag({"image/png"});
    // Slashes become underscores, so the name cannot lead out of a folder: "../evil/.." turns into
    // ".._evil_..", and ".png" is added to that.
    drag.ReplaceString("be:clip_name", "../evil/..");
    EXPECT_EQ(DragSession(drag, Handler()).SuggestedName(), ".._evil_...png");
    // Names that stand for a folder, or for nothing, cannot be mended by replacing characters, so
    // "clip" takes their place.
    for (const char* alone : {"..", ".", ""}) {
        drag.ReplaceString("be:clip_name", alone);
        EXPECT_EQ(DragSession(drag, Handler()).SuggestedName(), "clip.png") << '"' << alone << '"';
    }
    // A name the session itself would refuse from a target never goes out either.
    drag.ReplaceString("be:clip_name", "Sans\x1b\xc2\xe9 \xe3\x81\x82\x7f");
    // The escape character, the two bytes that do not form valid UTF-8 and the DEL each become one
    // underscore, while the space and the valid three-byte character stay as they are.
    EXPECT_EQ(DragSession(drag, Handler()).SuggestedName(), "Sans___ \xe3\x81\x82_.png");
    // A long name is cut at a character, with room left for a number and the extension.
    std::string longName;
    // 150 characters of three bytes each make 450 bytes, more than the 255 that common file
    // systems allow in a name.
    for (int i = 0; i < 150; i++)
        longName += "\xe3\x81\x82";
    drag.ReplaceString("be:clip_name", longName.c_str());
    std::string suggested = DragSession(drag, Handler()).SuggestedName();
    // 198 bytes are 66 whole characters of three bytes. With ".png" that makes 202, so a number
    // still fits below 255.
    EXPECT_EQ(suggested, longName.substr(0, 198) + ".png");
    CreatedFile first, second;
    EXPECT_EQ(CreateFreeFile(fFolder.Path(), suggested, first), B_OK);
    // The first call has taken the plain name, so this one has to succeed with a number added.
    EXPECT_EQ(CreateFreeFile(fFolder.Path(), suggested, second), B_OK) << "its numbered form fits too";
}

// Convert sends the request to the handler and returns once the answer's bytes are in hand, so the
// checks after it need no waiting of their own.
TEST_F(DragSessionTest, ImageDataComesFromTheReplyHandlersAnswer)
{
    DragSession session(ProgramDrag({"image/jpeg", "image/png"}), Handler());
    std::string bytes;
    ASSERT_EQ(session.Convert("image/jpeg", bytes), B_OK);
    EXPECT_EQ(bytes, "picture as image/jpeg");
    ASSERT_EQ(fHandler->Seen().size(), 1u);
    EXPECT_EQ(fHandler->Seen()[0].type, "image/jpeg");
    EXPECT_EQ(fHandler->Seen()[0].fontIndex, 7) << "the request answers the drag message";

    EXPECT_EQ(session.Convert("image/gif", bytes), B_BAD_VALUE) << "not offered";
    EXPECT_EQ(session.Convert(kDirectSaveType, bytes), B_BAD_VALUE) << "direct save is no data";
    // Still one: both refusals were decided from the offer, without a message to the handler.
    EXPECT_EQ(fHandler->Seen().size(), 1u);
}

// The name's extension picks the file type to ask for, and the file is created before the handler
// is asked. The handler therefore gets the free name, "shot 1.jpg", and not the one in the URI.
TEST_F(DragSessionTest, DirectSaveCreatesAFreeFileAndTheHandlerFillsIt)
{
    DragSession session(ProgramDrag({"image/jpeg", "image/png"}), Handler());
    // Takes the wanted name in advance, with content that shows whether it was overwritten.
    int fd = open((fFolder / "shot.jpg").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "old", 3), 3);
    close(fd);

    std::string saved;
    EXPECT_EQ(session.DirectSave(FileUriFromPath(fFolder / "shot.jpg"), &saved), DirectSaveAnswer::Success);
    EXPECT_EQ(saved, fFolder / "shot 1.jpg");
    EXPECT_EQ(ReadFile(fFolder / "shot.jpg"), "old");
    EXPECT_EQ(ReadFile(fFolder / "shot 1.jpg"), "picture as image/jpeg");
    ASSERT_EQ(fHandler->Seen().size(), 1u);
    SeenRequest seen = fHandler->Seen()[0];
    EXPECT_EQ(seen.type, kFileMimeType);
    EXPECT_EQ(seen.fileType, "image/jpeg");
    EXPECT_EQ(seen.name, "shot 1.jpg");
    char resolved[PATH_MAX];
    // The folder in the request has its links resolved, so the scratch folder's path must be
    // resolved too before the two can be compared.
    ASSERT_NE(realpath(fFolder.Path().c_str(), resolved), nullptr);
    EXPECT_EQ(seen.folder, resolved);
    EXPECT_EQ(seen.fontIndex, 7);

    // An extension no file type stands for: PNG.
    EXPECT_EQ(session.DirectSave(FileUriFromPath(fFolder / "shot.gif")), DirectSaveAnswer::Success);
    EXPECT_EQ(ReadFile(fFolder / "shot.gif"), "picture as image/png");
}

TEST_F(DragSessionTest, DirectSaveRefusesEvilUrisWithoutTouchingAnything)
{
    DragSession session(ProgramDrag({"image/png"}), Handler());
    ASSERT_EQ(mkdir((fFolder / "inner").c_str(), 0755), 0);
    std::string inner = FileUriFromPath(fFolder / "inner");
    // A well-formed URI for a file on another host gets Failure; the other cases get Error. The
    // last one has a name of 5000 bytes, too long for a file system to create.
    struct Case {
        std::string uri;
        DirectSaveAnswer answer;
    } cases[] = {
        {inner + "/../escaped.png", DirectSaveAnswer::Error},
        {inner + "/%2e%2e/escaped.png", DirectSaveAnswer::Error},
        {inner + "/..%2Fescaped.png", DirectSaveAnswer::Error},
        {inner + "/", DirectSaveAnswer::Error},
        {"file:inner/escaped.png", DirectSaveAnswer::Error},
        {"", DirectSaveAnswer::Error},
        {"Glyphwise_image_clip.png", DirectSaveAnswer::Error},   // the bare name, not yet a URI
        {inner + "/missing/escaped.png", DirectSaveAnswer::Error},
        {"file://otherhost" + (fFolder / "inner/remote.png"), DirectSaveAnswer::Failure},
        {inner + "/" + std::string(5000, 'a'), DirectSaveAnswer::Error},
    };
    for (const Case& c : cases) {
        std::string saved;
        // The cut keeps the 5000-byte case from flooding the failure message.
        EXPECT_EQ(session.DirectSave(c.uri, &saved), c.answer) << c.uri.substr(0, 100);
        EXPECT_TRUE(saved.empty());
    }
    EXPECT_TRUE(fHandler->Seen().empty());
    // The one entry is "inner" itself, so nothing escaped into its parent.
    EXPECT_EQ(CountEntries(fFolder.Path()), 1);
    EXPECT_EQ(CountEntries(fFolder / "inner"), 0);
}

// The handler is asked and finishes, but the file is still empty. The session takes that as a
// failed save and removes the file, so the target is not left with an empty one.
TEST_F(DragSessionTest, ANothingWrittenFileIsAnErrorAndGoesAgain)
{
    fHandler->writes = false;
    DragSession session(ProgramDrag({"image/png"}), Handler());
    EXPECT_EQ(session.DirectSave(FileUriFromPath(fFolder / "clip.png")), DirectSaveAnswer::Error);
    EXPECT_EQ(fHandler->Seen().size(), 1u);
    EXPECT_EQ(CountEntries(fFolder.Path()), 0);
}

TEST_F(DragSessionTest, AGoneReplyHandlerIsAnErrorAndLeavesNoFile)
{
    // A default BMessenger has no target, so sending the request fails at once.
    DragSession session(ProgramDrag({"image/png"}), BMessenger());
    EXPECT_EQ(session.DirectSave(FileUriFromPath(fFolder / "clip.png")), DirectSaveAnswer::Error);
    std::string bytes;
    EXPECT_NE(session.Convert("image/png", bytes), B_OK);
    EXPECT_EQ(CountEntries(fFolder.Path()), 0);
}

TEST_F(DragSessionTest, UriListPointsAtAFileInAPrivateFolderMadeOnce)
{
    DragSession session(ProgramDrag({"image/jpeg", "image/png"}), Handler());
    std::string list;
    ASSERT_EQ(session.Convert(kUriListType, list), B_OK);
    // Guards the next check: on a shorter string size() - 2 would wrap around and substr would
    // throw.
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list.substr(list.size() - 2), "\r\n");
    FileUriTarget target;
    ASSERT_EQ(ParseFileUri(list, target), B_OK) << list;
    EXPECT_EQ(target.name, "Glyphwise_image_clip.png");
    EXPECT_EQ(ReadFile(target.folder + "/" + target.name), "picture as image/png");

    std::string parent = DragTemporaryFolder();
    ASSERT_FALSE(parent.empty());
    // rfind with position 0 looks at the start alone, so this asks whether the folder lies under
    // the parent.
    EXPECT_EQ(target.folder.rfind(parent + "/", 0), 0u) << target.folder;
    for (const std::string& folder : {parent, target.folder}) {
        struct stat info;
        // lstat does not follow links, so a link put in the folder's place would fail the
        // directory check.
        ASSERT_EQ(lstat(folder.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
    }

    // Targets ask again while the pointer moves: the same file, written once.
    std::string again;
    ASSERT_EQ(session.Convert(kUriListType, again), B_OK);
    EXPECT_EQ(again, list);
    EXPECT_EQ(fHandler->Seen().size(), 1u);
    std::string command = "rm -rf '" + target.folder + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

// Four threads ask before any file need exist. One of them gets it made and the others must wait
// for that same result, hence four equal lists and a single request to the handler.
TEST_F(DragSessionTest, UriListsAskedForAtOnceShareOneFile)
{
    DragSession session(ProgramDrag({"image/png"}), Handler());
    std::string lists[4];
    std::vector<std::thread> askers;
    for (std::string& list : lists)
        askers.emplace_back([&session, &list] { EXPECT_EQ(session.Convert(kUriListType, list), B_OK); });
    // The threads write into lists and use session, so they must be joined before either is read
    // or goes away.
    for (std::thread& asker : askers)
        asker.join();
    for (const std::string& list : lists)
        EXPECT_EQ(list, lists[0]);
    EXPECT_EQ(fHandler->Seen().size(), 1u);
    FileUriTarget target;
    ASSERT_EQ(ParseFileUri(lists[0], target), B_OK);
    std::string command = "rm -rf '" + target.folder + "'";
    EXPECT_EQ(system(command.c_str()), 0);
}

TEST_F(DragSessionTest, ThePrivateFolderGoesWithWhatIsInItButNothingOutside)
{
    DragSession session(ProgramDrag({"image/png"}), Handler());
    std::string list;
    ASSERT_EQ(session.Convert(kUriListType, list), B_OK);
    FileUriTarget target;
    ASSERT_EQ(ParseFileUri(list, target), B_OK);
    std::string parent = DragTemporaryFolder();
    int fd = open((fFolder / "outside").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    // The link leads from the private folder to the scratch folder. Removal has to delete the link
    // itself; going through it would take "outside" along.
    ASSERT_EQ(symlink(fFolder.Path().c_str(), (target.folder + "/link").c_str()), 0);

    RemoveDragTemporaryFolder();
    struct stat info;
    EXPECT_NE(lstat(parent.c_str(), &info), 0);
    EXPECT_EQ(lstat((fFolder / "outside").c_str(), &info), 0) << "a link in it is not followed";
    std::string again = DragTemporaryFolder();
    EXPECT_NE(again, parent) << "a new one is made when needed again";
    EXPECT_EQ(lstat(again.c_str(), &info), 0);
}

// DataRequest and DataFromAnswer are the two ends of a conversion, BeginDirectSave and Finish
// those of a direct save. The transport carries the message in between, so here the test plays
// that part and hands in answers and statuses itself.
TEST_F(DragSessionTest, InHalvesATransportThatDoesNotWaitGetsTheSameChecks)
{
    DragSession session(ProgramDrag({"image/png"}), Handler());
    BMessage request = session.DataRequest("image/png");
    EXPECT_EQ(request.what, static_cast<uint32>(B_COPY_TARGET));
    ASSERT_NE(request.Previous(), nullptr);
    int32 index = -1;
    EXPECT_EQ(request.Previous()->FindInt32("glyphwise:font_index", &index), B_OK);
    EXPECT_EQ(index, 7);

    // One good answer, then three that each differ from it in a single point (what code, field
    // name, type code), and last a plain "no reply".
    BMessage good(B_MIME_DATA);
    good.AddData("image/png", B_MIME_TYPE, "png!", 4);
    BMessage wrongWhat(B_SIMPLE_DATA);
    wrongWhat.AddData("image/png", B_MIME_TYPE, "png!", 4);
    BMessage wrongField(B_MIME_DATA);
    wrongField.AddData("image/jpeg", B_MIME_TYPE, "jpg!", 4);
    BMessage wrongCode(B_MIME_DATA);
    wrongCode.AddData("image/png", B_RAW_TYPE, "png!", 4);
    BMessage noReply(B_NO_REPLY);
    std::string bytes;
    EXPECT_EQ(DragSession::DataFromAnswer(good, "image/png", bytes), B_OK);
    EXPECT_EQ(bytes, "png!");
    for (const BMessage* answer : {&wrongWhat, &wrongField, &wrongCode, &noReply})
        EXPECT_EQ(DragSession::DataFromAnswer(*answer, "image/png", bytes), B_ERROR) << answer->what;

    // The request never reached the handler: the file goes.
    FileDelivery lost;
    ASSERT_EQ(session.BeginDirectSave(FileUriFromPath(fFolder / "lost.png"), lost), DirectSaveAnswer::Success);
    // The file exists as soon as the first half succeeds, before any request has been sent, so
    // each begun delivery needs its Finish.
    EXPECT_EQ(CountEntries(fFolder.Path()), 1);
    EXPECT_EQ(lost.Finish(B_BAD_PORT_ID), B_BAD_PORT_ID);
    EXPECT_EQ(CountEntries(fFolder.Path()), 0);
    // No answer in time: the handler may still write, so the file stays.
    FileDelivery late;
    ASSERT_EQ(session.BeginDirectSave(FileUriFromPath(fFolder / "late.png"), late), DirectSaveAnswer::Success);
    EXPECT_EQ(late.Finish(B_TIMED_OUT), B_TIMED_OUT);
    EXPECT_EQ(CountEntries(fFolder.Path()), 1);
    // Refusals need no request at all.
    FileDelivery refused;
    EXPECT_EQ(session.BeginDirectSave("file://otherhost/tmp/x.png", refused), DirectSaveAnswer::Failure);
    EXPECT_EQ(session.BeginDirectSave(FileUriFromPath(fFolder / ".."), refused), DirectSaveAnswer::Error);
    // No message was sent in this test, so the handler must have seen nothing; building a request
    // does not deliver it.
    EXPECT_TRUE(fHandler->Seen().empty());
}

// A drop ends the drag whether it was taken or refused, so each one below needs a StartDragSession
// of its own.
TEST_F(DragSessionTest, ScriptedTargetsOnTheHeadlessScreenTakeTheDrag)
{
    ASSERT_EQ(headless::Start(), B_OK);
    BMessage drag = ProgramDrag({"image/jpeg", "image/png"});

    StartDragSession(drag, Handler());
    // The target goes through its own list: image/bmp is not offered, so image/jpeg, the next, is
    // taken although the drag would put PNG first.
    headless::PickingTarget::Drop picked = headless::DropOnPickingTarget({"image/bmp", "image/jpeg", "image/png"});
    EXPECT_EQ(picked.status, B_OK);
    EXPECT_EQ(picked.type, "image/jpeg") << "the target's order, not the drag's";
    EXPECT_EQ(picked.bytes, "picture as image/jpeg");
    EXPECT_EQ(CurrentDragSession(), nullptr) << "the drop ends the drag";

    StartDragSession(drag, Handler());
    headless::DirectSaveTarget::Drop saved = headless::DropOnDirectSaveTarget(fFolder.Path());
    EXPECT_EQ(saved.answer, DirectSaveAnswer::Success);
    EXPECT_EQ(saved.suggestedName, "Glyphwise_image_clip.png");
    EXPECT_EQ(ReadFile(fFolder / "Glyphwise_image_clip.png"), "picture as image/png");

    StartDragSession(drag, Handler());
    saved = headless::DropOnDirectSaveTarget(fFolder.Path());
    EXPECT_EQ(saved.answer, DirectSaveAnswer::Success);
    EXPECT_EQ(saved.savedPath, fFolder / "Glyphwise_image_clip 1.png") << "a second drop takes a free name";

    // The answers come through the display thread; refusals too.
    StartDragSession(drag, BMessenger());
    saved = headless::DropOnDirectSaveTarget(fFolder.Path());
    EXPECT_EQ(saved.answer, DirectSaveAnswer::Error) << "the reply handler is gone";
    EXPECT_EQ(CountEntries(fFolder.Path()), 2) << "and the file made for it went again";
    StartDragSession(drag, Handler());
    saved = headless::DropOnDirectSaveTarget(fFolder.Path(), "..");
    EXPECT_EQ(saved.answer, DirectSaveAnswer::Error);
    StartDragSession(drag, Handler());
    headless::PickingTarget::Drop unoffered = headless::DropOnPickingTarget({"image/gif"});
    EXPECT_TRUE(unoffered.type.empty());
    EXPECT_EQ(unoffered.status, B_ERROR);
    // One conversion and two direct saves. The drop with the empty messenger had no handler to
    // reach, and the last two were refused before a request went out.
    EXPECT_EQ(fHandler->Seen().size(), 3u) << "only the three drops that were taken asked the handler";

    headless::PickingTarget::Drop none = headless::DropOnPickingTarget({"image/png"});
    EXPECT_EQ(none.status, B_ERROR) << "no drag under way";
    EXPECT_TRUE(none.type.empty());
    // The one fatal assertion in this test is at Start(), so a failed check later on still gets
    // here and stops the screen.
    headless::Stop();
}

} // namespace
