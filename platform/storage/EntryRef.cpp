/*
 * Copies, compares and frees the two heap strings of an entry_ref. Each object owns its strings
 * alone, and a null pointer stays null through a copy.
 */
#include <Entry.h>

#include <stdlib.h>
#include <string.h>

namespace {

char* CopyText(const char* text)
{
    return text != nullptr ? strdup(text) : nullptr;
}

bool SameText(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return strcmp(a, b) == 0;
}

} // namespace

entry_ref::entry_ref() : device(-1), directory(-1), name(nullptr), directory_path(nullptr) {}

entry_ref::entry_ref(dev_t device, ino_t directory, const char* name)
    : device(device), directory(directory), name(CopyText(name)), directory_path(nullptr)
{
}

entry_ref::entry_ref(const entry_ref& other)
    : device(other.device),
      directory(other.directory),
      name(CopyText(other.name)),
      directory_path(CopyText(other.directory_path))
{
}

entry_ref& entry_ref::operator=(const entry_ref& other)
{
    if (this == &other)
        return *this;
    char* newName = CopyText(other.name);
    char* newPath = CopyText(other.directory_path);
    free(name);
    free(directory_path);
    device = other.device;
    directory = other.directory;
    name = newName;
    directory_path = newPath;
    return *this;
}

entry_ref::~entry_ref()
{
    free(name);
    free(directory_path);
}

status_t entry_ref::set_name(const char* newName)
{
    // The copy is made first, so newName may point into the present name, and running out of
    // memory leaves the reference as it was.
    char* copy = CopyText(newName);
    if (newName != nullptr && copy == nullptr)
        return B_NO_MEMORY;
    free(name);
    name = copy;
    return B_OK;
}

// directory_path takes no part: a reference built from device, directory and name equals one that
// also knows its path.
bool entry_ref::operator==(const entry_ref& other) const
{
    return device == other.device && directory == other.directory && SameText(name, other.name);
}
