// Feeds arbitrary bytes to the image readers the way the program loads a picture (identify,
// then translate into a bitmap), and writes every picture that was read back out in each
// format, so that the writers see odd sizes and colours too.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <Bitmap.h>
#include <BitmapStream.h>
#include <TranslatorRoster.h>

namespace {

BTranslatorRoster* sRoster = nullptr;

const uint32 kWriters[] = {B_PNG_FORMAT, B_JPEG_FORMAT, B_TIFF_FORMAT, B_WEBP_FORMAT, B_GIF_FORMAT,
                           B_BMP_FORMAT, B_TRANSLATOR_BITMAP};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    sRoster = new BTranslatorRoster;
    const char* folders = getenv("GLYPHWISE_TRANSLATORS");
    sRoster->AddTranslators(folders != nullptr ? folders : BUILD_TRANSLATOR_DIR);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BMemoryIO source(data, size);
    translator_info info;
    if (sRoster->Identify(&source, nullptr, &info, 0, nullptr, B_TRANSLATOR_BITMAP) != B_OK)
        return 0;
    BBitmapStream stream;
    if (sRoster->Translate(&source, &info, nullptr, &stream, B_TRANSLATOR_BITMAP) != B_OK)
        return 0;
    BBitmap* bitmap = nullptr;
    if (stream.DetachBitmap(&bitmap) != B_OK)
        return 0;
    BRect bounds = bitmap->Bounds();
    if ((bounds.Width() + 1) * (bounds.Height() + 1) <= 64 * 1024) {
        for (uint32 type : kWriters) {
            BBitmapStream picture(new BBitmap(bitmap));
            BMallocIO output;
            sRoster->Translate(&picture, nullptr, nullptr, &output, type);
        }
    }
    delete bitmap;
    return 0;
}
