/*
 * Loads a picture by letting a roster translate a stream into a BBitmapStream and then taking the
 * finished bitmap out. The path and entry_ref forms open a file read-only and pass it to the
 * stream form; every failure ends in NULL.
 */
#include <TranslationUtils.h>

#include <Bitmap.h>
#include <BitmapStream.h>
#include <File.h>
#include <TranslatorRoster.h>

BBitmap* BTranslationUtils::GetBitmap(BPositionIO* stream, BTranslatorRoster* roster)
{
    if (stream == NULL)
        return NULL;
    if (roster == NULL)
        roster = BTranslatorRoster::Default();
    // Owns the bitmap until DetachBitmap() succeeds, so if translation fails midway, its
    // destructor deletes whatever was built.
    BBitmapStream bitmapStream;
    if (roster->Translate(stream, NULL, NULL, &bitmapStream, B_TRANSLATOR_BITMAP) != B_OK)
        return NULL;
    BBitmap* bitmap = NULL;
    if (bitmapStream.DetachBitmap(&bitmap) != B_OK)
        return NULL;
    return bitmap;
}

BBitmap* BTranslationUtils::GetBitmapFile(const char* path, BTranslatorRoster* roster)
{
    if (path == NULL)
        return NULL;
    BFile file(path, B_READ_ONLY);
    if (file.InitCheck() != B_OK)
        return NULL;
    return GetBitmap(&file, roster);
}

BBitmap* BTranslationUtils::GetBitmap(const char* name, BTranslatorRoster* roster)
{
    return GetBitmapFile(name, roster);
}

BBitmap* BTranslationUtils::GetBitmap(const entry_ref* ref, BTranslatorRoster* roster)
{
    if (ref == NULL)
        return NULL;
    BFile file(ref, B_READ_ONLY);
    if (file.InitCheck() != B_OK)
        return NULL;
    return GetBitmap(&file, roster);
}
