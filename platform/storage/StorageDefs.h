// Storage-kit limits, open modes and node kinds.
#pragma once

#include <fcntl.h>
#include <limits.h>

#include <SupportDefs.h>

#define B_FILE_NAME_LENGTH (NAME_MAX + 1)
#define B_PATH_NAME_LENGTH PATH_MAX
#define B_ATTR_NAME_LENGTH (B_FILE_NAME_LENGTH - 1)

// The generic file type: among a drag's types it says the source can write a file.
#define B_FILE_MIME_TYPE "application/octet-stream"

// Open modes are the Linux flags themselves, so they combine and pass straight to open(2).
enum {
    B_READ_ONLY = O_RDONLY,
    B_WRITE_ONLY = O_WRONLY,
    B_READ_WRITE = O_RDWR,
    B_FAIL_IF_EXISTS = O_EXCL,
    B_CREATE_FILE = O_CREAT,
    B_ERASE_FILE = O_TRUNC,
    B_OPEN_AT_END = O_APPEND
};

// Whether name can stand for a file in a folder as it is: one path component (not empty, not
// "." or "..", no "/"), UTF-8 throughout, and no control character (the C0 and C1 ranges, DEL).
// Names that other programs send are held to it before a file is made or opened by them.
bool is_plain_file_name(const char* name);

// Node kinds, for BDirectory::Contains.
enum node_flavor {
    B_FILE_NODE = 0x01,
    B_SYMLINK_NODE = 0x02,
    B_DIRECTORY_NODE = 0x04,
    B_ANY_NODE = 0x07
};
