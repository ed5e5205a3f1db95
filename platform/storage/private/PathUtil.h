// Path arithmetic shared by the storage classes. Paths here are std::string, absolute.
#pragma once

#include <string>

#include <Entry.h>
#include <SupportDefs.h>

namespace kit::storage {

// Absolute, lexically cleaned form of path: relative paths are taken from the current
// directory, repeated and trailing slashes go. "." and ".." stay (see NeedsNormalizing).
status_t MakeAbsolute(const char* path, std::string* out);

// Joins a relative path to a directory; an absolute path replaces it.
status_t Join(const std::string& directory, const char* path, std::string* out);

// True when a component is "." or "..".
bool NeedsNormalizing(const std::string& absolute);

// Resolves ".", ".." and symbolic links in the directory part; the leaf need not exist, but
// its directory must.
status_t Normalize(const std::string& absolute, std::string* out);

// Splits an absolute path into its directory and leaf; "/" has no leaf (B_ENTRY_NOT_FOUND).
status_t Split(const std::string& absolute, std::string* directory, std::string* leaf);

// The path a reference names; B_BAD_VALUE when it lacks a name or a directory path.
status_t PathForRef(const entry_ref* ref, std::string* out);

// A reference for an absolute path whose directory exists.
status_t RefForPath(const std::string& absolute, entry_ref* ref);

status_t StatusFromLastError();

} // namespace kit::storage
