// Types shared by the translation kit's classes: translator ids, format descriptions and the
// result of identifying a stream.
#pragma once

#include <SupportDefs.h>

typedef uint32 translator_id;

// Both string fields hold at most 250 bytes and a terminating NUL.
#define B_MIME_STRING_LENGTH 251

// One format a translator reads or writes.
struct translation_format {
    uint32 type;          // type code, e.g. B_TRANSLATOR_BITMAP or B_PNG_FORMAT
    uint32 group;         // the kind of data, e.g. B_TRANSLATOR_BITMAP
    float quality;        // how faithfully the translator handles the format, 0 to 1
    float capability;     // how much of the format it understands, 0 to 1
    char MIME[B_MIME_STRING_LENGTH];
    char name[B_MIME_STRING_LENGTH];
};

// What Identify found: the input format the chosen translator recognised in the stream.
struct translator_info {
    uint32 type;
    translator_id translator;
    uint32 group;
    float quality;
    float capability;
    char name[B_MIME_STRING_LENGTH];
    char MIME[B_MIME_STRING_LENGTH];
};
