/*
 * Exercises BFile, BDirectory and BNodeInfo against real files and compares the results with what
 * plain POSIX calls or whole-file reads see. The file and directory tests work below fRoot from
 * the shared fixture and expect a directory named sub to exist there already. The type attribute
 * test makes its own temporary folder and runs once per base location. Many steps build on the
 * state left by earlier ones, such as file contents, seek position or directory entries, so their
 * order matters.
 */
#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <NodeInfo.h>
#include <Path.h>

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "StorageTempTest.h"

namespace {

// The count includes the dot entries and the descriptor that opendir itself uses, so a single
// result means little. That surplus is the same on every call, which makes the difference between
// two calls meaningful. If the directory cannot be opened the result is 0.
int CountOpenDescriptors()
{
    int count = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (readdir(fds) != nullptr)
            count++;
        closedir(fds);
    }
    return count;
}

using FileTest = StorageTempTest;

TEST_F(FileTest, OpenModes)
{
    struct Case {
        const char* name;
        bool exists;
        uint32 mode;
        status_t status;
        // A null pointer skips the content check, for cases where no file comes into being.
        const char* after;   // content after writing "NEW" (when writable)
    };
    // Writing "NEW" at offset 0 of "old-content" replaces three bytes and gives "NEW-content",
    // erasing first leaves "NEW", and opening at the end gives "old-contentNEW". Cases that fail
    // to open or refuse the write expect the old text untouched. O_ACCMODE sets all the access
    // bits at once, which is none of the three valid access modes.
    const Case cases[] = {
        {"read missing", false, B_READ_ONLY, B_ENTRY_NOT_FOUND, nullptr},
        {"write missing", false, B_WRITE_ONLY, B_ENTRY_NOT_FOUND, nullptr},
        {"create missing", false, B_WRITE_ONLY | B_CREATE_FILE, B_OK, "NEW"},
        {"create keeps the rest", true, B_WRITE_ONLY | B_CREATE_FILE, B_OK, "NEW-content"},
        {"erase", true, B_WRITE_ONLY | B_ERASE_FILE, B_OK, "NEW"},
        {"exclusive over existing", true, B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS,
         B_FILE_EXISTS, "old-content"},
        {"exclusive new", false, B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS, B_OK, "NEW"},
        {"append", true, B_WRITE_ONLY | B_OPEN_AT_END, B_OK, "old-contentNEW"},
        {"read-write", true, B_READ_WRITE, B_OK, "NEW-content"},
        {"read only refuses writes", true, B_READ_ONLY, B_OK, "old-content"},
        {"unknown mode bits", true, 0x40000000 | B_READ_ONLY, B_BAD_VALUE, "old-content"},
        {"no access mode", true, O_ACCMODE, B_BAD_VALUE, "old-content"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = fRoot + "/file";
        // Removes what the previous case left, so each case starts from either no file or the
        // known old text.
        unlink(path.c_str());
        if (c.exists)
            WriteWhole(path, "old-content");

        BFile file(path.c_str(), c.mode);
        ASSERT_EQ(file.InitCheck(), c.status);
        if (c.status == B_OK) {
            ssize_t written = file.Write("NEW", 3);
            // A read-only open succeeds and the refusal comes at the write, unlike the failed
            // opens below, where the object stays uninitialised.
            EXPECT_EQ(written, file.IsWritable() ? 3 : ssize_t(B_NOT_ALLOWED));
        } else {
            EXPECT_EQ(file.Write("NEW", 3), B_NO_INIT);
        }
        if (c.after != nullptr) {
            // The BFile is still open here, so the written bytes must be visible to other readers
            // without waiting for a close.
            EXPECT_EQ(ReadWhole(path), c.after);
        }
    }

    BFile directory((fRoot + "/sub").c_str(), B_READ_ONLY);
    EXPECT_EQ(directory.InitCheck(), B_IS_A_DIRECTORY);
    BFile writeOnly((fRoot + "/w").c_str(), B_WRITE_ONLY | B_CREATE_FILE);
    char byte;
    EXPECT_EQ(writeOnly.Read(&byte, 1), B_NOT_ALLOWED);
    BFile unset;
    EXPECT_EQ(unset.InitCheck(), B_NO_INIT);
    EXPECT_EQ(unset.Read(&byte, 1), B_NO_INIT);
    EXPECT_EQ(unset.Seek(0, SEEK_SET), B_NO_INIT);
}

TEST_F(FileTest, WorksAsAPositionIO)
{
    BFile file((fRoot + "/io").c_str(), B_READ_WRITE | B_CREATE_FILE);
    ASSERT_EQ(file.InitCheck(), B_OK);
    // Calls go through the base class pointer to show that BFile works wherever a BPositionIO is
    // expected.
    BPositionIO* io = &file;

    EXPECT_EQ(io->WriteExactly("hello world", 11), B_OK);
    EXPECT_EQ(io->Position(), 11);
    EXPECT_EQ(io->WriteAt(0, "J", 1), 1);
    EXPECT_EQ(io->Position(), 11);   // WriteAt leaves the position alone
    char buffer[16] = {};
    // Asking for 16 bytes of an 11-byte file returns the short count. The rest of the zeroed
    // buffer ends the string.
    EXPECT_EQ(io->ReadAt(0, buffer, sizeof(buffer)), 11);
    EXPECT_STREQ(buffer, "Jello world");

    EXPECT_EQ(io->Seek(-5, SEEK_END), 6);
    // Without clearing, the five bytes read next would be followed by the old tail, giving "world
    // world".
    memset(buffer, 0, sizeof(buffer));
    EXPECT_EQ(io->ReadExactly(buffer, 5), B_OK);
    EXPECT_STREQ(buffer, "world");
    EXPECT_EQ(io->Read(buffer, 1), 0);   // at the end
    // Read reports the end of the file as 0, while ReadExactly treats missing bytes as an error.
    EXPECT_EQ(io->ReadExactly(buffer, 1), B_IO_ERROR);

    EXPECT_EQ(io->SetSize(5), B_OK);
    off_t size = 0;
    EXPECT_EQ(io->GetSize(&size), B_OK);
    EXPECT_EQ(size, 5);
    // The qualified call reaches the node's own GetSize, which must agree with the one from the
    // position interface.
    EXPECT_EQ(file.BNode::GetSize(&size), B_OK);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(io->Seek(2, SEEK_SET), 2);
    EXPECT_EQ(io->Seek(1, SEEK_CUR), 3);
    EXPECT_LT(io->Seek(-1, SEEK_SET), 0);
    EXPECT_EQ(io->Seek(0, 99), B_BAD_VALUE);
    EXPECT_EQ(io->SetSize(-1), B_BAD_VALUE);
    EXPECT_EQ(io->ReadAt(-1, buffer, 1), B_BAD_VALUE);
    // The rejected calls above must leave the content as SetSize(5) cut it.
    EXPECT_EQ(ReadWhole(fRoot + "/io"), "Jello");
    EXPECT_EQ(file.Sync(), B_OK);
}

TEST_F(FileTest, OpensByReferenceAndRelativeToADirectoryAndClosesOnDestruction)
{
    WriteWhole(fRoot + "/sub/data", "by ref");
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path((fRoot + "/sub/data").c_str(), &ref), B_OK);
    char buffer[8] = {};
    {
        BFile file(&ref, B_READ_ONLY);
        ASSERT_EQ(file.InitCheck(), B_OK);
        EXPECT_EQ(file.Read(buffer, 6), 6);
        EXPECT_STREQ(buffer, "by ref");
    }
    BDirectory directory((fRoot + "/sub").c_str());
    BFile relative(&directory, "data", B_READ_ONLY);
    EXPECT_EQ(relative.InitCheck(), B_OK);
    // An absolute path is accepted together with a directory.
    BFile absolute(&directory, (fRoot + "/sub/data").c_str(), B_READ_ONLY);
    EXPECT_EQ(absolute.InitCheck(), B_OK);
    // A null directory is an error; the name is not looked up in the current directory instead.
    BFile noDirectory(static_cast<const BDirectory*>(nullptr), "data", B_READ_ONLY);
    EXPECT_EQ(noDirectory.InitCheck(), B_BAD_VALUE);

    // The files opened above are still open and count in both totals. Losing one descriptor per
    // round would raise the second total by 50.
    int before = CountOpenDescriptors();
    for (int i = 0; i < 50; i++) {
        BFile file((fRoot + "/sub/data").c_str(), B_READ_ONLY);
        ASSERT_EQ(file.InitCheck(), B_OK);
        file.SetTo((fRoot + "/sub/data").c_str(), B_READ_WRITE);   // reopening closes first
    }
    EXPECT_EQ(CountOpenDescriptors(), before);
}

TEST_F(FileTest, DirectoryFromReferenceCreatesAndFindsFiles)
{
    entry_ref ref;
    ASSERT_EQ(get_ref_for_path((fRoot + "/sub").c_str(), &ref), B_OK);
    BDirectory directory(&ref);
    ASSERT_EQ(directory.InitCheck(), B_OK);

    BFile file;
    ASSERT_EQ(directory.CreateFile("made", &file), B_OK);
    EXPECT_EQ(file.Write("abc", 3), 3);
    EXPECT_EQ(ReadWhole(fRoot + "/sub/made"), "abc");
    // With the third argument true an existing file is an error and keeps its content; without it,
    // the call below empties the file. The file object may also be null when the caller just wants
    // the file made.
    EXPECT_EQ(directory.CreateFile("made", &file, true), B_FILE_EXISTS);
    EXPECT_EQ(ReadWhole(fRoot + "/sub/made"), "abc");
    EXPECT_EQ(directory.CreateFile("made", nullptr), B_OK);   // erases
    EXPECT_EQ(ReadWhole(fRoot + "/sub/made"), "");
    // Missing parent directories are not created.
    EXPECT_EQ(directory.CreateFile("nowhere/x", &file), B_ENTRY_NOT_FOUND);

    BDirectory inner;
    ASSERT_EQ(directory.CreateDirectory("inner", &inner), B_OK);
    EXPECT_EQ(directory.CreateDirectory("inner", nullptr), B_FILE_EXISTS);
    // Sits beside sub, not in it, so the Contains checks below can use a path that exists but lies
    // outside the directory.
    WriteWhole(fRoot + "/outside", "x");

    EXPECT_TRUE(directory.Contains("made"));
    EXPECT_TRUE(directory.Contains("made", B_FILE_NODE));
    EXPECT_FALSE(directory.Contains("made", B_DIRECTORY_NODE));
    EXPECT_TRUE(directory.Contains("inner", B_DIRECTORY_NODE));
    EXPECT_TRUE(directory.Contains((fRoot + "/sub/made").c_str()));
    EXPECT_FALSE(directory.Contains("missing"));
    EXPECT_FALSE(directory.Contains("../outside"));
    EXPECT_FALSE(directory.Contains((fRoot + "/outside").c_str()));

    BEntry entry;
    ASSERT_EQ(directory.FindEntry("made", &entry), B_OK);
    BPath path(&entry);
    EXPECT_EQ(std::string(path.Path()), fRoot + "/sub/made");
    EXPECT_EQ(directory.FindEntry("missing", &entry), B_ENTRY_NOT_FOUND);
    // GetEntry gives the entry of the directory itself, hence the path ending in sub.
    ASSERT_EQ(directory.GetEntry(&entry), B_OK);
    path.SetTo(&entry);
    EXPECT_EQ(std::string(path.Path()), fRoot + "/sub");

    // Entries come in no fixed order, so they are collected in a set. The exact match also shows
    // that the dot entries are left out.
    std::set<std::string> names;
    while (directory.GetNextEntry(&entry) == B_OK) {
        char name[B_FILE_NAME_LENGTH];
        ASSERT_EQ(entry.GetName(name), B_OK);
        names.insert(name);
    }
    EXPECT_EQ(names, (std::set<std::string>{"inner", "made"}));
    EXPECT_EQ(directory.CountEntries(), 2);
    // The loop ran to the end, and rewinding makes GetNextRef find an entry again.
    EXPECT_EQ(directory.Rewind(), B_OK);
    EXPECT_EQ(directory.GetNextRef(&ref), B_OK);

    EXPECT_EQ(BDirectory((fRoot + "/outside").c_str()).InitCheck(), B_NOT_A_DIRECTORY);
    EXPECT_EQ(BDirectory((fRoot + "/missing").c_str()).InitCheck(), B_ENTRY_NOT_FOUND);
    BDirectory unset;
    EXPECT_EQ(unset.CreateFile("x", &file), B_NO_INIT);
    EXPECT_FALSE(unset.Contains("x"));
}

// The type attribute on a temporary folder and on the build tree, which may be different
// file systems.
class NodeInfoTest : public testing::TestWithParam<const char*> {};

TEST_P(NodeInfoTest, TypeRoundTripThroughTheAttribute)
{
    std::string base = GetParam();
    // The word cwd stands for the current directory, which is known only at run time. getcwd with
    // a null buffer allocates the result, so it is copied into base before being freed.
    if (base == "cwd") {
        char* cwd = getcwd(nullptr, 0);
        base = cwd;
        free(cwd);
    }
    TempDir temp(base);
    ASSERT_TRUE(temp.Ok());
    std::string path = temp / "typed";
    BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE);
    ASSERT_EQ(file.InitCheck(), B_OK);
    BNodeInfo info(&file);
    ASSERT_EQ(info.InitCheck(), B_OK);

    status_t status = info.SetType("image/png");
    // Lack of attribute support on this file system skips the rest of the test; any other error is
    // a failure.
    if (status == B_UNSUPPORTED)
        GTEST_SKIP() << "no extended attributes on " << base;
    ASSERT_EQ(status, B_OK);

    char type[B_MIME_TYPE_LENGTH];
    ASSERT_EQ(info.GetType(type), B_OK);
    EXPECT_STREQ(type, "image/png");
    // Other programs read the freedesktop attribute: the bare text.
    char raw[64] = {};
    // The length is 9, the characters of "image/png" without a terminating null. The zeroed buffer
    // supplies the one the comparison needs.
    EXPECT_EQ(getxattr(path.c_str(), "user.mime_type", raw, sizeof(raw)), 9);
    EXPECT_STREQ(raw, "image/png");

    // A reader through another node sees the same type.
    BNode node(path.c_str());
    BNodeInfo other(&node);
    ASSERT_EQ(other.GetType(type), B_OK);
    EXPECT_STREQ(type, "image/png");

    // This many characters plus the terminator would not fit a buffer of B_MIME_TYPE_LENGTH, the
    // size passed to GetType above.
    std::string tooLong(B_MIME_TYPE_LENGTH, 'x');
    EXPECT_EQ(info.SetType(tooLong.c_str()), B_BAD_VALUE);
    // A null type removes the attribute, so the next read finds no entry. The null buffer is
    // reported as a bad value even though the attribute is gone by then.
    EXPECT_EQ(info.SetType(nullptr), B_OK);
    EXPECT_EQ(info.GetType(type), B_ENTRY_NOT_FOUND);
    EXPECT_EQ(info.GetType(nullptr), B_BAD_VALUE);

    BNode unset;
    EXPECT_EQ(BNodeInfo(&unset).SetType("text/plain"), B_NO_INIT);
    EXPECT_EQ(BNodeInfo(nullptr).InitCheck(), B_BAD_VALUE);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, NodeInfoTest, testing::Values("/tmp", "cwd"));

} // namespace
