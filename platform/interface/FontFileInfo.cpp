// BFont::GetFileInfo: the font engine's reading of a face's file, in the interface's types.
#include <Font.h>

#include "interface/private/FontBridge.h"
#include "render/FontFileInfo.h"

namespace {

// The text passes through as a C string, so it ends at the first NUL byte if it holds one.
BString ToString(const std::string& text)
{
    return BString(text.c_str());
}

// Plain fields are overwritten, but scripts, axes and instances are appended to, so the target has
// to start out empty. GetFileInfo resets it just before.
void Convert(const kit::render::FaceFileInfo& from, font_file_info* to)
{
    to->path = ToString(from.file);
    to->face_index = from.faceIndex;
    to->face_count = from.faceCount;
    to->instance = from.instance;
    to->format = ToString(from.format);
    to->scalable = from.scalable;
    to->variable = from.variable;
    to->version = ToString(from.version);
    to->designer = ToString(from.designer);
    to->designer_url = ToString(from.designerUrl);
    to->vendor = ToString(from.vendor);
    to->vendor_url = ToString(from.vendorUrl);
    to->copyright = ToString(from.copyright);
    to->license = ToString(from.license);
    to->license_url = ToString(from.licenseUrl);
    to->glyph_count = from.glyphs;
    for (const std::string& script : from.scripts)
        to->scripts.push_back(ToString(script));
    to->gsub_features = from.substitutions;
    to->gpos_features = from.positionings;
    for (const kit::render::FaceAxis& axis : from.axes)
        to->axes.push_back({axis.tag, ToString(axis.name), axis.minimum, axis.defaultValue, axis.maximum});
    for (const kit::render::FaceInstance& instance : from.instances)
        to->instances.push_back({ToString(instance.name), instance.coordinates});
}

} // namespace

// A null info is refused before anything is touched. Otherwise info is reset first, so a face that
// is not listed leaves it with default values, not those of an earlier call.
status_t BFont::GetFileInfo(font_file_info* info) const
{
    if (info == nullptr)
        return B_BAD_VALUE;
    *info = font_file_info();
    kit::render::FaceFileInfo read;
    const kit::render::FaceFileStatus status = kit::render::ReadFaceFileInfo(kit::interface::SpecFromFont(*this), &read);
    if (status == kit::render::FaceFileStatus::NotListed)
        return B_NAME_NOT_FOUND;
    // Reached for every status but NotListed: a read that did not succeed still hands over
    // whatever fields were filled in, together with B_ERROR.
    Convert(read, info);
    return status == kit::render::FaceFileStatus::Read ? B_OK : B_ERROR;
}
