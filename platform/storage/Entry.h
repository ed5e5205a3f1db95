// entry_ref names a file by its directory and leaf name; BEntry is a named place in the file
// system that may or may not hold something yet.
#pragma once

#include <sys/types.h>

#include <string>

#include <Statable.h>
#include <StorageDefs.h>
#include <SupportDefs.h>

class BDirectory;
class BPath;

// On Linux a directory cannot be opened by its inode alone, so next to the platform's
// (device, directory, name) triple a reference also keeps its directory's absolute path,
// which is what the kit opens. Copies own their own strings.
struct entry_ref {
    entry_ref();
    entry_ref(dev_t device, ino_t directory, const char* name);
    entry_ref(const entry_ref& other);
    entry_ref& operator=(const entry_ref& other);
    ~entry_ref();

    status_t set_name(const char* name);
    bool operator==(const entry_ref& other) const;
    bool operator!=(const entry_ref& other) const { return !(*this == other); }

    dev_t device;
    ino_t directory;
    char* name;
    char* directory_path;   // absolute path of the directory; NULL when unknown
};

// A BEntry names an entry by its absolute path. The entry itself need not exist ("abstract"
// entry), but its directory must. With traverse, a symbolic link is replaced by its target.
class BEntry : public BStatable {
public:
    BEntry();
    BEntry(const char* path, bool traverse = false);
    BEntry(const entry_ref* ref, bool traverse = false);
    BEntry(const BDirectory* directory, const char* path, bool traverse = false);
    BEntry(const BEntry& other);
    ~BEntry() override;

    BEntry& operator=(const BEntry& other);
    bool operator==(const BEntry& other) const;
    bool operator!=(const BEntry& other) const { return !(*this == other); }

    status_t SetTo(const char* path, bool traverse = false);
    status_t SetTo(const entry_ref* ref, bool traverse = false);
    status_t SetTo(const BDirectory* directory, const char* path, bool traverse = false);
    void Unset();
    status_t InitCheck() const { return fStatus; }
    bool Exists() const;

    // Statable of the entry itself: a symbolic link is not followed.
    status_t GetStat(struct stat* info) const override;
    status_t SetPermissions(mode_t permissions) override;

    status_t GetRef(entry_ref* ref) const;
    status_t GetPath(BPath* path) const;
    status_t GetName(char* buffer) const;   // buffer of B_FILE_NAME_LENGTH bytes
    status_t GetParent(BEntry* parent) const;        // B_ENTRY_NOT_FOUND for the root
    status_t GetParent(BDirectory* parent) const;

    // Remove unlinks a file or removes an empty directory; the entry becomes abstract.
    status_t Remove();
    // A relative path is taken from the entry's directory. Without clobber an existing target
    // gives B_FILE_EXISTS. On success the entry names the new place.
    status_t Rename(const char* path, bool clobber = false);

private:
    std::string fPath;
    status_t fStatus;
};

// A reference for path; the entry need not exist, its directory must.
status_t get_ref_for_path(const char* path, entry_ref* ref);
