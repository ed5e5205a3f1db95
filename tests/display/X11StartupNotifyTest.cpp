// Start-up notification's pieces: the id taken from the environment once, the remove message
// quoted as the protocol wants, and its 20-byte pieces ending in a NUL.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>

#include "display/x11/X11StartupNotify.h"

using namespace kit::display::x11;

TEST(X11StartupNotify, TheIdIsTakenOutOfTheEnvironment)
{
    setenv("DESKTOP_STARTUP_ID", "launcher-7_TIME123", 1);
    TakeStartupId();
    EXPECT_EQ(getenv("DESKTOP_STARTUP_ID"), nullptr) << "children would inherit it";
    EXPECT_EQ(PendingStartupId(), "launcher-7_TIME123");
}

TEST(X11StartupNotify, RemoveMessageQuotesWhatNeedsIt)
{
    const std::pair<const char*, const char*> cases[] = {
        {"plain-1_TIME5", "remove: ID=plain-1_TIME5"},
        {"with space", "remove: ID=\"with space\""},
        {"a\"b", "remove: ID=\"a\\\"b\""},
        {"back\\slash", "remove: ID=\"back\\\\slash\""},
        {"caf\xc3\xa9=1", "remove: ID=caf\xc3\xa9=1"},
    };
    for (const auto& [id, message] : cases)
        EXPECT_EQ(StartupRemoveMessage(id), message) << id;
}

TEST(X11StartupNotify, PiecesOfTwentyBytesEndWithTheNul)
{
    struct Case {
        size_t length;
        size_t pieces;
    };
    // 19 bytes and the NUL fill one piece; 20 need a second piece for the NUL alone.
    for (const Case c : {Case{0, 1}, Case{19, 1}, Case{20, 2}, Case{39, 2}, Case{40, 3}}) {
        SCOPED_TRACE(c.length);
        std::string message;
        for (size_t i = 0; i < c.length; i++)
            message.push_back(char('a' + i % 26));
        const auto pieces = StartupMessagePieces(message);
        ASSERT_EQ(pieces.size(), c.pieces);
        std::string joined;
        for (const auto& piece : pieces)
            joined.append(piece.data(), piece.size());
        EXPECT_EQ(joined.substr(0, c.length), message);
        EXPECT_EQ(joined.size(), 20 * c.pieces);
        EXPECT_EQ(joined.find_first_not_of('\0', c.length), std::string::npos) << "padding is NULs";
    }
}
