// BMessage fields. A field keeps its values back to back in one byte vector (plus end offsets
// when the items vary in size), so adding and finding stay cheap; nested messages are kept in
// their flattened form (MessageFlatten.cpp).

#include <Message.h>

#include <algorithm>
#include <bit>
#include <new>
#include <string>

#include <stdio.h>
#include <string.h>

#include <AppDefs.h>
#include <DataIO.h>

#include "app/private/MessageFormat.h"
#include "app/private/MessagePrivate.h"

// Keeps a message's named, typed items and the routing state that ties it to a waiting sender.
// Adds turn a value into bytes and end in AddItem, replacements end in ReplaceData, and finds go
// through FindData to LookUp, which does the name, type and index checks in one place. Refs and
// nested messages are encoded on the way in and decoded on the way out. Destroying or assigning
// over a message that still owes a reply answers its ReplySlot, so the sender is not left waiting.
// The slot has a mutex; the fields have no lock here, so threads sharing one message must arrange
// their own.
static_assert(std::endian::native == std::endian::little,
              "values are stored and flattened in the host's byte order, which must be little-endian");

using namespace kit::app::format;

namespace {

// Marks an absent text, which a length of 0 cannot do: a null name and an empty name are stored
// differently and come back differently.
constexpr uint32 kNoText = 0xffffffffu;

// entry_ref item: int64 device, int64 directory, then the name and the directory path,
// each as a uint32 length (kNoText when absent) and that many bytes without a terminator.
void AppendText(std::vector<uint8>& out, const char* text)
{
    uint8 length[4];
    size_t size = text != nullptr ? strlen(text) : 0;
    WriteU32(length, text != nullptr ? static_cast<uint32>(size) : kNoText);
    out.insert(out.end(), length, length + 4);
    if (text != nullptr)
        out.insert(out.end(), text, text + size);
}

// Widens both ids to 64 bits so the layout does not depend on the platform's dev_t and ino_t. The
// two ids take bytes 0 to 15 and the texts follow. A ref named "notes" with no directory path
// takes 16 + (4 + 5) + 4 = 29 bytes.
std::vector<uint8> EncodeRef(const entry_ref& ref)
{
    std::vector<uint8> out(16);
    int64 device = static_cast<int64>(ref.device);
    int64 directory = static_cast<int64>(ref.directory);
    memcpy(out.data(), &device, 8);
    memcpy(out.data() + 8, &directory, 8);
    AppendText(out, ref.name);
    AppendText(out, ref.directory_path);
    return out;
}

// Reads what AppendText wrote. An absent text is a success with *present false and *text left
// alone. A false return means the bytes are malformed, and *present may then be unset.
bool ReadText(ByteReader& reader, std::string* text, bool* present)
{
    uint32 length;
    if (!reader.U32(&length))
        return false;
    *present = length != kNoText;
    if (!*present)
        return true;
    const uint8* bytes;
    // An embedded zero byte is refused because DecodeRef passes the text on as a C string, which
    // would end there and silently lose the rest.
    if (!reader.Bytes(length, &bytes) || memchr(bytes, 0, length) != nullptr)
        return false;
    text->assign(reinterpret_cast<const char*>(bytes), length);
    return true;
}

// Parses the whole item before touching *ref, so a malformed item leaves the caller's ref as it
// was. With a null ref it only checks the layout, which is how IsValidRef uses it.
bool DecodeRef(const uint8* data, size_t size, entry_ref* ref)
{
    ByteReader reader(data, size);
    const uint8* ids;
    if (!reader.Bytes(16, &ids))
        return false;
    std::string name, path;
    bool hasName, hasPath;
    // The || order matters: the path is read only after the name, and hasName and hasPath are used
    // only once both reads have succeeded. Leftover bytes make the item invalid too, so the item
    // has to match its encoding exactly.
    if (!ReadText(reader, &name, &hasName) || !ReadText(reader, &path, &hasPath) || reader.Remaining() != 0)
        return false;
    if (ref == nullptr)
        return true;
    int64 device, directory;
    // Copied rather than read through a cast pointer, since the item may start at any address
    // within its field's bytes.
    memcpy(&device, ids, 8);
    memcpy(&directory, ids + 8, 8);
    entry_ref decoded(static_cast<dev_t>(device), static_cast<ino_t>(directory), hasName ? name.c_str() : nullptr);
    if (hasPath)
        decoded.directory_path = strdup(path.c_str());
    *ref = decoded;
    return true;
}

} // namespace

namespace kit::app {

// The first answer wins: it sets replied, and later calls destroy their message and return false.
// An answer to an abandoned slot still returns true and still notifies, but the message is
// destroyed instead of stored. A null answer counts as an answer as well; it leaves reply null
// with replied set.
bool ReplySlot::Answer(std::unique_ptr<BMessage> answer)
{
    // A dropped answer is destroyed outside the lock: its destructor may answer another slot.
    std::unique_ptr<BMessage> dropped;
    std::function<void()> notify;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (replied) {
            dropped = std::move(answer);
            return false;
        }
        replied = true;
        if (abandoned)
            dropped = std::move(answer);
        else
            reply = std::move(answer);
        answered.notify_all();
        // Taken out under the lock and called after the guard's block ends, so a callback that
        // comes back to this slot does not block on a mutex its own thread holds.
        notify = std::move(onAnswered);
    }
    if (notify)
        notify();
    return true;
}

// Removes both names first because AddPoint appends to an existing field: on a second drop the old
// point would stay at index 0, where FindPoint looks by default. Removal also clears a field of
// the same name but another type, which would make AddPoint fail with B_BAD_TYPE.
void MessageAccess::MarkDropped(BMessage& message, BPoint screenPoint, BPoint offset)
{
    message.RemoveName("_drop_point_");
    message.RemoveName("_drop_offset_");
    message.AddPoint("_drop_point_", screenPoint);
    message.AddPoint("_drop_offset_", offset);
    message.fWasDropped = true;
}

// Attaches a copy of the original's what and fields to the reply, which owns it. Routing is left
// out on purpose: the copy holds no reply slot, owes nothing and does not drag along the
// original's own previous message.
void MessageAccess::MakeReplyTo(BMessage& reply, const BMessage& original)
{
    BMessage* previous = new BMessage(original.what);
    // The copy is completed before the old fPrevious is deleted, so the reply keeps its former
    // state if copying the fields throws.
    previous->fFields = original.fFields;
    delete reply.fPrevious;
    reply.fPrevious = previous;
    reply.fIsReply = true;
}

} // namespace kit::app

// --- construction and copying ---

BMessage::BMessage() : BMessage(0) {}

// Starts with no target, no reply address and no duty to answer. The default and copy constructors
// delegate here, so a new routing member needs its starting value in this list only, plus a line
// in CopyRouting and ReleaseRouting.
BMessage::BMessage(uint32 what)
    : what(what),
      fTargetToken(kit::app::kNoToken),
      fUsePreferred(false),
      fReplyLooper(kit::app::kNoToken),
      fReplyHandler(kit::app::kNoToken),
      fPrevious(nullptr),
      fDelivered(false),
      fIsReply(false),
      fReplied(false),
      fOwesReply(false),
      fWasDropped(false)
{
}

// Once the delegated constructor has finished, the object counts as constructed, so if copying the
// fields or routing throws, the destructor still runs and cleans up. That needs fPrevious to be
// null already, which the delegated constructor ensures.
BMessage::BMessage(const BMessage& other) : BMessage(other.what)
{
    fFields = other.fFields;
    CopyRouting(other);
}

// Deleting a message that still owes a reply sends B_NO_REPLY to the waiting sender; see
// ReleaseRouting.
BMessage::~BMessage()
{
    ReleaseRouting();
}

BMessage& BMessage::operator=(const BMessage& other)
{
    if (this == &other)
        return *this;
    // The fields are copied before anything is released, so running out of memory here leaves this
    // message unchanged.
    std::vector<Field> fields = other.fFields;
    // Must come before the swap below: a pending B_NO_REPLY carries a copy of this message's
    // fields, and it has to show the message the sender sent, not the one being assigned.
    ReleaseRouting();
    what = other.what;
    fFields.swap(fields);
    CopyRouting(other);
    return *this;
}

// Overwrites fPrevious without deleting it, so call this only on a new message or right after
// ReleaseRouting. The previous message is copied in depth because each message deletes its own,
// while the reply slot is shared: whichever copy answers first is the one the sender gets.
void BMessage::CopyRouting(const BMessage& other)
{
    fTargetToken = other.fTargetToken;
    fUsePreferred = other.fUsePreferred;
    fReplyLooper = other.fReplyLooper;
    fReplyHandler = other.fReplyHandler;
    fReplySlot = other.fReplySlot;
    fPrevious = other.fPrevious != nullptr ? new BMessage(*other.fPrevious) : nullptr;
    fDelivered = other.fDelivered;
    fIsReply = other.fIsReply;
    fWasDropped = other.fWasDropped;
    // A copy may answer once itself, but only the delivered original owes an answer.
    fReplied = false;
    fOwesReply = false;
}

// Settles the duty to reply, then puts the routing members back to their starting values. It reads
// what and fFields for the automatic reply, so both must still hold the old message when it runs.
void BMessage::ReleaseRouting()
{
    if (fOwesReply && fReplySlot != nullptr) {
        try {
            auto noReply = std::make_unique<BMessage>(B_NO_REPLY);
            kit::app::MessageAccess::MakeReplyTo(*noReply, *this);
            fReplySlot->Answer(std::move(noReply));
        } catch (const std::bad_alloc&) {
            // With no memory for a B_NO_REPLY message, a null answer still marks the slot as
            // replied and wakes the sender.
            fReplySlot->Answer(nullptr);
        }
    }
    fOwesReply = false;
    fReplySlot.reset();
    delete fPrevious;
    fPrevious = nullptr;
    fReplyLooper = fReplyHandler = kit::app::kNoToken;
    fTargetToken = kit::app::kNoToken;
    fUsePreferred = false;
    fDelivered = fIsReply = fReplied = fWasDropped = false;
}

// --- fields ---

BMessage::Field* BMessage::FindField(const char* name)
{
    for (Field& field : fFields) {
        if (field.name == name)
            return &field;
    }
    return nullptr;
}

const BMessage::Field* BMessage::FindField(const char* name) const
{
    // The non-const search changes nothing, so casting away const here merely shares the loop.
    return const_cast<BMessage*>(this)->FindField(name);
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const
{
    if (name == nullptr)
        return B_BAD_VALUE;
    const Field* field = FindField(name);
    if (field == nullptr)
        return B_NAME_NOT_FOUND;
    if (typeFound != nullptr)
        *typeFound = field->type;
    if (countFound != nullptr)
        *countFound = field->Count();
    return B_OK;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const
{
    // The cast picks the overload with an int32 count; a bare nullptr would fit both this overload
    // and that one. A B_OK result means the name exists, so the second FindField cannot return
    // null.
    status_t status = GetInfo(name, typeFound, static_cast<int32*>(nullptr));
    if (status == B_OK && fixedSize != nullptr)
        *fixedSize = FindField(name)->fixedSize;
    return status;
}

// Walks the fields in stored order and counts just those of the requested type. With fields of
// type int32, string, int32, asking for int32 at index 1 gives the third field; index 2 ends with
// seen at 2 and gives B_BAD_INDEX; asking for bool leaves seen at 0 and gives B_BAD_TYPE. An empty
// message gives B_BAD_TYPE even for B_ANY_TYPE.
status_t BMessage::GetInfo(type_code typeRequested, int32 index, char** nameFound, type_code* typeFound,
                           int32* countFound) const
{
    if (index < 0)
        return B_BAD_INDEX;
    int32 seen = 0;
    for (const Field& field : fFields) {
        if (typeRequested != B_ANY_TYPE && field.type != typeRequested)
            continue;
        if (seen++ == index) {
            // The name is not copied: it points into the field, so callers must neither write to
            // it nor free it, nor keep it once fields are added or removed.
            if (nameFound != nullptr)
                *nameFound = const_cast<char*>(field.name.c_str());
            if (typeFound != nullptr)
                *typeFound = field.type;
            if (countFound != nullptr)
                *countFound = field.Count();
            return B_OK;
        }
    }
    return seen == 0 ? B_BAD_TYPE : B_BAD_INDEX;
}

int32 BMessage::CountNames(type_code type) const
{
    if (type == B_ANY_TYPE)
        return static_cast<int32>(fFields.size());
    int32 count = 0;
    for (const Field& field : fFields)
        count += field.type == type ? 1 : 0;
    return count;
}

bool BMessage::IsEmpty() const
{
    return fFields.empty();
}

// Drops the fields only. The what code and the routing stay, so a message that owes a reply still
// owes it afterwards.
status_t BMessage::MakeEmpty()
{
    fFields.clear();
    return B_OK;
}

status_t BMessage::RemoveName(const char* name)
{
    if (name == nullptr)
        return B_BAD_VALUE;
    for (auto it = fFields.begin(); it != fFields.end(); ++it) {
        if (it->name == name) {
            // Erasing invalidates the iterator, so the loop has to end here. One erase is enough
            // because AddItem puts further items of a name into the existing field.
            fFields.erase(it);
            return B_OK;
        }
    }
    return B_NAME_NOT_FOUND;
}

status_t BMessage::RemoveData(const char* name, int32 index)
{
    const void* data;
    ssize_t size;
    // Used for its checks: once it succeeds, the name and index are known to be good, so FindField
    // below cannot return null and Remove gets an index in range.
    status_t status = LookUp(name, B_ANY_TYPE, index, &data, &size);
    if (status != B_OK)
        return status;
    Field* field = FindField(name);
    field->Remove(index);
    // A field goes away with its last item, so GetInfo and CountNames do not report names that
    // hold nothing. The pointer difference turns the field's address into its position for the
    // iterator.
    if (field->Count() == 0)
        fFields.erase(fFields.begin() + (field - fFields.data()));
    return B_OK;
}

bool kit::app::format::IsValidRef(const uint8* data, size_t size)
{
    return DecodeRef(data, size, nullptr);
}


status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool isFixedSize, int32 count)
{
    return AddItem(name, type, data, numBytes, isFixedSize, count, false);
}

// Every shown way of adding an item ends here. The type decides the layout before the caller's
// flag does: types with a known size must match it and are stored as fixed, checked types are
// stored as variable, and only other types follow isFixedSize. With trusted set, ValidItem is
// skipped; that is for bytes this class has just flattened itself.
status_t BMessage::AddItem(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool isFixedSize, int32 count, bool trusted)
{
    if (name == nullptr || numBytes < 0 || (data == nullptr && numBytes > 0) || type == B_ANY_TYPE
        || static_cast<uint64>(numBytes) > UINT32_MAX)
        return B_BAD_VALUE;
    uint32 size = static_cast<uint32>(numBytes);
    const uint8* bytes = static_cast<const uint8*>(data);
    if (uint32 known = FixedSizeOf(type)) {
        if (size != known)
            return B_BAD_VALUE;
        isFixedSize = true;
    } else if (IsCheckedVariableType(type)) {
        if (!trusted && !ValidItem(type, bytes, size, 0))
            return B_BAD_VALUE;
        isFixedSize = false;
    } else if (isFixedSize && size == 0) {
        // An empty item (a translation that produced nothing, say) cannot be a fixed size:
        // the field keeps its items' sizes one by one instead.
        isFixedSize = false;
    }

    // The first item settles a field's type and layout, and later ones have to fit. If the first
    // item of some custom type has 16 bytes and isFixedSize is set, a later 20-byte item gives
    // B_BAD_VALUE; if the first was added as variable, any size is accepted and the flag of later
    // calls is ignored.
    Field* field = FindField(name);
    if (field != nullptr) {
        if (field->type != type)
            return B_BAD_TYPE;
        if (field->fixedSize && size != field->itemSize)
            return B_BAD_VALUE;
        // Keeps the total bytes of one field within 32 bits. The sum is formed in size_t, so it
        // does not wrap at 32 bits on a 64-bit build.
        if (field->data.size() + size > UINT32_MAX)
            return B_NO_MEMORY;
        try {
            field->Append(bytes, size);
        } catch (const std::bad_alloc&) {
            return B_NO_MEMORY;
        }
        return B_OK;
    }

    // The field is built aside and joins fFields once it is complete, so a failed allocation does
    // not leave an empty field behind. The reservation is capped: a count of 1000 with 100-byte
    // items asks for 100000 bytes but reserves 65536, and the vector grows later if the items
    // really come.
    try {
        Field added;
        added.name = name;
        added.type = type;
        added.fixedSize = isFixedSize;
        added.itemSize = isFixedSize ? size : 0;
        // The count is only a hint; keep what it reserves modest.
        if (count > 1)
            added.data.reserve(std::min<size_t>(static_cast<size_t>(count) * size, 64 * 1024));
        added.Append(bytes, size);
        fFields.push_back(std::move(added));
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    return B_OK;
}

namespace {

// Hands store the stored form of a ref.
template<typename Store>
status_t StoreRef(const entry_ref* ref, Store store)
{
    // The encoded bytes live only until store returns, so store has to copy them, as AddData and
    // ReplaceData do.
    if (ref == nullptr)
        return B_BAD_VALUE;
    try {
        std::vector<uint8> item = EncodeRef(*ref);
        return store(item.data(), static_cast<ssize_t>(item.size()));
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
}

// Hands store a nested message in its flattened form.
template<typename Store>
status_t StoreFlattened(const BMessage* message, Store store)
{
    if (message == nullptr)
        return B_BAD_VALUE;
    // A negative size is an error code from flattening and is handed to the caller as it is.
    // Otherwise the buffer gets exactly that size.
    ssize_t size = message->FlattenedSize();
    if (size < 0)
        return static_cast<status_t>(size);
    try {
        std::vector<char> flat(static_cast<size_t>(size));
        status_t status = message->Flatten(flat.data(), size);
        if (status != B_OK)
            return status;
        return store(flat.data(), size);
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
}

} // namespace

// The terminator is stored with the text, so "abc" takes 4 bytes. FindString depends on it, since
// it returns the stored bytes directly as a C string.
status_t BMessage::AddString(const char* name, const char* string)
{
    if (string == nullptr)
        return B_BAD_VALUE;
    return AddData(name, B_STRING_TYPE, string, static_cast<ssize_t>(strlen(string) + 1), false);
}

status_t BMessage::AddString(const char* name, const BString& string)
{
    return AddData(name, B_STRING_TYPE, string.String(), string.Length() + 1, false);
}

// The sizes given here must equal those FixedSizeOf reports for the type, or AddItem refuses the
// value with B_BAD_VALUE.
status_t BMessage::AddInt8(const char* name, int8 value) { return AddData(name, B_INT8_TYPE, &value, 1); }
status_t BMessage::AddInt16(const char* name, int16 value) { return AddData(name, B_INT16_TYPE, &value, 2); }
status_t BMessage::AddInt32(const char* name, int32 value) { return AddData(name, B_INT32_TYPE, &value, 4); }
status_t BMessage::AddInt64(const char* name, int64 value) { return AddData(name, B_INT64_TYPE, &value, 8); }
status_t BMessage::AddFloat(const char* name, float value) { return AddData(name, B_FLOAT_TYPE, &value, 4); }
status_t BMessage::AddDouble(const char* name, double value) { return AddData(name, B_DOUBLE_TYPE, &value, 8); }

status_t BMessage::AddBool(const char* name, bool value)
{
    // Stored as a single byte of 0 or 1, independent of how the compiler lays out a bool.
    uint8 byte = value ? 1 : 0;
    return AddData(name, B_BOOL_TYPE, &byte, 1);
}

status_t BMessage::AddRect(const char* name, BRect rect)
{
    // Flattens the rectangle to 16 bytes in the order left, top, right, bottom. FindRect,
    // ReplaceRect and PrintToStream rely on the same order.
    float values[4] = {rect.left, rect.top, rect.right, rect.bottom};
    return AddData(name, B_RECT_TYPE, values, sizeof(values));
}

status_t BMessage::AddPoint(const char* name, BPoint point)
{
    float values[2] = {point.x, point.y};
    return AddData(name, B_POINT_TYPE, values, sizeof(values));
}

status_t BMessage::AddPointer(const char* name, const void* pointer)
{
    // Stores the address itself, not what it points to. The message does not own or keep alive the
    // object, and the value has meaning only within this address space.
    return AddData(name, B_POINTER_TYPE, &pointer, sizeof(pointer));
}

status_t BMessage::AddRef(const char* name, const entry_ref* ref)
{
    return StoreRef(ref, [&](const uint8* item, ssize_t size) {
        return AddData(name, B_REF_TYPE, item, size, false);
    });
}

status_t BMessage::AddMessage(const char* name, const BMessage* message)
{
    return StoreFlattened(message, [&](const char* flat, ssize_t size) {
        // Our own flattening needs no second look.
        return AddItem(name, B_MESSAGE_TYPE, flat, size, false, 1, true);
    });
}

// The common check behind finding, replacing, removing and testing for items. The first failure
// decides the status: null name, unknown name, wrong type, then index out of range. B_ANY_TYPE
// matches whatever type the field has. On success *data points at the stored item, without a copy,
// so it must not be used after the field changes.
status_t BMessage::LookUp(const char* name, type_code type, int32 index, const void** data, ssize_t* size) const
{
    if (name == nullptr)
        return B_BAD_VALUE;
    const Field* field = FindField(name);
    if (field == nullptr)
        return B_NAME_NOT_FOUND;
    if (type != B_ANY_TYPE && field->type != type)
        return B_BAD_TYPE;
    if (index < 0 || index >= field->Count())
        return B_BAD_INDEX;
    uint32 itemSize;
    *data = field->Item(index, &itemSize);
    *size = static_cast<ssize_t>(itemSize);
    return B_OK;
}

status_t BMessage::FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const
{
    return FindData(name, type, 0, data, numBytes);
}

status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
                            ssize_t* numBytes) const
{
    if (data == nullptr)
        return B_BAD_VALUE;
    // Looked up into locals so that the caller's variables stay untouched on failure. Only
    // numBytes may be null.
    const void* found;
    ssize_t size;
    status_t status = LookUp(name, type, index, &found, &size);
    if (status != B_OK)
        return status;
    *data = found;
    if (numBytes != nullptr)
        *numBytes = size;
    return B_OK;
}

namespace {

// Finds the item at index and hands its bytes to decode, which says the status; value is
// written only when decode succeeds.
template<typename T, typename Decode>
status_t FindDecoded(const BMessage& message, const char* name, type_code type, int32 index, T* value,
                     Decode decode)
{
    if (value == nullptr)
        return B_BAD_VALUE;
    const void* data;
    ssize_t size;
    status_t status = message.FindData(name, type, index, &data, &size);
    if (status != B_OK)
        return status;
    return decode(static_cast<const uint8*>(data), static_cast<size_t>(size), value);
}

} // namespace

// Reads items whose stored form is the plain bytes of T. The third int32 of a field, for example,
// is found by index 2 and comes back as 4 bytes copied into *value. The size check stops a T of
// the wrong width from reading past the item, and the copy avoids any demand on the item's
// alignment.
template<typename T>
status_t BMessage::FindFixed(const char* name, type_code type, int32 index, T* value) const
{
    return FindDecoded(*this, name, type, index, value, [](const uint8* data, size_t size, T* out) -> status_t {
        if (size != sizeof(T))
            return B_BAD_DATA;
        memcpy(out, data, sizeof(T));
        return B_OK;
    });
}

status_t BMessage::FindString(const char* name, const char** string) const { return FindString(name, 0, string); }

// Hands out the stored text itself, which ends in the terminator kept by AddString. The caller
// must not free it, and it is good only until the field or the message changes; the BString form
// below takes a copy instead.
status_t BMessage::FindString(const char* name, int32 index, const char** string) const
{
    return FindDecoded(*this, name, B_STRING_TYPE, index, string, [](const uint8* data, size_t, const char** out) {
        *out = reinterpret_cast<const char*>(data);
        return B_OK;
    });
}

status_t BMessage::FindString(const char* name, BString* string) const { return FindString(name, 0, string); }

status_t BMessage::FindString(const char* name, int32 index, BString* string) const
{
    // Has to be checked here: the inner call receives the address of a local and would not notice
    // a null string.
    if (string == nullptr)
        return B_BAD_VALUE;
    const char* text;
    status_t status = FindString(name, index, &text);
    if (status == B_OK)
        *string = text;
    return status;
}

status_t BMessage::FindInt8(const char* name, int8* value) const { return FindFixed(name, B_INT8_TYPE, 0, value); }
status_t BMessage::FindInt8(const char* name, int32 index, int8* value) const { return FindFixed(name, B_INT8_TYPE, index, value); }
status_t BMessage::FindInt16(const char* name, int16* value) const { return FindFixed(name, B_INT16_TYPE, 0, value); }
status_t BMessage::FindInt16(const char* name, int32 index, int16* value) const { return FindFixed(name, B_INT16_TYPE, index, value); }
status_t BMessage::FindInt32(const char* name, int32* value) const { return FindFixed(name, B_INT32_TYPE, 0, value); }
status_t BMessage::FindInt32(const char* name, int32 index, int32* value) const { return FindFixed(name, B_INT32_TYPE, index, value); }
status_t BMessage::FindInt64(const char* name, int64* value) const { return FindFixed(name, B_INT64_TYPE, 0, value); }
status_t BMessage::FindInt64(const char* name, int32 index, int64* value) const { return FindFixed(name, B_INT64_TYPE, index, value); }
status_t BMessage::FindFloat(const char* name, float* value) const { return FindFixed(name, B_FLOAT_TYPE, 0, value); }
status_t BMessage::FindFloat(const char* name, int32 index, float* value) const { return FindFixed(name, B_FLOAT_TYPE, index, value); }
status_t BMessage::FindDouble(const char* name, double* value) const { return FindFixed(name, B_DOUBLE_TYPE, 0, value); }
status_t BMessage::FindDouble(const char* name, int32 index, double* value) const { return FindFixed(name, B_DOUBLE_TYPE, index, value); }
status_t BMessage::FindPointer(const char* name, void** pointer) const { return FindFixed(name, B_POINTER_TYPE, 0, pointer); }
status_t BMessage::FindPointer(const char* name, int32 index, void** pointer) const { return FindFixed(name, B_POINTER_TYPE, index, pointer); }

status_t BMessage::FindBool(const char* name, bool* value) const { return FindBool(name, 0, value); }

// Reads a byte and compares it with zero, so any nonzero stored byte counts as true and no odd bit
// pattern is ever loaded into a bool.
status_t BMessage::FindBool(const char* name, int32 index, bool* value) const
{
    uint8 byte;
    if (value == nullptr)
        return B_BAD_VALUE;
    status_t status = FindFixed(name, B_BOOL_TYPE, index, &byte);
    if (status == B_OK)
        *value = byte != 0;
    return status;
}

status_t BMessage::FindRect(const char* name, BRect* rect) const { return FindRect(name, 0, rect); }

status_t BMessage::FindRect(const char* name, int32 index, BRect* rect) const
{
    float values[4];
    if (rect == nullptr)
        return B_BAD_VALUE;
    // Passing the address of the array makes T a float[4], so the size check in FindFixed asks for
    // all 16 bytes.
    status_t status = FindFixed(name, B_RECT_TYPE, index, &values);
    if (status == B_OK)
        rect->Set(values[0], values[1], values[2], values[3]);
    return status;
}

status_t BMessage::FindPoint(const char* name, BPoint* point) const { return FindPoint(name, 0, point); }

status_t BMessage::FindPoint(const char* name, int32 index, BPoint* point) const
{
    float values[2];
    if (point == nullptr)
        return B_BAD_VALUE;
    // Here T is float[2], 8 bytes holding x and then y, as AddPoint stores them.
    status_t status = FindFixed(name, B_POINT_TYPE, index, &values);
    if (status == B_OK)
        point->Set(values[0], values[1]);
    return status;
}

status_t BMessage::FindRef(const char* name, entry_ref* ref) const { return FindRef(name, 0, ref); }

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
    // Decoding allocates strings, so a lack of memory is turned into a status here instead of
    // escaping as an exception.
    return FindDecoded(*this, name, B_REF_TYPE, index, ref, [](const uint8* data, size_t size, entry_ref* out) {
        try {
            return DecodeRef(data, size, out) ? B_OK : B_BAD_DATA;
        } catch (const std::bad_alloc&) {
            return B_NO_MEMORY;
        }
    });
}

status_t BMessage::FindMessage(const char* name, BMessage* message) const { return FindMessage(name, 0, message); }

status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const
{
    // Unflattens into a temporary and takes over its what and fields only on success, so a damaged
    // item leaves the caller's message alone. The caller's routing, including a reply it may owe,
    // is not touched.
    return FindDecoded(*this, name, B_MESSAGE_TYPE, index, message, [](const uint8* data, size_t size, BMessage* out) {
        BMessage found;
        status_t status = found.Unflatten(reinterpret_cast<const char*>(data), static_cast<ssize_t>(size));
        if (status != B_OK)
            return status;
        out->what = found.what;
        out->fFields.swap(found.fFields);
        return status;
    });
}

status_t BMessage::ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes)
{
    return ReplaceData(name, type, 0, data, numBytes);
}

// Changes an existing item and does not create one: an unknown name gives B_NAME_NOT_FOUND. The
// type must equal the field's, and B_ANY_TYPE is refused because LookUp would let it match a field
// of any type.
status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data, ssize_t numBytes)
{
    if (numBytes < 0 || (data == nullptr && numBytes > 0) || type == B_ANY_TYPE)
        return B_BAD_VALUE;
    const void* old;
    ssize_t oldSize;
    status_t status = LookUp(name, type, index, &old, &oldSize);
    if (status != B_OK)
        return status;
    Field* field = FindField(name);
    const uint8* bytes = static_cast<const uint8*>(data);
    // A fixed-size item can be swapped only for one of the same size. A variable one may grow or
    // shrink, but checked types are validated first, as when they are added.
    if (field->fixedSize) {
        if (numBytes != oldSize)
            return B_BAD_VALUE;
    } else {
        if (IsCheckedVariableType(type) && !ValidItem(type, bytes, static_cast<size_t>(numBytes), 0))
            return B_BAD_VALUE;
        // The old item leaves as the new one enters: in a field of 100 bytes, replacing 10 by 30
        // gives 120. As the sum is at least numBytes, passing this test also means the cast to
        // uint32 below loses nothing.
        if (field->data.size() - static_cast<size_t>(oldSize) + static_cast<size_t>(numBytes) > UINT32_MAX)
            return B_NO_MEMORY;
    }
    try {
        field->Replace(index, bytes, static_cast<uint32>(numBytes));
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    return B_OK;
}

status_t BMessage::ReplaceString(const char* name, const char* string) { return ReplaceString(name, 0, string); }

status_t BMessage::ReplaceString(const char* name, int32 index, const char* string)
{
    if (string == nullptr)
        return B_BAD_VALUE;
    // Counts the terminator, as AddString does, so the replaced item can still be read as a C
    // string.
    return ReplaceData(name, B_STRING_TYPE, index, string, static_cast<ssize_t>(strlen(string) + 1));
}

status_t BMessage::ReplaceString(const char* name, const BString& string) { return ReplaceString(name, 0, string.String()); }
status_t BMessage::ReplaceString(const char* name, int32 index, const BString& string) { return ReplaceString(name, index, string.String()); }
// Each form without an index replaces the first item, index 0. The given sizes must match the
// stored items, since ReplaceData compares them for fixed-size fields.
status_t BMessage::ReplaceInt8(const char* name, int8 value) { return ReplaceData(name, B_INT8_TYPE, 0, &value, 1); }
status_t BMessage::ReplaceInt8(const char* name, int32 index, int8 value) { return ReplaceData(name, B_INT8_TYPE, index, &value, 1); }
status_t BMessage::ReplaceInt16(const char* name, int16 value) { return ReplaceData(name, B_INT16_TYPE, 0, &value, 2); }
status_t BMessage::ReplaceInt16(const char* name, int32 index, int16 value) { return ReplaceData(name, B_INT16_TYPE, index, &value, 2); }
status_t BMessage::ReplaceInt32(const char* name, int32 value) { return ReplaceData(name, B_INT32_TYPE, 0, &value, 4); }
status_t BMessage::ReplaceInt32(const char* name, int32 index, int32 value) { return ReplaceData(name, B_INT32_TYPE, index, &value, 4); }
status_t BMessage::ReplaceInt64(const char* name, int64 value) { return ReplaceData(name, B_INT64_TYPE, 0, &value, 8); }
status_t BMessage::ReplaceInt64(const char* name, int32 index, int64 value) { return ReplaceData(name, B_INT64_TYPE, index, &value, 8); }
status_t BMessage::ReplaceFloat(const char* name, float value) { return ReplaceData(name, B_FLOAT_TYPE, 0, &value, 4); }
status_t BMessage::ReplaceFloat(const char* name, int32 index, float value) { return ReplaceData(name, B_FLOAT_TYPE, index, &value, 4); }
status_t BMessage::ReplaceDouble(const char* name, double value) { return ReplaceData(name, B_DOUBLE_TYPE, 0, &value, 8); }
status_t BMessage::ReplaceDouble(const char* name, int32 index, double value) { return ReplaceData(name, B_DOUBLE_TYPE, index, &value, 8); }
status_t BMessage::ReplaceBool(const char* name, bool value) { return ReplaceBool(name, 0, value); }

status_t BMessage::ReplaceBool(const char* name, int32 index, bool value)
{
    uint8 byte = value ? 1 : 0;
    return ReplaceData(name, B_BOOL_TYPE, index, &byte, 1);
}

status_t BMessage::ReplaceRect(const char* name, BRect rect) { return ReplaceRect(name, 0, rect); }

status_t BMessage::ReplaceRect(const char* name, int32 index, BRect rect)
{
    float values[4] = {rect.left, rect.top, rect.right, rect.bottom};
    return ReplaceData(name, B_RECT_TYPE, index, values, sizeof(values));
}

status_t BMessage::ReplacePoint(const char* name, BPoint point) { return ReplacePoint(name, 0, point); }

status_t BMessage::ReplacePoint(const char* name, int32 index, BPoint point)
{
    float values[2] = {point.x, point.y};
    return ReplaceData(name, B_POINT_TYPE, index, values, sizeof(values));
}

status_t BMessage::ReplacePointer(const char* name, const void* pointer) { return ReplacePointer(name, 0, pointer); }

status_t BMessage::ReplacePointer(const char* name, int32 index, const void* pointer)
{
    return ReplaceData(name, B_POINTER_TYPE, index, &pointer, sizeof(pointer));
}

status_t BMessage::ReplaceRef(const char* name, const entry_ref* ref) { return ReplaceRef(name, 0, ref); }

status_t BMessage::ReplaceRef(const char* name, int32 index, const entry_ref* ref)
{
    return StoreRef(ref, [&](const uint8* item, ssize_t size) {
        return ReplaceData(name, B_REF_TYPE, index, item, size);
    });
}

status_t BMessage::ReplaceMessage(const char* name, const BMessage* message) { return ReplaceMessage(name, 0, message); }

status_t BMessage::ReplaceMessage(const char* name, int32 index, const BMessage* message)
{
    // Unlike AddMessage this goes through ReplaceData, so the flattened bytes are validated once
    // more before they are stored.
    return StoreFlattened(message, [&](const char* flat, ssize_t size) {
        return ReplaceData(name, B_MESSAGE_TYPE, index, flat, size);
    });
}

// True when the name exists, its field has the type and the index is in range; the item is not
// decoded. A null name or negative index gives false, as LookUp reports both as errors.
bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
    const void* data;
    ssize_t size;
    return LookUp(name, type, index, &data, &size) == B_OK;
}

bool BMessage::HasString(const char* name, int32 index) const { return HasData(name, B_STRING_TYPE, index); }
bool BMessage::HasInt8(const char* name, int32 index) const { return HasData(name, B_INT8_TYPE, index); }
bool BMessage::HasInt16(const char* name, int32 index) const { return HasData(name, B_INT16_TYPE, index); }
bool BMessage::HasInt32(const char* name, int32 index) const { return HasData(name, B_INT32_TYPE, index); }
bool BMessage::HasInt64(const char* name, int32 index) const { return HasData(name, B_INT64_TYPE, index); }
bool BMessage::HasBool(const char* name, int32 index) const { return HasData(name, B_BOOL_TYPE, index); }
bool BMessage::HasFloat(const char* name, int32 index) const { return HasData(name, B_FLOAT_TYPE, index); }
bool BMessage::HasDouble(const char* name, int32 index) const { return HasData(name, B_DOUBLE_TYPE, index); }
bool BMessage::HasRect(const char* name, int32 index) const { return HasData(name, B_RECT_TYPE, index); }
bool BMessage::HasPoint(const char* name, int32 index) const { return HasData(name, B_POINT_TYPE, index); }
bool BMessage::HasPointer(const char* name, int32 index) const { return HasData(name, B_POINTER_TYPE, index); }
bool BMessage::HasRef(const char* name, int32 index) const { return HasData(name, B_REF_TYPE, index); }
bool BMessage::HasMessage(const char* name, int32 index) const { return HasData(name, B_MESSAGE_TYPE, index); }

// --- printing ---

namespace {

// Shows a code as four characters, highest byte first, so 0x41424344 prints as 'ABCD'. If even one
// byte lies outside 0x20 to 0x7e, the whole code is printed in hex, as with 0x41420001.
void PrintCode(uint32 code)
{
    char text[5] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
                    static_cast<char>(code), 0};
    bool printable = true;
    for (int i = 0; i < 4; i++)
        printable = printable && text[i] >= 0x20 && text[i] < 0x7f;
    if (printable)
        printf("'%s'", text);
    else
        printf("0x%08x", code);
}

} // namespace

// Prints one entry per item, so a field with three values gives three entries numbered 0 to 2.
// Numeric values are copied into locals of their own type before printing, because the packed
// items need not be aligned.
void BMessage::PrintToStream() const
{
    printf("BMessage(");
    PrintCode(what);
    printf(") {\n");
    for (const Field& field : fFields) {
        for (int32 i = 0; i < field.Count(); i++) {
            uint32 size;
            const uint8* item = field.Item(i, &size);
            printf("        %s[%d], type = ", field.name.c_str(), static_cast<int>(i));
            PrintCode(field.type);
            printf(", ");
            switch (field.type) {
                case B_STRING_TYPE:
                    printf("string(\"%s\", %u bytes)\n", reinterpret_cast<const char*>(item), size);
                    break;
                // The cast through int8 restores the sign: the byte 0xff prints as -1, not 255.
                case B_INT8_TYPE: printf("int8(%d)\n", static_cast<int>(static_cast<int8>(item[0]))); break;
                case B_BOOL_TYPE: printf("bool(%s)\n", item[0] != 0 ? "true" : "false"); break;
                case B_INT16_TYPE: {
                    int16 v; memcpy(&v, item, 2); printf("int16(%d)\n", v); break;
                }
                case B_INT32_TYPE: {
                    // Shown both ways because an int32 often holds flags or a code: -1 prints as
                    // "-1 or 0xffffffff".
                    int32 v; memcpy(&v, item, 4); printf("int32(%d or 0x%x)\n", v, static_cast<uint32>(v)); break;
                }
                case B_INT64_TYPE: {
                    int64 v; memcpy(&v, item, 8); printf("int64(%lld)\n", static_cast<long long>(v)); break;
                }
                case B_FLOAT_TYPE: {
                    float v; memcpy(&v, item, 4); printf("float(%.4f)\n", v); break;
                }
                case B_DOUBLE_TYPE: {
                    double v; memcpy(&v, item, 8); printf("double(%.8f)\n", v); break;
                }
                case B_POINT_TYPE: {
                    float v[2]; memcpy(v, item, 8); printf("BPoint(x:%.1f, y:%.1f)\n", v[0], v[1]); break;
                }
                case B_RECT_TYPE: {
                    float v[4]; memcpy(v, item, 16);
                    printf("BRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)\n", v[0], v[1], v[2], v[3]);
                    break;
                }
                case B_POINTER_TYPE: {
                    void* v; memcpy(&v, item, sizeof(v)); printf("pointer(%p)\n", v); break;
                }
                case B_REF_TYPE: {
                    entry_ref ref;
                    // Either text of a ref may be null, and passing null to %s is undefined, so
                    // empty strings stand in for them.
                    if (DecodeRef(item, size, &ref))
                        printf("entry_ref(device=%lld, directory=%lld, name=\"%s\", path=\"%s\")\n",
                               static_cast<long long>(ref.device), static_cast<long long>(ref.directory),
                               ref.name != nullptr ? ref.name : "", ref.directory_path != nullptr ? ref.directory_path : "");
                    break;
                }
                case B_MESSAGE_TYPE: {
                    // Nested messages are stored flattened, so each is rebuilt in a temporary and
                    // printed by a recursive call, which handles deeper nesting in the same way.
                    BMessage nested;
                    if (nested.Unflatten(reinterpret_cast<const char*>(item), size) == B_OK)
                        nested.PrintToStream();
                    break;
                }
                default:
                    // The contents of other types are unknown here, so only the size is shown.
                    printf("%u bytes\n", size);
                    break;
            }
        }
    }
    printf("}\n");
}
