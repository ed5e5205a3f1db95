// BMessage fields and the flattened form. A field keeps its values back to back in one byte
// vector (plus end offsets when the items vary in size), so adding and finding stay cheap;
// nested messages are kept in their flattened form.

#include <Message.h>

#include <algorithm>
#include <bit>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>

#include <stdio.h>
#include <string.h>

#include <AppDefs.h>
#include <DataIO.h>

#include "app/private/MessagePrivate.h"

// Holds a message's named, typed fields, its copying and reply routing, and the checksummed byte
// form used to store or send it. The typed Add, Find, Replace and Has calls are thin layers over
// AddItem, LookUp and ReplaceData, which do the checking, while Field does the byte work.
// Unflatten parses into a local list through ParseInto and swaps it in only on success; nested
// messages go through the same parser by way of ValidItem and CheckFlattened. A message that owes
// a reply gives it to its ReplySlot from ReleaseRouting at the latest. FlattenedSize, Flatten and
// ParseInto must agree on the layout byte for byte.
static_assert(std::endian::native == std::endian::little,
              "values are stored and flattened in the host's byte order, which must be little-endian");

// One named field. When fixedSize is set, itemSize gives the item boundaries and ends stays empty;
// otherwise ends has one entry per item and itemSize stays 0. A field in a message holds at least
// one item: RemoveData erases the field with its last one, and ParseInto rejects a count of 0.
struct BMessage::Field {
    std::string name;
    type_code type = 0;
    bool fixedSize = true;
    uint32 itemSize = 0;        // fixed-size fields
    std::vector<uint8> data;    // the items back to back
    std::vector<uint32> ends;   // variable-size fields: end offset of each item

    // Fixed-size fields derive the count from the bytes, so 12 bytes of int32 items make 3. The
    // test for 0 guards the division on a field whose itemSize has not been set yet.
    int32 Count() const
    {
        if (fixedSize)
            return itemSize != 0 ? static_cast<int32>(data.size() / itemSize) : 0;
        return static_cast<int32>(ends.size());
    }

    // Does not check index; callers go through LookUp or loop up to Count() first. The pointer
    // leads into data and dies with the next change to the field. With ends {3, 5, 9}, item 1
    // starts at 3 and is 2 bytes long, and item 0 has no entry before it, hence the special case.
    const uint8* Item(int32 index, uint32* size) const
    {
        if (fixedSize) {
            *size = itemSize;
            return data.data() + static_cast<size_t>(index) * itemSize;
        }
        uint32 start = index == 0 ? 0 : ends[index - 1];
        *size = ends[index] - start;
        return data.data() + start;
    }

    // The end offset is taken after the bytes are in, so it is the new length of data. Callers
    // check beforehand that the size matches itemSize and that the total fits in 32 bits, because
    // ends stores uint32 offsets.
    void Append(const void* bytes, uint32 size)
    {
        const uint8* in = static_cast<const uint8*>(bytes);
        data.insert(data.end(), in, in + size);
        if (!fixedSize)
            ends.push_back(static_cast<uint32>(data.size()));
    }

    void Replace(int32 index, const void* bytes, uint32 size)
    {
        const uint8* in = static_cast<const uint8*>(bytes);
        uint32 oldSize;
        const uint8* old = Item(index, &oldSize);
        size_t start = static_cast<size_t>(old - data.data());
        // A fixed-size item is overwritten in place. The size must equal itemSize, which
        // ReplaceData has checked, or the copy would run into the next item.
        if (fixedSize) {
            memcpy(data.data() + start, in, size);
            return;
        }
        // The new contents are built aside and swapped in, so running out of memory here leaves
        // the field as it was. It also lets the new bytes come from this same field, since the old
        // ones live until the swap.
        std::vector<uint8> updated;
        updated.reserve(data.size() - oldSize + size);
        updated.insert(updated.end(), data.begin(), data.begin() + start);
        updated.insert(updated.end(), in, in + size);
        updated.insert(updated.end(), data.begin() + start + oldSize, data.end());
        data.swap(updated);
        // The replaced item and those after it end later or earlier by the difference in size.
        // With ends {3, 5}, putting 5 bytes in place of item 0 gives {5, 7}.
        for (size_t i = static_cast<size_t>(index); i < ends.size(); i++)
            ends[i] = ends[i] - oldSize + size;
    }

    void Remove(int32 index)
    {
        uint32 size;
        const uint8* item = Item(index, &size);
        // The position is kept as an offset because erasing from data invalidates the item
        // pointer.
        size_t start = static_cast<size_t>(item - data.data());
        data.erase(data.begin() + start, data.begin() + start + size);
        if (!fixedSize) {
            // The item's own end goes first, then the later ends move down by its size. With ends
            // {3, 5, 9}, removing item 1 (2 bytes) leaves {3, 9} and then {3, 7}.
            ends.erase(ends.begin() + index);
            for (size_t i = static_cast<size_t>(index); i < ends.size(); i++)
                ends[i] -= size;
        }
    }
};

namespace {

using kit::app::kMaxNestingDepth;

constexpr uint8 kMagic[4] = {'G', 'W', 'M', 'F'};
constexpr uint32 kVersion = 1;
// The fields lie at offsets 0, 4, 8 and 12, four bytes each, and the body follows at 16. The total
// size counts the header too; the CRC covers the body alone.
constexpr size_t kHeaderSize = 16;     // magic, version, total size, CRC
constexpr size_t kMinBodySize = 8;     // what, field count
// Four uint32 values make 16 bytes with an empty name; the last 4 are the item size of a
// fixed-size field or the length prefix of the first item of a variable one. ParseInto uses this
// to bound the field count.
constexpr size_t kMinFieldSize = 20;   // type, flags, name length, count, one item's least
// The only flag bit in use; ParseInto rejects a field with any other bit set.
constexpr uint32 kFlagFixedSize = 1;
// Marks a NULL text, which keeps it apart from an empty one, whose length is 0.
constexpr uint32 kNoText = 0xffffffffu;

// Size of one value of the fixed-size types that the kit reads itself; 0 for the others.
uint32 FixedSizeOf(type_code type)
{
    // AddItem and ParseInto both insist on these sizes, so the typed getters and PrintToStream can
    // rely on them. A type added here also becomes fixed-size whatever the caller of AddData asks
    // for.
    switch (type) {
        case B_BOOL_TYPE:
        case B_INT8_TYPE:
        case B_UINT8_TYPE:
            return 1;
        case B_INT16_TYPE:
        case B_UINT16_TYPE:
            return 2;
        case B_INT32_TYPE:
        case B_UINT32_TYPE:
        case B_FLOAT_TYPE:
        case B_RGB_COLOR_TYPE:
            return 4;
        case B_INT64_TYPE:
        case B_UINT64_TYPE:
        case B_DOUBLE_TYPE:
        case B_POINT_TYPE:
            return 8;
        case B_RECT_TYPE:
            return 16;
        case B_POINTER_TYPE:
            // Depends on the host: a pointer field flattened where pointers have another width is
            // rejected when parsed.
            return sizeof(void*);
        default:
            return 0;
    }
}

// Types whose items vary in size and whose content the kit parses.
bool IsCheckedVariableType(type_code type)
{
    return type == B_STRING_TYPE || type == B_REF_TYPE || type == B_MESSAGE_TYPE;
}

uint32 ReadU32(const uint8* p)
{
    // Works at any alignment. Each byte is widened before the shift, since a plain uint8 would
    // become an int and a shift by 24 could reach its sign bit. The bytes 10 01 00 00 (hex) give
    // 0x110.
    return static_cast<uint32>(p[0]) | static_cast<uint32>(p[1]) << 8 | static_cast<uint32>(p[2]) << 16
        | static_cast<uint32>(p[3]) << 24;
}

void WriteU32(uint8* p, uint32 value)
{
    p[0] = static_cast<uint8>(value);
    p[1] = static_cast<uint8>(value >> 8);
    p[2] = static_cast<uint8>(value >> 16);
    p[3] = static_cast<uint8>(value >> 24);
}

// Reads within [data, data + size) and never past it.
class Reader {
public:
    Reader(const uint8* data, size_t size) : fData(data), fRemaining(size) {}
    size_t Remaining() const { return fRemaining; }
    // Either takes all four bytes or fails and leaves the position where it was.
    bool U32(uint32* value)
    {
        if (fRemaining < 4)
            return false;
        *value = ReadU32(fData);
        Skip(4);
        return true;
    }
    // Hands out a pointer into the buffer rather than a copy, so the result lives only as long as
    // that buffer. Comparing the size with what remains, not adding it to the pointer, keeps a
    // huge length from overflowing.
    bool Bytes(size_t size, const uint8** bytes)
    {
        if (size > fRemaining)
            return false;
        *bytes = fData;
        Skip(size);
        return true;
    }

private:
    // Does no check of its own; U32 and Bytes test the size before they call it.
    void Skip(size_t size)
    {
        fData += size;
        fRemaining -= size;
    }
    const uint8* fData;
    size_t fRemaining;
};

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

// DecodeRef reads the parts in this same order. A ref with the name "a" and no directory path
// takes 16 + (4 + 1) + 4 = 25 bytes.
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

// An absent text succeeds with present set to false and text left alone.
bool ReadText(Reader& reader, std::string* text, bool* present)
{
    uint32 length;
    if (!reader.U32(&length))
        return false;
    *present = length != kNoText;
    if (!*present)
        return true;
    const uint8* bytes;
    // A zero byte inside the text is refused because an entry_ref holds C strings, which would end
    // there and lose the rest.
    if (!reader.Bytes(length, &bytes) || memchr(bytes, 0, length) != nullptr)
        return false;
    text->assign(reinterpret_cast<const char*>(bytes), length);
    return true;
}

// With a NULL ref it only checks the bytes, which is how ValidItem uses it. On failure ref is not
// touched.
bool DecodeRef(const uint8* data, size_t size, entry_ref* ref)
{
    Reader reader(data, size);
    const uint8* ids;
    if (!reader.Bytes(16, &ids))
        return false;
    std::string name, path;
    bool hasName, hasPath;
    // Name first, then path, as EncodeRef wrote them. Bytes left over after the path make the item
    // invalid.
    if (!ReadText(reader, &name, &hasName) || !ReadText(reader, &path, &hasPath) || reader.Remaining() != 0)
        return false;
    if (ref == nullptr)
        return true;
    int64 device, directory;
    // Copied rather than read through a cast: items of a variable-size field start wherever the
    // one before ended, so the ids may not be aligned.
    memcpy(&device, ids, 8);
    memcpy(&directory, ids + 8, 8);
    entry_ref decoded(static_cast<dev_t>(device), static_cast<ino_t>(directory), hasName ? name.c_str() : nullptr);
    if (hasPath)
        decoded.directory_path = strdup(path.c_str());
    *ref = decoded;
    return true;
}

// Checks a whole nested flattened message without building it.
status_t CheckFlattened(const uint8* data, size_t size, int depth);

} // namespace

// --- CRC-32 (the common reflected polynomial 0xEDB88320) ---

namespace kit::app {

namespace {

// Eight tables, so the loop below takes eight bytes a step ("slicing by 8").
struct CrcTables {
    uint32 t[8][256];
    constexpr CrcTables() : t()
    {
        // Table 0 is the usual byte-at-a-time table: the effect of one byte value after its eight
        // bits are shifted out.
        for (uint32 i = 0; i < 256; i++) {
            uint32 c = i;
            for (int k = 0; k < 8; k++)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        // Table k gives the effect of a byte that is followed by k zero bytes, each step derived
        // from the table before it. Table 0 must be complete first, because any of its entries may
        // be looked up here.
        for (uint32 i = 0; i < 256; i++) {
            for (int k = 1; k < 8; k++)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xff];
        }
    }
};
constexpr CrcTables kCrc;

} // namespace

// The register is inverted on the way in and out, so a result can be passed back as crc to
// continue: Crc32(b, n, Crc32(a, m)) equals the CRC of a followed by b.
uint32 Crc32(const void* data, size_t size, uint32 crc)
{
    const uint8* p = static_cast<const uint8*>(data);
    crc = ~crc;
    // The first byte of a step has seven more behind it and so uses table 7; the last uses table
    // 0. Folding crc into the low word relies on little-endian loads. 20 bytes take two steps here
    // and four single bytes in the loop below.
    while (size >= 8) {
        uint32 low, high;
        memcpy(&low, p, 4);
        memcpy(&high, p + 4, 4);
        low ^= crc;
        crc = kCrc.t[7][low & 0xff] ^ kCrc.t[6][(low >> 8) & 0xff] ^ kCrc.t[5][(low >> 16) & 0xff]
            ^ kCrc.t[4][low >> 24] ^ kCrc.t[3][high & 0xff] ^ kCrc.t[2][(high >> 8) & 0xff]
            ^ kCrc.t[1][(high >> 16) & 0xff] ^ kCrc.t[0][high >> 24];
        p += 8;
        size -= 8;
    }
    while (size-- > 0)
        crc = kCrc.t[0][(crc ^ *p++) & 0xff] ^ (crc >> 8);
    return ~crc;
}

// The first answer wins: it returns true, and later ones return false and are dropped. The answer
// may be NULL, which ReleaseRouting uses when memory runs out; the slot then counts as replied but
// has no reply.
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
        // Once the slot is abandoned the answer is discarded, yet it still counts as given, so the
        // caller gets true.
        if (abandoned)
            dropped = std::move(answer);
        else
            reply = std::move(answer);
        answered.notify_all();
        // Moved out under the lock and called after it is released, so the callback can use the
        // slot without deadlocking. Only the first answer gets this far, so the callback runs at
        // most once.
        notify = std::move(onAnswered);
    }
    if (notify)
        notify();
    return true;
}

void MessageAccess::MarkDropped(BMessage& message, BPoint screenPoint, BPoint offset)
{
    // The old values have to go first. Adding to an existing name appends a second item, and
    // FindPoint without an index would keep returning the first, from an earlier drop.
    message.RemoveName("_drop_point_");
    message.RemoveName("_drop_offset_");
    message.AddPoint("_drop_point_", screenPoint);
    message.AddPoint("_drop_offset_", offset);
    message.fWasDropped = true;
}

void MessageAccess::MakeReplyTo(BMessage& reply, const BMessage& original)
{
    // Keeps a snapshot of the original's code and fields only. Its routing stays out, so the
    // snapshot owes no reply and does not drag along a previous message of its own. The reply owns
    // the snapshot.
    BMessage* previous = new BMessage(original.what);
    previous->fFields = original.fFields;
    delete reply.fPrevious;
    reply.fPrevious = previous;
    reply.fIsReply = true;
}

} // namespace kit::app

// --- construction and copying ---

BMessage::BMessage() : BMessage(0) {}

// The other constructors delegate here, so a message starts without target, reply address or debt.
// With fOwesReply false, destroying it answers nobody.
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

BMessage::BMessage(const BMessage& other) : BMessage(other.what)
{
    // Copies the field data in full, so later changes to either message do not show in the other.
    // A reply slot, by contrast, ends up shared.
    fFields = other.fFields;
    CopyRouting(other);
}

BMessage::~BMessage()
{
    // Runs while the fields still exist, which matters because a B_NO_REPLY sent from there quotes
    // them.
    ReleaseRouting();
}

BMessage& BMessage::operator=(const BMessage& other)
{
    if (this == &other)
        return *this;
    // Copied before anything is given up: if memory runs out here, this message is unchanged.
    std::vector<Field> fields = other.fFields;
    // Has to come before what and the fields are replaced. If the old message owes a reply, the
    // B_NO_REPLY sent now must quote the old contents, not the new ones.
    ReleaseRouting();
    what = other.what;
    fFields.swap(fields);
    CopyRouting(other);
    return *this;
}

// Overwrites fPrevious without deleting it, so call it only on a freshly constructed message or
// after ReleaseRouting.
void BMessage::CopyRouting(const BMessage& other)
{
    fTargetToken = other.fTargetToken;
    fUsePreferred = other.fUsePreferred;
    fReplyLooper = other.fReplyLooper;
    fReplyHandler = other.fReplyHandler;
    // Both messages now refer to the same slot. Whichever answers first is heard;
    // ReplySlot::Answer turns the other away.
    fReplySlot = other.fReplySlot;
    // A deep copy, because each message deletes its own previous one.
    fPrevious = other.fPrevious != nullptr ? new BMessage(*other.fPrevious) : nullptr;
    fDelivered = other.fDelivered;
    fIsReply = other.fIsReply;
    fWasDropped = other.fWasDropped;
    // A copy may answer once itself, but only the delivered original owes an answer.
    fReplied = false;
    fOwesReply = false;
}

// Settles the debt to a waiting sender, then resets the routing to that of a new message. The code
// and the fields stay, so the caller decides what becomes of them.
void BMessage::ReleaseRouting()
{
    // A message that dies without having been answered still releases its sender, who gets
    // B_NO_REPLY with this message attached as the previous one.
    if (fOwesReply && fReplySlot != nullptr) {
        try {
            auto noReply = std::make_unique<BMessage>(B_NO_REPLY);
            kit::app::MessageAccess::MakeReplyTo(*noReply, *this);
            fReplySlot->Answer(std::move(noReply));
        } catch (const std::bad_alloc&) {
            // Without memory for a proper reply an empty answer still wakes the sender, who would
            // otherwise go on waiting.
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
    // A linear search in the order the fields were added. The name must not be NULL; callers test
    // that first. The pointer is good only until a field is added or removed, since the vector may
    // move its elements.
    for (Field& field : fFields) {
        if (field.name == name)
            return &field;
    }
    return nullptr;
}

const BMessage::Field* BMessage::FindField(const char* name) const
{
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
    // The cast picks the overload with the count; a bare nullptr would fit both int32* and bool*
    // and not compile. Success also proves that the name exists, so the second FindField cannot
    // return NULL.
    status_t status = GetInfo(name, typeFound, static_cast<int32*>(nullptr));
    if (status == B_OK && fixedSize != nullptr)
        *fixedSize = FindField(name)->fixedSize;
    return status;
}

// Walks the fields of one type, index counting only those that match. With fields a (int32), b
// (string) and c (int32), asking for B_INT32_TYPE at index 1 finds c.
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
            // Points at the field's own name, not a copy: don't write to it, and don't use it
            // after fields have been added or removed.
            if (nameFound != nullptr)
                *nameFound = const_cast<char*>(field.name.c_str());
            if (typeFound != nullptr)
                *typeFound = field.type;
            if (countFound != nullptr)
                *countFound = field.Count();
            return B_OK;
        }
    }
    // Tells apart a type that does not occur at all from an index past its last field. An empty
    // message gives B_BAD_TYPE, even for B_ANY_TYPE.
    return seen == 0 ? B_BAD_TYPE : B_BAD_INDEX;
}

int32 BMessage::CountNames(type_code type) const
{
    // Counts fields, not items: one name with five values counts once.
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

status_t BMessage::MakeEmpty()
{
    // Only the fields go; what and the reply routing stay as they are.
    fFields.clear();
    return B_OK;
}

status_t BMessage::RemoveName(const char* name)
{
    if (name == nullptr)
        return B_BAD_VALUE;
    for (auto it = fFields.begin(); it != fFields.end(); ++it) {
        if (it->name == name) {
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
    // Checks the name and the index before anything changes; B_ANY_TYPE accepts whatever type the
    // field has.
    status_t status = LookUp(name, B_ANY_TYPE, index, &data, &size);
    if (status != B_OK)
        return status;
    Field* field = FindField(name);
    field->Remove(index);
    // A field must not stay behind empty: a flattened message with an item count of 0 is refused
    // by ParseInto. Its index follows from its place in the vector.
    if (field->Count() == 0)
        fFields.erase(fFields.begin() + (field - fFields.data()));
    return B_OK;
}

namespace {

// Checks one item of a type whose content the kit reads. Messages are checked down to
// kMaxNestingDepth levels.
bool ValidItem(type_code type, const uint8* data, size_t size, int depth)
{
    switch (type) {
        case B_STRING_TYPE:
            // The terminator is part of the item, so FindString can hand out the stored bytes as a
            // C string. An item of size 0 fails because it has none.
            return size > 0 && data[size - 1] == '\0';
        case B_REF_TYPE:
            return DecodeRef(data, size, nullptr);
        case B_MESSAGE_TYPE:
            // One level deeper, since this message sits inside another. For an item passed to
            // AddData the depth is 0, so the message itself is checked at level 1, as it will be
            // when its parent is parsed.
            return CheckFlattened(data, size, depth + 1) == B_OK;
        default:
            return true;
    }
}

} // namespace

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool isFixedSize, int32 count)
{
    return AddItem(name, type, data, numBytes, isFixedSize, count, false);
}

// Appends to the field of that name or creates it. With trusted set, the content check of strings,
// refs and messages is skipped, so it is only for bytes the kit has just produced itself. The
// other checks still apply.
status_t BMessage::AddItem(const char* name, type_code type, const void* data, ssize_t numBytes,
                           bool isFixedSize, int32 count, bool trusted)
{
    // NULL data is accepted with a size of 0. B_ANY_TYPE is a wildcard for searches and cannot be
    // stored.
    if (name == nullptr || numBytes < 0 || (data == nullptr && numBytes > 0) || type == B_ANY_TYPE
        || static_cast<uint64>(numBytes) > UINT32_MAX)
        return B_BAD_VALUE;
    uint32 size = static_cast<uint32>(numBytes);
    const uint8* bytes = static_cast<const uint8*>(data);
    // For the types the kit knows, the type decides between fixed and variable size and overrides
    // the caller's flag. The flag counts only for other types, and only when the field is new.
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

    Field* field = FindField(name);
    if (field != nullptr) {
        // An existing field sets the rules: same type, and same size if its items are fixed. A
        // second item of 12 bytes is refused where the first had 8, while a variable-size field
        // takes either.
        if (field->type != type)
            return B_BAD_TYPE;
        if (field->fixedSize && size != field->itemSize)
            return B_BAD_VALUE;
        // End offsets and flattened sizes are 32 bits wide, so a field must not grow past what
        // they can express.
        if (field->data.size() + size > UINT32_MAX)
            return B_NO_MEMORY;
        try {
            field->Append(bytes, size);
        } catch (const std::bad_alloc&) {
            return B_NO_MEMORY;
        }
        return B_OK;
    }

    try {
        // The field is completed before it joins the message, so a failed allocation leaves no
        // half-built field behind.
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
    // A negative size is an error code and is passed on. The message is flattened into a buffer of
    // its own before store runs, so a message can even be added to itself.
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

status_t BMessage::AddString(const char* name, const char* string)
{
    if (string == nullptr)
        return B_BAD_VALUE;
    // The size includes the terminator, which ValidItem demands: "abc" is stored as 4 bytes and an
    // empty string as 1.
    return AddData(name, B_STRING_TYPE, string, static_cast<ssize_t>(strlen(string) + 1), false);
}

status_t BMessage::AddString(const char* name, const BString& string)
{
    return AddData(name, B_STRING_TYPE, string.String(), string.Length() + 1, false);
}

// The size passed has to agree with FixedSizeOf, or AddItem answers B_BAD_VALUE. Repeating a name
// appends another value instead of overwriting the first.
status_t BMessage::AddInt8(const char* name, int8 value) { return AddData(name, B_INT8_TYPE, &value, 1); }
status_t BMessage::AddInt16(const char* name, int16 value) { return AddData(name, B_INT16_TYPE, &value, 2); }
status_t BMessage::AddInt32(const char* name, int32 value) { return AddData(name, B_INT32_TYPE, &value, 4); }
status_t BMessage::AddInt64(const char* name, int64 value) { return AddData(name, B_INT64_TYPE, &value, 8); }
status_t BMessage::AddFloat(const char* name, float value) { return AddData(name, B_FLOAT_TYPE, &value, 4); }
status_t BMessage::AddDouble(const char* name, double value) { return AddData(name, B_DOUBLE_TYPE, &value, 8); }

status_t BMessage::AddBool(const char* name, bool value)
{
    // Stored as exactly 0 or 1 in one byte, whatever the size of bool on the host.
    uint8 byte = value ? 1 : 0;
    return AddData(name, B_BOOL_TYPE, &byte, 1);
}

status_t BMessage::AddRect(const char* name, BRect rect)
{
    // The order left, top, right, bottom is the stored format; FindRect and PrintToStream read it
    // back the same way.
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
    // Stores the address itself, not what it points to, so it means something only in the process
    // that added it and while the target lives.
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

// The one place where reads check name, type and index, in that order, so a wrong type is reported
// before a bad index. The result points into the field and is valid only until the message
// changes. The outputs are written on success only.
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
    // Here data is required and numBytes optional; on an error neither is written.
    if (data == nullptr)
        return B_BAD_VALUE;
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

template<typename T>
status_t BMessage::FindFixed(const char* name, type_code type, int32 index, T* value) const
{
    // T may be an array: FindRect passes the address of a float[4], so sizeof(T) is 16 and all
    // four values are copied at once. The copy works at any alignment.
    return FindDecoded(*this, name, type, index, value, [](const uint8* data, size_t size, T* out) -> status_t {
        if (size != sizeof(T))
            return B_BAD_DATA;
        memcpy(out, data, sizeof(T));
        return B_OK;
    });
}

status_t BMessage::FindString(const char* name, const char** string) const { return FindString(name, 0, string); }

status_t BMessage::FindString(const char* name, int32 index, const char** string) const
{
    // Hands out the message's own bytes, so the text must not be used after the field changes or
    // the message is gone. The check on adding guarantees the terminator.
    return FindDecoded(*this, name, B_STRING_TYPE, index, string, [](const uint8* data, size_t, const char** out) {
        *out = reinterpret_cast<const char*>(data);
        return B_OK;
    });
}

status_t BMessage::FindString(const char* name, BString* string) const { return FindString(name, 0, string); }

status_t BMessage::FindString(const char* name, int32 index, BString* string) const
{
    if (string == nullptr)
        return B_BAD_VALUE;
    const char* text;
    status_t status = FindString(name, index, &text);
    if (status == B_OK)
        *string = text;
    return status;
}

// The forms without an index read item 0; the others return B_BAD_INDEX when there are fewer
// items.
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

status_t BMessage::FindBool(const char* name, int32 index, bool* value) const
{
    // Read as a byte because AddData lets any byte value in under B_BOOL_TYPE; copying, say, 2
    // straight into a bool would be undefined. Nonzero counts as true.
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
    // Needs its own test, since FindFixed only gets to see the local array and could not notice a
    // NULL rect.
    if (rect == nullptr)
        return B_BAD_VALUE;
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
    status_t status = FindFixed(name, B_POINT_TYPE, index, &values);
    if (status == B_OK)
        point->Set(values[0], values[1]);
    return status;
}

status_t BMessage::FindRef(const char* name, entry_ref* ref) const { return FindRef(name, 0, ref); }

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
    return FindDecoded(*this, name, B_REF_TYPE, index, ref, [](const uint8* data, size_t size, entry_ref* out) {
        // Decoding allocates strings, so running out of memory is turned into a status here
        // instead of leaving as an exception.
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
    return FindDecoded(*this, name, B_MESSAGE_TYPE, index, message, [](const uint8* data, size_t size, BMessage* out) {
        // Unflatten empties its target when it fails, so it works on a local message and the
        // caller's stays intact on an error. On success only the code and the fields are taken
        // over; the caller's message keeps its routing.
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

// Changes an item that exists and never adds one: a missing name or an index past the end is an
// error. The type has to be named, as B_ANY_TYPE would let bytes of one type into a field of
// another.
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
    if (field->fixedSize) {
        // Items of a fixed-size field share one size, so the new value must have exactly that.
        if (numBytes != oldSize)
            return B_BAD_VALUE;
    } else {
        if (IsCheckedVariableType(type) && !ValidItem(type, bytes, static_cast<size_t>(numBytes), 0))
            return B_BAD_VALUE;
        // What the field will hold once the old item is out and the new one in. Passing this also
        // means numBytes fits the uint32 cast below.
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
    return ReplaceData(name, B_STRING_TYPE, index, string, static_cast<ssize_t>(strlen(string) + 1));
}

status_t BMessage::ReplaceString(const char* name, const BString& string) { return ReplaceString(name, 0, string.String()); }
status_t BMessage::ReplaceString(const char* name, int32 index, const BString& string) { return ReplaceString(name, index, string.String()); }
// Without an index the first value is replaced; further values under the same name stay.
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
        // ReplaceData checks the encoded ref once more with DecodeRef, as it does for bytes from
        // any caller.
        return ReplaceData(name, B_REF_TYPE, index, item, size);
    });
}

status_t BMessage::ReplaceMessage(const char* name, const BMessage* message) { return ReplaceMessage(name, 0, message); }

status_t BMessage::ReplaceMessage(const char* name, int32 index, const BMessage* message)
{
    return StoreFlattened(message, [&](const char* flat, ssize_t size) {
        // Unlike AddMessage this takes the checked path, so the flattened message is parsed in
        // full, with its CRC and nesting depth, before it is stored.
        return ReplaceData(name, B_MESSAGE_TYPE, index, flat, size);
    });
}

bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
    const void* data;
    ssize_t size;
    // True only if name, type and index all fit, so HasInt32 on a string field is false. A NULL
    // name gives false too.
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

// Codes are usually four characters with the first in the top byte, so 0x41424344 prints as
// 'ABCD'. If any byte is not printable ASCII the whole code prints in hex, as 1 does: 0x00000001.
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

void BMessage::PrintToStream() const
{
    printf("BMessage(");
    PrintCode(what);
    printf(") {\n");
    for (const Field& field : fFields) {
        // One line per item, so a name with three values prints as [0], [1] and [2].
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
                case B_INT8_TYPE: printf("int8(%d)\n", static_cast<int>(static_cast<int8>(item[0]))); break;
                case B_BOOL_TYPE: printf("bool(%s)\n", item[0] != 0 ? "true" : "false"); break;
                case B_INT16_TYPE: {
                    int16 v; memcpy(&v, item, 2); printf("int16(%d)\n", v); break;
                }
                case B_INT32_TYPE: {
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
                    if (DecodeRef(item, size, &ref))
                        printf("entry_ref(device=%lld, directory=%lld, name=\"%s\", path=\"%s\")\n",
                               static_cast<long long>(ref.device), static_cast<long long>(ref.directory),
                               ref.name != nullptr ? ref.name : "", ref.directory_path != nullptr ? ref.directory_path : "");
                    break;
                }
                case B_MESSAGE_TYPE: {
                    BMessage nested;
                    // Nested messages are stored flattened, so each is rebuilt just for printing
                    // and then prints itself, which repeats for deeper levels.
                    if (nested.Unflatten(reinterpret_cast<const char*>(item), size) == B_OK)
                        nested.PrintToStream();
                    break;
                }
                default:
                    // Types without a case above show only their size; their content is not
                    // interpreted.
                    printf("%u bytes\n", size);
                    break;
            }
        }
    }
    printf("}\n");
}

// --- the flattened form ---

namespace {

// Parses a whole flattened message of exactly `size` bytes. With `fields` NULL it only checks.
template<typename FieldT>
status_t ParseInto(const uint8* data, size_t size, int depth, uint32* what, std::vector<FieldT>* fields)
{
    // ParseInto, ValidItem and CheckFlattened call each other for nested messages; this limit ends
    // the recursion and bounds the stack it takes.
    if (depth > kMaxNestingDepth)
        return B_BAD_DATA;
    // The size test comes first, because the reads behind it need the header to be there. The
    // stated length must match exactly; Unflatten trims a longer buffer beforehand.
    if (size < kHeaderSize + kMinBodySize || memcmp(data, kMagic, 4) != 0 || ReadU32(data + 4) != kVersion
        || ReadU32(data + 8) != size)
        return B_BAD_DATA;
    // Checked before the body is interpreted, so a damaged message is turned away here. A nested
    // message carries its own CRC and is checked again at its level.
    if (kit::app::Crc32(data + kHeaderSize, size - kHeaderSize) != ReadU32(data + 12))
        return B_BAD_DATA;

    Reader reader(data + kHeaderSize, size - kHeaderSize);
    uint32 fieldCount;
    // These two reads cannot fail: the size test above left at least 8 bytes of body.
    reader.U32(what);
    reader.U32(&fieldCount);
    // Bounds the count before it is used to reserve memory. With 100 bytes left there can be at
    // most 5 fields, whatever the message claims.
    if (fieldCount > reader.Remaining() / kMinFieldSize)
        return B_BAD_DATA;

    // Looks for repeated names, since FindField would only ever reach the first of two. Up to 16
    // fields a plain list is searched; beyond that a set keeps the cost from growing with the
    // square of the count. The views point into data, so nothing is copied.
    std::vector<std::string_view> names;
    std::unordered_set<std::string_view> nameSet;
    bool useSet = fieldCount > 16;
    if (!useSet)
        names.reserve(fieldCount);
    if (fields != nullptr)
        fields->reserve(fieldCount);

    for (uint32 f = 0; f < fieldCount; f++) {
        uint32 type, flags, nameLength, count;
        const uint8* name;
        if (!reader.U32(&type) || !reader.U32(&flags) || !reader.U32(&nameLength)
            || !reader.Bytes(nameLength, &name) || !reader.U32(&count))
            return B_BAD_DATA;
        // Unknown flags, the wildcard type and empty fields are never written by Flatten. A name
        // with a zero byte inside could not be found by a C string.
        if ((flags & ~kFlagFixedSize) != 0 || type == B_ANY_TYPE || count == 0
            || memchr(name, 0, nameLength) != nullptr)
            return B_BAD_DATA;
        std::string_view nameView(reinterpret_cast<const char*>(name), nameLength);
        if (useSet) {
            if (!nameSet.insert(nameView).second)
                return B_BAD_DATA;
        } else {
            for (std::string_view seen : names) {
                if (seen == nameView)
                    return B_BAD_DATA;
            }
            names.push_back(nameView);
        }

        bool fixedSize = (flags & kFlagFixedSize) != 0;
        uint32 known = FixedSizeOf(type);
        // Known fixed-size types must carry the flag, and strings, refs and messages must not, the
        // same split AddItem makes. Other types may be stored either way.
        if ((known != 0 && !fixedSize) || (IsCheckedVariableType(type) && fixedSize))
            return B_BAD_DATA;

        // Stays NULL when only checking; each later use tests it.
        FieldT* field = nullptr;
        if (fields != nullptr) {
            fields->emplace_back();
            field = &fields->back();
            field->name.assign(nameView);
            field->type = type;
            field->fixedSize = fixedSize;
        }

        if (fixedSize) {
            uint32 itemSize;
            const uint8* items;
            if (!reader.U32(&itemSize) || itemSize == 0 || (known != 0 && itemSize != known))
                return B_BAD_DATA;
            // Multiplied in 64 bits: an item size of 0x10000 and a count of 0x10000 would wrap to
            // 0 in 32 bits and pass the test below.
            uint64 total = static_cast<uint64>(itemSize) * count;
            if (total > reader.Remaining() || !reader.Bytes(static_cast<size_t>(total), &items))
                return B_BAD_DATA;
            if (field != nullptr) {
                field->itemSize = itemSize;
                field->data.assign(items, items + total);
            }
        } else {
            // Each item has at least its 4-byte length, so 40 remaining bytes allow no more than
            // 10 items. This keeps the reserve below in proportion to the data received.
            if (count > reader.Remaining() / 4)
                return B_BAD_DATA;
            if (field != nullptr)
                field->ends.reserve(count);
            for (uint32 i = 0; i < count; i++) {
                uint32 itemSize;
                const uint8* item;
                if (!reader.U32(&itemSize) || !reader.Bytes(itemSize, &item))
                    return B_BAD_DATA;
                // The same content check that AddItem makes, so strings found later are terminated
                // and refs decode. The current depth goes along; ValidItem adds the level for a
                // nested message.
                if (IsCheckedVariableType(type) && !ValidItem(type, item, itemSize, depth))
                    return B_BAD_DATA;
                if (field != nullptr)
                    field->Append(item, itemSize);
            }
        }
    }
    // Bytes left over after the last field mean that the counts and the stated size disagree.
    return reader.Remaining() == 0 ? B_OK : B_BAD_DATA;
}

// Gives ParseInto the member names it needs to compile when it only checks. CheckFlattened passes
// a NULL list, so no object of this type is ever made.
struct NoField {
    std::string name;
    type_code type;
    bool fixedSize;
    uint32 itemSize;
    std::vector<uint8> data;
    std::vector<uint32> ends;
    void Append(const void*, uint32) {}
};

status_t CheckFlattened(const uint8* data, size_t size, int depth)
{
    uint32 what;
    return ParseInto<NoField>(data, size, depth, &what, nullptr);
}

} // namespace

ssize_t BMessage::FlattenedSize() const
{
    // Each field takes 16 bytes of type, flags, name length and count, then its name, its data and
    // 4 bytes for the item size or for each item's length. One int32 named "id" gives 24 + 16 + 2
    // + 4 + 4 = 50; one string "hi" named "s" gives 24 + 16 + 1 + 3 + 4 = 48.
    uint64 size = kHeaderSize + kMinBodySize;
    for (const Field& field : fFields) {
        size += 16 + field.name.size() + field.data.size();
        size += field.fixedSize ? 4 : 4 * static_cast<uint64>(field.ends.size());
    }
    // The header stores the total in 32 bits, so a larger message cannot be written. Summing in 64
    // bits lets the excess show instead of wrapping.
    if (size > UINT32_MAX)
        return B_NO_MEMORY;
    return static_cast<ssize_t>(size);
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const
{
    ssize_t needed = FlattenedSize();
    if (needed < 0)
        return static_cast<status_t>(needed);
    // A larger buffer is fine: only the needed bytes are written and the rest is left alone.
    if (buffer == nullptr || size < needed)
        return B_BAD_VALUE;

    uint8* out = reinterpret_cast<uint8*>(buffer);
    memcpy(out, kMagic, 4);
    WriteU32(out + 4, kVersion);
    WriteU32(out + 8, static_cast<uint32>(needed));
    uint8* p = out + kHeaderSize;
    WriteU32(p, what);
    WriteU32(p + 4, static_cast<uint32>(fFields.size()));
    p += 8;
    // Fields go out in the order they were added, so reading them back keeps the order that
    // GetInfo by index shows.
    for (const Field& field : fFields) {
        WriteU32(p, field.type);
        WriteU32(p + 4, field.fixedSize ? kFlagFixedSize : 0);
        WriteU32(p + 8, static_cast<uint32>(field.name.size()));
        p += 12;
        memcpy(p, field.name.data(), field.name.size());
        p += field.name.size();
        WriteU32(p, static_cast<uint32>(field.Count()));
        p += 4;
        if (field.fixedSize) {
            WriteU32(p, field.itemSize);
            p += 4;
            // An empty vector may have a NULL data pointer, which memcpy must not be given even
            // for 0 bytes. The test on itemSize below serves the same end.
            if (!field.data.empty())
                memcpy(p, field.data.data(), field.data.size());
            p += field.data.size();
        } else {
            for (int32 i = 0; i < field.Count(); i++) {
                uint32 itemSize;
                const uint8* item = field.Item(i, &itemSize);
                WriteU32(p, itemSize);
                if (itemSize != 0)
                    memcpy(p + 4, item, itemSize);
                p += 4 + itemSize;
            }
        }
    }
    // Comes last because it covers the body, which has to be complete by now. Its place at offset
    // 12 lies outside the range it covers.
    WriteU32(out + 12, kit::app::Crc32(out + kHeaderSize, static_cast<size_t>(needed) - kHeaderSize));
    return B_OK;
}

status_t BMessage::Flatten(BDataIO* stream, ssize_t* size) const
{
    if (stream == nullptr)
        return B_BAD_VALUE;
    ssize_t needed = FlattenedSize();
    if (needed < 0)
        return static_cast<status_t>(needed);
    // Flattened in memory first, so nothing reaches the stream if flattening fails. The size is
    // reported only once everything has been written.
    std::vector<char> flat;
    try {
        flat.resize(static_cast<size_t>(needed));
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    status_t status = Flatten(flat.data(), needed);
    if (status != B_OK)
        return status;
    status = stream->WriteExactly(flat.data(), flat.size());
    if (status != B_OK)
        return status;
    if (size != nullptr)
        *size = needed;
    return B_OK;
}

status_t BMessage::Unflatten(const char* data, ssize_t size)
{
    // Emptied at the start, so after any failure the message has no fields and a code of 0, never
    // the old contents. For the same reason data must not point into this message's own fields.
    // The routing is not touched.
    fFields.clear();
    what = 0;
    if (data == nullptr || size < static_cast<ssize_t>(kHeaderSize))
        return B_BAD_DATA;
    const uint8* bytes = reinterpret_cast<const uint8*>(data);
    uint32 total = ReadU32(bytes + 8);
    // The buffer may be longer than the message; only the first total bytes are parsed. A total
    // below the smallest valid message is left for ParseInto to refuse.
    if (memcmp(bytes, kMagic, 4) != 0 || total > static_cast<uint64>(size))
        return B_BAD_DATA;
    std::vector<Field> fields;
    uint32 newWhat = 0;
    status_t status;
    try {
        status = ParseInto<Field>(bytes, total, 0, &newWhat, &fields);
    } catch (const std::bad_alloc&) {
        status = B_NO_MEMORY;
    }
    if (status != B_OK)
        return status;
    what = newWhat;
    // Only a completely parsed list gets in; one that failed halfway is thrown away with the local
    // vector.
    fFields.swap(fields);
    return B_OK;
}

// Takes the length from the header, so the caller must make sure the buffer really holds the 16
// header bytes and as many bytes as they state. When the length is known, use the form with a
// size.
status_t BMessage::Unflatten(const char* flatBuffer)
{
    if (flatBuffer == nullptr) {
        fFields.clear();
        what = 0;
        return B_BAD_DATA;
    }
    const uint8* bytes = reinterpret_cast<const uint8*>(flatBuffer);
    if (memcmp(bytes, kMagic, 4) != 0) {
        fFields.clear();
        what = 0;
        return B_BAD_DATA;
    }
    return Unflatten(flatBuffer, static_cast<ssize_t>(ReadU32(bytes + 8)));
}

status_t BMessage::Unflatten(BDataIO* stream)
{
    fFields.clear();
    what = 0;
    if (stream == nullptr)
        return B_BAD_VALUE;

    // The header says how long the message is; read exactly that, so bytes after it stay in
    // the stream. The body is read in bounded chunks, so a header that lies about the length
    // costs no more memory than the data that really arrives.
    uint8 header[kHeaderSize];
    size_t got = 0;
    status_t status = stream->ReadExactly(header, sizeof(header), &got);
    // A stream that ends inside the header is reported as bad data, not as an I/O error; other
    // failures are passed on unchanged.
    if (status != B_OK)
        return got < sizeof(header) && status == B_IO_ERROR ? B_BAD_DATA : status;
    uint32 total = ReadU32(header + 8);
    // Refuses a wrong header before any of the body is read. The minimum also makes sure that the
    // subtraction in the loop below starts from a total larger than the header.
    if (memcmp(header, kMagic, 4) != 0 || ReadU32(header + 4) != kVersion || total < kHeaderSize + kMinBodySize)
        return B_BAD_DATA;

    std::vector<char> flat;
    try {
        // The header goes back in front, because the parser wants the whole message. A total of
        // 150000 bytes is then read as 65536, 65536 and 18912 after these 16.
        flat.assign(reinterpret_cast<const char*>(header), reinterpret_cast<const char*>(header) + kHeaderSize);
        constexpr size_t kChunk = 64 * 1024;
        while (flat.size() < total) {
            size_t chunk = std::min<size_t>(kChunk, total - flat.size());
            size_t start = flat.size();
            flat.resize(start + chunk);
            status = stream->ReadExactly(flat.data() + start, chunk, &got);
            if (status != B_OK)
                return status == B_IO_ERROR ? B_BAD_DATA : status;
        }
    } catch (const std::bad_alloc&) {
        return B_NO_MEMORY;
    }
    // The CRC and the fields are checked here, once all bytes have arrived. A message that fails
    // has been taken from the stream all the same, so the stream stands behind it.
    return Unflatten(flat.data(), static_cast<ssize_t>(flat.size()));
}
