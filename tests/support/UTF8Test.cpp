// The kit's UTF-8 module: decoding with replacement, encoding, counting, stepping, cutting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <UTF8.h>

#include "support/private/UTF8.h"

namespace utf8 = kit::utf8;

namespace {

// Every character of text, decoded front to back.
std::vector<uint32> DecodeAll(const std::string& text)
{
    std::vector<uint32> out;
    for (size_t i = 0; i < text.size();) {
        uint32 c;
        const size_t n = utf8::Decode(text.data() + i, text.size() - i, &c);
        // Decode must take at least one byte while any remain, since the loop moves on only by n.
        EXPECT_GT(n, 0u);
        out.push_back(c);
        i += n;
    }
    return out;
}

// Short name for the replacement character, to keep the expected lists below readable.
constexpr uint32 R = utf8::kReplacement;

} // namespace

TEST(UTF8Test, DecodesWellFormedAndReplacesMalformedSequences)
{
    struct Case {
        const char* name;
        std::string text;
        std::vector<uint32> chars;
    };
    // A sequence that starts validly but is cut off gives one replacement for all its bytes: E3 81
    // at the end gives one. A byte that can never follow its lead ends the sequence at once, so F0
    // 80 80 AF gives four: F0 alone, then three stray continuations. The split literals, as in
    // "\x80" "b", keep the letter from being read as another hex digit.
    const Case cases[] = {
        {"ascii", "ab", {'a', 'b'}},
        {"two bytes", "\xC3\xA4", {0xE4}},
        {"three bytes", "\xE3\x81\x82", {0x3042}},
        {"four bytes", "\xF0\x9F\x98\x80", {0x1F600}},
        {"largest", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
        {"edges of the ranges", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80",
            {0x7F, 0x80, 0x7FF, 0x800, 0xFFFF, 0x10000}},
        {"stray continuation", "a\x80" "b", {'a', R, 'b'}},
        {"overlong slash, two bytes", "\xC0\xAF", {R, R}},
        {"overlong, three bytes", "\xE0\x80\xAF", {R, R, R}},
        {"overlong, four bytes", "\xF0\x80\x80\xAF", {R, R, R, R}},
        {"high surrogate", "\xED\xA0\x80", {R, R, R}},
        {"low surrogate", "\xED\xBF\xBF" "a", {R, R, R, 'a'}},
        {"just below the surrogates", "\xED\x9F\xBF", {0xD7FF}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}},
        {"F5 lead", "\xF5\x80", {R, R}},
        {"truncated three bytes at the end", "a\xE3\x81", {'a', R}},
        {"truncated four bytes before text", "\xF0\x9F\x98" "b", {R, 'b'}},
        {"lead then lead", "\xE3\xE3\x81\x82", {R, 0x3042}},
        {"lone lead at the end", "\xC3", {R}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodeAll(c.text), c.chars) << c.name;
        // Counting must follow the same replacement rule as decoding, so malformed text has the
        // same number of characters either way.
        EXPECT_EQ(utf8::CountChars(c.text.data(), c.text.size()), c.chars.size()) << c.name;
    }
    uint32 c = 7;
    // Zero is returned only for empty input here; it tells the caller there is nothing left.
    EXPECT_EQ(utf8::Decode("", 0, &c), 0u);
}

TEST(UTF8Test, EncodesAndRoundTrips)
{
    struct Case {
        uint32 codePoint;
        std::string bytes;
    };
    // The last two cases expect EF BF BD, the encoding of U+FFFD: encoding replaces what is not a
    // character instead of writing malformed bytes.
    const Case cases[] = {
        {'A', "A"},
        {0xE4, "\xC3\xA4"},
        {0x3042, "\xE3\x81\x82"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\xEF\xBF\xBD"},      // a surrogate is not a character
        {0x110000, "\xEF\xBF\xBD"},    // nor is anything past U+10FFFF
    };
    for (const Case& c : cases) {
        // Starts non-empty to show that Append adds to the string and does not overwrite it.
        std::string out = "x";
        utf8::Append(out, c.codePoint);
        EXPECT_EQ(out, "x" + c.bytes) << std::hex << c.codePoint;
    }
    // The first and last code points of each encoded length, and both neighbours of the surrogate
    // range. Zero is included: it becomes one real byte in the string, not an end mark.
    for (uint32 cp : {0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xD7FFu, 0xE000u, 0xFFFDu, 0x10000u, 0x10FFFFu}) {
        std::string out;
        utf8::Append(out, cp);
        EXPECT_EQ(DecodeAll(out), std::vector<uint32>{cp}) << std::hex << cp;
    }
}

TEST(UTF8Test, StepsForwardAndBackAtCharacterBoundaries)
{
    // a, ä, あ, 😀, a stray continuation byte, a truncated あ, b.
    const std::string text = "a\xC3\xA4\xE3\x81\x82\xF0\x9F\x98\x80\x80\xE3\x81" "b";
    // Offsets where a step may stop. The characters end at 1, 3, 6 and 10, the stray 80 is a step
    // of its own to 11, the cut-off E3 81 is one step to 13, and b ends at 14.
    const std::vector<size_t> bounds = {0, 1, 3, 6, 10, 11, 13, 14};
    std::vector<size_t> forward = {0};
    for (size_t i = 0; i < text.size();)
        forward.push_back(i = utf8::Next(text.data(), text.size(), i));
    EXPECT_EQ(forward, bounds);
    std::vector<size_t> backward = {text.size()};
    // Previous is given only the offset, not the text's length, and must find the same boundaries
    // as Next, malformed bytes included.
    for (size_t i = text.size(); i > 0;)
        backward.insert(backward.begin(), i = utf8::Previous(text.data(), i));
    EXPECT_EQ(backward, bounds);
    // At either end a step stays where it is, so a caller cannot be moved outside the text.
    EXPECT_EQ(utf8::Next(text.data(), text.size(), text.size()), text.size());
    EXPECT_EQ(utf8::Previous(text.data(), 0), 0u);
}

TEST(UTF8Test, CutsWithoutSplittingACharacter)
{
    const std::string text = "a\xC3\xA4\xE3\x81\x82\xF0\x9F\x98\x80";   // 1, 2, 3 and 4 bytes
    struct Case {
        size_t maxBytes;
        size_t length;
    };
    // The length is rounded down to a boundary: with 5 bytes allowed, the three-byte character at
    // 3 to 6 does not fit, so 3 remain. A limit past the end gives the full 10.
    const Case cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {5, 3}, {6, 6}, {9, 6}, {10, 10}, {99, 10}};
    for (const Case& c : cases) {
        EXPECT_EQ(utf8::CutLength(text.data(), text.size(), c.maxBytes), c.length) << c.maxBytes;
        EXPECT_EQ(utf8::Cut(text, c.maxBytes), text.substr(0, c.length)) << c.maxBytes;
    }
    // Malformed bytes are cut one at a time, as they are decoded.
    EXPECT_EQ(utf8::Cut("ab\x80\x80", 3), "ab\x80");
}

// The public face reads as the kit does: the program's text meets the same rule for bad bytes.
TEST(UTF8Test, PublicFaceDecodesAndJudgesAsTheKit)
{
    struct Case {
        const char* name;
        std::string text;
        bool wellFormed;
    };
    // A U+FFFD written in the text is well formed, while its first two bytes alone are not, yet
    // both decode to U+FFFD. Judging by the decoded character alone would therefore mix them up;
    // the bytes have to be checked.
    const Case cases[] = {
        {"empty", "", true},
        {"mixed", "a\xC3\xA4\xE3\x81\x82\xF0\x9F\x98\x80", true},
        {"U+FFFD itself", "\xEF\xBF\xBD", true},
        {"U+FFFD cut short", "\xEF\xBF", false},
        {"stray byte", "a\xFF", false},
        {"overlong", "\xC0\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf8_is_well_formed(c.text.data(), c.text.size()), c.wellFormed) << c.name;
        std::string decoded;
        for (size_t i = 0; i < c.text.size();) {
            uint32 kit, face;
            const size_t n = utf8::Decode(c.text.data() + i, c.text.size() - i, &kit);
            // Length and character must both agree with the kit, or the two would drift apart in
            // the same text.
            EXPECT_EQ(utf8_decode_char(c.text.data() + i, c.text.size() - i, &face), n) << c.name;
            EXPECT_EQ(face, kit) << c.name;
            utf8_append_char(decoded, face);
            i += n;
        }
        if (c.wellFormed) {
            // Only well-formed text comes back byte for byte; each malformed part is re-encoded as
            // U+FFFD, which changes the bytes.
            EXPECT_EQ(decoded, c.text) << c.name;
        }
    }
}
