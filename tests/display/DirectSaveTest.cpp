// Direct save: which URIs a drop target may send, where the file goes and what it is written as.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "display/DirectSave.h"

using namespace kit::display;

using kit::display::testing::ReadFile;
using kit::display::testing::ScratchFolder;

namespace {

// Uses lstat, so a symbolic link counts as present even when it points nowhere; stat would follow
// it and report such a link as missing.
bool Exists(const std::string& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Creates the file or empties and rewrites the one already there. O_TRUNC keeps the existing file
// rather than putting a new one in its place, which the RemoveIfEmpty test relies on. A failed
// ASSERT here leaves only this helper: the calling test is marked failed but runs on.
void WriteFile(const std::string& path, const std::string& content)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    // Empty content passes too: write returns 0, which equals the size. A short write counts as a
    // failure.
    ASSERT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
}

std::string Hostname()
{
    char name[HOST_NAME_MAX + 1] = {};
    // Passes one byte less than the zeroed buffer holds, so the last byte stays NUL even if a long
    // name is cut off without a terminator.
    gethostname(name, sizeof(name) - 1);
    return name;
}

TEST(FileUri, AcceptsLocalFileUrisAndDecodesThem)
{
    struct Case {
        std::string uri, folder, name;
    } cases[] = {
        {"file:///tmp/clip.png", "/tmp", "clip.png"},
        {"file://localhost/tmp/clip.png", "/tmp", "clip.png"},
        {"FILE://LocalHost/tmp/clip.png", "/tmp", "clip.png"},
        {"file://" + Hostname() + "/tmp/clip.png", "/tmp", "clip.png"},
        {"file:/tmp/clip.png", "/tmp", "clip.png"},
        {"file:///clip.png", "/", "clip.png"},
        {"file:///home/a%20b/My%20Clip.png", "/home/a b", "My Clip.png"},
        {"file:///tmp/%e3%81%82.png", "/tmp", "\xe3\x81\x82.png"},
        {"file:///tmp/%EF%BF%BD%F0%9F%98%80.png", "/tmp", "\xef\xbf\xbd\xf0\x9f\x98\x80.png"},
        {"file:///tmp/a%09b/clip.png", "/tmp/a\tb", "clip.png"},   // the folder exists already
        {"file:///tmp//x//clip.png", "/tmp/x", "clip.png"},
        {"file:///tmp/.hidden", "/tmp", ".hidden"},
        {"file:///tmp/...", "/tmp", "..."},
        // Some targets end the value with a NUL or a line end.
        {std::string("file:///tmp/clip.png\0", 21), "/tmp", "clip.png"},
        {"file:///tmp/clip.png\r\n", "/tmp", "clip.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        FileUriTarget target;
        // ASSERT rather than EXPECT: after a refusal the target holds nothing worth comparing, so
        // the first URI refused ends the test.
        ASSERT_EQ(ParseFileUri(c.uri, target), B_OK);
        EXPECT_EQ(target.folder, c.folder);
        EXPECT_EQ(target.name, c.name);
    }
}

TEST(FileUri, RefusesWhatCouldLeaveTheNamedFolderOrIsNoLocalFile)
{
    struct Case {
        std::string uri;
        status_t status;
    } cases[] = {
        {"", B_BAD_VALUE},
        {"file:", B_BAD_VALUE},
        {"file://", B_BAD_VALUE},
        {"file:///", B_BAD_VALUE},                              // no name
        {"file:///tmp/", B_BAD_VALUE},                          // a folder, no name
        {"/tmp/clip.png", B_BAD_VALUE},                         // no scheme
        {"clip.png", B_BAD_VALUE},
        {"file:clip.png", B_BAD_VALUE},                         // relative
        {"file:tmp/clip.png", B_BAD_VALUE},
        {"http://localhost/tmp/clip.png", B_BAD_VALUE},
        {"file://otherhost/tmp/clip.png", B_NOT_ALLOWED},
        {"file://home/x.png", B_NOT_ALLOWED},                   // "home" is a host
        {"file://tmp", B_BAD_VALUE},
        {"file:///tmp/../etc/clip.png", B_BAD_VALUE},
        {"file:///tmp/a/../../clip.png", B_BAD_VALUE},
        {"file:///tmp/%2e%2e/clip.png", B_BAD_VALUE},
        {"file:///tmp/%2E%2E/clip.png", B_BAD_VALUE},
        {"file:///tmp/./clip.png", B_BAD_VALUE},
        {"file:///tmp/..", B_BAD_VALUE},
        {"file:///tmp/.", B_BAD_VALUE},
        {"file:///tmp/%2e%2e", B_BAD_VALUE},
        {"file:///tmp/a%2F..%2F..%2Fclip.png", B_BAD_VALUE},    // an escaped "/" inside a name
        {"file:///tmp/a%2fb.png", B_BAD_VALUE},
        {"file:///tmp/clip%00.png", B_BAD_VALUE},
        {std::string("file:///tmp/cl\0ip.png", 22), B_BAD_VALUE},
        {"file:///tmp/clip%.png", B_BAD_VALUE},                 // bad escapes
        {"file:///tmp/clip%zz.png", B_BAD_VALUE},
        {"file:///tmp/clip%4", B_BAD_VALUE},
        // Names with control characters or bytes that are not UTF-8.
        {"file:///tmp/%C2%E7%0C1V%7B.png%1B", B_BAD_VALUE},
        {"file:///tmp/a%01.png", B_BAD_VALUE},
        {"file:///tmp/a%09.png", B_BAD_VALUE},
        {"file:///tmp/a%0A.png", B_BAD_VALUE},
        {"file:///tmp/a\x1b.png", B_BAD_VALUE},
        {"file:///tmp/a%7F.png", B_BAD_VALUE},
        {"file:///tmp/a%C2%85.png", B_BAD_VALUE},              // C1: NEXT LINE
        {"file:///tmp/a%E9.png", B_BAD_VALUE},                 // Latin-1
        {"file:///tmp/a%FF.png", B_BAD_VALUE},
        {"file:///tmp/a%C0%AF.png", B_BAD_VALUE},              // an overlong "/"
        {"file:///tmp/a%ED%A0%80.png", B_BAD_VALUE},           // a surrogate
        {"file:///tmp/a%E3%81", B_BAD_VALUE},                  // cut short
        {"file:///tmp/clip.png?x=1", B_BAD_VALUE},
        {"file:///tmp/clip.png#top", B_BAD_VALUE},
        {"file:///" + std::string(3 * PATH_MAX, 'a'), B_NAME_TOO_LONG},
        {"file:///tmp/" + std::string(PATH_MAX, 'a'), B_NAME_TOO_LONG},
    };
    for (const Case& c : cases) {
        // Cut to 80 characters because the longest case runs to more than three times PATH_MAX.
        SCOPED_TRACE(c.uri.substr(0, 80));
        FileUriTarget target;
        EXPECT_EQ(ParseFileUri(c.uri, target), c.status);
        EXPECT_TRUE(target.folder.empty());
        EXPECT_TRUE(target.name.empty());
    }
}

TEST(FileUri, PathsRoundTripThroughTheirUris)
{
    // The paths hold characters that mean something in a URI. A literal "%41" must have its
    // percent sign escaped, or it would come back as "A", and a bare "#" or "?" would make the
    // parser refuse the URI.
    for (std::string path : {"/tmp/clip.png", "/tmp/a b/%41#?.png", "/tmp/\xe3\x81\x82 100%.png", "/x/y+z&~_-.png"}) {
        SCOPED_TRACE(path);
        std::string uri = FileUriFromPath(path);
        FileUriTarget target;
        ASSERT_EQ(ParseFileUri(uri, target), B_OK) << uri;
        // Joining with "/" gives the path back because none of these files lies directly in the
        // root, where the folder is itself "/".
        EXPECT_EQ(target.folder + "/" + target.name, path);
    }
    EXPECT_EQ(FileUriFromPath("/tmp/a b.png"), "file:///tmp/a%20b.png");
    // Checked as text only: the byte E9 is escaped as it stands, but the parser refuses names that
    // are not UTF-8, so this path could not make the round trip.
    EXPECT_EQ(FileUriFromPath("/tmp/\xe9-\xe3\x81\x82.png"), "file:///tmp/%E9-%E3%81%82.png");
}

// Only the last dot starts an extension, so "archive.tar.gz" becomes "archive.tar 1.gz". A dot at
// the very start does not count, which keeps ".hidden" whole.
TEST(FreeName, NumbersGoBeforeTheExtension)
{
    struct Case {
        const char* name;
        int32 number;
        const char* numbered;
    } cases[] = {
        {"clip.png", 1, "clip 1.png"},
        {"clip.png", 12, "clip 12.png"},
        {"clip", 2, "clip 2"},
        {"archive.tar.gz", 1, "archive.tar 1.gz"},
        {".hidden", 1, ".hidden 1"},
        {"clip.", 1, "clip. 1"},   // an empty extension is none
    };
    for (const Case& c : cases)
        EXPECT_EQ(NumberedName(c.name, c.number), c.numbered) << c.name;
}

TEST(CreateFreeFile, MakesTheNamedFileWhenItIsFree)
{
    ScratchFolder folder;
    CreatedFile created;
    ASSERT_EQ(CreateFreeFile(folder.Path(), "clip.png", created), B_OK);
    EXPECT_EQ(created.name, "clip.png");
    EXPECT_EQ(created.Path(), folder / "clip.png");
    struct stat info;
    // With lstat a symbolic link would show as a link and fail the S_ISREG check, so the name must
    // belong to a real file.
    ASSERT_EQ(lstat((folder / "clip.png").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_size, 0);
}

// Fills the plain name and numbers 1 to 3 with a file, a link to a file, a dangling link and a
// folder. Each must count as taken, so the search ends at "clip 4.png".
TEST(CreateFreeFile, NeverWritesOverWhatIsThere)
{
    ScratchFolder folder;
    ScratchFolder elsewhere;
    WriteFile(folder / "clip.png", "mine");
    WriteFile(elsewhere / "victim", "precious");
    // A symbolic link in the file's place, whether it points at a file or nowhere, is taken too.
    ASSERT_EQ(symlink((elsewhere / "victim").c_str(), (folder / "clip 1.png").c_str()), 0);
    // A create that followed this link would succeed and make "nothing" in the other folder; the
    // last check of the test looks for that.
    ASSERT_EQ(symlink((elsewhere / "nothing").c_str(), (folder / "clip 2.png").c_str()), 0);
    ASSERT_EQ(mkdir((folder / "clip 3.png").c_str(), 0755), 0);

    CreatedFile created;
    ASSERT_EQ(CreateFreeFile(folder.Path(), "clip.png", created), B_OK);
    EXPECT_EQ(created.name, "clip 4.png");
    EXPECT_EQ(ReadFile(folder / "clip.png"), "mine");
    EXPECT_EQ(ReadFile(elsewhere / "victim"), "precious");
    EXPECT_FALSE(Exists(elsewhere / "nothing"));
}

// The folder must be an absolute path to an existing folder, and the name a single component that
// passes the same character rules as a URI's. The name is checked here as well because it need not
// have come through ParseFileUri.
TEST(CreateFreeFile, TheFolderMustExistAndBeAFolder)
{
    ScratchFolder folder;
    ScratchFolder real;
    WriteFile(folder / "file", "x");
    ASSERT_EQ(symlink(real.Path().c_str(), (folder / "link").c_str()), 0);
    struct Case {
        std::string folder, name;
        status_t status;
    } cases[] = {
        {folder / "missing", "clip.png", B_ENTRY_NOT_FOUND},
        {folder / "file", "clip.png", B_NOT_A_DIRECTORY},
        {"relative", "clip.png", B_BAD_VALUE},
        {"", "clip.png", B_BAD_VALUE},
        {folder.Path(), "", B_BAD_VALUE},
        {folder.Path(), "..", B_BAD_VALUE},
        {folder.Path(), ".", B_BAD_VALUE},
        {folder.Path(), "clip\x1b.png", B_BAD_VALUE},
        {folder.Path(), "clip\xe9.png", B_BAD_VALUE},
        {folder.Path(), "a/b.png", B_BAD_VALUE},
        {folder.Path(), std::string(NAME_MAX + 1, 'a'), B_NAME_TOO_LONG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " | " + c.name.substr(0, 40));
        CreatedFile created;
        EXPECT_EQ(CreateFreeFile(c.folder, c.name, created), c.status);
        // After a refusal the result must hold no file, so a caller can test it without looking at
        // the status.
        EXPECT_FALSE(created.file);
    }
    // A folder reached through a symbolic link is the folder it names.
    CreatedFile created;
    ASSERT_EQ(CreateFreeFile(folder / "link", "clip.png", created), B_OK);
    char resolved[PATH_MAX];
    // The scratch folder's own path may run through symbolic links, so it is resolved before the
    // comparison with the folder reported.
    ASSERT_NE(realpath(real.Path().c_str(), resolved), nullptr);
    EXPECT_EQ(created.folder, resolved);
    EXPECT_TRUE(Exists(real / "clip.png"));
}

TEST(CreateFreeFile, AFolderNobodyMayWriteIntoRefuses)
{
    ScratchFolder folder;
    // Mode 0555 leaves out the write bit, which is enough to stop an ordinary user from creating
    // files inside.
    ASSERT_EQ(mkdir((folder / "locked").c_str(), 0555), 0);
    // Root writes into any ordinary folder, but not into sysfs.
    std::string locked = geteuid() == 0 ? "/sys" : folder / "locked";
    struct stat info;
    if (stat(locked.c_str(), &info) != 0)
        GTEST_SKIP() << "no folder closed to this user";
    CreatedFile created;
    // EXPECT lets the test go on after a failure, so the chmod below still runs.
    EXPECT_EQ(CreateFreeFile(locked, "glyphwise-clip.png", created), B_PERMISSION_DENIED);
    // Gives the write bit back, since anything inside the folder could not be deleted without it.
    chmod((folder / "locked").c_str(), 0755);
}

TEST(CreateFreeFile, RemoveIfEmptyTakesOnlyTheUntouchedFileItMade)
{
    ScratchFolder folder;
    {
        CreatedFile created;
        ASSERT_EQ(CreateFreeFile(folder.Path(), "empty.png", created), B_OK);
        EXPECT_TRUE(created.RemoveIfEmpty());
        EXPECT_FALSE(Exists(folder / "empty.png"));
    }
    {
        CreatedFile created;
        ASSERT_EQ(CreateFreeFile(folder.Path(), "written.png", created), B_OK);
        // Rewrites the very file that was created, so only its size has changed, from 0 to 4
        // bytes; that alone must keep it from being removed.
        WriteFile(folder / "written.png", "data");
        EXPECT_FALSE(created.RemoveIfEmpty());
        EXPECT_EQ(ReadFile(folder / "written.png"), "data");
    }
    {
        // Someone else's empty file now has the name: it stays.
        CreatedFile created;
        ASSERT_EQ(CreateFreeFile(folder.Path(), "replaced.png", created), B_OK);
        // Unlinking first makes the next write create a different file under the same name. It is
        // empty as well, so a check of name and size would delete it; RemoveIfEmpty has to tell
        // the two files apart by identity.
        ASSERT_EQ(unlink((folder / "replaced.png").c_str()), 0);
        WriteFile(folder / "replaced.png", "");
        EXPECT_FALSE(created.RemoveIfEmpty());
        EXPECT_TRUE(Exists(folder / "replaced.png"));
    }
}

TEST(FileTypeForName, ExtensionThenPngThenTheFirst)
{
    // PNG is third on purpose: when "clip.gif" yields image/png, the PNG fallback was used and not
    // the first entry, image/tiff.
    const std::vector<std::string> all = {"image/tiff", "image/jpeg", "image/png", "image/x-be-bitmap", "image/webp"};
    // JPEG comes second, so "clip.jpg" yielding image/jpeg shows that a matching extension goes
    // before the order of the list.
    const std::vector<std::string> noPng = {"image/tiff", "image/jpeg"};
    struct Case {
        const char* name;
        // A reference to one of the two lists above, which outlive the table.
        const std::vector<std::string>& types;
        const char* type;
    } cases[] = {
        {"clip.png", all, "image/png"},
        {"clip.PNG", all, "image/png"},
        {"clip.jpg", all, "image/jpeg"},
        {"clip.jpeg", all, "image/jpeg"},
        {"clip.tif", all, "image/tiff"},
        {"clip.bits", all, "image/x-be-bitmap"},
        {"clip.webp", all, "image/webp"},
        {"clip.gif", all, "image/png"},     // not offered: PNG
        {"clip", all, "image/png"},
        {".jpg", all, "image/png"},         // a hidden file, no extension
        {"clip.gif", noPng, "image/tiff"},  // no PNG: the first
        {"clip.jpg", noPng, "image/jpeg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileTypeForName(c.name, c.types), c.type) << c.name;
    // With nothing offered there is no first type to fall back on, and the answer is an empty
    // string.
    EXPECT_EQ(FileTypeForName("clip.png", {}), "");
}

} // namespace
