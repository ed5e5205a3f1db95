// BTranslationUtils: one-call loading of pictures through the translators.
#pragma once

#include <DataIO.h>
#include <SupportDefs.h>

class BBitmap;
class BTranslatorRoster;
struct entry_ref;

class BTranslationUtils {
public:
    // Each returns a new bitmap that the caller deletes, or NULL when the file is missing,
    // unreadable or in no format a translator reads. roster NULL: the default roster.

    // A file by path; a relative path starts at the current directory.
    static BBitmap* GetBitmapFile(const char* path, BTranslatorRoster* roster = NULL);
    // The program has no resources, so a name is a file path, as for GetBitmapFile.
    static BBitmap* GetBitmap(const char* name, BTranslatorRoster* roster = NULL);
    static BBitmap* GetBitmap(const entry_ref* ref, BTranslatorRoster* roster = NULL);
    // From the stream's current position.
    static BBitmap* GetBitmap(BPositionIO* stream, BTranslatorRoster* roster = NULL);

private:
    BTranslationUtils() = delete;
};
