/*
 * Reads and writes a node's type as an extended attribute on the node's own descriptor. SetTo only
 * borrows an open node; SetType and GetType then check both the stored status and the node, which
 * may have been closed in the meantime.
 */
#include <NodeInfo.h>

#include <errno.h>
#include <string.h>
#include <sys/xattr.h>

#include "storage/private/PathUtil.h"

using namespace kit::storage;

namespace {

const char kTypeAttribute[] = "user.mime_type";

status_t AttributeStatus()
{
    // No attribute support at all (or none for user attributes on this file system).
    if (errno == ENOTSUP || errno == EOPNOTSUPP)
        return B_UNSUPPORTED;
    return StatusFromLastError();
}

} // namespace

BNodeInfo::BNodeInfo() : fNode(nullptr), fStatus(B_NO_INIT) {}

BNodeInfo::BNodeInfo(BNode* node) : fNode(nullptr), fStatus(B_NO_INIT)
{
    SetTo(node);
}

BNodeInfo::~BNodeInfo() = default;

status_t BNodeInfo::SetTo(BNode* node)
{
    fNode = nullptr;
    if (node == nullptr)
        return fStatus = B_BAD_VALUE;
    if (node->InitCheck() != B_OK)
        return fStatus = B_NO_INIT;
    fNode = node;
    return fStatus = B_OK;
}

status_t BNodeInfo::SetType(const char* type)
{
    if (fStatus != B_OK || fNode->InitCheck() != B_OK)
        return B_NO_INIT;
    if (type == nullptr) {
        // ENODATA means there was no type to remove, which is the result asked for.
        if (fremovexattr(fNode->fFd, kTypeAttribute) == 0 || errno == ENODATA)
            return B_OK;
        return AttributeStatus();
    }
    size_t length = strlen(type);
    // The longest type has B_MIME_TYPE_LENGTH - 1 characters, which GetType can return with its
    // NUL in a buffer of B_MIME_TYPE_LENGTH.
    if (length >= B_MIME_TYPE_LENGTH)
        return B_BAD_VALUE;
    if (fsetxattr(fNode->fFd, kTypeAttribute, type, length, 0) != 0)
        return AttributeStatus();
    return B_OK;
}

status_t BNodeInfo::GetType(char* type) const
{
    if (type == nullptr)
        return B_BAD_VALUE;
    if (fStatus != B_OK || fNode->InitCheck() != B_OK)
        return B_NO_INIT;
    char buffer[B_MIME_TYPE_LENGTH];
    ssize_t length = fgetxattr(fNode->fFd, kTypeAttribute, buffer, sizeof(buffer) - 1);
    if (length < 0) {
        if (errno == ERANGE)
            return B_BAD_DATA;   // longer than any type this kit writes
        return AttributeStatus();
    }
    // Other programs may store the text with its terminating NUL.
    buffer[length] = '\0';
    // strlen stops at a stored NUL, so one is copied and not two; type is written only on success.
    memcpy(type, buffer, strlen(buffer) + 1);
    return B_OK;
}
