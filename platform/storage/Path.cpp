/*
 * Keeps an absolute path as text together with a status. The main SetTo makes its input absolute,
 * joins the leaf and normalizes when asked or when the text needs it; the directory form and
 * Append go through it, and the entry form reaches it by way of BEntry::GetPath. The reference
 * form builds its text with PathForRef instead. Path and Leaf return null unless fStatus is B_OK.
 */
#include <Path.h>

#include <string.h>

#include <Directory.h>
#include <Entry.h>

#include "storage/private/PathUtil.h"

using namespace kit::storage;

BPath::BPath() : fStatus(B_NO_INIT) {}

BPath::BPath(const char* path, const char* leaf, bool normalize) : fStatus(B_NO_INIT)
{
    SetTo(path, leaf, normalize);
}

BPath::BPath(const BDirectory* directory, const char* leaf, bool normalize) : fStatus(B_NO_INIT)
{
    SetTo(directory, leaf, normalize);
}

BPath::BPath(const entry_ref* ref) : fStatus(B_NO_INIT)
{
    SetTo(ref);
}

BPath::BPath(const BEntry* entry) : fStatus(B_NO_INIT)
{
    SetTo(entry);
}

BPath::BPath(const BPath& other) = default;

BPath::~BPath() = default;

BPath& BPath::operator=(const BPath& other) = default;

BPath& BPath::operator=(const char* path)
{
    if (path == nullptr)
        Unset();
    else
        SetTo(path);
    return *this;
}

bool BPath::operator==(const BPath& other) const
{
    if (fStatus != B_OK || other.fStatus != B_OK)
        return fStatus != B_OK && other.fStatus != B_OK;
    return fPath == other.fPath;
}

bool BPath::operator==(const char* path) const
{
    // An unset path equals a null pointer and nothing else. The argument is compared as it stands,
    // without being made absolute or normalized.
    if (fStatus != B_OK || path == nullptr)
        return fStatus != B_OK && path == nullptr;
    return fPath == path;
}

status_t BPath::SetTo(const char* path, const char* leaf, bool normalize)
{
    if (path == nullptr || path[0] == '\0' || (leaf != nullptr && leaf[0] == '/')) {
        Unset();
        return fStatus = B_BAD_VALUE;
    }
    // Either argument may point into this path's own text.
    std::string pathText(path);
    std::string leafText(leaf != nullptr ? leaf : "");
    Unset();

    std::string full;
    status_t status = MakeAbsolute(pathText.c_str(), &full);
    if (status == B_OK && !leafText.empty())
        status = Join(full, leafText.c_str(), &full);
    if (status == B_OK && (normalize || NeedsNormalizing(full)))
        status = Normalize(full, &full);
    if (status != B_OK)
        return fStatus = status;
    fPath = full;
    return fStatus = B_OK;
}

status_t BPath::SetTo(const BDirectory* directory, const char* leaf, bool normalize)
{
    Unset();
    if (directory == nullptr || directory->InitCheck() != B_OK)
        return fStatus = B_BAD_VALUE;
    BEntry entry;
    status_t status = directory->GetEntry(&entry);
    BPath base;
    if (status == B_OK)
        status = entry.GetPath(&base);
    if (status != B_OK)
        return fStatus = status;
    return SetTo(base.Path(), leaf, normalize);
}

status_t BPath::SetTo(const entry_ref* ref)
{
    Unset();
    std::string full;
    status_t status = PathForRef(ref, &full);
    if (status == B_OK && NeedsNormalizing(full))
        status = Normalize(full, &full);
    if (status != B_OK)
        return fStatus = status;
    fPath = full;
    return fStatus = B_OK;
}

status_t BPath::SetTo(const BEntry* entry)
{
    Unset();
    if (entry == nullptr)
        return fStatus = B_BAD_VALUE;
    // GetPath calls back into the path form or Unset on this object; keeping its result carries
    // the entry's error over into this status.
    return fStatus = entry->GetPath(this);
}

void BPath::Unset()
{
    fPath.clear();
    fStatus = B_NO_INIT;
}

status_t BPath::Append(const char* path, bool normalize)
{
    if (fStatus != B_OK)
        return B_BAD_VALUE;
    if (path == nullptr || path[0] == '/')
        return B_BAD_VALUE;
    // An empty path changes nothing, not even when normalize is set.
    if (path[0] == '\0')
        return B_OK;
    // Keep this path as it was when the new one cannot be made.
    BPath joined;
    // fPath is still intact here, so path may point into this path's own text.
    status_t status = joined.SetTo(fPath.c_str(), path, normalize);
    if (status != B_OK)
        return status;
    *this = joined;
    return B_OK;
}

const char* BPath::Path() const
{
    // The pointer leads into fPath and is good only until the path is changed or destroyed.
    return fStatus == B_OK ? fPath.c_str() : nullptr;
}

const char* BPath::Leaf() const
{
    if (fStatus != B_OK)
        return nullptr;
    // For /a/b the last slash is at 2, so the result starts at 3, the b. The root gives an empty
    // string, where BEntry::GetName gives a slash.
    return fPath.c_str() + fPath.rfind('/') + 1;
}

status_t BPath::GetParent(BPath* parent) const
{
    if (parent == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK)
        return B_NO_INIT;
    std::string directory;
    std::string leaf;
    status_t status = Split(fPath, &directory, &leaf);
    if (status != B_OK) {
        // The root has no parent, and the caller's object is cleared so that its old path cannot
        // pass for one.
        parent->Unset();
        return status;
    }
    BPath result;
    result.fPath = directory;
    result.fStatus = B_OK;
    *parent = result;
    return B_OK;
}
