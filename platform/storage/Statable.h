// BStatable: what entries and nodes can say about the file system object they name.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <SupportDefs.h>

class BStatable {
public:
    virtual ~BStatable();

    virtual status_t GetStat(struct stat* info) const = 0;
    virtual status_t SetPermissions(mode_t permissions) = 0;   // the low 12 mode bits

    bool IsFile() const;
    bool IsDirectory() const;
    bool IsSymLink() const;
    virtual status_t GetSize(off_t* size) const;
    status_t GetPermissions(mode_t* permissions) const;
    status_t GetModificationTime(time_t* when) const;
};
