// How a BMessage keeps its fields and stores their items, shared by the fields (Message.cpp)
// and the flattened form (MessageFlatten.cpp). Kit-private to the app part.
#pragma once

#include <string.h>

#include <string>
#include <vector>

#include <Message.h>

struct BMessage::Field {
    std::string name;
    type_code type = 0;
    bool fixedSize = true;
    uint32 itemSize = 0;        // fixed-size fields
    std::vector<uint8> data;    // the items back to back
    std::vector<uint32> ends;   // variable-size fields: end offset of each item

    int32 Count() const
    {
        if (fixedSize)
            return itemSize != 0 ? static_cast<int32>(data.size() / itemSize) : 0;
        return static_cast<int32>(ends.size());
    }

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
        if (fixedSize) {
            memcpy(data.data() + start, in, size);
            return;
        }
        std::vector<uint8> updated;
        updated.reserve(data.size() - oldSize + size);
        updated.insert(updated.end(), data.begin(), data.begin() + start);
        updated.insert(updated.end(), in, in + size);
        updated.insert(updated.end(), data.begin() + start + oldSize, data.end());
        data.swap(updated);
        for (size_t i = static_cast<size_t>(index); i < ends.size(); i++)
            ends[i] = ends[i] - oldSize + size;
    }

    void Remove(int32 index)
    {
        uint32 size;
        const uint8* item = Item(index, &size);
        size_t start = static_cast<size_t>(item - data.data());
        data.erase(data.begin() + start, data.begin() + start + size);
        if (!fixedSize) {
            ends.erase(ends.begin() + index);
            for (size_t i = static_cast<size_t>(index); i < ends.size(); i++)
                ends[i] -= size;
        }
    }
};

namespace kit::app::format {

// Size of one value of the fixed-size types that the kit reads itself; 0 for the others.
inline uint32 FixedSizeOf(type_code type)
{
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
            return sizeof(void*);
        default:
            return 0;
    }
}

// Types whose items vary in size and whose content the kit parses.
inline bool IsCheckedVariableType(type_code type)
{
    return type == B_STRING_TYPE || type == B_REF_TYPE || type == B_MESSAGE_TYPE;
}

// An entry_ref item as AddRef stores it (Message.cpp).
bool IsValidRef(const uint8* data, size_t size);
// Checks a whole nested flattened message without building it (MessageFlatten.cpp).
status_t CheckFlattened(const uint8* data, size_t size, int depth);

// Checks one item of a type whose content the kit reads. Messages are checked down to
// kMaxNestingDepth levels.
inline bool ValidItem(type_code type, const uint8* data, size_t size, int depth)
{
    switch (type) {
        case B_STRING_TYPE:
            return size > 0 && data[size - 1] == '\0';
        case B_REF_TYPE:
            return IsValidRef(data, size);
        case B_MESSAGE_TYPE:
            return CheckFlattened(data, size, depth + 1) == B_OK;
        default:
            return true;
    }
}

// The format's own numbers (sizes, counts, types) are little-endian.
inline uint32 ReadU32(const uint8* p)
{
    return static_cast<uint32>(p[0]) | static_cast<uint32>(p[1]) << 8 | static_cast<uint32>(p[2]) << 16
        | static_cast<uint32>(p[3]) << 24;
}

inline void WriteU32(uint8* p, uint32 value)
{
    p[0] = static_cast<uint8>(value);
    p[1] = static_cast<uint8>(value >> 8);
    p[2] = static_cast<uint8>(value >> 16);
    p[3] = static_cast<uint8>(value >> 24);
}

// Reads within [data, data + size) and never past it.
class ByteReader {
public:
    ByteReader(const uint8* data, size_t size) : fData(data), fRemaining(size) {}
    size_t Remaining() const { return fRemaining; }
    bool U32(uint32* value)
    {
        if (fRemaining < 4)
            return false;
        *value = ReadU32(fData);
        Skip(4);
        return true;
    }
    bool Bytes(size_t size, const uint8** bytes)
    {
        if (size > fRemaining)
            return false;
        *bytes = fData;
        Skip(size);
        return true;
    }

private:
    void Skip(size_t size)
    {
        fData += size;
        fRemaining -= size;
    }
    const uint8* fData;
    size_t fRemaining;
};

} // namespace kit::app::format
