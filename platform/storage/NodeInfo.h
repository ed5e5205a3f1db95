// BNodeInfo: the MIME type of a node, kept in the extended attribute "user.mime_type" (the
// freedesktop convention). On file systems without extended attributes the calls fail
// quietly with B_UNSUPPORTED.
#pragma once

#include <Node.h>

#ifndef B_MIME_TYPE_LENGTH
#define B_MIME_TYPE_LENGTH (B_ATTR_NAME_LENGTH - 15)
#endif

class BNodeInfo {
public:
    BNodeInfo();
    BNodeInfo(BNode* node);   // borrows the node, which must outlive this object
    ~BNodeInfo();

    status_t SetTo(BNode* node);
    status_t InitCheck() const { return fStatus; }

    // type must be shorter than B_MIME_TYPE_LENGTH; NULL removes the type.
    status_t SetType(const char* type);
    // type: a buffer of B_MIME_TYPE_LENGTH bytes. B_ENTRY_NOT_FOUND when no type is set.
    status_t GetType(char* type) const;

private:
    BNode* fNode;
    status_t fStatus;
};
