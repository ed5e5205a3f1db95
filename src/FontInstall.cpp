// Installing font files for the user (see FontInstall.h).
#include "FontInstall.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <Catalog.h>
#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <Font.h>
#include <Path.h>
#include <StorageDefs.h>

namespace {

const char* const kFontExtensions[] = {".ttf", ".otf", ".ttc", ".otc"};
// More than any free name search needs; past it the folder is taken to be unusable.
const int32 kMaxNumberedNames = 10000;
const size_t kCopyChunk = 1 << 16;

std::string base_name(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "name.ttf" numbered: "name 1.ttf".
std::string numbered_name(const std::string& name, int32 number)
{
    const size_t dot = name.rfind('.');
    char suffix[16];
    snprintf(suffix, sizeof(suffix), " %ld", long(number));
    if (dot == std::string::npos || dot == 0)
        return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

// Copies everything from source to target and flushes it to the device.
status_t copy_all(BFile& source, BFile& target)
{
    char buffer[kCopyChunk];
    for (;;) {
        const ssize_t read = source.Read(buffer, sizeof(buffer));
        if (read < 0)
            return status_t(read);
        if (read == 0)
            break;
        ssize_t done = 0;
        while (done < read) {
            const ssize_t written = target.Write(buffer + done, size_t(read - done));
            if (written < 0)
                return status_t(written);
            if (written == 0)
                return B_IO_ERROR;
            done += written;
        }
    }
    return target.Sync();
}

// A new hidden file in folder (fontconfig passes over names that start with a dot).
status_t create_temporary(const std::string& folder, BFile* file, std::string* path)
{
    for (int32 attempt = 0; attempt < 100; attempt++) {
        char name[64];
        snprintf(name, sizeof(name), ".glyphwise-install-%ld-%ld.tmp", long(getpid()), long(attempt));
        *path = folder + "/" + name;
        const status_t status = file->SetTo(path->c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS);
        if (status != B_FILE_EXISTS)
            return status;
    }
    return B_FILE_EXISTS;
}

// Gives the temporary its name: the wanted one, else the first free numbered form.
status_t rename_to_free_name(BEntry& temporary, const std::string& folder, const std::string& wanted,
    BString* installed)
{
    for (int32 number = 0; number < kMaxNumberedNames; number++) {
        const std::string name = number == 0 ? wanted : numbered_name(wanted, number);
        const status_t status = temporary.Rename(name.c_str(), false);
        if (status == B_OK) {
            installed->SetTo((folder + "/" + name).c_str());
            return B_OK;
        }
        if (status != B_FILE_EXISTS)
            return status;
    }
    return B_FILE_EXISTS;
}

} // namespace

bool is_acceptable_font_name(const std::string& name)
{
    return name.find('\0') == std::string::npos && is_plain_file_name(name.c_str());
}

bool has_font_file_extension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    for (const char* extension : kFontExtensions) {
        if (strcasecmp(name.c_str() + dot, extension) == 0)
            return true;
    }
    return false;
}

BString with_name(const char* sentence, const BString& name)
{
    const char* at = strstr(sentence, "%s");
    if (at == nullptr)
        return BString(sentence);
    BString text;
    text.Append(sentence, int32(at - sentence));
    text << name << (at + 2);
    return text;
}

BString font_file_problem(const char* path)
{
    const std::string name = base_name(path);
    // A name an alert can show as it is: any plain name, and the three a path may end in.
    const bool showable = name.empty() || name == "." || name == ".." || is_acceptable_font_name(name);
    BString shown = showable ? name.c_str() : B_TRANSLATE("A file with an unreadable name");
    struct stat info;
    if (!is_acceptable_font_name(name))
        return with_name(B_TRANSLATE("%s has a name that cannot be used for a font file."), shown);
    if (stat(path, &info) != 0)
        return with_name(B_TRANSLATE("%s cannot be read."), shown);
    if (!S_ISREG(info.st_mode))
        return with_name(B_TRANSLATE("%s is not a file."), shown);
    if (!has_font_file_extension(name))
        return with_name(B_TRANSLATE("%s is not a TrueType or OpenType font file (.ttf, .otf, .ttc, .otc)."), shown);
    if (count_font_file_faces(path) <= 0)
        return with_name(B_TRANSLATE("%s is not a font file."), shown);
    return BString();
}

status_t install_font_file(const char* sourcePath, const char* folderPath, BString* installed)
{
    const std::string wanted = base_name(sourcePath);
    if (!is_acceptable_font_name(wanted) || count_font_file_faces(sourcePath) <= 0)
        return B_BAD_VALUE;
    BFile source(sourcePath, B_READ_ONLY);
    if (source.InitCheck() != B_OK)
        return source.InitCheck();
    const std::string folder = folderPath;
    BFile copy;
    std::string temporaryPath;
    status_t status = create_temporary(folder, &copy, &temporaryPath);
    if (status != B_OK)
        return status;
    status = copy_all(source, copy);
    copy.Unset();
    // The bytes that go in are the ones checked: the source may have changed since.
    if (status == B_OK && count_font_file_faces(temporaryPath.c_str()) <= 0)
        status = B_BAD_VALUE;
    BEntry temporary(temporaryPath.c_str());
    if (status == B_OK)
        status = rename_to_free_name(temporary, folder, wanted, installed);
    if (status != B_OK)
        temporary.Remove();
    return status;
}
