// The picture export's writer and catalogue lookup, with the built translators.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include <Bitmap.h>
#include <DataIO.h>
#include <File.h>

#include "Capture.h"
#include "PictureExport.h"

namespace {

std::string Bytes(const BMallocIO& buffer)
{
    return std::string(static_cast<const char*>(buffer.Buffer()), buffer.BufferLength());
}

class PictureExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("GLYPHWISE_TRANSLATORS", GLYPHWISE_TRANSLATOR_DIR, 1);   // before the roster is filled
        CaptureOutput([&] { fill_translator_catalogue(&fCatalogue); });
    }

    // A small picture with something in it, so that the formats have pixels to write.
    static BBitmap* Picture()
    {
        BBitmap* bitmap = new BBitmap(BRect(0, 0, 9, 4), B_RGB32);
        memset(bitmap->Bits(), 0x40, size_t(bitmap->BitsLength()));
        static_cast<uint8*>(bitmap->Bits())[0] = 0xff;
        return bitmap;
    }

    TranslatorCatalogue fCatalogue;
};

TEST_F(PictureExportTest, TheCatalogueNamesATranslatorOnlyForATypeItHolds)
{
    PictureTranslator translator;
    ASSERT_TRUE(find_catalogue_translator(fCatalogue, "image/png", &translator));
    EXPECT_EQ(translator.roster, BTranslatorRoster::Default());
    EXPECT_EQ(translator.id, fCatalogue.find("image/png")->second.first);
    // Neighbours in the catalogue's order stand for no other type.
    for (const char* type : {"image/pn", "image/png2", "", "zzz"})
        EXPECT_FALSE(find_catalogue_translator(fCatalogue, type, &translator)) << type;
}

TEST_F(PictureExportTest, OneWriterGivesTheWholePictureEveryTimeItIsAsked)
{
    PictureTranslator png, bmp;
    ASSERT_TRUE(find_catalogue_translator(fCatalogue, "image/png", &png));
    ASSERT_TRUE(find_catalogue_translator(fCatalogue, "image/bmp", &bmp));
    PictureWriter writer(Picture());
    BMallocIO first, other, again;
    ASSERT_EQ(writer.Write(png, &first), B_OK);
    ASSERT_EQ(writer.Write(bmp, &other), B_OK);
    ASSERT_EQ(writer.Write(png, &again), B_OK);
    EXPECT_EQ(Bytes(first).substr(0, 4), "\x89PNG");
    EXPECT_EQ(Bytes(other).substr(0, 2), "BM");
    EXPECT_EQ(Bytes(again), Bytes(first));

    // A file that could not be opened: the failure is told, as the drop's diagnostics say it.
    BFile unopened;
    status_t status = B_OK;
    const std::string printed = CaptureOutput([&] { status = writer.WriteFile(png, &unopened, "image/png"); });
    EXPECT_NE(status, B_OK);
    EXPECT_EQ(printed.rfind("translation error : code = ", 0), 0u) << printed;
}

} // namespace
