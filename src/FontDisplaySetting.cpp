#include "FontDisplaySetting.h"

#include <stdio.h>

#include <cmath>

#include <Message.h>

#include "rgb_color_util.h"

namespace {

// Failed lookups print their status as an unsigned number followed by "x", without a line
// feed, so that several of them run together on one line.
void PrintLoadError(const char* field, status_t status)
{
    // The step through uint32 keeps a negative status at 32 bits where long has 64: -1 prints as
    // 4294967295x.
    printf("FontDisplaySetting::LoadFromMessage load setting error : %s :result = %lux", field,
           static_cast<unsigned long>(static_cast<uint32>(status)));
}

// The program never sets a size above 1000 points. A NaN, an infinity or a size far beyond
// that did not come from a save, and as an integer it would mean nothing to the controls and
// the rows' geometry.
bool is_stored_size(float size)
{
    return std::isfinite(size) && std::fabs(size) <= 1000.0f;
}

const char* TrueFalse(bool value)
{
    return value ? "true" : "false";
}

} // namespace

// These are also the fallbacks of LoadFromMessage, apart from the name: "*no name*" marks a fresh
// record, "read_error" one whose stored name could not be read. Change a default in both places.
FontDisplaySetting::FontDisplaySetting()
    : name("*no name*"),
      enable_display_lines(true),
      enable_antialiasing(true),
      black_white_mode(true),
      font_size(48.0f),
      fg_color(make_rgb_color(0, 0, 0, 255)),
      bg_color(make_rgb_color(255, 255, 255, 255))
{
}

FontDisplaySetting::FontDisplaySetting(const FontDisplaySetting& other) = default;

FontDisplaySetting& FontDisplaySetting::operator=(const FontDisplaySetting& other) = default;

FontDisplaySetting::~FontDisplaySetting() = default;

status_t FontDisplaySetting::SaveToMessage(BMessage* message) const
{
    if (message == NULL)
        return B_BAD_VALUE;
    // All six additions run before the first status is looked at, so after a failure the message
    // can still hold the other fields.
    status_t results[] = {
        message->AddString("setting_name", name),
        message->AddBool("enable_display_lines", enable_display_lines),
        message->AddBool("enable_antialiasing", enable_antialiasing),
        message->AddFloat("font_size", font_size),
        message->AddInt32("fg_color", static_cast<int32>(make_uint32_from_rgb_color(fg_color))),
        message->AddInt32("bg_color", static_cast<int32>(make_uint32_from_rgb_color(bg_color))),
    };
    for (status_t result : results) {
        if (result != B_OK)
            return result;
    }
    return B_OK;
}

void FontDisplaySetting::LoadFromMessage(const BMessage* message)
{
    // An absent message reads like an empty one: every field takes its fallback.
    BMessage empty;
    if (message == NULL)
        message = &empty;

    status_t result;
    BString text;
    if ((result = message->FindString("setting_name", &text)) == B_OK) {
        name = text;
    } else {
        PrintLoadError("setting_name", result);
        name = "read_error";
    }

    bool flag;
    if ((result = message->FindBool("enable_display_lines", &flag)) == B_OK) {
        enable_display_lines = flag;
    } else {
        PrintLoadError("enable_display_lines", result);
        enable_display_lines = true;
    }
    if ((result = message->FindBool("enable_antialiasing", &flag)) == B_OK) {
        enable_antialiasing = flag;
    } else {
        PrintLoadError("enable_antialiasing", result);
        enable_antialiasing = true;
    }

    float size;
    if ((result = message->FindFloat("font_size", &size)) == B_OK && !is_stored_size(size))
        result = B_BAD_VALUE;
    if (result == B_OK) {
        font_size = size;
    } else {
        PrintLoadError("font_size", result);
        font_size = 48.0f;
    }

    int32 packed;
    if ((result = message->FindInt32("fg_color", &packed)) == B_OK) {
        fg_color = make_rgb_color_from_uint32(static_cast<uint32>(packed));
    } else {
        PrintLoadError("fg_color", result);
        fg_color = make_rgb_color(0, 0, 0, 255);
    }
    if ((result = message->FindInt32("bg_color", &packed)) == B_OK) {
        bg_color = make_rgb_color_from_uint32(static_cast<uint32>(packed));
    } else {
        PrintLoadError("bg_color", result);
        bg_color = make_rgb_color(255, 255, 255, 255);
    }
}

BString FontDisplaySetting::ToString() const
{
    BString text;
    text << "< FontDisplaySetting >\n";
    text << "  | Name :" << name << "\n";
    text << "  | enable_display_lines :" << TrueFalse(enable_display_lines) << "\n";
    text << "  | enable_antialiasing :" << TrueFalse(enable_antialiasing) << "\n";
    text << "  | black_white_mode :" << TrueFalse(black_white_mode) << "\n";
    text << "  | font_size :" << font_size << "\n";
    text << "  | fg_color :" << rgb_color_to_string(fg_color) << "\n";
    text << "  | bg_color :" << rgb_color_to_string(bg_color) << "\n";
    return text;
}
