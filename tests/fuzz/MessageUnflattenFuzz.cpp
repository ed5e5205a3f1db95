// Feeds arbitrary bytes to BMessage::Unflatten from memory and from a stream. Besides not
// crashing, both readings must agree, and a message that was accepted must flatten back to
// exactly the bytes it was read from.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include <DataIO.h>
#include <Message.h>

#include "app/private/MessagePrivate.h"

namespace {

// Stops the run with the line of the broken expectation.
#define Check(condition)                                                              \
    do {                                                                              \
        if (!(condition)) {                                                           \
            fprintf(stderr, "expectation failed at line %d: %s\n", __LINE__, #condition); \
            abort();                                                                  \
        }                                                                             \
    } while (0)

// Reads every value the way the program would, nested messages included.
void Walk(const BMessage& message, int depth)
{
    char* name = nullptr;
    type_code type = 0;
    int32 count = 0;
    for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
        for (int32 j = 0; j < count; j++) {
            const void* data = nullptr;
            ssize_t size = 0;
            Check(message.FindData(name, type, j, &data, &size) == B_OK);
            if (type == B_STRING_TYPE) {
                const char* text = nullptr;
                Check(message.FindString(name, j, &text) == B_OK);
                Check(strlen(text) < static_cast<size_t>(size));   // text ends at the first NUL
            } else if (type == B_REF_TYPE) {
                entry_ref ref;
                Check(message.FindRef(name, j, &ref) == B_OK);
            } else if (type == B_MESSAGE_TYPE && depth < 8) {
                BMessage nested;
                Check(message.FindMessage(name, j, &nested) == B_OK);
                Walk(nested, depth + 1);
            } else if (type == B_RECT_TYPE) {
                BRect rect;
                Check(message.FindRect(name, j, &rect) == B_OK);
            } else if (type == B_BOOL_TYPE) {
                bool value;
                Check(message.FindBool(name, j, &value) == B_OK);
            }
        }
        // The wrong type and an index past the end fail cleanly.
        int32 value;
        if (type != B_INT32_TYPE)
            Check(message.FindInt32(name, &value) == B_BAD_TYPE);
        const void* data;
        ssize_t size;
        Check(message.FindData(name, type, count, &data, &size) == B_BAD_INDEX);
    }
}

void PutU32(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void ReadBoth(const uint8_t* data, size_t size);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReadBoth(data, size);
    // Random bytes almost never carry a valid checksum; give the same body a correct header
    // too, so the checks behind the checksum get fuzzed as well.
    if (size >= 16) {
        std::vector<uint8_t> fixed(data, data + size);
        memcpy(fixed.data(), "GWMF", 4);
        PutU32(fixed.data() + 4, 1);
        PutU32(fixed.data() + 8, static_cast<uint32_t>(size));
        PutU32(fixed.data() + 12, kit::app::Crc32(fixed.data() + 16, size - 16));
        ReadBoth(fixed.data(), fixed.size());
    }
    return 0;
}

namespace {

void ReadBoth(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);

    BMessage fromMemory;
    status_t memoryStatus = fromMemory.Unflatten(bytes, static_cast<ssize_t>(size));
    BMemoryIO stream(data, size);
    BMessage fromStream;
    status_t streamStatus = fromStream.Unflatten(&stream);
    Check(memoryStatus == streamStatus);
    Check(stream.Position() <= static_cast<off_t>(size));

    if (memoryStatus != B_OK) {
        Check(fromMemory.IsEmpty() && fromStream.IsEmpty());
        return;
    }
    // The stream stopped exactly at the message's end.
    ssize_t flatSize = fromMemory.FlattenedSize();
    Check(flatSize > 0 && static_cast<size_t>(flatSize) <= size);
    Check(stream.Position() == flatSize);

    std::vector<char> again(static_cast<size_t>(flatSize));
    Check(fromMemory.Flatten(again.data(), flatSize) == B_OK);
    Check(memcmp(again.data(), bytes, again.size()) == 0);

    // The form without a size may read what the header announces, which lies inside here.
    BMessage fromPointer;
    Check(fromPointer.Unflatten(again.data()) == B_OK);

    Walk(fromMemory, 0);
    BMessage copy(fromMemory);
    Check(copy.FlattenedSize() == flatSize);
}

} // namespace
