// The flattened form: round trips in memory and through streams, and damaged input.

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include <DataIO.h>
#include <Message.h>

#include "app/private/MessagePrivate.h"

namespace {

// Puts BMessages through Flatten and Unflatten, in memory and over streams, and expects equal
// contents from good bytes and a refusal of bad ones. Good messages come from EveryType, become
// bytes in FlattenToVector, and are read back and compared field by field in ExpectEveryType. Bad
// bytes come from cutting or altering such a message, or from RawMessage, which writes the format
// by hand with a matching length and checksum. ExpectRejected then feeds them to both the memory
// and the stream reader, and wants an emptied message as well as an error.
std::vector<char> FlattenToVector(const BMessage& message)
{
    std::vector<char> flat(static_cast<size_t>(message.FlattenedSize()));
    EXPECT_EQ(message.Flatten(flat.data(), static_cast<ssize_t>(flat.size())), B_OK);
    return flat;
}

// Mixes names with one item and with several, fixed and variable sizes, empty items, and messages
// inside messages. ExpectEveryType holds the same values a second time, so a change here needs its
// match there; "string" has to stay the first name and "mime" the last.
BMessage EveryType()
{
    BMessage inner('innr');
    inner.AddString("setting_name", "__default_setting__");
    inner.AddFloat("font_size", 48.0f);
    BMessage middle('midl');
    middle.AddMessage("inner", &inner);
    middle.AddInt32("depth", 2);

    // The directory number needs more than 32 bits (2^32 is 4294967296), so narrowing it on the
    // way would be caught.
    entry_ref ref(7, 1234567890123LL, "file name.png");
    ref.directory_path = strdup("/tmp/some dir");
    entry_ref bare(3, 4, nullptr);

    BMessage message('ALL!');
    message.AddString("string", "first");
    message.AddString("string", "");
    message.AddString("string", BString("third"));
    message.AddInt8("int8", -8);
    message.AddInt16("int16", -16000);
    message.AddInt32("int32", -1);
    message.AddInt32("int32", INT32_MAX);
    message.AddInt64("int64", INT64_MIN);
    message.AddBool("bool", true);
    message.AddBool("bool", false);
    message.AddFloat("float", 0.1f);
    message.AddDouble("double", 1e300);
    message.AddRect("rect", BRect(0.5f, 1, 300, 100.25f));
    message.AddPoint("point", BPoint(-3, 4.5f));
    message.AddPointer("pointer", &message);
    message.AddRef("ref", &ref);
    message.AddRef("ref", &bare);
    message.AddMessage("message", &middle);
    message.AddMessage("message", &inner);
    // Nine bytes: 0x89, PNG, a NUL and data. The NUL would cut the item to four bytes if its
    // length were taken with strlen.
    message.AddData("mime", B_MIME_TYPE, "\x89PNG\0data", 9, false);
    message.AddData("mime", B_MIME_TYPE, "", 0, false);
    return message;
}

// Uses ASSERT where a later line depends on the result, such as a text pointer or a size. A failed
// ASSERT leaves this function alone, so the calling test still goes on to its next step.
void ExpectEveryType(const BMessage& message, const void* pointer)
{
    EXPECT_EQ(message.what, static_cast<uint32>('ALL!'));
    const char* text = nullptr;
    ASSERT_EQ(message.FindString("string", 0, &text), B_OK);
    EXPECT_STREQ(text, "first");
    ASSERT_EQ(message.FindString("string", 1, &text), B_OK);
    EXPECT_STREQ(text, "");
    ASSERT_EQ(message.FindString("string", 2, &text), B_OK);
    EXPECT_STREQ(text, "third");
    int8 i8 = 0;
    EXPECT_EQ(message.FindInt8("int8", &i8), B_OK);
    EXPECT_EQ(i8, -8);
    int16 i16 = 0;
    EXPECT_EQ(message.FindInt16("int16", &i16), B_OK);
    EXPECT_EQ(i16, -16000);
    int32 i32 = 0;
    EXPECT_EQ(message.FindInt32("int32", 0, &i32), B_OK);
    EXPECT_EQ(i32, -1);
    EXPECT_EQ(message.FindInt32("int32", 1, &i32), B_OK);
    EXPECT_EQ(i32, INT32_MAX);
    int64 i64 = 0;
    EXPECT_EQ(message.FindInt64("int64", &i64), B_OK);
    EXPECT_EQ(i64, INT64_MIN);
    bool b = false;
    EXPECT_EQ(message.FindBool("bool", 0, &b), B_OK);
    EXPECT_TRUE(b);
    EXPECT_EQ(message.FindBool("bool", 1, &b), B_OK);
    EXPECT_FALSE(b);
    float f = 0;
    EXPECT_EQ(message.FindFloat("float", &f), B_OK);
    EXPECT_EQ(f, 0.1f);
    double d = 0;
    EXPECT_EQ(message.FindDouble("double", &d), B_OK);
    EXPECT_EQ(d, 1e300);
    BRect rect;
    EXPECT_EQ(message.FindRect("rect", &rect), B_OK);
    EXPECT_EQ(rect, BRect(0.5f, 1, 300, 100.25f));
    BPoint point;
    EXPECT_EQ(message.FindPoint("point", &point), B_OK);
    EXPECT_EQ(point, BPoint(-3, 4.5f));
    void* found = nullptr;
    EXPECT_EQ(message.FindPointer("pointer", &found), B_OK);
    EXPECT_EQ(found, pointer);

    entry_ref ref;
    ASSERT_EQ(message.FindRef("ref", &ref), B_OK);
    EXPECT_EQ(ref.device, 7);
    EXPECT_EQ(ref.directory, 1234567890123LL);
    EXPECT_STREQ(ref.name, "file name.png");
    EXPECT_STREQ(ref.directory_path, "/tmp/some dir");
    // ref still holds the strings of the first item, so the null checks below also show that
    // FindRef replaces them.
    ASSERT_EQ(message.FindRef("ref", 1, &ref), B_OK);
    EXPECT_EQ(ref.device, 3);
    EXPECT_EQ(ref.name, nullptr);
    EXPECT_EQ(ref.directory_path, nullptr);

    BMessage middle;
    ASSERT_EQ(message.FindMessage("message", &middle), B_OK);
    EXPECT_EQ(middle.what, static_cast<uint32>('midl'));
    BMessage inner;
    ASSERT_EQ(middle.FindMessage("inner", &inner), B_OK);
    ASSERT_EQ(inner.FindString("setting_name", &text), B_OK);
    EXPECT_STREQ(text, "__default_setting__");
    ASSERT_EQ(message.FindMessage("message", 1, &inner), B_OK);
    EXPECT_EQ(inner.what, static_cast<uint32>('innr'));
    EXPECT_EQ(inner.FindFloat("font_size", &f), B_OK);
    EXPECT_EQ(f, 48.0f);

    const void* data = nullptr;
    ssize_t size = 0;
    ASSERT_EQ(message.FindData("mime", B_MIME_TYPE, 0, &data, &size), B_OK);
    // Asserted before the comparison, since memcmp reads nine bytes whatever the item holds.
    ASSERT_EQ(size, 9);
    EXPECT_EQ(memcmp(data, "\x89PNG\0data", 9), 0);
    ASSERT_EQ(message.FindData("mime", B_MIME_TYPE, 1, &data, &size), B_OK);
    EXPECT_EQ(size, 0);

    // Fields come back in the order they were added.
    char* name = nullptr;
    type_code type;
    ASSERT_EQ(message.GetInfo(B_ANY_TYPE, 0, &name, &type), B_OK);
    EXPECT_STREQ(name, "string");
    // The index counts names, not items: the three strings take one place between them, and the
    // last name is at the count less one.
    ASSERT_EQ(message.GetInfo(B_ANY_TYPE, message.CountNames(B_ANY_TYPE) - 1, &name, &type), B_OK);
    EXPECT_STREQ(name, "mime");
}

TEST(MessageFlatten, EveryTypeSurvivesMemoryAndStream)
{
    BMessage original = EveryType();
    std::vector<char> flat = FlattenToVector(original);

    BMessage fromMemory;
    // No size is passed here, so the length in the header has to tell the reader where the message
    // ends.
    ASSERT_EQ(fromMemory.Unflatten(flat.data()), B_OK);
    ExpectEveryType(fromMemory, &original);
    BMessage fromSized;
    ASSERT_EQ(fromSized.Unflatten(flat.data(), static_cast<ssize_t>(flat.size())), B_OK);
    ExpectEveryType(fromSized, &original);

    BMallocIO stream;
    ssize_t written = 0;
    ASSERT_EQ(original.Flatten(&stream, &written), B_OK);
    EXPECT_EQ(written, original.FlattenedSize());
    stream.Seek(0, SEEK_SET);
    BMessage fromStream;
    ASSERT_EQ(fromStream.Unflatten(&stream), B_OK);
    ExpectEveryType(fromStream, &original);

    // Flattening what was read gives the same bytes.
    EXPECT_EQ(FlattenToVector(fromStream), flat);
}

TEST(MessageFlatten, StreamReadingStopsAtTheFlattenedLength)
{
    BMessage first('one ');
    first.AddString("setting_name", "a");
    BMessage second('two ');
    second.AddInt32("n", 2);

    BMallocIO stream;
    ASSERT_EQ(first.Flatten(&stream), B_OK);
    ASSERT_EQ(second.Flatten(&stream), B_OK);
    stream.Write("tail", 4);
    stream.Seek(0, SEEK_SET);

    BMessage read;
    ASSERT_EQ(read.Unflatten(&stream), B_OK);
    EXPECT_EQ(read.what, static_cast<uint32>('one '));
    // Reading ahead, even into a buffer, would leave the position past the start of the second
    // message and break the next Unflatten.
    EXPECT_EQ(stream.Position(), first.FlattenedSize());
    ASSERT_EQ(read.Unflatten(&stream), B_OK);
    EXPECT_EQ(read.what, static_cast<uint32>('two '));
    char tail[8] = {};
    EXPECT_EQ(stream.Read(tail, sizeof(tail)), 4);
    EXPECT_STREQ(tail, "tail");

    // Memory reading ignores what follows the message as well.
    std::vector<char> flat = FlattenToVector(first);
    flat.insert(flat.end(), {'x', 'y', 'z'});
    ASSERT_EQ(read.Unflatten(flat.data(), static_cast<ssize_t>(flat.size())), B_OK);
    EXPECT_EQ(read.what, static_cast<uint32>('one '));
}

TEST(MessageFlatten, EmptyMessageAndSmallBuffer)
{
    BMessage empty('emty');
    std::vector<char> flat = FlattenToVector(empty);
    BMessage read;
    // An old field gives the emptiness check below its meaning: Unflatten must drop what the
    // message held, not merge into it.
    read.AddInt32("old", 1);
    ASSERT_EQ(read.Unflatten(flat.data()), B_OK);
    EXPECT_EQ(read.what, static_cast<uint32>('emty'));
    EXPECT_TRUE(read.IsEmpty());

    char small[8];
    // An empty message takes 24 bytes, a 16-byte header and then its code and field count, so
    // eight bytes cannot hold it.
    EXPECT_EQ(empty.Flatten(small, sizeof(small)), B_BAD_VALUE);
}

// --- damaged input ---

void ExpectRejected(const std::vector<char>& bytes, const char* what)
{
    SCOPED_TRACE(what);
    BMessage message('old ');
    // A field and a nonzero code are set first, so that the empty message and the code 0 below
    // must come from the failed Unflatten.
    message.AddInt32("old", 1);
    EXPECT_EQ(message.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_BAD_DATA);
    EXPECT_TRUE(message.IsEmpty());
    EXPECT_EQ(message.what, 0u);

    BMemoryIO stream(bytes.data(), bytes.size());
    message.AddInt32("old", 1);
    // The stream reader is held to failing, not to B_BAD_DATA, so a stream that runs out may give
    // another error.
    EXPECT_NE(message.Unflatten(&stream), B_OK);
    EXPECT_TRUE(message.IsEmpty());
}

TEST(MessageFlatten, EveryTruncationIsRejected)
{
    std::vector<char> flat = FlattenToVector(EveryType());
    for (size_t length = 0; length < flat.size(); length++) {
        std::vector<char> cut(flat.begin(), flat.begin() + static_cast<ptrdiff_t>(length));
        ExpectRejected(cut, ("truncated to " + std::to_string(length)).c_str());
        if (HasFailure())
            break;
    }
}

TEST(MessageFlatten, EveryFlippedByteIsRejected)
{
    std::vector<char> flat = FlattenToVector(EveryType());
    for (size_t i = 0; i < flat.size(); i++) {
        std::vector<char> damaged = flat;
        // XOR with a nonzero value changes the byte whatever it was: 0x00 becomes 0x5a, and 0x5a
        // becomes 0x00. A change within one byte always alters a CRC-32, so damage to the body
        // shows in the checksum; damage to the header has to be noticed from the header's own
        // values.
        damaged[i] = static_cast<char>(damaged[i] ^ 0x5a);
        ExpectRejected(damaged, ("byte " + std::to_string(i)).c_str());
        if (HasFailure())
            break;
    }
}

// Builds flattened bytes by hand with a correct header and checksum, so that the checks
// behind the checksum are what rejects them.
class RawMessage {
public:
    // Appends the low byte first, whatever the machine's own order: 0x12345678 gives 78 56 34 12.
    RawMessage& U32(uint32 value)
    {
        for (int i = 0; i < 4; i++)
            fBody.push_back(static_cast<char>(value >> (8 * i)));
        return *this;
    }
    RawMessage& Bytes(const void* data, size_t size)
    {
        fBody.insert(fBody.end(), static_cast<const char*>(data), static_cast<const char*>(data) + size);
        return *this;
    }
    // Writes what both kinds of field begin with: type, flags, name length, the name without a
    // terminator, and the item count. The caller adds the rest. With flags 1 that is one item size
    // and then the packed items; with flags 0 each item has its own size in front. Nothing is
    // checked, so the count may disagree with what follows.
    RawMessage& Field(type_code type, uint32 flags, const char* name, uint32 count)
    {
        return U32(type).U32(flags).U32(static_cast<uint32>(strlen(name))).Bytes(name, strlen(name)).U32(count);
    }
    // Puts the code and the field count before the collected fields, and a 16-byte header before
    // those. The field count is the caller's word and may be false, while the length and checksum
    // are computed from the bytes.
    std::vector<char> Build(uint32 fieldCount, uint32 what = 'raw ') const
    {
        RawMessage body;
        body.U32(what).U32(fieldCount).Bytes(fBody.data(), fBody.size());
        RawMessage header;
        // The length includes the header. One int32 named n makes a body of 8 + 25 = 33 bytes, so
        // 49 is written.
        header.Bytes("GWMF", 4).U32(1).U32(static_cast<uint32>(16 + body.fBody.size()));
        header.U32(kit::app::Crc32(body.fBody.data(), body.fBody.size()));
        std::vector<char> out = header.fBody;
        out.insert(out.end(), body.fBody.begin(), body.fBody.end());
        return out;
    }

private:
    std::vector<char> fBody;
};

TEST(MessageFlatten, ChecksumIsTheCommonCrc32)
{
    // The check value every CRC-32 implementation agrees on.
    EXPECT_EQ(kit::app::Crc32("123456789", 9), 0xcbf43926u);
    std::string text(1000, 'x');
    for (size_t i = 0; i < text.size(); i++)
        text[i] = static_cast<char>(i * 7);
    // Chunked and whole agree, whatever the alignment.
    uint32 whole = kit::app::Crc32(text.data(), text.size());
    EXPECT_EQ(kit::app::Crc32(text.data() + 3, text.size() - 3, kit::app::Crc32(text.data(), 3)), whole);
}

// Ties RawMessage to the real writer. If the format changes this fails first, and until the
// builder follows, the handmade cases below may be rejected for reasons other than the ones they
// name.
TEST(MessageFlatten, RawBuilderMatchesTheWriter)
{
    BMessage message('raw ');
    message.AddInt32("n", 5);
    RawMessage raw;
    raw.Field(B_INT32_TYPE, 1, "n", 1).U32(4).U32(5);
    EXPECT_EQ(raw.Build(1), FlattenToVector(message));
}

TEST(MessageFlatten, ImpossibleCountsAndSizesAreRejected)
{
    struct Case {
        const char* what;
        std::vector<char> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"2^31 fields in a tiny body", RawMessage().U32(0).Build(0x80000000u)});
    // 2^31 items of 4 bytes are 2^33 bytes, which is 0 in 32 bits. The bound has to be worked out
    // in wider arithmetic, or by dividing the bytes that are left.
    cases.push_back({"2^31 fixed items", RawMessage().Field(B_INT32_TYPE, 1, "n", 0x80000000u).U32(4).U32(5).Build(1)});
    cases.push_back({"2^31 variable items", RawMessage().Field(B_STRING_TYPE, 0, "s", 0x80000000u).U32(2).Bytes("a", 2).Build(1)});
    // As a signed number this size is -16, and added to a 32-bit position it steps back 16 bytes,
    // so a plain comparison with the end could miss it.
    cases.push_back({"huge item size", RawMessage().Field(B_RAW_TYPE, 0, "r", 1).U32(0xfffffff0u).Bytes("abcd", 4).Build(1)});
    cases.push_back({"huge fixed item size", RawMessage().Field(B_RAW_TYPE, 1, "r", 2).U32(0x80000000u).Bytes("abcd", 4).Build(1)});
    cases.push_back({"huge name length", RawMessage().U32(B_INT32_TYPE).U32(1).U32(0xffffffffu).U32(1).U32(4).U32(5).Build(1)});
    cases.push_back({"zero items", RawMessage().Field(B_INT32_TYPE, 1, "n", 0).U32(4).U32(0).Build(1)});
    // Item sizes that are not their type's, in bodies whose lengths are right for what they say.
    cases.push_back({"int32 of two bytes", RawMessage().Field(B_INT32_TYPE, 1, "n", 2).U32(2).U32(0).Build(1)});
    cases.push_back({"int32 of eight bytes", RawMessage().Field(B_INT32_TYPE, 1, "n", 1).U32(8).U32(0).U32(0).Build(1)});
    cases.push_back({"float of eight bytes", RawMessage().Field(B_FLOAT_TYPE, 1, "f", 1).U32(8).U32(0).U32(0).Build(1)});
    cases.push_back({"rect of eight bytes", RawMessage().Field(B_RECT_TYPE, 1, "r", 1).U32(8).U32(0).U32(0).Build(1)});
    cases.push_back({"int32 of variable size", RawMessage().Field(B_INT32_TYPE, 0, "n", 1).U32(4).U32(5).Build(1)});
    // A million items of no bytes take no room, so comparing their total with the bytes left would
    // not hold the count down.
    cases.push_back({"zero-size fixed items", RawMessage().Field(B_RAW_TYPE, 1, "r", 1000000).U32(0).U32(0).Build(1)});
    cases.push_back({"unterminated string", RawMessage().Field(B_STRING_TYPE, 0, "s", 1).U32(3).Bytes("abc", 3).Build(1)});
    cases.push_back({"empty string item", RawMessage().Field(B_STRING_TYPE, 0, "s", 1).U32(0).U32(0).Build(1)});
    cases.push_back({"unknown flags", RawMessage().Field(B_INT32_TYPE, 3, "n", 1).U32(4).U32(5).Build(1)});
    // Field() measures the name with strlen and would write one byte, so this three-byte name is
    // put together by hand.
    cases.push_back({"name with a terminator inside", RawMessage().U32(B_INT32_TYPE).U32(1).U32(3).Bytes("a\0b", 3).U32(1).U32(4).U32(5).Build(1)});
    cases.push_back({"duplicate names", RawMessage().Field(B_INT32_TYPE, 1, "n", 1).U32(4).U32(5).Field(B_INT32_TYPE, 1, "n", 1).U32(4).U32(6).Build(2)});
    cases.push_back({"bytes after the last field", RawMessage().Field(B_INT32_TYPE, 1, "n", 1).U32(4).U32(5).U32(0).Build(1)});
    cases.push_back({"fewer fields than announced", RawMessage().Field(B_INT32_TYPE, 1, "n", 1).U32(4).U32(5).Build(2)});
    // The outer message is well formed. The nested 24 bytes have the right mark and length but a
    // checksum of 0, which does not match their body.
    cases.push_back({"nested garbage", RawMessage().Field(B_MESSAGE_TYPE, 0, "m", 1).U32(24).Bytes("GWMF\1\0\0\0\x18\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 24).Build(1)});
    cases.push_back({"damaged ref", RawMessage().Field(B_REF_TYPE, 0, "r", 1).U32(20).U32(0).U32(0).U32(0).U32(0).U32(100).Build(1)});
    for (const Case& c : cases)
        ExpectRejected(c.bytes, c.what);

    // The header alone announcing a huge body: the stream ends long before it.
    std::vector<char> header = RawMessage().Build(0);
    // Bytes 8 to 11 are the length, low byte first, so it becomes 0x7fffffff, the largest positive
    // 32-bit value. The checksum covers the body alone and still matches.
    header[8] = header[9] = header[10] = static_cast<char>(0xff);
    header[11] = 0x7f;
    ExpectRejected(header, "header announcing 2 GiB");
}

// The "zero items" case above also leaves four bytes over after its field. Here nothing is left
// over, so the refusal has to come from the count.
TEST(MessageFlatten, FieldWithoutItemsIsBadData)
{
    // Well formed in every other way: the count alone is wrong.
    std::vector<char> inner = RawMessage().Field(B_INT32_TYPE, 1, "n", 0).U32(4).Build(1);
    struct Case {
        const char* what;
        std::vector<char> bytes;
    } cases[] = {
        {"fixed size", RawMessage().Field(B_INT32_TYPE, 1, "n", 0).U32(4).Build(1)},
        {"variable size", RawMessage().Field(B_STRING_TYPE, 0, "s", 0).Build(1)},
        {"before a good field", RawMessage().Field(B_STRING_TYPE, 0, "s", 0).Field(B_INT32_TYPE, 1, "n", 1).U32(4).U32(5).Build(2)},
        {"in a nested message", RawMessage().Field(B_MESSAGE_TYPE, 0, "m", 1).U32(static_cast<uint32>(inner.size()))
                                    .Bytes(inner.data(), inner.size()).Build(1)},
    };
    for (const Case& c : cases)
        ExpectRejected(c.bytes, c.what);
}

// Found by fuzzing: a string item holding a NUL before its last byte is read, and its text
// ends at the first NUL.
TEST(MessageFlatten, StringWithAnInnerTerminatorReadsUpToIt)
{
    BMessage read;
    // Nine bytes: five of text, a NUL, xy and a final NUL. The last byte meets the rule that the
    // "unterminated string" case breaks.
    std::vector<char> bytes = RawMessage().Field(B_STRING_TYPE, 0, "be:types", 1).U32(9).Bytes("e/png\0xy\0", 9).Build(1);
    ASSERT_EQ(read.Unflatten(bytes.data(), static_cast<ssize_t>(bytes.size())), B_OK);
    const char* text = nullptr;
    ASSERT_EQ(read.FindString("be:types", &text), B_OK);
    EXPECT_STREQ(text, "e/png");
    const void* data = nullptr;
    ssize_t size = 0;
    ASSERT_EQ(read.FindData("be:types", B_STRING_TYPE, &data, &size), B_OK);
    // The whole item is kept, including the bytes after the first NUL that FindString does not
    // show.
    EXPECT_EQ(size, 9);
}

TEST(MessageFlatten, NestingDepthIsBounded)
{
    // The depth counts wrappers, not messages: nest(0) is the leaf alone, and nest(2) is three
    // messages, one inside another.
    auto nest = [](int depth) {
        BMessage message('leaf');
        for (int i = 0; i < depth; i++) {
            BMessage outer('nest');
            outer.AddMessage("m", &message);
            message = outer;
        }
        return FlattenToVector(message);
    };
    BMessage read;
    std::vector<char> deepest = nest(kit::app::kMaxNestingDepth);
    // The limit itself must be accepted and one more refused, so a bound that is off by one in
    // either direction shows.
    EXPECT_EQ(read.Unflatten(deepest.data(), static_cast<ssize_t>(deepest.size())), B_OK);
    ExpectRejected(nest(kit::app::kMaxNestingDepth + 1), "one level too deep");
}

TEST(MessageFlatten, NotAMessageIsRejected)
{
    // Begins with G like the real mark GWMF and differs from the second byte on.
    std::string text = "GlyphwiseConfig is not a flattened message, just some text.";
    ExpectRejected(std::vector<char>(text.begin(), text.end()), "text");
    ExpectRejected(std::vector<char>(), "nothing");
}

} // namespace
