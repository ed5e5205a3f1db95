// BClipboard without a screen: every clipboard is the program's own, shared by name.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include <Application.h>
#include <Clipboard.h>

namespace {

// Puts plain text on named clipboards and reads it back through other BClipboard objects, with the
// tests on one thread. Put and TextIn use Data() unchecked, and Data() is null without the lock,
// so each call sits between Lock and Unlock. Changes go through Put, then Commit publishes them or
// Revert discards them. Committed data lasts as long as the process, so each test uses its own
// names to keep results apart.
void Put(BClipboard& clipboard, const char* text)
{
    clipboard.Data()->AddData("text/plain", B_MIME_TYPE, text, static_cast<ssize_t>(strlen(text)));
}

// A missing entry gives "(none)", which keeps it distinct from an entry holding empty text.
std::string TextIn(BClipboard& clipboard)
{
    const void* data = nullptr;
    ssize_t size = 0;
    if (clipboard.Data()->FindData("text/plain", B_MIME_TYPE, &data, &size) != B_OK)
        return "(none)";
    // Put stores strlen bytes without the terminator, so the string must be built from the
    // returned size.
    return std::string(static_cast<const char*>(data), static_cast<size_t>(size));
}

} // namespace

TEST(Clipboard, NeedsTheLockForItsData)
{
    BClipboard clipboard("needs-lock");
    EXPECT_EQ(clipboard.Data(), nullptr);
    EXPECT_FALSE(clipboard.IsLocked());
    EXPECT_EQ(clipboard.Clear(), B_NOT_ALLOWED);
    EXPECT_EQ(clipboard.Commit(), B_NOT_ALLOWED);
    EXPECT_EQ(clipboard.Revert(), B_NOT_ALLOWED);

    ASSERT_TRUE(clipboard.Lock());
    ASSERT_TRUE(clipboard.Lock());
    EXPECT_NE(clipboard.Data(), nullptr);
    clipboard.Unlock();
    EXPECT_TRUE(clipboard.IsLocked()) << "one Unlock per Lock";
    clipboard.Unlock();
    EXPECT_FALSE(clipboard.IsLocked());
    EXPECT_EQ(clipboard.Data(), nullptr);
    EXPECT_STREQ(BClipboard(nullptr).Name(), "system");
}

TEST(Clipboard, CommitsAreSharedByNameAndRevertDropsChanges)
{
    BClipboard writer("shared-by-name");
    BClipboard reader("shared-by-name");
    BClipboard other("another-name");
    // Only growth from this baseline is checked, so the test doesn't depend on where the count
    // starts.
    uint32 before = writer.SystemCount();

    ASSERT_TRUE(writer.Lock());
    Put(writer, "committed");
    ASSERT_EQ(writer.Commit(), B_OK);
    EXPECT_EQ(writer.LocalCount(), writer.SystemCount());
    EXPECT_GT(writer.SystemCount(), before);
    // Changed but not committed: Revert brings back the committed data.
    writer.Clear();
    Put(writer, "uncommitted");
    ASSERT_EQ(writer.Revert(), B_OK);
    EXPECT_EQ(TextIn(writer), "committed");
    writer.Unlock();

    // The reader was built before the commit, so seeing "committed" proves that an existing object
    // picks up newer contents.
    ASSERT_TRUE(reader.Lock());
    EXPECT_EQ(TextIn(reader), "committed");
    EXPECT_EQ(reader.LocalCount(), writer.SystemCount());
    reader.Unlock();

    ASSERT_TRUE(other.Lock());
    EXPECT_EQ(TextIn(other), "(none)");
    other.Unlock();
}

TEST(Clipboard, CommitCanRefuseWhenAnotherCommitCameFirst)
{
    BClipboard first("fail-if-changed");
    BClipboard second("fail-if-changed");
    ASSERT_TRUE(first.Lock());
    ASSERT_TRUE(second.Lock());   // the same thread: the lock is recursive
    Put(second, "second");
    ASSERT_EQ(second.Commit(), B_OK);
    Put(first, "first");
    // With true, Commit refuses because second has committed since first took its lock. The stored
    // text stays "second" until Commit(false) overwrites it.
    EXPECT_EQ(first.Commit(true), B_ERROR);
    EXPECT_EQ(TextIn(second), "second");
    EXPECT_EQ(first.Commit(false), B_OK);
    second.Unlock();
    first.Unlock();

    BClipboard check("fail-if-changed");
    ASSERT_TRUE(check.Lock());
    EXPECT_EQ(TextIn(check), "first");
    check.Unlock();
}

TEST(Clipboard, TheApplicationMakesTheSystemClipboard)
{
    // Holds only while no BApplication exists, so a test that leaves one alive would break this
    // one.
    ASSERT_EQ(be_clipboard, nullptr);
    {
        BApplication app("application/x-vnd.test-clipboard");
        ASSERT_NE(be_clipboard, nullptr);
        EXPECT_STREQ(be_clipboard->Name(), "system");
        ASSERT_TRUE(be_clipboard->Lock());
        Put(*be_clipboard, "kept");
        EXPECT_EQ(be_clipboard->Commit(), B_OK);
        be_clipboard->Unlock();
    }
    EXPECT_EQ(be_clipboard, nullptr);
    // The data belongs to the clipboard, not to the object: it outlives be_clipboard.
    BClipboard system("system");
    ASSERT_TRUE(system.Lock());
    EXPECT_EQ(TextIn(system), "kept");
    system.Unlock();
}
