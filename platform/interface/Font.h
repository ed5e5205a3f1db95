// BFont, the font-list functions and the system fonts. A BFont is a light value: names and
// attributes only; the face behind it is opened by the font engine on first use.
#pragma once

#include <vector>

#include <String.h>
#include <SupportDefs.h>

#define B_FONT_FAMILY_LENGTH 63
#define B_FONT_STYLE_LENGTH 63

typedef char font_family[B_FONT_FAMILY_LENGTH + 1];
typedef char font_style[B_FONT_STYLE_LENGTH + 1];

// Masks for BView::SetFont: which attributes of a font to take.
enum {
    B_FONT_FAMILY_AND_STYLE = 0x00000001,
    B_FONT_SIZE = 0x00000002,
    B_FONT_SHEAR = 0x00000004,
    B_FONT_ROTATION = 0x00000008,
    B_FONT_SPACING = 0x00000010,
    B_FONT_ENCODING = 0x00000020,
    B_FONT_FACE = 0x00000040,
    B_FONT_FLAGS = 0x00000080,
    B_FONT_ALL = 0x000000FF
};

// Faces.
enum {
    B_ITALIC_FACE = 0x0001,
    B_UNDERSCORE_FACE = 0x0002,
    B_NEGATIVE_FACE = 0x0004,
    B_OUTLINED_FACE = 0x0008,
    B_STRIKEOUT_FACE = 0x0010,
    B_BOLD_FACE = 0x0020,
    B_REGULAR_FACE = 0x0040
};

// Font flags (BFont::Flags).
enum {
    B_DISABLE_ANTIALIASING = 0x00000001
};

// Flags of a family or style in the font list (get_font_family, get_font_style).
enum {
    B_HAS_TUNED_FONT = 0x0001,
    B_IS_FIXED = 0x0002
};

enum {
    B_CHAR_SPACING = 0,
    B_STRING_SPACING = 1,
    B_BITMAP_SPACING = 2,
    B_FIXED_SPACING = 3
};

// How TruncateString shortens a string: which part gives way to the ellipsis.
enum {
    B_TRUNCATE_END = 0,
    B_TRUNCATE_BEGINNING = 1,
    B_TRUNCATE_MIDDLE = 2,
    B_TRUNCATE_SMART = 3     // taken as B_TRUNCATE_MIDDLE
};

enum font_direction {
    B_FONT_LEFT_TO_RIGHT = 0,
    B_FONT_RIGHT_TO_LEFT = 1
};

enum {
    B_UNICODE_UTF8 = 0,
    B_ISO_8859_1 = 1,
    B_ISO_8859_2 = 2,
    B_ISO_8859_3 = 3,
    B_ISO_8859_4 = 4,
    B_ISO_8859_5 = 5,
    B_ISO_8859_6 = 6,
    B_ISO_8859_7 = 7,
    B_ISO_8859_8 = 8,
    B_ISO_8859_9 = 9,
    B_ISO_8859_10 = 10,
    B_MACINTOSH_ROMAN = 11
};

struct font_height {
    float ascent;
    float descent;
    float leading;
};

// Per character, in units of the point size: how far the outline is inset from the origin
// (left) and from the advance (right). Negative values reach past them.
struct edge_info {
    float left;
    float right;
};

// A set of Unicode blocks, one bit per block, numbered as in the OpenType OS/2 table's
// Unicode ranges: bits 0..63 in the first half, 64..127 in the second.
class unicode_block {
public:
    constexpr unicode_block() : fData{0, 0} {}
    constexpr unicode_block(uint64 block2, uint64 block1) : fData{block1, block2} {}

    bool Includes(const unicode_block& block) const
    {
        return (fData[0] & block.fData[0]) == block.fData[0]
            && (fData[1] & block.fData[1]) == block.fData[1];
    }
    unicode_block operator&(const unicode_block& block) const
    {
        return unicode_block(fData[1] & block.fData[1], fData[0] & block.fData[0]);
    }
    unicode_block operator|(const unicode_block& block) const
    {
        return unicode_block(fData[1] | block.fData[1], fData[0] | block.fData[0]);
    }
    unicode_block& operator=(const unicode_block& block) = default;
    bool operator==(const unicode_block& block) const
    {
        return fData[0] == block.fData[0] && fData[1] == block.fData[1];
    }
    bool operator!=(const unicode_block& block) const { return !(*this == block); }

    uint64 FirstHalf() const { return fData[0]; }    // bits 0..63
    uint64 SecondHalf() const { return fData[1]; }   // bits 64..127
    static unicode_block FromBit(int32 bit)
    {
        if (bit < 0 || bit > 127)
            return unicode_block();
        return bit < 64 ? unicode_block(0, uint64(1) << bit) : unicode_block(uint64(1) << (bit - 64), 0);
    }

private:
    uint64 fData[2];   // [0] bits 0..63, [1] bits 64..127
};

#define B_BASIC_LATIN_BLOCK unicode_block(0, uint64(1) << 0)
#define B_LATIN1_SUPPLEMENT_BLOCK unicode_block(0, uint64(1) << 1)
#define B_LATIN_EXTENDED_A_BLOCK unicode_block(0, uint64(1) << 2)
#define B_LATIN_EXTENDED_B_BLOCK unicode_block(0, uint64(1) << 3)
#define B_IPA_EXTENSIONS_BLOCK unicode_block(0, uint64(1) << 4)
#define B_GREEK_BLOCK unicode_block(0, uint64(1) << 7)
#define B_CYRILLIC_BLOCK unicode_block(0, uint64(1) << 9)
#define B_ARMENIAN_BLOCK unicode_block(0, uint64(1) << 10)
#define B_HEBREW_BLOCK unicode_block(0, uint64(1) << 11)
#define B_ARABIC_BLOCK unicode_block(0, uint64(1) << 13)
#define B_DEVANAGARI_BLOCK unicode_block(0, uint64(1) << 15)
#define B_THAI_BLOCK unicode_block(0, uint64(1) << 24)
#define B_GEORGIAN_BLOCK unicode_block(0, uint64(1) << 26)
#define B_HANGUL_JAMO_BLOCK unicode_block(0, uint64(1) << 28)
#define B_GENERAL_PUNCTUATION_BLOCK unicode_block(0, uint64(1) << 31)
#define B_CURRENCY_SYMBOLS_BLOCK unicode_block(0, uint64(1) << 33)
#define B_MATHEMATICAL_OPERATORS_BLOCK unicode_block(0, uint64(1) << 38)
#define B_BOX_DRAWING_BLOCK unicode_block(0, uint64(1) << 43)
#define B_CJK_SYMBOLS_AND_PUNCTUATION_BLOCK unicode_block(0, uint64(1) << 48)
#define B_HIRAGANA_BLOCK unicode_block(0, uint64(1) << 49)
#define B_KATAKANA_BLOCK unicode_block(0, uint64(1) << 50)
#define B_BOPOMOFO_BLOCK unicode_block(0, uint64(1) << 51)
#define B_HANGUL_SYLLABLES_BLOCK unicode_block(0, uint64(1) << 56)
#define B_CJK_UNIFIED_IDEOGRAPHS_BLOCK unicode_block(0, uint64(1) << 59)
#define B_PRIVATE_USE_AREA_BLOCK unicode_block(0, uint64(1) << 60)
#define B_CJK_COMPATIBILITY_IDEOGRAPHS_BLOCK unicode_block(0, uint64(1) << 61)
#define B_HALFWIDTH_AND_FULLWIDTH_FORMS_BLOCK unicode_block(uint64(1) << (68 - 64), 0)
#define B_TIBETAN_BLOCK unicode_block(uint64(1) << (70 - 64), 0)

// What a font's file says about itself (BFont::GetFileInfo), an extension of this kit.
struct font_axis_info {
    uint32 tag;                  // 'wght', 'wdth' ...
    BString name;
    float minimum;
    float default_value;
    float maximum;
};

struct font_instance_info {
    BString name;
    std::vector<float> coordinates;   // one per axis, in the order of font_file_info::axes
};

struct font_file_info {
    BString path;
    int32 face_index = 0;        // the face's place in a collection
    int32 face_count = 1;        // faces in the file: more than one makes it a collection
    int32 instance = 0;          // the named instance this face stands for, from 1; 0 for none
    BString format;              // "TrueType", "CFF", "Bitmap (BDF)" ...
    bool scalable = true;
    bool variable = false;
    BString version;
    BString designer;
    BString designer_url;
    BString vendor;
    BString vendor_url;
    BString copyright;
    BString license;
    BString license_url;
    int32 glyph_count = 0;
    std::vector<BString> scripts;          // English names, the most characters first
    std::vector<uint32> gsub_features;     // OpenType feature tags, sorted, each once
    std::vector<uint32> gpos_features;
    std::vector<font_axis_info> axes;
    std::vector<font_instance_info> instances;
};

class BFont {
public:
    BFont();                                   // a copy of be_plain_font
    BFont(const BFont& font);
    BFont(const BFont* font);                  // NULL gives the default font
    BFont& operator=(const BFont& font);
    bool operator==(const BFont& font) const;
    bool operator!=(const BFont& font) const;

    // Names as the font list gives them. B_NAME_NOT_FOUND leaves the font unchanged; a NULL
    // family keeps the family, a NULL style keeps the style (or picks the family's first).
    status_t SetFamilyAndStyle(const font_family family, const font_style style);
    status_t SetFamilyAndFace(const font_family family, uint16 face);
    void GetFamilyAndStyle(font_family* family, font_style* style) const;

    void SetSize(float size);                  // points; clamped to 0 .. 10000
    float Size() const;
    void SetShear(float shear);                // degrees, clamped to 45 .. 135
    float Shear() const;
    void SetRotation(float rotation);          // degrees, counter-clockwise
    float Rotation() const;
    void SetSpacing(uint8 spacing);
    uint8 Spacing() const;
    void SetEncoding(uint8 encoding);
    uint8 Encoding() const;
    void SetFace(uint16 face);                 // picks the family's style for bold/italic
    uint16 Face() const;
    void SetFlags(uint32 flags);
    uint32 Flags() const;

    font_direction Direction() const;
    bool IsFixed() const;
    unicode_block Blocks() const;              // from the font list's character coverage

    // Measurements; any thread. A font that cannot be opened measures as empty.
    void GetHeight(font_height* height) const;
    float StringWidth(const char* string) const;
    float StringWidth(const char* string, int32 length) const;
    void GetStringWidths(const char* stringArray[], const int32 lengthArray[], int32 numStrings,
        float widthArray[]) const;
    void GetEdges(const char* charArray, int32 numChars, edge_info edgeArray[]) const;
    // Leaves a string that fits in width pixels as it is; otherwise cuts whole characters and
    // puts an ellipsis ("\xe2\x80\xa6") where they were, so that the result fits (empty when
    // not even the ellipsis does).
    void TruncateString(BString* inOut, uint32 mode, float width) const;

    void PrintToStream() const;

    // Reads the details of the face's file (opens it). B_NAME_NOT_FOUND when the font list
    // does not hold the face; B_ERROR when its file cannot be read, with the path filled in.
    status_t GetFileInfo(font_file_info* info) const;

private:
    font_family fFamily;
    font_style fStyle;
    float fSize;
    float fShear;
    float fRotation;
    uint8 fSpacing;
    uint8 fEncoding;
    uint16 fFace;
    uint32 fFlags;
    // 0, or which system font this still is (1 plain, 2 bold, 3 fixed): its family, style and
    // face are then looked up on first use, so no font is matched before anybody needs one.
    uint8 fSystem;

    struct SystemTag {};
    constexpr BFont(SystemTag, uint8 system)
        : fFamily{}, fStyle{}, fSize(12.0f), fShear(90.0f), fRotation(0.0f),
          fSpacing(B_BITMAP_SPACING), fEncoding(B_UNICODE_UTF8), fFace(0), fFlags(0),
          fSystem(system)
    {
    }
    void Names(const char** family, const char** style, uint16* face) const;
    void Settle();   // turns a system font into one with its own names
    friend struct BFontSystemFonts;
};

// The system fonts: sans-serif regular, sans-serif bold and monospace regular at 12 points.
extern const BFont* be_plain_font;
extern const BFont* be_bold_font;
extern const BFont* be_fixed_font;

// The font list. It is read once and stays as it is until update_font_families(false).
int32 count_font_families();
status_t get_font_family(int32 index, font_family* name, uint32* flags = NULL);
int32 count_font_styles(font_family name);
status_t get_font_style(font_family family, int32 index, font_style* name, uint32* flags = NULL,
    uint16* face = NULL);
bool update_font_families(bool checkOnly);   // true when the installed fonts changed

// Font files outside the installed fonts, an extension of this kit. Any thread.
// How many faces of the file the font list could show (FreeType reads it, fontconfig names
// them); 0 when it holds no font, or is not a regular file.
int32 count_font_file_faces(const char* path);
// Shows the file's faces in this process's font list without installing it, from the next
// update_font_families(false) on, until remove_font_file or the end of the process. Its faces
// win over installed faces of the same names. B_BAD_VALUE when it holds no font.
status_t add_font_file(const char* path);
status_t remove_font_file(const char* path);   // B_NAME_NOT_FOUND when it was not added
// A font was written into a font folder: the next update_font_families(false) reads the
// folders again, even where their times look unchanged (a change within the same second).
void rescan_font_folders();
// The file of a face in the font list, and whether it is installed (false for a face of a file
// only added with add_font_file). B_NAME_NOT_FOUND when the list does not hold the face.
status_t get_font_file(const BFont& font, BString* path, bool* installed = NULL);
