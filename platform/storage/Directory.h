// BDirectory: an open directory; relative paths given to it are taken from it.
#pragma once

#include <string>

#include <Entry.h>
#include <Node.h>

class BFile;

class BDirectory : public BNode {
public:
    BDirectory();
    BDirectory(const char* path);
    BDirectory(const entry_ref* ref);
    BDirectory(const BEntry* entry);
    BDirectory(const BDirectory* directory, const char* path);
    ~BDirectory() override;

    status_t SetTo(const char* path);
    status_t SetTo(const entry_ref* ref);      // the directory the reference names
    status_t SetTo(const BEntry* entry);
    status_t SetTo(const BDirectory* directory, const char* path);
    void Unset() override;

    status_t GetEntry(BEntry* entry) const;
    bool IsRootDirectory() const;

    // path is relative to this directory or absolute. FindEntry fails with
    // B_ENTRY_NOT_FOUND when nothing is there.
    status_t FindEntry(const char* path, BEntry* entry, bool traverse = false) const;
    // True when the entry exists, lies inside this directory (at any depth) and is of one
    // of the node kinds in nodeFlags.
    bool Contains(const char* path, int32 nodeFlags = B_ANY_NODE) const;
    bool Contains(const BEntry* entry, int32 nodeFlags = B_ANY_NODE) const;

    // Opens the file read-write, creating it; an existing file is erased, or with failIfExists
    // refused (B_FILE_EXISTS). file may be NULL.
    status_t CreateFile(const char* path, BFile* file, bool failIfExists = false);
    status_t CreateDirectory(const char* path, BDirectory* directory);   // directory may be NULL

    // Walks the entries but "." and ".."; B_ENTRY_NOT_FOUND after the last.
    status_t GetNextEntry(BEntry* entry, bool traverse = false);
    status_t GetNextRef(entry_ref* ref);
    status_t Rewind();
    int32 CountEntries() const;

protected:
    status_t Opened(const BDirectory* base, const char* path) override;

private:
    status_t NextName(std::string* name);

    std::string fPath;
    void* fStream;   // the walk's DIR, opened on first use
};
