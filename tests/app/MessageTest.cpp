// BMessage fields: adding, finding, replacing, removing, copying.

#include <gtest/gtest.h>

#include <string.h>

#include <Message.h>

namespace {

// Values added under one name form an array in a single field, numbered from 0 in the order they
// were added; the C string and BString overloads feed the same field.
TEST(MessageFields, AddingToANameAppendsInOrder)
{
    BMessage message('abcd');
    ASSERT_EQ(message.AddInt32("n", 1), B_OK);
    ASSERT_EQ(message.AddInt32("n", 2), B_OK);
    ASSERT_EQ(message.AddString("s", "one"), B_OK);
    ASSERT_EQ(message.AddString("s", BString("two")), B_OK);

    type_code type = 0;
    int32 count = 0;
    ASSERT_EQ(message.GetInfo("n", &type, &count), B_OK);
    EXPECT_EQ(type, static_cast<type_code>(B_INT32_TYPE));
    EXPECT_EQ(count, 2);
    int32 value = 0;
    EXPECT_EQ(message.FindInt32("n", 1, &value), B_OK);
    EXPECT_EQ(value, 2);
    BString text;
    EXPECT_EQ(message.FindString("s", 1, &text), B_OK);
    EXPECT_EQ(text, "two");
    // Names are counted, not values: four values under "n" and "s" give 2, and the string filter
    // leaves only "s".
    EXPECT_EQ(message.CountNames(B_ANY_TYPE), 2);
    EXPECT_EQ(message.CountNames(B_STRING_TYPE), 1);

    char* name = nullptr;
    EXPECT_EQ(message.GetInfo(B_ANY_TYPE, 1, &name, &type, &count), B_OK);
    EXPECT_STREQ(name, "s");
    // With a type filter, the index runs over fields of that type alone. "s" is the only string
    // field, so index 1 is out of range, whereas a type with no field at all is B_BAD_TYPE even at
    // index 0.
    EXPECT_EQ(message.GetInfo(B_STRING_TYPE, 1, &name, &type), B_BAD_INDEX);
    EXPECT_EQ(message.GetInfo(B_RECT_TYPE, 0, &name, &type), B_BAD_TYPE);
}

// The first value fixes a field's type. Later adds of another type are refused, not converted, and
// must leave the stored type and count alone.
TEST(MessageFields, AddingAnotherTypeToANameFails)
{
    BMessage message;
    ASSERT_EQ(message.AddInt32("value", 7), B_OK);
    EXPECT_EQ(message.AddString("value", "seven"), B_BAD_TYPE);
    EXPECT_EQ(message.AddFloat("value", 7.0f), B_BAD_TYPE);
    int32 count = 0;
    type_code type = 0;
    ASSERT_EQ(message.GetInfo("value", &type, &count), B_OK);
    EXPECT_EQ(type, static_cast<type_code>(B_INT32_TYPE));
    EXPECT_EQ(count, 1);
}

TEST(MessageFields, BadArgumentsAreRefused)
{
    BMessage message;
    EXPECT_EQ(message.AddInt32(nullptr, 1), B_BAD_VALUE);
    EXPECT_EQ(message.AddString("s", static_cast<const char*>(nullptr)), B_BAD_VALUE);
    // A typed value must have its type's size, and text must end in a terminator.
    int16 small = 1;
    // Two bytes are offered where an int32 takes four.
    EXPECT_EQ(message.AddData("i", B_INT32_TYPE, &small, sizeof(small)), B_BAD_VALUE);
    // A length of 3 leaves out the terminator of "abc"; 4 would include it. The items are declared
    // variable-sized here, so the refusal comes from the content.
    EXPECT_EQ(message.AddData("t", B_STRING_TYPE, "abc", 3, false), B_BAD_VALUE);
    EXPECT_EQ(message.AddData("m", B_MESSAGE_TYPE, "garbage", 7, false), B_BAD_VALUE);
    // Fixed-size raw data keeps its first item's size.
    EXPECT_EQ(message.AddData("raw", B_RAW_TYPE, "abcd", 4, true), B_OK);
    // The first "raw" item set the size to 4 bytes, so 2 bytes do not fit.
    EXPECT_EQ(message.AddData("raw", B_RAW_TYPE, "ab", 2, true), B_BAD_VALUE);
    // Only "raw" exists: a refused add must not leave an empty field behind under its name.
    EXPECT_EQ(message.CountNames(B_ANY_TYPE), 1);
    // An empty item is kept, even when it is said to be of fixed size.
    EXPECT_EQ(message.AddData("image/png", B_MIME_TYPE, "", 0, true), B_OK);
    // The empty first item does not fix the size at 0, so four bytes can follow it and both are
    // counted.
    EXPECT_EQ(message.AddData("image/png", B_MIME_TYPE, "data", 4, true), B_OK);
    int32 count = 0;
    type_code type;
    EXPECT_EQ(message.GetInfo("image/png", &type, &count), B_OK);
    EXPECT_EQ(count, 2);
}

// Every failing lookup names its reason and leaves the output as it was.
TEST(MessageFields, FindStatusesLeaveTheOutputUntouched)
{
    BMessage message;
    message.AddInt32("number", 5);
    message.AddString("text", "hello");

    struct Case {
        const char* name;
        int32 index;
        status_t expected;
    } cases[] = {
        {"number", 0, B_OK},
        {"missing", 0, B_NAME_NOT_FOUND},
        {"text", 0, B_BAD_TYPE},
        {"number", 1, B_BAD_INDEX},
        {"number", -1, B_BAD_INDEX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sentinel differs from the stored 5, so a failed lookup that wrote anything, even a
        // zero, would show.
        int32 value = -99;
        EXPECT_EQ(message.FindInt32(c.name, c.index, &value), c.expected);
        EXPECT_EQ(value, c.expected == B_OK ? 5 : -99);
        EXPECT_EQ(message.HasInt32(c.name, c.index), c.expected == B_OK);
    }

    BString text("untouched");
    EXPECT_EQ(message.FindString("number", &text), B_BAD_TYPE);
    EXPECT_EQ(text, "untouched");
    BRect rect(1, 2, 3, 4);
    EXPECT_EQ(message.FindRect("missing", &rect), B_NAME_NOT_FOUND);
    EXPECT_EQ(rect, BRect(1, 2, 3, 4));
    // Both a code and a field are set beforehand, so a failed find that cleared or half overwrote
    // the message would be noticed.
    BMessage nested('keep');
    nested.AddBool("b", true);
    EXPECT_EQ(message.FindMessage("text", &nested), B_BAD_TYPE);
    EXPECT_EQ(nested.what, static_cast<uint32>('keep'));
    EXPECT_TRUE(nested.HasBool("b"));
    entry_ref ref(1, 2, "name");
    EXPECT_EQ(message.FindRef("number", &ref), B_BAD_TYPE);
    EXPECT_STREQ(ref.name, "name");
    type_code type = 'none';
    int32 count = -1;
    EXPECT_EQ(message.GetInfo("missing", &type, &count), B_NAME_NOT_FOUND);
    EXPECT_EQ(type, static_cast<type_code>('none'));
    EXPECT_EQ(count, -1);
    // B_ANY_TYPE finds a field of any type.
    const void* data = nullptr;
    ssize_t size = 0;
    EXPECT_EQ(message.FindData("text", B_ANY_TYPE, &data, &size), B_OK);
    // Five letters of "hello" plus the terminator: the size of string data includes it.
    EXPECT_EQ(size, 6);
}

TEST(MessageFields, ReplaceAndRemove)
{
    BMessage message;
    message.AddString("s", "a");
    message.AddString("s", "bb");
    message.AddString("s", "ccc");
    message.AddInt32("n", 1);

    // The new text is longer than the old "bb", so the values around it have to survive the change
    // in size; index 2 is read back below for that reason.
    EXPECT_EQ(message.ReplaceString("s", 1, "a much longer text"), B_OK);
    // Three values occupy indexes 0 to 2. Replacing at 3 fails instead of appending.
    EXPECT_EQ(message.ReplaceString("s", 3, "x"), B_BAD_INDEX);
    EXPECT_EQ(message.ReplaceInt32("s", 1), B_BAD_TYPE);
    EXPECT_EQ(message.ReplaceInt32("none", 1), B_NAME_NOT_FOUND);
    EXPECT_EQ(message.ReplaceInt32("n", 42), B_OK);
    const char* text = nullptr;
    ASSERT_EQ(message.FindString("s", 1, &text), B_OK);
    EXPECT_STREQ(text, "a much longer text");
    ASSERT_EQ(message.FindString("s", 2, &text), B_OK);
    EXPECT_STREQ(text, "ccc");

    // Removing a value moves the later ones down by one: the long text goes from index 1 to 0 and
    // "ccc" from 2 to 1.
    EXPECT_EQ(message.RemoveData("s", 0), B_OK);
    ASSERT_EQ(message.FindString("s", 0, &text), B_OK);
    EXPECT_STREQ(text, "a much longer text");
    ASSERT_EQ(message.FindString("s", 1, &text), B_OK);
    EXPECT_STREQ(text, "ccc");
    EXPECT_EQ(message.RemoveData("s", 5), B_BAD_INDEX);
    // Both remaining values go at once with the name, so a second removal finds nothing.
    EXPECT_EQ(message.RemoveName("s"), B_OK);
    EXPECT_EQ(message.RemoveName("s"), B_NAME_NOT_FOUND);
    EXPECT_FALSE(message.HasString("s"));
    // Removing a field's last value removes the field.
    EXPECT_EQ(message.RemoveData("n"), B_OK);
    EXPECT_TRUE(message.IsEmpty());

    message.AddInt32("n", 1);
    message.what = 'keep';
    // Emptying drops the fields but keeps the message code.
    message.MakeEmpty();
    EXPECT_TRUE(message.IsEmpty());
    EXPECT_EQ(message.what, static_cast<uint32>('keep'));
}

TEST(MessageFields, CopiesAreDeepAndIndependent)
{
    BMessage inner('innr');
    inner.AddString("leaf", "value");
    BMessage original('orig');
    original.AddString("s", "text");
    original.AddMessage("inner", &inner);

    BMessage copy(original);
    BMessage assigned;
    // This field exists only in the target, to prove that assignment replaces the old contents and
    // does not merge with them.
    assigned.AddInt32("gone", 1);
    assigned = original;
    // The original changes only after both copies are taken. Storage shared with it would show up
    // below as "changed" or as a missing "inner".
    original.ReplaceString("s", "changed");
    original.RemoveName("inner");

    for (BMessage* m : {&copy, &assigned}) {
        EXPECT_EQ(m->what, static_cast<uint32>('orig'));
        EXPECT_FALSE(m->HasInt32("gone"));
        const char* text = nullptr;
        ASSERT_EQ(m->FindString("s", &text), B_OK);
        EXPECT_STREQ(text, "text");
        BMessage found;
        ASSERT_EQ(m->FindMessage("inner", &found), B_OK);
        EXPECT_EQ(found.what, static_cast<uint32>('innr'));
        ASSERT_EQ(found.FindString("leaf", &text), B_OK);
        EXPECT_STREQ(text, "value");
    }
}

// The output is searched for fragments, so the test does not depend on the order of the fields or
// the spacing between them.
TEST(MessageFields, PrintToStreamShowsEveryField)
{
    BMessage inner('innr');
    inner.AddFloat("size", 48.0f);
    BMessage message('gwTC');
    message.AddString("name", "x");
    message.AddInt32("n", -1);
    message.AddMessage("inner", &inner);
    // Capturing has to start before the print and ends when the text is fetched.
    testing::internal::CaptureStdout();
    message.PrintToStream();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("'gwTC'"), std::string::npos);
    EXPECT_NE(out.find("name[0]"), std::string::npos);
    EXPECT_NE(out.find("\"x\""), std::string::npos);
    EXPECT_NE(out.find("int32(-1"), std::string::npos);
    EXPECT_NE(out.find("'innr'"), std::string::npos);
    // This value sits inside "inner", so finding it shows that nested messages are printed with
    // their fields; 48 appears with four decimals.
    EXPECT_NE(out.find("float(48.0000)"), std::string::npos);
}

} // namespace
