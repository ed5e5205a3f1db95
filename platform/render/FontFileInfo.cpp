// Reads a face's details through the font engine's open face: FreeType for the file's format,
// its glyphs and its character map, HarfBuzz for the name records, the layout features and the
// variations (it decodes the name table's encodings and languages for us).
#include "FontFileInfo.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BDF_H
#include FT_FONT_FORMATS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TYPE1_TABLES_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <map>
#include <utility>

#include "FontEngine.h"
#include "FontService.h"

namespace kit::render {

namespace {

// Name ids of the OpenType name table.
constexpr hb_ot_name_id_t kCopyrightName = 0;
constexpr hb_ot_name_id_t kVersionName = 5;
constexpr hb_ot_name_id_t kManufacturerName = 8;
constexpr hb_ot_name_id_t kDesignerName = 9;
constexpr hb_ot_name_id_t kVendorUrlName = 11;
constexpr hb_ot_name_id_t kDesignerUrlName = 12;
constexpr hb_ot_name_id_t kLicenseName = 13;
constexpr hb_ot_name_id_t kLicenseUrlName = 14;

// Packs a four-letter tag with its first letter in the highest byte, the layout HarfBuzz uses for
// hb_tag_t and hb_script_t, so the values compare directly: "Latn" becomes 0x4C61746E. The
// parameter is an array of five, the letters and the NUL, so a literal of another length does not
// compile.
constexpr uint32 Tag(const char (&t)[5])
{
    // Going through uint8 keeps a char above 0x7F from sign-extending over the other bytes.
    return uint32(uint8(t[0])) << 24 | uint32(uint8(t[1])) << 16 | uint32(uint8(t[2])) << 8 | uint8(t[3]);
}

// The English name in the face's name table (HarfBuzz takes English when no language is given).
std::string NameRecord(hb_face_t* face, hb_ot_name_id_t id)
{
    // ReadVariations passes ids straight from the font, and an axis or instance may carry none.
    if (id == HB_OT_NAME_ID_INVALID)
        return std::string();
    // Without a buffer the call only reports the text's length in bytes, the NUL not counted.
    const unsigned int length = hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, nullptr, nullptr);
    if (length == 0)
        return std::string();
    std::string text(length + 1, '\0');
    // size goes in as the capacity with room for the NUL HarfBuzz writes, and comes back as the
    // bytes written without it. A five-byte name gets a buffer of six and is cut back to five
    // below.
    unsigned int size = length + 1;
    hb_ot_name_get_utf8(face, id, HB_LANGUAGE_INVALID, &size, text.data());
    text.resize(size);
    return text;
}

// Empty unless the face has the property as a string. Numbers share the union with atom, so the
// type must be checked before the pointer is read.
std::string BdfProperty(FT_Face ft, const char* name)
{
    BDF_PropertyRec property;
    if (FT_Get_BDF_Property(ft, name, &property) != 0 || property.type != BDF_PROPERTY_TYPE_ATOM
        || property.u.atom == nullptr)
        return std::string();
    return property.u.atom;
}

std::string FormatName(FT_Face ft)
{
    // The string is FreeType's own constant and is not freed.
    const char* format = FT_Get_Font_Format(ft);
    std::string name = format != nullptr ? format : "unknown";
    if (!FT_IS_SCALABLE(ft))
        return "Bitmap (" + name + ")";
    return name;
}

// The OS/2 table's four-letter vendor id, without its padding.
std::string VendorId(FT_Face ft)
{
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    // FreeType sets the version to 0xFFFF when the font has no usable OS/2 table.
    if (os2 == nullptr || os2->version == 0xFFFF)
        return std::string();
    // The id is four bytes without a terminator, so the length has to be given.
    std::string id(reinterpret_cast<const char*>(os2->achVendID), 4);
    while (!id.empty() && (id.back() == ' ' || id.back() == '\0'))
        id.pop_back();
    // One byte outside printable ASCII discards the whole id, so that neither control characters
    // nor broken UTF-8 reach the vendor text.
    for (char c : id) {
        if (c < 0x20 || c > 0x7E)
            return std::string();
    }
    return id;
}

void ReadNames(FT_Face ft, hb_face_t* face, FaceFileInfo* out)
{
    out->copyright = NameRecord(face, kCopyrightName);
    out->version = NameRecord(face, kVersionName);
    out->vendor = NameRecord(face, kManufacturerName);
    out->designer = NameRecord(face, kDesignerName);
    out->vendorUrl = NameRecord(face, kVendorUrlName);
    out->designerUrl = NameRecord(face, kDesignerUrlName);
    out->license = NameRecord(face, kLicenseName);
    out->licenseUrl = NameRecord(face, kLicenseUrlName);
    if (out->vendor.empty())
        out->vendor = VendorId(ft);
    // Bitmap fonts of the X11 kind keep theirs as properties, PostScript fonts in their
    // font dictionary.
    if (out->vendor.empty())
        out->vendor = BdfProperty(ft, "FOUNDRY");
    if (out->copyright.empty())
        out->copyright = BdfProperty(ft, "COPYRIGHT");
    PS_FontInfoRec postscript;
    // Fails for faces without a PostScript font dictionary, leaving the record unset. Where it
    // succeeds single strings may still be null, and they belong to the face, so they are copied.
    if (FT_Get_PS_Font_Info(ft, &postscript) == 0) {
        if (out->version.empty() && postscript.version != nullptr)
            out->version = postscript.version;
        if (out->copyright.empty() && postscript.notice != nullptr)
            out->copyright = postscript.notice;
    }
}

// The scripts of the characters the face maps, most characters first.
std::vector<std::string> CoveredScripts(FT_Face ft)
{
    std::map<hb_script_t, int32> counts;
    // The engine chose the Unicode map where the face has one; a symbol map says nothing of scripts.
    if (ft->charmap == nullptr || ft->charmap->encoding != FT_ENCODING_UNICODE)
        return {};
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    FT_UInt glyph = 0;
    // The walk ends on glyph 0, not on character 0, which a face may map.
    for (FT_ULong c = FT_Get_First_Char(ft, &glyph); glyph != 0; c = FT_Get_Next_Char(ft, c, &glyph)) {
        const hb_script_t script = hb_unicode_script(unicode, static_cast<hb_codepoint_t>(c));
        // Digits, punctuation and combining marks are shared between scripts and count for none.
        if (script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED && script != HB_SCRIPT_UNKNOWN)
            counts[script]++;
    }
    std::vector<std::pair<int32, std::string>> covered;
    for (const auto& [script, count] : counts) {
        // With a minimum of 10, a face mapping nine Greek letters does not list Greek; one mapping
        // ten does.
        if (count >= kMinScriptCharacters)
            covered.emplace_back(count, ScriptName(static_cast<uint32>(script)));
    }
    // Equal counts go by name, so the order is fixed: Latin 200, Greek 60 and Cyrillic 60 give
    // Latin, Cyrillic, Greek.
    std::sort(covered.begin(), covered.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    std::vector<std::string> names;
    for (auto& entry : covered)
        names.push_back(std::move(entry.second));
    return names;
}

// Asks HarfBuzz twice, first for the number of tags, then for the tags themselves. A face without
// the table gives an empty list.
std::vector<uint32> FeatureTags(hb_face_t* face, hb_tag_t table)
{
    const unsigned int total = hb_ot_layout_table_get_feature_tags(face, table, 0, nullptr, nullptr);
    std::vector<hb_tag_t> tags(total);
    unsigned int count = total;
    if (total > 0)
        hb_ot_layout_table_get_feature_tags(face, table, 0, &count, tags.data());
    tags.resize(count);
    // The feature list holds a tag once for each script and language that uses it.
    std::sort(tags.begin(), tags.end());
    // unique drops only neighbours, hence the sort before it: kern, liga, kern becomes kern, liga.
    tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
    return std::vector<uint32>(tags.begin(), tags.end());
}

// Appends to out's axes and instances, so out must come in with both empty. A face without
// variations leaves them so and is not marked variable.
void ReadVariations(hb_face_t* face, FaceFileInfo* out)
{
    const unsigned int axisCount = hb_ot_var_get_axis_count(face);
    std::vector<hb_ot_var_axis_info_t> axes(axisCount);
    unsigned int count = axisCount;
    if (axisCount > 0)
        hb_ot_var_get_axis_infos(face, 0, &count, axes.data());
    axes.resize(count);
    for (const hb_ot_var_axis_info_t& axis : axes) {
        FaceAxis entry;
        entry.tag = axis.tag;
        entry.name = NameRecord(face, axis.name_id);
        entry.minimum = axis.min_value;
        entry.defaultValue = axis.default_value;
        entry.maximum = axis.max_value;
        out->axes.push_back(std::move(entry));
    }
    const unsigned int instances = hb_ot_var_get_named_instance_count(face);
    for (unsigned int i = 0; i < instances; i++) {
        FaceInstance instance;
        instance.name = NameRecord(face, hb_ot_var_named_instance_get_subfamily_name_id(face, i));
        instance.coordinates.resize(axes.size());
        // In: the room in the vector, one value per axis. Out: the values written, to which the
        // vector is then cut.
        unsigned int coordinates = static_cast<unsigned int>(axes.size());
        hb_ot_var_named_instance_get_design_coords(face, i, &coordinates, instance.coordinates.data());
        instance.coordinates.resize(coordinates);
        out->instances.push_back(std::move(instance));
    }
    out->variable = !out->axes.empty();
}

} // namespace

FaceFileStatus ReadFaceFileInfo(const FontSpec& fontSpec, FaceFileInfo* out)
{
    *out = FaceFileInfo();
    FaceInfo listed;
    if (!FontService::Default().Find(fontSpec.family, fontSpec.style, &listed))
        return FaceFileStatus::NotListed;
    out->file = listed.file;
    // fontconfig's index: the face in the low 16 bits, the named instance above them.
    out->faceIndex = listed.index & 0xFFFF;
    // An index of 0x00020001 is face 1, named instance 2.
    out->instance = listed.index >> 16;
    // ft and font are only lent while the callback runs, so everything kept is copied into out.
    // ReadFace looks the face up again by family and style, not by the file found above.
    const bool read = FontEngine::Default().ReadFace(fontSpec, [out](FT_FaceRec_* ft, hb_font_t* font) {
        // Borrowed from the font: no reference is taken, so none is released.
        hb_face_t* face = hb_font_get_face(font);
        out->faceCount = static_cast<int32>(std::max<FT_Long>(1, ft->num_faces));
        out->format = FormatName(ft);
        out->scalable = FT_IS_SCALABLE(ft);
        out->glyphs = static_cast<int32>(ft->num_glyphs);
        ReadNames(ft, face, out);
        out->scripts = CoveredScripts(ft);
        out->substitutions = FeatureTags(face, HB_OT_TAG_GSUB);
        out->positionings = FeatureTags(face, HB_OT_TAG_GPOS);
        ReadVariations(face, out);
    });
    return read ? FaceFileStatus::Read : FaceFileStatus::CannotOpen;
}

// Also takes HarfBuzz script values cast to uint32, as CoveredScripts does. The table is searched
// from the start, so its order is free.
std::string ScriptName(uint32 tag)
{
    static const std::pair<uint32, const char*> kNames[] = {
        {Tag("Adlm"), "Adlam"}, {Tag("Arab"), "Arabic"}, {Tag("Armn"), "Armenian"},
        {Tag("Bali"), "Balinese"}, {Tag("Beng"), "Bengali"}, {Tag("Bopo"), "Bopomofo"},
        {Tag("Brai"), "Braille"}, {Tag("Cans"), "Canadian Aboriginal"}, {Tag("Cher"), "Cherokee"},
        {Tag("Copt"), "Coptic"}, {Tag("Cyrl"), "Cyrillic"}, {Tag("Deva"), "Devanagari"},
        {Tag("Ethi"), "Ethiopic"}, {Tag("Geor"), "Georgian"}, {Tag("Glag"), "Glagolitic"},
        {Tag("Goth"), "Gothic"}, {Tag("Grek"), "Greek"}, {Tag("Gujr"), "Gujarati"},
        {Tag("Guru"), "Gurmukhi"}, {Tag("Hang"), "Hangul"}, {Tag("Hani"), "Han"},
        {Tag("Hebr"), "Hebrew"}, {Tag("Hira"), "Hiragana"}, {Tag("Java"), "Javanese"},
        {Tag("Kana"), "Katakana"}, {Tag("Khmr"), "Khmer"}, {Tag("Knda"), "Kannada"},
        {Tag("Laoo"), "Lao"}, {Tag("Latn"), "Latin"}, {Tag("Mlym"), "Malayalam"},
        {Tag("Mong"), "Mongolian"}, {Tag("Mymr"), "Myanmar"}, {Tag("Nkoo"), "N'Ko"},
        {Tag("Ogam"), "Ogham"}, {Tag("Orya"), "Oriya"}, {Tag("Runr"), "Runic"},
        {Tag("Sinh"), "Sinhala"}, {Tag("Syrc"), "Syriac"}, {Tag("Taml"), "Tamil"},
        {Tag("Telu"), "Telugu"}, {Tag("Tfng"), "Tifinagh"}, {Tag("Tglg"), "Tagalog"},
        {Tag("Thaa"), "Thaana"}, {Tag("Thai"), "Thai"}, {Tag("Tibt"), "Tibetan"},
        {Tag("Vaii"), "Vai"}, {Tag("Yiii"), "Yi"},
    };
    for (const auto& [known, name] : kNames) {
        if (known == tag)
            return name;
    }
    std::string text;
    // Undoes Tag, highest byte first: 0x4C696E62, which the table lacks, gives "Linb". The result
    // is four bytes long whatever the tag, even for 0.
    for (int shift = 24; shift >= 0; shift -= 8)
        text.push_back(static_cast<char>((tag >> shift) & 0xFF));
    return text;
}

} // namespace kit::render
