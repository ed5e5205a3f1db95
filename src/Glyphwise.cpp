// The Glyphwise unit: the font catalogue (both font lists) and the font report text.
#include "Glyphwise.h"

#include <stdio.h>
#include <string.h>

int32 count_fonts2(FontList& list)
{
    update_font_families(false);
    const int32 families = count_font_families();
    for (int32 i = 0; i < families; i++) {
        font_family family;
        uint32 flags;
        if (get_font_family(i, &family, &flags) != B_OK)
            continue;
        const int32 styles = count_font_styles(family);
        for (int32 j = 0; j < styles; j++) {
            font_style style;
            if (get_font_style(family, j, &style, &flags) != B_OK)
                continue;
            BFont* font = new BFont();
            font->SetFamilyAndStyle(family, style);
            list.push_back(font);
        }
    }
    return families;
}

int32 count_fonts_only_japanese(FontList& list)
{
    update_font_families(false);
    const int32 families = count_font_families();
    for (int32 i = 0; i < families; i++) {
        font_family family;
        uint32 flags;
        if (get_font_family(i, &family, &flags) != B_OK)
            continue;
        const int32 styles = count_font_styles(family);
        for (int32 j = 0; j < styles; j++) {
            font_style style;
            if (get_font_style(family, j, &style, &flags) != B_OK)
                continue;
            BFont* font = new BFont();
            font->SetFamilyAndStyle(family, style);
            if (font->Blocks().Includes(B_HIRAGANA_BLOCK)) {
                list.push_back(font);
                printf("has hiragana unicode block");
            } else {
                printf("no hiragana unicode block");
                delete font;
            }
        }
    }
    return families;
}

namespace {

const char* direction_name(int32 direction)
{
    switch (direction) {
        case B_FONT_LEFT_TO_RIGHT:
            return "left to right";
        case B_FONT_RIGHT_TO_LEFT:
            return "right to left";
        default:
            return "";
    }
}

const char* spacing_name(uint8 spacing)
{
    switch (spacing) {
        case B_CHAR_SPACING:
            return "B_CHAR_SPACING";
        case B_STRING_SPACING:
            return "B_STRING_SPACING";
        case B_BITMAP_SPACING:
            return "B_BITMAP_SPACING";
        case B_FIXED_SPACING:
            return "B_FIXED_SPACING";
        default:
            return "";
    }
}

char sReport[1000];
char sPiece[300];

// Appends the formatted piece, never past the end of the report area.
void append_piece()
{
    const size_t used = strlen(sReport);
    snprintf(sReport + used, sizeof(sReport) - used, "%s", sPiece);
}

} // namespace

const char* build_font_info_report(const BFont* font, const char* sampleText)
{
    sReport[0] = '\0';
    if (font == NULL)
        return sReport;
    snprintf(sPiece, sizeof(sPiece), "< Font Information >\n\n");
    append_piece();

    font_family family;
    font_style style;
    font->GetFamilyAndStyle(&family, &style);
    snprintf(sPiece, sizeof(sPiece), "Family    : %s\nStyle     : %s\nSize      : %6.2f\n", family,
        style, font->Size());
    append_piece();

    font_height height;
    font->GetHeight(&height);
    snprintf(sPiece, sizeof(sPiece), "Ascent    : %6.2f\nDescent   : %6.2f\nLeading   : %6.2f\n",
        height.ascent, height.descent, height.leading);
    append_piece();

    snprintf(sPiece, sizeof(sPiece), "Direction : %s\n", direction_name(font->Direction()));
    append_piece();

    snprintf(sPiece, sizeof(sPiece), "Flags     : 0x%lx\nShear     : %6.2f\nRotation  : %6.2f\n",
        static_cast<unsigned long>(font->Flags()), font->Shear(), font->Rotation());
    append_piece();

    snprintf(sPiece, sizeof(sPiece), "Spacing   : %s\n", spacing_name(font->Spacing()));
    append_piece();

    snprintf(sPiece, sizeof(sPiece), "Face      : 0x%x\nString width  : %6.2f\n",
        static_cast<unsigned int>(font->Face()), font->StringWidth(sampleText != NULL ? sampleText : ""));
    append_piece();
    return sReport;
}
