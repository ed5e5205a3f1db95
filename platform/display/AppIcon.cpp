// Reads the application's icon files with libpng.

#include "display/AppIcon.h"

#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <climits>
#include <memory>

namespace kit::display {

namespace {

// LoadApplicationIcons walks these in order, so ascending values here are what make its result run
// smallest first.
const int kSizes[] = {16, 24, 32, 48, 64, 128, 256};
const int kLargestIcon = 1024;

// Takes the folder of the running executable and steps one level up, leaving the ".." unresolved:
// /opt/tool/bin/tool gives /opt/tool/bin/.., to which DataFolders adds /share. Empty when the link
// cannot be read.
std::string ExecutablePrefix()
{
    char buffer[PATH_MAX];
    // readlink writes no terminating null, so one byte is held back for the one added below.
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return std::string();
    buffer[length] = '\0';
    std::string path(buffer);
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return path.substr(0, slash) + "/..";
}

// The order is the search order: the program's own share folder comes before the system's, so an
// icon installed with the program wins.
std::vector<std::string> DataFolders()
{
    std::vector<std::string> folders;
    std::string prefix = ExecutablePrefix();
    if (!prefix.empty())
        folders.push_back(prefix + "/share");
    const char* dirs = getenv("XDG_DATA_DIRS");
    std::string list = dirs != nullptr && dirs[0] != '\0' ? dirs : "/usr/local/share:/usr/share";
    size_t start = 0;
    // The last entry sets start to size + 1, which ends the loop. A trailing colon only yields one
    // more empty entry, dropped below.
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos)
            end = list.size();
        std::string folder = list.substr(start, end - start);
        // Relative entries are skipped, as they would depend on the current directory.
        if (!folder.empty() && folder[0] == '/')
            folders.push_back(folder);
        start = end + 1;
    }
    return folders;
}

// Frees whatever libpng structures exist on every way out of ReadIconPng, including when creating
// the info structure failed.
struct PngReader {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngReader() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

} // namespace

namespace {

// libpng reports errors by longjmp: everything this function changes lives in the caller, so
// nothing of its own is left in doubt when it returns false.
bool DecodeRgba(png_structp png, png_infop info, FILE* file, std::vector<uint8_t>* pixels,
    std::vector<png_bytep>* rows, png_uint_32* width, png_uint_32* height)
{
    // Returns 0 when first called. A libpng error in any later call of this function jumps back
    // here with a nonzero value.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_read_info(png, info);
    *width = png_get_image_width(png, info);
    *height = png_get_image_height(png, info);
    // Checked before any pixel memory is sized, which bounds the buffer at 1024 * 1024 * 4 bytes,
    // or 4 MiB.
    if (*width == 0 || *height == 0 || *width > kLargestIcon || *height > kLargestIcon)
        return false;
    // Whatever the file holds, read it as 8-bit RGBA.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Pixels get an opaque alpha only if the file supplies none of its own.
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // The row pointers below are width * 4 bytes apart, so a row of another length would not fit
    // its place.
    if (png_get_rowbytes(png, info) != *width * 4)
        return false;
    pixels->resize(size_t(*width) * *height * 4);
    rows->resize(*height);
    // The rows point into the pixel buffer, which must not be resized from here on.
    for (png_uint_32 y = 0; y < *height; y++)
        (*rows)[y] = pixels->data() + size_t(y) * *width * 4;
    png_read_image(png, rows->data());
    return true;
}

} // namespace

bool ReadIconPng(const std::string& path, IconImage* image)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path.c_str(), "rb"), fclose);
    if (!file)
        return false;
    PngReader reader;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (reader.png == nullptr)
        return false;
    reader.info = png_create_info_struct(reader.png);
    if (reader.info == nullptr)
        return false;
    std::vector<uint8_t> pixels;
    std::vector<png_bytep> rows;
    png_uint_32 width = 0, height = 0;
    if (!DecodeRgba(reader.png, reader.info, file.get(), &pixels, &rows, &width, &height))
        return false;

    // The caller's image is first touched here, after a full decode, so a failed read leaves it as
    // it was.
    image->width = int(width);
    image->height = int(height);
    image->argb.resize(size_t(width) * height);
    for (size_t i = 0; i < image->argb.size(); i++) {
        const uint8_t* p = &pixels[i * 4];
        // Reorders the bytes R, G, B, A into one number: ff 80 00 ff becomes 0xffff8000.
        image->argb[i] = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    return true;
}

std::vector<IconImage> LoadApplicationIcons(const std::string& name)
{
    std::vector<IconImage> icons;
    // A slash would let the name lead out of the theme's apps folder.
    if (name.empty() || name.find('/') != std::string::npos)
        return icons;
    for (const std::string& folder : DataFolders()) {
        for (int size : kSizes) {
            std::string path = folder + "/icons/hicolor/" + std::to_string(size) + "x"
                + std::to_string(size) + "/apps/" + name + ".png";
            IconImage image;
            if (access(path.c_str(), R_OK) == 0 && ReadIconPng(path, &image))
                icons.push_back(std::move(image));
        }
        if (!icons.empty())
            return icons;   // one theme folder's set, not a mix of two installations
    }
    return icons;
}

} // namespace kit::display
