// entry_ref names a file by its directory and leaf name; BEntry is added by the storage kit.
#pragma once

#include <sys/types.h>

#include <SupportDefs.h>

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
