// BMessage: a command code and named, typed fields; the unit every looper, control and
// drag exchanges. A message has one owner at a time and is not locked: hand it between
// threads only through a looper or a messenger, which copy it.
#pragma once

#include <memory>
#include <vector>

#include <Entry.h>
#include <Point.h>
#include <Rect.h>
#include <String.h>
#include <SupportDefs.h>
#include <TypeConstants.h>

class BDataIO;
class BHandler;
class BLooper;
class BMessenger;

namespace kit::app {
struct ReplySlot;
class MessageAccess;
}

class BMessage {
public:
    uint32 what;

    BMessage();
    explicit BMessage(uint32 what);
    BMessage(const BMessage& other);              // deep copy; the copy owes no reply
    virtual ~BMessage();                          // an unanswered synchronous message answers B_NO_REPLY
    BMessage& operator=(const BMessage& other);   // deep copy

    // --- fields ---
    // Each field has one type code and an ordered array of values; adding to an existing
    // name appends, and adding a value of another type to it fails with B_BAD_TYPE.
    status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = NULL) const;
    status_t GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const;
    // The index-th field of the given type (B_ANY_TYPE: of any type), in the order added.
    status_t GetInfo(type_code typeRequested, int32 index, char** nameFound, type_code* typeFound,
                     int32* countFound = NULL) const;
    int32 CountNames(type_code type) const;   // B_ANY_TYPE counts every field
    bool IsEmpty() const;
    status_t MakeEmpty();                     // drops every field; `what` and reply state stay
    status_t RemoveName(const char* name);    // B_NAME_NOT_FOUND when absent
    status_t RemoveData(const char* name, int32 index = 0);
    void PrintToStream() const;

    // Adding: B_OK, B_BAD_VALUE (no name, no data, wrong item size), B_BAD_TYPE (the name
    // holds another type), B_NO_MEMORY.
    status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                     bool isFixedSize = true, int32 count = 1);
    status_t AddString(const char* name, const char* string);
    status_t AddString(const char* name, const BString& string);
    status_t AddInt8(const char* name, int8 value);
    status_t AddInt16(const char* name, int16 value);
    status_t AddInt32(const char* name, int32 value);
    status_t AddInt64(const char* name, int64 value);
    status_t AddBool(const char* name, bool value);
    status_t AddFloat(const char* name, float value);
    status_t AddDouble(const char* name, double value);
    status_t AddRect(const char* name, BRect rect);
    status_t AddPoint(const char* name, BPoint point);
    status_t AddPointer(const char* name, const void* pointer);
    status_t AddRef(const char* name, const entry_ref* ref);
    // Stores a flattened copy. Reading refuses messages nested more than 64 levels deep.
    status_t AddMessage(const char* name, const BMessage* message);

    // Finding: B_OK, B_NAME_NOT_FOUND (no such field), B_BAD_TYPE (the field holds another
    // type), B_BAD_INDEX (index past the end), B_BAD_VALUE (no name or no output). On any
    // failure the output is left untouched.
    status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const;
    status_t FindData(const char* name, type_code type, int32 index, const void** data,
                      ssize_t* numBytes) const;
    // The returned text belongs to the message and lives until the field changes.
    status_t FindString(const char* name, const char** string) const;
    status_t FindString(const char* name, int32 index, const char** string) const;
    status_t FindString(const char* name, BString* string) const;
    status_t FindString(const char* name, int32 index, BString* string) const;
    status_t FindInt8(const char* name, int8* value) const;
    status_t FindInt8(const char* name, int32 index, int8* value) const;
    status_t FindInt16(const char* name, int16* value) const;
    status_t FindInt16(const char* name, int32 index, int16* value) const;
    status_t FindInt32(const char* name, int32* value) const;
    status_t FindInt32(const char* name, int32 index, int32* value) const;
    status_t FindInt64(const char* name, int64* value) const;
    status_t FindInt64(const char* name, int32 index, int64* value) const;
    status_t FindBool(const char* name, bool* value) const;
    status_t FindBool(const char* name, int32 index, bool* value) const;
    status_t FindFloat(const char* name, float* value) const;
    status_t FindFloat(const char* name, int32 index, float* value) const;
    status_t FindDouble(const char* name, double* value) const;
    status_t FindDouble(const char* name, int32 index, double* value) const;
    status_t FindRect(const char* name, BRect* rect) const;
    status_t FindRect(const char* name, int32 index, BRect* rect) const;
    status_t FindPoint(const char* name, BPoint* point) const;
    status_t FindPoint(const char* name, int32 index, BPoint* point) const;
    status_t FindPointer(const char* name, void** pointer) const;
    status_t FindPointer(const char* name, int32 index, void** pointer) const;
    status_t FindRef(const char* name, entry_ref* ref) const;
    status_t FindRef(const char* name, int32 index, entry_ref* ref) const;
    status_t FindMessage(const char* name, BMessage* message) const;   // replaces what and fields
    status_t FindMessage(const char* name, int32 index, BMessage* message) const;

    // Replacing the value at an index: the same statuses as finding.
    status_t ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes);
    status_t ReplaceData(const char* name, type_code type, int32 index, const void* data,
                         ssize_t numBytes);
    status_t ReplaceString(const char* name, const char* string);
    status_t ReplaceString(const char* name, int32 index, const char* string);
    status_t ReplaceString(const char* name, const BString& string);
    status_t ReplaceString(const char* name, int32 index, const BString& string);
    status_t ReplaceInt8(const char* name, int8 value);
    status_t ReplaceInt8(const char* name, int32 index, int8 value);
    status_t ReplaceInt16(const char* name, int16 value);
    status_t ReplaceInt16(const char* name, int32 index, int16 value);
    status_t ReplaceInt32(const char* name, int32 value);
    status_t ReplaceInt32(const char* name, int32 index, int32 value);
    status_t ReplaceInt64(const char* name, int64 value);
    status_t ReplaceInt64(const char* name, int32 index, int64 value);
    status_t ReplaceBool(const char* name, bool value);
    status_t ReplaceBool(const char* name, int32 index, bool value);
    status_t ReplaceFloat(const char* name, float value);
    status_t ReplaceFloat(const char* name, int32 index, float value);
    status_t ReplaceDouble(const char* name, double value);
    status_t ReplaceDouble(const char* name, int32 index, double value);
    status_t ReplaceRect(const char* name, BRect rect);
    status_t ReplaceRect(const char* name, int32 index, BRect rect);
    status_t ReplacePoint(const char* name, BPoint point);
    status_t ReplacePoint(const char* name, int32 index, BPoint point);
    status_t ReplacePointer(const char* name, const void* pointer);
    status_t ReplacePointer(const char* name, int32 index, const void* pointer);
    status_t ReplaceRef(const char* name, const entry_ref* ref);
    status_t ReplaceRef(const char* name, int32 index, const entry_ref* ref);
    status_t ReplaceMessage(const char* name, const BMessage* message);
    status_t ReplaceMessage(const char* name, int32 index, const BMessage* message);

    // True when a value of that type exists at the index.
    bool HasData(const char* name, type_code type, int32 index = 0) const;
    bool HasString(const char* name, int32 index = 0) const;
    bool HasInt8(const char* name, int32 index = 0) const;
    bool HasInt16(const char* name, int32 index = 0) const;
    bool HasInt32(const char* name, int32 index = 0) const;
    bool HasInt64(const char* name, int32 index = 0) const;
    bool HasBool(const char* name, int32 index = 0) const;
    bool HasFloat(const char* name, int32 index = 0) const;
    bool HasDouble(const char* name, int32 index = 0) const;
    bool HasRect(const char* name, int32 index = 0) const;
    bool HasPoint(const char* name, int32 index = 0) const;
    bool HasPointer(const char* name, int32 index = 0) const;
    bool HasRef(const char* name, int32 index = 0) const;
    bool HasMessage(const char* name, int32 index = 0) const;

    // --- the flattened form (documented in FlattenedMessage.md) ---
    ssize_t FlattenedSize() const;
    status_t Flatten(char* buffer, ssize_t size) const;   // B_BAD_VALUE when the buffer is too small
    status_t Flatten(BDataIO* stream, ssize_t* size = NULL) const;
    // Reading replaces `what` and the fields. Damaged or foreign data gives B_BAD_DATA and
    // leaves the message empty. A stream is read up to the flattened length and no further.
    status_t Unflatten(BDataIO* stream);
    status_t Unflatten(const char* data, ssize_t size);   // never reads past data + size
    // The buffer must hold at least the length its header announces.
    status_t Unflatten(const char* flatBuffer);

    // --- replies (within this process) ---
    bool WasDelivered() const;      // it came through a looper or messenger
    bool IsSourceWaiting() const;   // a synchronous sender waits for the reply
    bool IsSourceRemote() const;    // always false: every sender is in this process
    bool IsReply() const;
    const BMessage* Previous() const;   // for a reply, the message it answers; owned by this one
    BMessenger ReturnAddress() const;   // where replies go (include Messenger.h to use it)

    // --- drag and drop ---
    bool WasDropped() const;        // it came as the drop of a drag
    // Where it was dropped, in screen coordinates; offset gets the pointer's place in the drag
    // image (or rectangle). (0, 0) for a message that was not dropped.
    BPoint DropPoint(BPoint* offset = NULL) const;

    // Any thread. Each delivered message takes one reply (B_DUPLICATE_REPLY after that);
    // B_BAD_REPLY when it has no return address or the target is gone. The reply is copied.
    status_t SendReply(uint32 command, BHandler* replyTo = NULL);
    status_t SendReply(BMessage* reply, BHandler* replyTo = NULL,
                       bigtime_t timeout = B_INFINITE_TIMEOUT);
    // Replies and waits for the answer to the reply. Must not run on the thread of the looper
    // that will answer it (B_WOULD_BLOCK); B_TIMED_OUT after replyTimeout.
    status_t SendReply(uint32 command, BMessage* replyToReply);
    status_t SendReply(BMessage* reply, BMessage* replyToReply,
                       bigtime_t sendTimeout = B_INFINITE_TIMEOUT,
                       bigtime_t replyTimeout = B_INFINITE_TIMEOUT);

private:
    friend class kit::app::MessageAccess;
    struct Field;

    status_t AddItem(const char* name, type_code type, const void* data, ssize_t numBytes,
                     bool isFixedSize, int32 count, bool trusted);
    Field* FindField(const char* name);
    const Field* FindField(const char* name) const;
    status_t LookUp(const char* name, type_code type, int32 index, const void** data,
                    ssize_t* size) const;
    template<typename T> status_t FindFixed(const char* name, type_code type, int32 index, T* value) const;
    void ReleaseRouting();
    void CopyRouting(const BMessage& other);

    std::vector<Field> fFields;

    // Routing, kept by the looper side of the kit (see app/private/MessageAccess.h).
    int32 fTargetToken;                        // handler the message is addressed to
    bool fUsePreferred;                        // addressed to the preferred handler
    int32 fReplyLooper;                        // return address: looper token, or -1
    int32 fReplyHandler;                       // return address: handler token, or -1
    std::shared_ptr<kit::app::ReplySlot> fReplySlot;   // a waiting synchronous sender
    BMessage* fPrevious;                       // owned
    bool fDelivered;
    bool fIsReply;
    bool fReplied;
    bool fOwesReply;                           // answer B_NO_REPLY when dropped unanswered
    bool fWasDropped;                          // delivered as a drag's drop
};
