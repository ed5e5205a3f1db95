// The flattened form of a BMessage: its header, its fields in order, and the checks that a
// flattened message from anywhere passes before any of it is believed (FlattenedMessage.md).

#include <Message.h>

#include <zlib.h>

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>

#include <string.h>

#include <DataIO.h>

#include "app/private/MessageFormat.h"
#include "app/private/MessagePrivate.h"

using namespace kit::app::format;

namespace {

// Turns a message into a little-checked-at-a-time byte form and back. Writing sizes the whole
// message first, fills the body, and stamps the checksum into the header last. Reading from a
// stream or a bare pointer narrows down to the sized Unflatten, which hands exactly the announced
// bytes to ParseInto. That one parser serves both building fields and check-only validation, so
// the two accept the same input. Parsed fields land in a local vector and reach the message only
// after everything has passed.
constexpr uint8 kMagic[4] = {'G', 'W', 'M', 'F'};
constexpr uint32 kVersion = 1;
constexpr size_t kHeaderSize = 16;     // magic, version, total size, CRC
constexpr size_t kMinBodySize = 8;     // what, field count
constexpr size_t kMinFieldSize = 20;   // type, flags, name length, count, one item's least
constexpr uint32 kFlagFixedSize = 1;


// Parses a whole flattened message of exactly `size` bytes. With `fields` NULL it only checks.
template<typename FieldT>
status_t ParseInto(const uint8* data, size_t size, int depth, uint32* what, std::vector<FieldT>* fields)
{
    // ValidItem is given the current depth below, so this limit is what bounds nesting however the
    // data was built.
    if (depth > kit::app::kMaxNestingDepth)
        return B_BAD_DATA;
    if (size < kHeaderSize + kMinBodySize || memcmp(data, kMagic, 4) != 0 || ReadU32(data + 4) != kVersion
        || ReadU32(data + 8) != size)
        return B_BAD_DATA;
    // The checksum covers only the body; the magic, version and length in the header were compared
    // directly above.
    if (kit::app::Crc32(data + kHeaderSize, size - kHeaderSize) != ReadU32(data + 12))
        return B_BAD_DATA;

    ByteReader reader(data + kHeaderSize, size - kHeaderSize);
    uint32 fieldCount;
    // These two reads go unchecked because the size test above guarantees at least 8 body bytes.
    reader.U32(what);
    reader.U32(&fieldCount);
    // Caps the count by what the remaining bytes could hold before anything is reserved from it:
    // with 100 bytes left, at most 5 fields can be claimed.
    if (fieldCount > reader.Remaining() / kMinFieldSize)
        return B_BAD_DATA;

    // The views point into the input, so no name is copied for the duplicate check. Up to 16
    // fields are compared pairwise, at most 120 comparisons; larger counts use the hash set so
    // that the cost doesn't grow quadratically.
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
        // Unknown flag bits are refused rather than ignored. A zero byte inside a name is refused
        // because lookups take C strings and could not spell such a name.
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
        // A type with a known size must be flagged fixed, and a checked variable type must not be.
        // Other types may use either layout.
        if ((known != 0 && !fixedSize) || (IsCheckedVariableType(type) && fixedSize))
            return B_BAD_DATA;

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
            // The product is taken in 64 bits: an item size of 65536 with a count of 65536 would
            // wrap to 0 in 32 bits and pass the bounds test.
            uint64 total = static_cast<uint64>(itemSize) * count;
            if (total > reader.Remaining() || !reader.Bytes(static_cast<size_t>(total), &items))
                return B_BAD_DATA;
            if (field != nullptr) {
                field->itemSize = itemSize;
                field->data.assign(items, items + total);
            }
        } else {
            // Each variable item carries at least its 4-byte length, so this bounds the count
            // before it sizes the reservation.
            if (count > reader.Remaining() / 4)
                return B_BAD_DATA;
            if (field != nullptr)
                field->ends.reserve(count);
            for (uint32 i = 0; i < count; i++) {
                uint32 itemSize;
                const uint8* item;
                if (!reader.U32(&itemSize) || !reader.Bytes(itemSize, &item))
                    return B_BAD_DATA;
                // Runs in check-only mode too, and before the item is appended.
                if (IsCheckedVariableType(type) && !ValidItem(type, item, itemSize, depth))
                    return B_BAD_DATA;
                if (field != nullptr)
                    field->Append(item, itemSize);
            }
        }
    }
    // Leftover bytes after the last field make the message invalid, even when the checksum
    // matches.
    return reader.Remaining() == 0 ? B_OK : B_BAD_DATA;
}

struct NoField {
    std::string name;
    type_code type;
    bool fixedSize;
    uint32 itemSize;
    std::vector<uint8> data;
    std::vector<uint32> ends;
    void Append(const void*, uint32) {}
};

} // namespace

namespace kit::app {

status_t format::CheckFlattened(const uint8* data, size_t size, int depth)
{
    uint32 what;
    return ParseInto<NoField>(data, size, depth, &what, nullptr);
}

// The common CRC-32 (reflected polynomial 0xEDB88320), as zlib computes it.
uint32 Crc32(const void* data, size_t size, uint32 crc)
{
    // The crc argument is the running value, so passing an earlier result continues it over the
    // next block. crc32_z takes a size_t length, unlike crc32.
    return static_cast<uint32>(crc32_z(crc, static_cast<const Bytef*>(data), size));
}

} // namespace kit::app

ssize_t BMessage::FlattenedSize() const
{
    uint64 size = kHeaderSize + kMinBodySize;
    for (const Field& field : fFields) {
        // The 16 bytes are type, flags, name length and count. A one-letter name with a single
        // 4-byte fixed item takes 16 + 1 + 4 + 4 = 25 bytes, making the message 49. This sum must
        // stay in step with what Flatten writes.
        size += 16 + field.name.size() + field.data.size();
        size += field.fixedSize ? 4 : 4 * static_cast<uint64>(field.ends.size());
    }
    // The header stores the total in 32 bits, so a larger message can't be represented.
    if (size > UINT32_MAX)
        return B_NO_MEMORY;
    return static_cast<ssize_t>(size);
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const
{
    ssize_t needed = FlattenedSize();
    if (needed < 0)
        return static_cast<status_t>(needed);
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
            // An empty vector may return a null pointer, which memcpy must not be given even for
            // zero bytes.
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
    // Must come after the whole body is written, since it is computed over those bytes.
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
    // Set only after the complete write, so a failure leaves the caller's value alone.
    if (size != nullptr)
        *size = needed;
    return B_OK;
}

status_t BMessage::Unflatten(const char* data, ssize_t size)
{
    // Cleared up front, so every failure return below leaves an empty message.
    fFields.clear();
    what = 0;
    // The length and magic are read straight from the buffer next, which needs the full 16 header
    // bytes.
    if (data == nullptr || size < static_cast<ssize_t>(kHeaderSize))
        return B_BAD_DATA;
    const uint8* bytes = reinterpret_cast<const uint8*>(data);
    uint32 total = ReadU32(bytes + 8);
    // A buffer longer than the announced total is accepted and its tail ignored: with 60 bytes
    // holding a 49-byte message, only 49 are parsed.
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
    // Neither the swap nor the assignment before it can fail, so the message never holds
    // half-parsed fields.
    fFields.swap(fields);
    return B_OK;
}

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
    // With no buffer size to compare against, the announced length serves as the size; one below
    // 16 is refused by the sized overload.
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
    // A stream that ends inside the header counts as damaged data; other errors reach the caller
    // unchanged.
    if (status != B_OK)
        return got < sizeof(header) && status == B_IO_ERROR ? B_BAD_DATA : status;
    uint32 total = ReadU32(header + 8);
    if (memcmp(header, kMagic, 4) != 0 || ReadU32(header + 4) != kVersion || total < kHeaderSize + kMinBodySize)
        return B_BAD_DATA;

    std::vector<char> flat;
    try {
        // The header bytes are kept at the front because the final parse expects the whole
        // message.
        flat.assign(reinterpret_cast<const char*>(header), reinterpret_cast<const char*>(header) + kHeaderSize);
        constexpr size_t kChunk = 64 * 1024;
        while (flat.size() < total) {
            // For a total of 150000, the 16 header bytes are followed by reads of 65536, 65536 and
            // 18912.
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
    return Unflatten(flat.data(), static_cast<ssize_t>(flat.size()));
}
