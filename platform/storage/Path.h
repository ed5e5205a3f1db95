// BPath: an absolute path name, split into its directory and leaf on demand.
#pragma once

#include <string>

#include <StorageDefs.h>

class BDirectory;
class BEntry;
struct entry_ref;

class BPath {
public:
    BPath();
    BPath(const char* path, const char* leaf = NULL, bool normalize = false);
    BPath(const BDirectory* directory, const char* leaf, bool normalize = false);
    BPath(const entry_ref* ref);
    BPath(const BEntry* entry);
    BPath(const BPath& other);
    ~BPath();

    BPath& operator=(const BPath& other);
    BPath& operator=(const char* path);
    bool operator==(const BPath& other) const;
    bool operator==(const char* path) const;
    bool operator!=(const BPath& other) const { return !(*this == other); }
    bool operator!=(const char* path) const { return !(*this == path); }

    // A relative path is taken from the current directory; leaf must be relative. Paths with
    // "." or ".." components, and every path when normalize is set, are resolved against
    // the file system (symbolic links included), so their directory must exist.
    status_t SetTo(const char* path, const char* leaf = NULL, bool normalize = false);
    status_t SetTo(const BDirectory* directory, const char* leaf, bool normalize = false);
    status_t SetTo(const entry_ref* ref);
    status_t SetTo(const BEntry* entry);
    void Unset();
    status_t InitCheck() const { return fStatus; }

    status_t Append(const char* path, bool normalize = false);   // path relative to this one
    const char* Path() const;      // NULL when not initialised
    const char* Leaf() const;      // NULL when not initialised; "" for the root
    status_t GetParent(BPath* parent) const;   // B_ENTRY_NOT_FOUND for the root

private:
    std::string fPath;
    status_t fStatus;
};
