// Drops of files from other programs: the URI list as it comes, and the message the window gets
// (an entry_ref per local file, every other URI as it came).
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include <AppDefs.h>
#include <Entry.h>
#include <Path.h>

#include "display/FileDrop.h"

using namespace kit::display;

namespace {

// Feeds URI list text straight to SplitUriList and FileDropMessage, with no display server
// running, and compares the results with short expected lists. Splitting is checked first by
// itself; the later tests go through the whole path from text to message and look at the "refs"
// and "be:url" fields. The host name read here goes into one row of the table, so that row fits
// the machine the test runs on.
std::string ThisHost()
{
    char name[256] = {};
    // The zero-filled buffer and the size less one keep the name terminated even when it is cut
    // short.
    gethostname(name, sizeof(name) - 1);
    return name;
}

TEST(FileDropTest, UriListLinesCommentsAndLineEnds)
{
    EXPECT_EQ(SplitUriList("file:///a\r\nfile:///b\r\n"), (std::vector<std::string>{"file:///a", "file:///b"}));
    // A comment line and a blank line give no entry, a bare "\n" ends a line too, and the last
    // line counts without any line end.
    EXPECT_EQ(SplitUriList("# a comment\r\n\r\nfile:///a\nfile:///b"),
        (std::vector<std::string>{"file:///a", "file:///b"}));
    // The length is given because a plain literal would stop at the first NUL: 9 characters,
    // "\r\n" and two NULs make 13.
    EXPECT_EQ(SplitUriList(std::string("file:///a\r\n\0\0", 13)), (std::vector<std::string>{"file:///a"}));
    EXPECT_TRUE(SplitUriList("").empty());
    EXPECT_TRUE(SplitUriList("\r\n# only\r\n").empty());
}

// Each URI decoded strictly: a local file becomes a reference to its path, anything else is
// passed on as it came.
TEST(FileDropTest, OnlyLocalFileUrisBecomeReferences)
{
    struct Case {
        std::string uri;
        std::string path;   // empty: not a local file
    };
    const std::string host = ThisHost();
    const Case cases[] = {
        {"file:///tmp/Font.ttf", "/tmp/Font.ttf"},
        {"FILE:///tmp/Font.ttf", "/tmp/Font.ttf"},
        {"file://localhost/tmp/Font.ttf", "/tmp/Font.ttf"},
        {"file://LocalHost/tmp/Font.ttf", "/tmp/Font.ttf"},
        {"file://" + host + "/tmp/Font.ttf", "/tmp/Font.ttf"},
        {"file:/tmp/Font.ttf", "/tmp/Font.ttf"},
        {"file:///tmp/My%20Font%c3%a9.ttf", "/tmp/My Font\xc3\xa9.ttf"},
        {"file:///tmp//Font.ttf", "/tmp/Font.ttf"},
        {"file://elsewhere.example/tmp/Font.ttf", ""},
        {"http://example.com/Font.ttf", ""},
        {"https://localhost/tmp/Font.ttf", ""},
        {"smb://server/share/Font.ttf", ""},
        {"/tmp/Font.ttf", ""},
        {"file://tmp/Font.ttf", ""},                  // "tmp" is a host
        {"file:///tmp/../etc/Font.ttf", ""},
        {"file:///tmp/./Font.ttf", ""},
        {"file:///tmp/%2e%2e/Font.ttf", ""},
        {"file:///tmp/a%2Fb.ttf", ""},                // "/" inside a name
        {"file:///tmp/a%00b.ttf", ""},
        {"file:///tmp/bad%zz.ttf", ""},
        {"file:///tmp/bad%4.ttf", ""},
        {"file:///tmp/Font.ttf?raw=1", ""},
        {"file:///tmp/Font.ttf#face", ""},
        {"file:///tmp/", ""},
        {"file://", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        BMessage drop = FileDropMessage(c.uri + "\r\n");
        EXPECT_EQ(drop.what, uint32(B_SIMPLE_DATA));
        entry_ref ref;
        const char* url = nullptr;
        if (c.path.empty()) {
            EXPECT_FALSE(drop.HasRef("refs"));
            // A fatal check, since building a std::string from a null url would be undefined.
            ASSERT_EQ(drop.FindString("be:url", &url), B_OK);
            EXPECT_EQ(std::string(url), c.uri);
        } else {
            EXPECT_FALSE(drop.HasString("be:url"));
            ASSERT_EQ(drop.FindRef("refs", &ref), B_OK);
            EXPECT_STREQ(BPath(&ref).Path(), c.path.c_str());
        }
    }
}

TEST(FileDropTest, ReferencesKeepTheListsOrder)
{
    // "b" stands before "a", so sorted references would fail, and the http entry between them
    // takes no index in "refs".
    BMessage drop = FileDropMessage("file:///tmp/b.ttf\r\nhttp://x/y.ttf\r\nfile:///tmp/a.ttf\r\n");
    entry_ref first, second;
    ASSERT_EQ(drop.FindRef("refs", 0, &first), B_OK);
    ASSERT_EQ(drop.FindRef("refs", 1, &second), B_OK);
    EXPECT_STREQ(first.name, "b.ttf");
    EXPECT_STREQ(second.name, "a.ttf");
    EXPECT_TRUE(drop.HasString("be:url"));
}

} // namespace
