/*
 * Turns a file: URI into a folder and a plain file name, and creates a new empty file from such a
 * pair. ParseFileUri works on text, apart from asking for the machine's name; whether the folder
 * exists is found out by CreateFreeFile. That function hands back a CreatedFile whose two open
 * descriptors let RemoveIfEmpty later recognise the very file it made. The remaining functions
 * translate between file name extensions and MIME types through one shared table, with the MIME
 * subtype as the fallback.
 */
#include "display/DirectSave.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <StorageDefs.h>

#include "support/private/UTF8.h"

namespace kit::display {

namespace {

// Tries before giving up on a free name: a folder holding this many copies is a runaway.
constexpr int32 kMaxNumberedNames = 9999;

// ASCII only, whatever the locale: URIs and extensions are ASCII.
bool IsAsciiAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Callers must pass errno before another library call can change it. Errors with no case of their
// own become B_ERROR.
status_t StatusFromErrno(int error)
{
    switch (error) {
    case ENOENT: return B_ENTRY_NOT_FOUND;
    case ENOTDIR: return B_NOT_A_DIRECTORY;
    case EACCES:
    case EPERM:
    case EROFS: return B_PERMISSION_DENIED;
    case ENAMETOOLONG: return B_NAME_TOO_LONG;
    case EEXIST: return B_FILE_EXISTS;
    case ENOMEM: return B_NO_MEMORY;
    default: return B_ERROR;
    }
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    }
    return true;
}

bool IsLocalHost(std::string_view host)
{
    if (host.empty() || EqualsIgnoringCase(host, "localhost"))
        return true;
    // The zeroed array and the size one short keep the name terminated even if gethostname fills
    // all it is given.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof(name) - 1) != 0)
        return false;
    return EqualsIgnoringCase(host, name);
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One path segment, decoded; false for a bad escape or a byte no name may hold.
bool DecodeSegment(std::string_view raw, std::string& decoded)
{
    decoded.clear();
    for (size_t i = 0; i < raw.size(); i++) {
        char c = raw[i];
        if (c == '%') {
            if (i + 2 >= raw.size())
                return false;   // a "%" needs two hex digits after it
            int high = HexValue(raw[i + 1]);
            int low = HexValue(raw[i + 2]);
            if (high < 0 || low < 0)
                return false;
            c = static_cast<char>(high * 16 + low);
            i += 2;
        }
        // Tested after decoding, so "%2F" and "%00" are refused as well; a decoded "/" would
        // otherwise turn one segment into two.
        if (c == '\0' || c == '/')
            return false;
        decoded.push_back(c);
    }
    return true;
}

std::string_view TrimTrailing(std::string_view text)
{
    while (!text.empty()) {
        char last = text.back();
        if (last != '\0' && last != '\r' && last != '\n' && last != ' ' && last != '\t')
            break;
        text.remove_suffix(1);
    }
    return text;
}

// "a.tar.gz" gives "gz". A leading dot starts a hidden name, not an extension, so ".png" gives
// nothing, and neither does "clip." with its final dot.
std::string_view ExtensionOf(std::string_view name)
{
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return name.substr(dot + 1);
}

struct ExtensionType {
    const char* extension;
    const char* type;
};

// The first extension of a type is the one names get.
constexpr ExtensionType kExtensions[] = {
    {"png", "image/png"},   {"jpg", "image/jpeg"},  {"jpeg", "image/jpeg"}, {"jpe", "image/jpeg"},
    {"gif", "image/gif"},   {"bmp", "image/bmp"},   {"tif", "image/tiff"},  {"tiff", "image/tiff"},
    {"webp", "image/webp"}, {"bits", "image/x-be-bitmap"},
};

bool ExtensionStandsFor(std::string_view extension, std::string_view type)
{
    // A listed extension is settled by its entry alone: "jpg" stands for "image/jpeg" and not for
    // "image/jpg". Only unlisted ones reach the subtype comparison, where "xcf" matches
    // "image/x-xcf".
    for (const ExtensionType& entry : kExtensions) {
        if (EqualsIgnoringCase(extension, entry.extension))
            return EqualsIgnoringCase(type, entry.type);
    }
    // An unlisted type: its subtype, with or without the "x-" of unregistered ones.
    size_t slash = type.find('/');
    if (slash == std::string_view::npos)
        return false;
    std::string_view subtype = type.substr(slash + 1);
    if (subtype.size() > 2 && EqualsIgnoringCase(subtype.substr(0, 2), "x-"))
        subtype.remove_prefix(2);
    return EqualsIgnoringCase(extension, subtype);
}

} // namespace

status_t ParseFileUri(std::string_view uri, FileUriTarget& target)
{
    // Cleared first and filled only at the very end, so a refused URI leaves both fields empty.
    target = FileUriTarget();
    uri = TrimTrailing(uri);
    // An escaped byte takes three characters, hence the factor; overlong input is turned away
    // before any decoding.
    if (uri.size() > 3 * PATH_MAX)
        return B_NAME_TOO_LONG;
    if (uri.size() < 5 || !EqualsIgnoringCase(uri.substr(0, 5), "file:"))
        return B_BAD_VALUE;
    std::string_view rest = uri.substr(5);
    // Only a literal "?" or "#" is refused here; the escaped forms "%3F" and "%23" decode later as
    // part of a name.
    if (rest.find_first_of("?#") != std::string_view::npos || rest.find('\0') != std::string_view::npos)
        return B_BAD_VALUE;
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        size_t slash = rest.find('/');
        if (slash == std::string_view::npos)
            return B_BAD_VALUE;   // file://name: a host and no path
        if (!IsLocalHost(rest.substr(0, slash)))
            return B_NOT_ALLOWED;
        rest.remove_prefix(slash);
    }
    if (rest.empty() || rest[0] != '/')
        return B_BAD_VALUE;

    std::vector<std::string> segments;
    std::string decoded;
    size_t start = 1;
    while (start <= rest.size()) {
        size_t end = rest.find('/', start);
        if (end == std::string_view::npos)
            end = rest.size();
        std::string_view raw = rest.substr(start, end - start);
        start = end + 1;
        // An empty last segment is kept on purpose: "/tmp/" yields "tmp" and "", and the empty
        // name is then refused, where skipping it would make "tmp" the file.
        if (raw.empty() && end != rest.size())
            continue;   // "//" inside the path names no extra folder
        if (!DecodeSegment(raw, decoded))
            return B_BAD_VALUE;
        // Compared in decoded form, so "%2e%2e" is caught like "..".
        if (decoded == "." || decoded == "..")
            return B_BAD_VALUE;
        segments.push_back(decoded);
    }
    if (segments.empty() || !IsPlainFileName(segments.back()))
        return B_BAD_VALUE;

    std::string folder;
    for (size_t i = 0; i + 1 < segments.size(); i++)
        folder += "/" + segments[i];
    if (folder.empty())
        folder = "/";
    // The 1 is the separating slash, and >= leaves room for the terminating NUL within PATH_MAX.
    if (folder.size() + 1 + segments.back().size() >= PATH_MAX)
        return B_NAME_TOO_LONG;
    target.folder = folder;
    target.name = segments.back();
    return B_OK;
}

std::string FileUriFromPath(std::string_view path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (char c : path) {
        // Unsigned, so that bytes from 0x80 up index kHex with 0 to 15 and not with a negative
        // number.
        unsigned char byte = static_cast<unsigned char>(c);
        if (IsAsciiAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            uri.push_back(c);
        } else {
            uri.push_back('%');
            uri.push_back(kHex[byte >> 4]);
            uri.push_back(kHex[byte & 0xf]);
        }
    }
    return uri;
}

bool IsPlainFileName(std::string_view name)
{
    // A NUL inside would end the name early for the storage kit's rule.
    return name.find('\0') == std::string_view::npos && is_plain_file_name(std::string(name).c_str());
}

std::string NumberedName(std::string_view name, int32 number)
{
    std::string_view extension = ExtensionOf(name);
    // The extra 1 drops the dot, which is put back after the number. "clip." has no extension, so
    // it is numbered whole, as "clip. 1".
    std::string_view stem = extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
    std::string numbered(stem);
    numbered += " " + std::to_string(number);
    if (!extension.empty()) {
        numbered += ".";
        numbered += extension;
    }
    return numbered;
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept
{
    // The old descriptor is closed before the new one is taken; without this test, moving an
    // object onto itself would close the descriptor it should keep.
    if (this != &other) {
        if (fFd >= 0)
            close(fFd);
        fFd = other.Release();
    }
    return *this;
}

UniqueFd::~UniqueFd()
{
    if (fFd >= 0)
        close(fFd);
}

// The caller becomes the owner and must close the descriptor; this object holds -1 from then on,
// so its destructor does nothing.
int UniqueFd::Release()
{
    int fd = fFd;
    fFd = -1;
    return fd;
}

std::string CreatedFile::Path() const
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

bool CreatedFile::RemoveIfEmpty()
{
    struct stat opened, named;
    // The size comes from the open descriptor, so it is that of the file made here even if its
    // name now belongs to another.
    if (!file || !directory || fstat(file.Get(), &opened) != 0 || opened.st_size != 0)
        return false;
    // The name is looked up in the open directory, without following a link, and must lead to the
    // same device and inode. A file that was renamed or replaced is left alone.
    if (fstatat(directory.Get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0
        || named.st_dev != opened.st_dev || named.st_ino != opened.st_ino || named.st_size != 0)
        return false;
    return unlinkat(directory.Get(), name.c_str(), 0) == 0;
}

status_t CreateFreeFile(const std::string& folder, const std::string& name, CreatedFile& created)
{
    // Assigning a fresh object also closes descriptors left from an earlier use.
    created = CreatedFile();
    if (!IsPlainFileName(name))
        return B_BAD_VALUE;
    if (folder.empty() || folder[0] != '/' || folder.find('\0') != std::string::npos)
        return B_BAD_VALUE;
    char resolved[PATH_MAX];
    if (realpath(folder.c_str(), resolved) == nullptr)
        return StatusFromErrno(errno);
    UniqueFd directory(open(resolved, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!directory)
        return StatusFromErrno(errno);

    // Number 0 stands for the name as given, so "clip.png" is tried first, then "clip 1.png", up
    // to "clip 9999.png". Creating is itself the test for a free name, which leaves no gap between
    // looking and making.
    for (int32 number = 0; number <= kMaxNumberedNames; number++) {
        std::string candidate = number == 0 ? name : NumberedName(name, number);
        // O_EXCL fails on any existing entry, a symbolic link (even a dangling one) included.
        int fd = openat(directory.Get(), candidate.c_str(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            created.folder = resolved;
            created.name = candidate;
            created.file = UniqueFd(fd);
            created.directory = std::move(directory);
            return B_OK;
        }
        // Only a taken name is worth another number; a full disk or a forbidden folder would fail
        // the same way each time.
        if (errno != EEXIST)
            return StatusFromErrno(errno);
    }
    return B_FILE_EXISTS;
}

std::string FileTypeForName(std::string_view name, const std::vector<std::string>& fileTypes)
{
    std::string_view extension = ExtensionOf(name);
    if (!extension.empty()) {
        // The caller's order decides when several types fit, and the type is returned in the
        // caller's own spelling.
        for (const std::string& type : fileTypes) {
            if (ExtensionStandsFor(extension, type))
                return type;
        }
    }
    for (const std::string& type : fileTypes) {
        if (EqualsIgnoringCase(type, "image/png"))
            return type;
    }
    return fileTypes.empty() ? std::string() : fileTypes.front();
}

std::string ExtensionForType(std::string_view mimeType)
{
    // Table order matters: "image/jpeg" meets "jpg" before "jpeg" and "jpe".
    for (const ExtensionType& entry : kExtensions) {
        if (EqualsIgnoringCase(mimeType, entry.type))
            return entry.extension;
    }
    size_t slash = mimeType.find('/');
    if (slash == std::string_view::npos)
        return {};
    std::string_view subtype = mimeType.substr(slash + 1);
    if (subtype.size() > 2 && EqualsIgnoringCase(subtype.substr(0, 2), "x-"))
        subtype.remove_prefix(2);
    // "image/x-xcf" gives "xcf", while "image/svg+xml" gives nothing because of its "+".
    for (char c : subtype) {
        if (!IsAsciiAlnum(c))
            return {};   // not something to put at the end of a file name
    }
    return std::string(subtype);
}

} // namespace kit::display
