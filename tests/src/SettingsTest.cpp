/*
 * Checks how a FontDisplaySetting reads as text and travels through a BMessage, and how its
 * colours pack into 32 bits. The loading tests start from a setting or message with chosen flaws,
 * run LoadFromMessage under CaptureOutput, and compare both the resulting fields and the exact
 * diagnostics printed. A field that cannot be read falls back by itself and leaves the others to
 * load. The round trip ties the two directions together, down to field order, field types and the
 * bits of the font size.
 */
#include <string.h>

#include <limits>
#include <string>

#include <Message.h>

#include <gtest/gtest.h>

#include "Capture.h"
#include "FontDisplaySetting.h"
#include "rgb_color_util.h"

namespace {

// Builds one expected diagnostic. The text ends in a literal x with no line break, so the output
// of several failed fields is just their diagnostics joined end to end.
std::string Diagnostic(const char* field, const char* status)
{
    return std::string("FontDisplaySetting::LoadFromMessage load setting error : ") + field
        + " :result = " + status + "x";
}

// Status codes are negative 32-bit numbers but are printed unsigned: 2147483655 is 2^31 + 7, which
// as an int32 is -2147483641.
const char kNameNotFound[] = "2147483655";
const char kBadType[] = "2147483652";

// Leaves out two fields on purpose: the name, since a new setting says "*no name*" but a failed
// load says "read_error", and black_white_mode, which loading does not touch.
void ExpectDefaultsBesidesName(const FontDisplaySetting& s)
{
    EXPECT_TRUE(s.enable_display_lines);
    EXPECT_TRUE(s.enable_antialiasing);
    EXPECT_EQ(s.font_size, 48.0f);
    EXPECT_EQ(s.fg_color, make_rgb_color(0, 0, 0, 255));
    EXPECT_EQ(s.bg_color, make_rgb_color(255, 255, 255, 255));
}

TEST(ColorUtilTest, PackingIsRgbaFromTheTopByte)
{
    struct Case {
        rgb_color color;
        uint32 packed;
    };
    // Red takes the top byte, then green, blue and alpha: 0x12, 0x34, 0x56, 0x78 pack to
    // 0x12345678. Red 0x80 alone sets the highest bit, the one that makes the value negative in a
    // signed field.
    const Case cases[] = {
        {make_rgb_color(0, 0, 0, 255), 255u},
        {make_rgb_color(255, 255, 255, 255), 0xFFFFFFFFu},
        {make_rgb_color(0, 0, 0, 0), 0u},
        {make_rgb_color(0x12, 0x34, 0x56, 0x78), 0x12345678u},
        {make_rgb_color(0x80, 0, 0, 0), 0x80000000u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.packed);
        // Both directions are checked on each case, so a matching mistake in packing and unpacking
        // cannot cancel out.
        EXPECT_EQ(make_uint32_from_rgb_color(c.color), c.packed);
        EXPECT_EQ(make_rgb_color_from_uint32(c.packed), c.color);
    }
    // As a signed message field, opaque white reads -1.
    EXPECT_EQ(make_rgb_color_from_uint32(static_cast<uint32>(int32(-1))),
              make_rgb_color(255, 255, 255, 255));

    // The two spaces before "blue" belong to the format and must match.
    EXPECT_STREQ(rgb_color_to_string(make_rgb_color(0, 0, 0, 255)).String(),
                 "rgb_color red[0] green[0]  blue[0] alpha[255]");
    EXPECT_STREQ(rgb_color_to_string(make_rgb_color(7, 80, 200, 9)).String(),
                 "rgb_color red[7] green[80]  blue[200] alpha[9]");
}

TEST(FontDisplaySettingTest, DefaultsAndText)
{
    FontDisplaySetting s;
    EXPECT_STREQ(s.name.String(), "*no name*");
    EXPECT_TRUE(s.black_white_mode);
    ExpectDefaultsBesidesName(s);
    EXPECT_STREQ(s.ToString().String(),
                 "< FontDisplaySetting >\n"
                 "  | Name :*no name*\n"
                 "  | enable_display_lines :true\n"
                 "  | enable_antialiasing :true\n"
                 "  | black_white_mode :true\n"
                 "  | font_size :48.00\n"
                 "  | fg_color :rgb_color red[0] green[0]  blue[0] alpha[255]\n"
                 "  | bg_color :rgb_color red[255] green[255]  blue[255] alpha[255]\n");

    // An empty name is printed as nothing after the colon, without a placeholder.
    s.name = "";
    s.enable_antialiasing = false;
    s.font_size = 12.5f;
    std::string text = s.ToString().String();
    EXPECT_NE(text.find("\n  | Name :\n"), std::string::npos);
    EXPECT_NE(text.find("\n  | enable_antialiasing :false\n"), std::string::npos);
    EXPECT_NE(text.find("\n  | font_size :12.50\n"), std::string::npos);

    // Copies are independent.
    FontDisplaySetting copy(s);
    copy.name = "other";
    EXPECT_STREQ(s.name.String(), "");
    FontDisplaySetting assigned;
    assigned = copy;
    EXPECT_STREQ(assigned.name.String(), "other");
    EXPECT_FALSE(assigned.enable_antialiasing);
}

TEST(FontDisplaySettingTest, EmptyMessageGivesSixDiagnosticsAndFallbacks)
{
    FontDisplaySetting s;
    // These values differ from the defaults, so a load that merely left the fields alone would
    // fail the checks below.
    s.name = "before";
    s.enable_display_lines = false;
    s.font_size = 9;
    s.fg_color = make_rgb_color(1, 2, 3, 4);
    s.black_white_mode = false;
    BMessage empty;
    std::string output = CaptureOutput([&] { s.LoadFromMessage(&empty); });

    // One diagnostic for each missing field, in the order the fields are read; changing that order
    // in the loader changes this output.
    EXPECT_EQ(output, Diagnostic("setting_name", kNameNotFound)
                          + Diagnostic("enable_display_lines", kNameNotFound)
                          + Diagnostic("enable_antialiasing", kNameNotFound)
                          + Diagnostic("font_size", kNameNotFound)
                          + Diagnostic("fg_color", kNameNotFound)
                          + Diagnostic("bg_color", kNameNotFound));
    EXPECT_STREQ(s.name.String(), "read_error");
    ExpectDefaultsBesidesName(s);
    // Still the false set above: the load neither resets this field nor reports it.
    EXPECT_FALSE(s.black_white_mode);
}

TEST(FontDisplaySettingTest, MistypedFieldFallsBackAlone)
{
    BMessage message;
    message.AddString("setting_name", "sized");
    message.AddBool("enable_display_lines", false);
    message.AddBool("enable_antialiasing", false);
    // An int32 where a float is expected: the name is found but the type is wrong, so the status
    // differs from that of a missing field.
    message.AddInt32("font_size", 20);
    message.AddInt32("fg_color", 0x11223344);
    // All 32 bits set, which unpacks to 255 in each channel, opaque white.
    message.AddInt32("bg_color", -1);

    FontDisplaySetting s;
    std::string output = CaptureOutput([&] { s.LoadFromMessage(&message); });
    EXPECT_EQ(output, Diagnostic("font_size", kBadType));
    EXPECT_EQ(s.font_size, 48.0f);
    EXPECT_STREQ(s.name.String(), "sized");
    EXPECT_FALSE(s.enable_display_lines);
    EXPECT_FALSE(s.enable_antialiasing);
    EXPECT_EQ(s.fg_color, make_rgb_color(0x11, 0x22, 0x33, 0x44));
    EXPECT_EQ(s.bg_color, make_rgb_color(255, 255, 255, 255));
}

TEST(FontDisplaySettingTest, SizesNoSaveWritesReadAsTheDefault)
{
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInfinity = std::numeric_limits<float>::infinity();
    // The upper bound lies between 1000, which is kept, and 1000.5, which is not. Refused sizes
    // become 48 rather than the nearest allowed size, and fractions such as 12.9 stay whole.
    struct Case {
        float stored;
        float loaded;
    } cases[] = {
        {kNaN, 48.0f}, {-kNaN, 48.0f}, {kInfinity, 48.0f}, {-kInfinity, 48.0f},
        {1e30f, 48.0f}, {-1e30f, 48.0f}, {3e9f, 48.0f}, {1000.5f, 48.0f},
        {1000.0f, 1000.0f}, {12.9f, 12.9f}, {1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        BMessage message;
        message.AddString("setting_name", "sized");
        message.AddFloat("font_size", c.stored);
        FontDisplaySetting s;
        // Neither the default nor a stored value, so a refused size must really be set to 48, not
        // just left as it was.
        s.font_size = 9;
        std::string output = CaptureOutput([&] { s.LoadFromMessage(&message); });
        EXPECT_EQ(s.font_size, c.loaded);
        // Holds for the NaN cases too, because NaN compares unequal to everything.
        bool refused = c.loaded != c.stored;
        const std::string badValue = std::to_string(static_cast<uint32>(B_BAD_VALUE));
        // Searches instead of comparing the whole output, since the fields this message lacks
        // print diagnostics of their own.
        EXPECT_EQ(output.find(Diagnostic("font_size", badValue.c_str())) != std::string::npos, refused)
            << output;
        EXPECT_STREQ(s.name.String(), "sized");
    }
}

TEST(FontDisplaySettingTest, MessageRoundTripIsExact)
{
    FontDisplaySetting saved;
    saved.name = "Grüße";
    saved.enable_display_lines = false;
    saved.enable_antialiasing = false;
    saved.black_white_mode = false;
    // A value that two decimals cannot carry: it would print as 0.10, so only storing the float
    // itself brings it back.
    saved.font_size = 0.1f + 1e-7f;
    saved.fg_color = make_rgb_color(250, 1, 128, 0);
    saved.bg_color = make_rgb_color(3, 254, 77, 200);

    // Saving appends to what is there and keeps the code.
    BMessage message('abcd');
    message.AddInt32("kept", 5);
    EXPECT_EQ(saved.SaveToMessage(&message), B_OK);
    EXPECT_EQ(message.what, static_cast<uint32>('abcd'));
    EXPECT_TRUE(message.HasInt32("kept"));

    const struct {
        const char* name;
        type_code type;
    } expected[] = {
        {"kept", B_INT32_TYPE},
        {"setting_name", B_STRING_TYPE},
        {"enable_display_lines", B_BOOL_TYPE},
        {"enable_antialiasing", B_BOOL_TYPE},
        {"font_size", B_FLOAT_TYPE},
        {"fg_color", B_INT32_TYPE},
        {"bg_color", B_INT32_TYPE},
    };
    // The field added beforehand plus six from the setting; black_white_mode is not saved.
    EXPECT_EQ(message.CountNames(B_ANY_TYPE), 7);
    // Names come back in the order they were added, so this pins the order of saving as well as
    // the types.
    for (int32 i = 0; i < 7; i++) {
        char* name = nullptr;
        type_code type = 0;
        int32 count = 0;
        ASSERT_EQ(message.GetInfo(B_ANY_TYPE, i, &name, &type, &count), B_OK);
        EXPECT_STREQ(name, expected[i].name);
        EXPECT_EQ(type, expected[i].type);
        EXPECT_EQ(count, 1);
    }
    int32 packed = 0;
    ASSERT_EQ(message.FindInt32("fg_color", &packed), B_OK);
    // 250, 1, 128, 0 are the bytes FA, 01, 80, 00. The cast is needed because the stored int32 is
    // negative.
    EXPECT_EQ(static_cast<uint32>(packed), 0xFA018000u);

    FontDisplaySetting loaded;
    std::string output = CaptureOutput([&] { loaded.LoadFromMessage(&message); });
    EXPECT_EQ(output, "");
    EXPECT_STREQ(loaded.name.String(), "Grüße");
    EXPECT_FALSE(loaded.enable_display_lines);
    EXPECT_FALSE(loaded.enable_antialiasing);
    // Compares the bits, so even a difference in the last place would show.
    EXPECT_EQ(memcmp(&loaded.font_size, &saved.font_size, sizeof(float)), 0);
    EXPECT_EQ(loaded.fg_color, saved.fg_color);
    EXPECT_EQ(loaded.bg_color, saved.bg_color);
    // True although false was saved: the field is not in the message, so the new setting keeps its
    // default.
    EXPECT_TRUE(loaded.black_white_mode);
}

} // namespace
