// FontDisplaySetting: the named display options of the font list, as a plain value record
// that writes itself into a message and reads itself back with a fallback for every field.
#ifndef FONT_DISPLAY_SETTING_H
#define FONT_DISPLAY_SETTING_H

#include <GraphicsDefs.h>
#include <String.h>
#include <SupportDefs.h>

class BMessage;

class FontDisplaySetting {
public:
    FontDisplaySetting();
    FontDisplaySetting(const FontDisplaySetting& other);
    FontDisplaySetting& operator=(const FontDisplaySetting& other);
    ~FontDisplaySetting();

    // Adds the six stored fields (black_white_mode is not stored); the message is not
    // cleared first. Returns the first failing addition's status, else B_OK.
    status_t SaveToMessage(BMessage* message) const;
    // Reads the six stored fields; each missing or mistyped one prints a diagnostic and
    // takes its fallback. black_white_mode is left as it is.
    void LoadFromMessage(const BMessage* message);
    BString ToString() const;

    BString name;
    bool enable_display_lines;
    bool enable_antialiasing;
    bool black_white_mode;
    float font_size;
    rgb_color fg_color;
    rgb_color bg_color;
};

#endif // FONT_DISPLAY_SETTING_H
