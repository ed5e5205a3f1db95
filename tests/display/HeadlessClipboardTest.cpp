// The clipboard on the headless screen, against its scripted other program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <Clipboard.h>

#include "display/headless/HeadlessControl.h"

using namespace kit::display;

namespace {

// Commits messages to the system clipboard and checks what a scripted other program can paste,
// then lets that program copy, clear or fall silent and checks what BClipboard reads back. Commit
// and Current each make their own BClipboard, so what passes between them goes through the shared
// clipboard and not through an object the test holds. SetUp starts the headless screen and
// TearDown stops it, and one test stops it midway to commit before a screen exists.
class HeadlessClipboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before Start so that no shared display server is still running when the headless
        // one comes up.
        DisplayServer::StopShared();
        ASSERT_EQ(headless::Start(), B_OK);
    }
    void TearDown() override { headless::Stop(); }

    // The assignment replaces the whole clipboard message, so fields of an earlier commit do not
    // survive. A failing ASSERT returns from this helper but not from the test that called it.
    static void Commit(const BMessage& data)
    {
        BClipboard clipboard("system");
        ASSERT_TRUE(clipboard.Lock());
        *clipboard.Data() = data;
        ASSERT_EQ(clipboard.Commit(), B_OK);
        clipboard.Unlock();
    }
    // The size leaves out the closing null; TextOf rebuilds the string from the stored size, so
    // the two round-trip exactly.
    static BMessage TextMessage(const std::string& text)
    {
        BMessage data;
        data.AddData("text/plain", B_MIME_TYPE, text.data(), static_cast<ssize_t>(text.size()));
        return data;
    }
    static BMessage Current()
    {
        BClipboard clipboard("system");
        EXPECT_TRUE(clipboard.Lock());
        // Copied while the lock is held, because the message behind Data() belongs to the
        // clipboard object, which is gone when this returns.
        BMessage data = *clipboard.Data();
        clipboard.Unlock();
        return data;
    }
    static int32 Int32Of(const BMessage& data, const char* name)
    {
        int32 value = -1;
        data.FindInt32(name, &value);
        return value;
    }
    static std::string TextOf(const BMessage& data)
    {
        const void* bytes = nullptr;
        ssize_t size = 0;
        // A marker instead of an empty string, so a missing field can be told from text that is
        // empty.
        if (data.FindData("text/plain", B_MIME_TYPE, &bytes, &size) != B_OK)
            return "(none)";
        return std::string(static_cast<const char*>(bytes), static_cast<size_t>(size));
    }
};

} // namespace

TEST_F(HeadlessClipboard, CopyAndPasteWithTheOtherProgram)
{
    Commit(TextMessage("コピーした文字"));
    std::string pasted;
    ASSERT_TRUE(headless::PeerPaste(&pasted));
    EXPECT_EQ(pasted, "コピーした文字");

    // While we own it, a paste sees every field of our own commit.
    BMessage ours = TextMessage("with extras");
    ours.AddInt32("glyphwise:extra", 7);
    Commit(ours);
    EXPECT_EQ(Int32Of(Current(), "glyphwise:extra"), 7);

    // The other program copies: the paste sees its text and nothing of ours.
    uint32 count = BClipboard("system").SystemCount();
    headless::PeerCopy("their text");
    BMessage theirs = Current();
    EXPECT_EQ(TextOf(theirs), "their text");
    EXPECT_FALSE(theirs.HasInt32("glyphwise:extra"));
    // The count was read before the other program copied, so a larger one shows that its copy
    // registered as a change.
    EXPECT_GT(BClipboard("system").SystemCount(), count);
    EXPECT_FALSE(headless::PeerPaste(&pasted)) << "we no longer own it";

    // Nobody owns it: nothing to paste.
    headless::PeerClear();
    EXPECT_TRUE(Current().IsEmpty());
}

TEST_F(HeadlessClipboard, CommitsWithoutTextOfferNothingButStayOurs)
{
    BMessage data;
    data.AddInt32("glyphwise:index", 3);
    Commit(data);
    std::string pasted;
    EXPECT_FALSE(headless::PeerPaste(&pasted));
    EXPECT_EQ(Int32Of(Current(), "glyphwise:index"), 3);
}

// Every B_MIME_TYPE field named like a MIME type is offered under that name, PNG first; binary
// bytes arrive whole. Other fields stay the program's own.
TEST_F(HeadlessClipboard, TypedDataIsOfferedUnderItsMimeType)
{
    // The lengths are spelled out because both strings hold zero bytes: taken as a C string, this
    // one would end after 6 of its 9 bytes.
    const std::string gif("GIF89a\0\x01\xff", 9);
    const std::string png("\x89PNG\r\n\x1a\n\0\0", 10);
    BMessage data = TextMessage("alt text");
    data.AddData("image/gif", B_MIME_TYPE, gif.data(), static_cast<ssize_t>(gif.size()));
    data.AddData("image/png", B_MIME_TYPE, png.data(), static_cast<ssize_t>(png.size()));
    // Three fields that must not be offered: a name without a slash, a type code other than
    // B_MIME_TYPE, and a name with a space in it.
    data.AddData("thumbnail", B_MIME_TYPE, "x", 1);
    data.AddData("image/raw", B_RAW_TYPE, "x", 1);
    data.AddData("image/ bad", B_MIME_TYPE, "x", 1);
    Commit(data);

    // The GIF was added first, so this order shows the PNG being moved ahead. The text is not in
    // this list and is pasted through PeerPaste below.
    EXPECT_EQ(headless::PeerTypes(), (std::vector<std::string>{"image/png", "image/gif"}));
    std::string pasted;
    ASSERT_TRUE(headless::PeerPasteData("image/png", &pasted));
    EXPECT_EQ(pasted, png);
    ASSERT_TRUE(headless::PeerPasteData("image/gif", &pasted));
    EXPECT_EQ(pasted, gif);
    EXPECT_FALSE(headless::PeerPasteData("image/raw", &pasted));
    ASSERT_TRUE(headless::PeerPaste(&pasted));
    EXPECT_EQ(pasted, "alt text");

    // Once the other program copies, we offer nothing any more.
    headless::PeerCopy("theirs");
    EXPECT_TRUE(headless::PeerTypes().empty());
    EXPECT_FALSE(headless::PeerPasteData("image/png", &pasted));
}

TEST_F(HeadlessClipboard, AnOwnerThatNeverAnswersLeavesNothingToPaste)
{
    headless::PeerCopy("never delivered");
    headless::PeerStopAnswering();
    EXPECT_TRUE(Current().IsEmpty());
    // The same copy becomes readable again without a new PeerCopy, so the failed paste did not
    // make us forget the owner.
    headless::PeerStopAnswering(false);
    EXPECT_EQ(TextOf(Current()), "never delivered");
}

TEST_F(HeadlessClipboard, WhatWasCommittedBeforeTheScreenOpenedIsOffered)
{
    // SetUp has already started the screen, so it is stopped here to make the commit happen
    // without one. TearDown then stops the second start.
    headless::Stop();
    BMessage data = TextMessage("early");
    data.AddData("image/png", B_MIME_TYPE, "png", 3);
    Commit(data);
    ASSERT_EQ(headless::Start(), B_OK);
    std::string pasted;
    ASSERT_TRUE(headless::PeerPaste(&pasted));
    EXPECT_EQ(pasted, "early");
    ASSERT_TRUE(headless::PeerPasteData("image/png", &pasted));
    EXPECT_EQ(pasted, "png");
}
