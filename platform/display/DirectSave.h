// Direct save: a drop target names a file by URI and the drag's source writes it. Everything a
// target sends is outside input: the URI must name a local file whose name is one path component
// in a folder that exists, and the file is created new, never over an existing one. Backend-free.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <SupportDefs.h>

namespace kit::display {

// The folder and the file name a file: URI names, percent-decoded. Accepted forms:
// file:///path, file://localhost/path, file://<this machine>/path and file:/path, the scheme and
// the host in any case. Refused: B_BAD_VALUE for another scheme, a relative path, a bad escape,
// an escaped NUL or "/" inside a name, a "." or ".." anywhere, a query or fragment, no file name
// or one that IsPlainFileName refuses; B_NOT_ALLOWED for another machine; B_NAME_TOO_LONG for
// more than a path can hold. Trailing NULs and line ends (some targets send them) are ignored.
struct FileUriTarget {
    std::string folder;   // absolute, no trailing "/" (but "/" itself)
    std::string name;     // one path component
};
status_t ParseFileUri(std::string_view uri, FileUriTarget& target);

// The file: URI of an absolute path, every byte outside the unreserved set and "/" escaped.
std::string FileUriFromPath(std::string_view path);

// A name fit to be a file in a folder: not empty, not "." or "..", UTF-8 throughout, no "/" and
// no control character (NUL, the C0 and C1 ranges, DEL).
bool IsPlainFileName(std::string_view name);

// The number goes before the extension: ("clip.png", 2) gives "clip 2.png"; a name with no
// extension (or only a leading dot) gets it at the end.
std::string NumberedName(std::string_view name, int32 number);

// An open file descriptor with one owner.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fFd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fFd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd();
    int Get() const { return fFd; }
    int Release();
    explicit operator bool() const { return fFd >= 0; }

private:
    int fFd = -1;
};

// An empty file made for the drag; the descriptor stays open so that the file can be recognised
// (and removed again, if nothing was written into it) even when the folder changes meanwhile.
struct CreatedFile {
    std::string folder;   // the folder, resolved (symbolic links in it followed)
    std::string name;     // the name the file got
    UniqueFd file;
    UniqueFd directory;

    std::string Path() const;
    // Removes the file when it is still the one made here and nothing was written into it.
    bool RemoveIfEmpty();
};

// Creates an empty file in the folder under the name or, when that is taken, under the first free
// numbered form of it ("clip 1.png", "clip 2.png" ...). The folder must exist and be a directory;
// the name is never followed as a symbolic link and never replaces anything. B_OK;
// B_ENTRY_NOT_FOUND, B_NOT_A_DIRECTORY, B_PERMISSION_DENIED for the folder; B_BAD_VALUE for a
// name that is not plain; B_NAME_TOO_LONG; B_FILE_EXISTS when no free name is left.
status_t CreateFreeFile(const std::string& folder, const std::string& name, CreatedFile& created);

// The "be:filetypes" value for a file name: the type its extension stands for, else PNG, else
// the first; empty when there is none.
std::string FileTypeForName(std::string_view name, const std::vector<std::string>& fileTypes);

// The usual extension for a MIME type ("image/jpeg" gives "jpg"); empty when unknown.
std::string ExtensionForType(std::string_view mimeType);

} // namespace kit::display
