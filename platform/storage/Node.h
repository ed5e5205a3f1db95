// BNode: an open file system object (file or directory), held by a descriptor that is closed
// on destruction and not inherited by child processes.
#pragma once

#include <Entry.h>
#include <Statable.h>

class BDirectory;

class BNode : public BStatable {
public:
    BNode();
    BNode(const char* path);
    BNode(const entry_ref* ref);
    BNode(const BEntry* entry);
    BNode(const BDirectory* directory, const char* path);   // path relative to directory
    ~BNode() override;

    status_t SetTo(const char* path);
    status_t SetTo(const entry_ref* ref);
    status_t SetTo(const BEntry* entry);
    status_t SetTo(const BDirectory* directory, const char* path);
    virtual void Unset();
    status_t InitCheck() const { return fStatus; }

    status_t GetStat(struct stat* info) const override;
    status_t SetPermissions(mode_t permissions) override;
    status_t Sync();   // flushes data and metadata to the device

protected:
    // Opens path (absolute, or relative to directory when one is given) and takes the
    // descriptor; the status is also kept for InitCheck.
    status_t OpenNode(const BDirectory* directory, const char* path, int flags, mode_t mode);
    status_t OpenNode(const entry_ref* ref, int flags, mode_t mode);
    status_t OpenNode(const BEntry* entry, int flags, mode_t mode);
    // A subclass may refuse what was opened; path is what OpenNode was given (relative to
    // base when base is not NULL).
    virtual status_t Opened(const BDirectory* base, const char* path);

    int fFd;
    status_t fStatus;

private:
    BNode(const BNode&) = delete;
    BNode& operator=(const BNode&) = delete;

    friend class BDirectory;
    friend class BNodeInfo;
};
