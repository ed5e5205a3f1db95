/*
 * Tests BPath and BEntry against real files in a temporary folder. The fixture builds on
 * StorageTempTest, which makes the root and an empty "sub", and adds a file beside it. The path
 * tests look at cleaning, joining and resolving names, the entry tests at references, links,
 * renaming and removal. Expected paths are built from fRoot, which has its links resolved, so they
 * can be compared as plain text with what the kit reports.
 */
#include <Directory.h>
#include <Entry.h>
#include <Path.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "StorageTempTest.h"

namespace {

// The folder holds a file beside "sub".
class StorageWithFileTest : public StorageTempTest {
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns from that function alone; this macro makes the
        // failure stop here as well, before a file is written under an unset root.
        ASSERT_NO_FATAL_FAILURE(StorageTempTest::SetUp());
        WriteWhole(fRoot + "/file", "content");
    }
};

using PathTest = StorageWithFileTest;

TEST_F(PathTest, SetToBuildsCleanAbsolutePaths)
{
    struct Case {
        const char* path;
        const char* leaf;
        bool normalize;
        status_t status;
        std::string expected;   // relative to the temp root when not starting with '/'
    };
    std::string r = fRoot;
    // The cases separate cleaning text from looking at the disk. "/nowhere/at/all" passes although
    // nothing is there, while "/nowhere/../x/y" and a normalized "/nowhere/x" fail because their
    // directory has to be found. The last component may be missing, as "sub" with "new" shows. An
    // absolute leaf is refused.
    const Case cases[] = {
        {"/usr/lib", nullptr, false, B_OK, "/usr/lib"},
        {"/usr//lib/", nullptr, false, B_OK, "/usr/lib"},
        {"/usr", "lib/x", false, B_OK, "/usr/lib/x"},
        {"/", nullptr, false, B_OK, "/"},
        {"/nowhere/at/all", nullptr, false, B_OK, "/nowhere/at/all"},
        {"relative/leaf", nullptr, false, B_OK, "relative/leaf"},
        {"sub/../file", nullptr, false, B_OK, "file"},
        {"sub/./new", nullptr, false, B_OK, "sub/new"},
        {"sub", "new", true, B_OK, "sub/new"},
        {"/nowhere/../x/y", nullptr, false, B_ENTRY_NOT_FOUND, ""},
        {"/nowhere/x", nullptr, true, B_ENTRY_NOT_FOUND, ""},
        {"/usr", "/abs", false, B_BAD_VALUE, ""},
        {"", nullptr, false, B_BAD_VALUE, ""},
        {nullptr, nullptr, false, B_BAD_VALUE, ""},
    };
    // The relative cases depend on the current directory, which the whole process shares, so it is
    // kept here and put back at the end. With a null buffer getcwd allocates the string, hence the
    // free.
    char* saved = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(fRoot.c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path != nullptr ? c.path : "(null)") + " + "
                     + (c.leaf != nullptr ? c.leaf : "(null)"));
        BPath path;
        EXPECT_EQ(path.SetTo(c.path, c.leaf, c.normalize), c.status);
        EXPECT_EQ(path.InitCheck(), c.status);
        if (c.status == B_OK) {
            std::string expected = c.expected[0] == '/' ? c.expected : r + "/" + c.expected;
            EXPECT_STREQ(path.Path(), expected.c_str());
        } else {
            // A failed SetTo leaves no path behind, not even the text it was given.
            EXPECT_EQ(path.Path(), nullptr);
            EXPECT_EQ(path.Leaf(), nullptr);
        }
    }
    ASSERT_EQ(chdir(saved), 0);
    free(saved);
}

TEST_F(PathTest, NormalizeResolvesLinkedDirectories)
{
    ASSERT_EQ(symlink((fRoot + "/sub").c_str(), (fRoot + "/link").c_str()), 0);
    // Only the directory part is resolved, so "leaf" need not exist: "link" becomes "sub" and the
    // leaf is added to it.
    BPath path((fRoot + "/link").c_str(), "leaf", true);
    ASSERT_EQ(path.InitCheck(), B_OK);
    EXPECT_EQ(std::string(path.Path()), fRoot + "/sub/leaf");

    // Without normalising, a plain path keeps its link.
    path.SetTo((fRoot + "/link").c_str(), "leaf");
    EXPECT_EQ(std::string(path.Path()), fRoot + "/link/leaf");
}

TEST_F(PathTest, LeafParentAndAppend)
{
    BPath path("/usr/lib");
    EXPECT_STREQ(path.Leaf(), "lib");
    BPath parent;
    ASSERT_EQ(path.GetParent(&parent), B_OK);
    EXPECT_STREQ(parent.Path(), "/usr");
    // The object is its own destination here, so its old path must be read before it is replaced.
    ASSERT_EQ(parent.GetParent(&parent), B_OK);
    EXPECT_STREQ(parent.Path(), "/");
    // The root has an empty leaf, not a null one, and asking for its parent is an error.
    EXPECT_STREQ(parent.Leaf(), "");
    EXPECT_EQ(parent.GetParent(&parent), B_ENTRY_NOT_FOUND);

    EXPECT_EQ(path.Append("x//y"), B_OK);
    EXPECT_STREQ(path.Path(), "/usr/lib/x/y");
    // Unlike a failed SetTo, a refused Append keeps the path as it was.
    EXPECT_EQ(path.Append("/abs"), B_BAD_VALUE);
    EXPECT_STREQ(path.Path(), "/usr/lib/x/y");

    // Arguments taken from the path itself.
    ASSERT_EQ(path.SetTo(path.Path(), path.Leaf()), B_OK);
    // The old "/usr/lib/x/y" joined with its own leaf "y". This holds only if the old text stays
    // intact until the new one is built.
    EXPECT_STREQ(path.Path(), "/usr/lib/x/y/y");

    BPath empty;
    EXPECT_EQ(empty.InitCheck(), B_NO_INIT);
    EXPECT_EQ(empty.Path(), nullptr);
    EXPECT_EQ(empty.Append("x"), B_BAD_VALUE);
    EXPECT_EQ(empty.GetParent(&parent), B_NO_INIT);
}

TEST_F(PathTest, FromReferenceAndDirectory)
{
    entry_ref ref;
    // "new" does not exist; a reference needs just the directory that would hold it.
    ASSERT_EQ(get_ref_for_path((fRoot + "/sub/new").c_str(), &ref), B_OK);
    BPath path(&ref);
    ASSERT_EQ(path.InitCheck(), B_OK);
    EXPECT_EQ(std::string(path.Path()), fRoot + "/sub/new");

    BDirectory directory((fRoot + "/sub").c_str());
    ASSERT_EQ(path.SetTo(&directory, "leaf"), B_OK);
    EXPECT_EQ(std::string(path.Path()), fRoot + "/sub/leaf");

    entry_ref bad;
    EXPECT_EQ(path.SetTo(&bad), B_BAD_VALUE);
    // The directory in this copy is still good. The name alone causes the refusal, since its
    // slashes and dots would lead out of "sub".
    entry_ref escaping(ref);
    escaping.set_name("../../etc");
    EXPECT_EQ(path.SetTo(&escaping), B_BAD_VALUE);
    // The cast picks the entry_ref overload for the null pointer.
    EXPECT_EQ(path.SetTo(static_cast<const entry_ref*>(nullptr)), B_BAD_VALUE);
}

using EntryTest = StorageWithFileTest;

TEST_F(EntryTest, AbstractEntriesNeedAnExistingDirectory)
{
    BEntry entry((fRoot + "/sub/not-yet").c_str());
    EXPECT_EQ(entry.InitCheck(), B_OK);
    EXPECT_FALSE(entry.Exists());

    BEntry missing((fRoot + "/nowhere/not-yet").c_str());
    EXPECT_EQ(missing.InitCheck(), B_ENTRY_NOT_FOUND);
    EXPECT_FALSE(missing.Exists());
    entry_ref ref;
    // The entry failed to initialise, so later calls report B_NO_INIT and not the first error
    // again.
    EXPECT_EQ(missing.GetRef(&ref), B_NO_INIT);
    EXPECT_EQ(get_ref_for_path((fRoot + "/nowhere/x").c_str(), &ref), B_ENTRY_NOT_FOUND);

    BEntry file((fRoot + "/file").c_str());
    EXPECT_TRUE(file.Exists());
    EXPECT_TRUE(file.IsFile());
    off_t size = 0;
    EXPECT_EQ(file.GetSize(&size), B_OK);
    // The fixture wrote "content", which is 7 bytes.
    EXPECT_EQ(size, 7);
}

TEST_F(EntryTest, ReferenceNameAndParent)
{
    BEntry entry((fRoot + "/sub/../file").c_str());
    ASSERT_EQ(entry.InitCheck(), B_OK);

    entry_ref ref;
    ASSERT_EQ(entry.GetRef(&ref), B_OK);
    struct stat directory;
    ASSERT_EQ(stat(fRoot.c_str(), &directory), 0);
    // A reference names its directory by device and inode, so both are compared with what stat
    // says about the root. The ".." in the entry's path has to be gone by then: the directory is
    // the root and not "sub".
    EXPECT_EQ(ref.device, directory.st_dev);
    EXPECT_EQ(ref.directory, directory.st_ino);
    EXPECT_STREQ(ref.name, "file");
    EXPECT_EQ(std::string(ref.directory_path), fRoot);

    BEntry again(&ref);
    EXPECT_TRUE(again == entry);

    char name[B_FILE_NAME_LENGTH];
    ASSERT_EQ(entry.GetName(name), B_OK);
    EXPECT_STREQ(name, "file");

    BEntry parent;
    ASSERT_EQ(entry.GetParent(&parent), B_OK);
    BPath parentPath;
    ASSERT_EQ(parent.GetPath(&parentPath), B_OK);
    EXPECT_EQ(std::string(parentPath.Path()), fRoot);
    BDirectory parentDirectory;
    ASSERT_EQ(entry.GetParent(&parentDirectory), B_OK);
    EXPECT_TRUE(parentDirectory.Contains("file", B_FILE_NODE));

    BEntry root("/");
    EXPECT_EQ(root.GetParent(&parent), B_ENTRY_NOT_FOUND);
}

TEST_F(EntryTest, TraverseFollowsLinks)
{
    // The targets are relative, so they are looked up from the folder that holds the links, not
    // from the current directory.
    ASSERT_EQ(symlink("file", (fRoot + "/link").c_str()), 0);
    ASSERT_EQ(symlink("gone", (fRoot + "/dangling").c_str()), 0);

    BEntry link((fRoot + "/link").c_str());
    EXPECT_TRUE(link.IsSymLink());
    BEntry target((fRoot + "/link").c_str(), true);
    EXPECT_TRUE(target.IsFile());
    BPath path(&target);
    EXPECT_EQ(std::string(path.Path()), fRoot + "/file");

    // Following a link without a target is no error: the entry stays on the link itself.
    BEntry dangling((fRoot + "/dangling").c_str(), true);
    EXPECT_EQ(dangling.InitCheck(), B_OK);
    EXPECT_TRUE(dangling.IsSymLink());
}

TEST_F(EntryTest, RenameAndRemove)
{
    WriteWhole(fRoot + "/other", "other");
    BEntry entry((fRoot + "/file").c_str());

    // Without clobber an existing target stays as it was.
    EXPECT_EQ(entry.Rename("other"), B_FILE_EXISTS);
    EXPECT_EQ(ReadWhole(fRoot + "/other"), "other");
    EXPECT_EQ(ReadWhole(fRoot + "/file"), "content");

    // A relative name counts from the entry's own folder, and the entry moves along with the file,
    // as the path taken from it shows.
    EXPECT_EQ(entry.Rename("sub/moved"), B_OK);
    BPath path(&entry);
    EXPECT_EQ(std::string(path.Path()), fRoot + "/sub/moved");
    EXPECT_EQ(ReadWhole(fRoot + "/sub/moved"), "content");

    // With clobber the target is replaced. An absolute name is needed because the entry now sits
    // in "sub".
    EXPECT_EQ(entry.Rename((fRoot + "/other").c_str(), true), B_OK);
    EXPECT_EQ(ReadWhole(fRoot + "/other"), "content");
    EXPECT_FALSE(BEntry((fRoot + "/sub/moved").c_str()).Exists());
    // The failed rename leaves the entry usable, since the Remove after it still deletes the file.
    EXPECT_EQ(entry.Rename("nowhere/x"), B_ENTRY_NOT_FOUND);

    EXPECT_EQ(entry.Remove(), B_OK);
    EXPECT_FALSE(entry.Exists());
    // Removing the file makes the entry abstract again, not invalid, so a second Remove finds
    // nothing to delete.
    EXPECT_EQ(entry.InitCheck(), B_OK);
    EXPECT_EQ(entry.Remove(), B_ENTRY_NOT_FOUND);

    WriteWhole(fRoot + "/sub/keep", "x");
    BEntry full((fRoot + "/sub").c_str());
    // A folder is removed only when empty. "keep" is all it holds, as "moved" was renamed away
    // above.
    EXPECT_EQ(full.Remove(), B_DIRECTORY_NOT_EMPTY);
    ASSERT_EQ(BEntry((fRoot + "/sub/keep").c_str()).Remove(), B_OK);
    EXPECT_EQ(full.Remove(), B_OK);
    EXPECT_FALSE(full.Exists());
}

} // namespace
