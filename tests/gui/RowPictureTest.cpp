// One row, three pictures: what the window shows, what "Copy Image" puts on the clipboard and
// what `--export` writes are the same pixels, for faces that lack a character of the sample
// (each showing its own missing glyph, or a box where that is blank) and for symbol fonts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <Bitmap.h>
#include <DataIO.h>
#include <Font.h>
#include <TranslationUtils.h>

#include "ProgramHarness.h"
#include "SamplePicture.h"
#include "../storage/TempDir.h"

extern char** environ;

namespace headless = kit::display::headless;

namespace {

// The sample: Latin letters, then a kana that none of the faces below has.
const char kText[] = "Ab!\xE3\x81\x82";
constexpr int32 kSize = 40;

// Runs the program's command line; true when it exits with status 0.
bool RunExport(const std::string& family, const std::string& style, const std::string& output,
    const std::string& logs)
{
    std::vector<std::string> args{GLYPHWISE_PROGRAM, "--export", family, style, "--text", kText,
        "--size", std::to_string(kSize), "-o", output};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string log = logs + "/export.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    pid_t pid;
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
        waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return status == 0;
}

// 0xRRGGBB of a picture's pixel (B_RGB32: B, G, R, A bytes).
uint32 Rgb(const BBitmap& bitmap, int32 x, int32 y)
{
    const uint8* p = static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow() + x * 4;
    return uint32(p[2]) << 16 | uint32(p[1]) << 8 | p[0];
}

// How many pixels of a picture differ from its first one: the ink drawn.
int32 InkPixels(const BBitmap& bitmap)
{
    int32 ink = 0;
    for (int32 y = 0; y <= bitmap.Bounds().IntegerHeight(); y++) {
        for (int32 x = 0; x <= bitmap.Bounds().IntegerWidth(); x++)
            ink += Rgb(bitmap, x, y) != Rgb(bitmap, 0, 0) ? 1 : 0;
    }
    return ink;
}

class RowPictureTest : public ProgramTest {
protected:
    void SetUp() override
    {
        setenv("GLYPHWISE_TRANSLATORS", GLYPHWISE_TRANSLATOR_DIR, 1);   // before the roster is filled
        ASSERT_NO_FATAL_FAILURE(ProgramTest::SetUp());
        ASSERT_TRUE(fFolder.Ok());
    }

    BFont* Listed(const char* family)
    {
        for (BFont* font : App()->Fonts().All()) {
            font_family f;
            font_style s;
            font->GetFamilyAndStyle(&f, &s);
            if (strcmp(f, family) == 0 && strcmp(s, "Regular") == 0)
                return font;
        }
        ADD_FAILURE() << family << " is not listed";
        return nullptr;
    }

    // The pasted or written PNG, decoded.
    static std::unique_ptr<BBitmap> Decode(const std::string& png)
    {
        BMemoryIO stream(png.data(), png.size());
        return std::unique_ptr<BBitmap>(BTranslationUtils::GetBitmap(&stream));
    }

    TempDir fFolder;
};

TEST_F(RowPictureTest, WindowCopyAndExportDrawTheSamePixels)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // At 40 points: boxes advance 20, the missing glyph of GW Sans and GW Symbol 20, a blank
    // missing glyph's box an em, 40; the symbol fonts' glyphs 32.
    struct Row {
        const char* family;
        float advance;
    };
    const Row rows[] = {
        {"GW Sans", 3 * 20 + 20},       // its own missing glyph
        {"GW Blank", 3 * 20 + 40},      // a box, its missing glyph being blank
        {"GW Symbol", 3 * 32 + 20},     // the symbol map's glyphs
        {"GW Dingbats", 3 * 32 + 40},   // a Type 1 font's own encoding; blank missing glyph
    };
    FontList list;
    for (const Row& row : rows) {
        BFont* font = Listed(row.family);
        ASSERT_NE(font, nullptr);
        list.push_back(font);
    }
    FontView* view = View();
    ASSERT_TRUE(MainWindow()->Lock());
    view->SetFonts(list);
    view->SetText(kText);
    view->SetTextFontSize(kSize);
    view->SetFontDrawingMode(0);   // no guide lines: the pictures have none
    MainWindow()->Unlock();
    ASSERT_TRUE(headless::WaitForIdle());

    for (int32 index = 0; index < int32(std::size(rows)); index++) {
        SCOPED_TRACE(rows[index].family);
        BFont font(list[index]);
        font.SetSize(kSize);
        EXPECT_FLOAT_EQ(font.StringWidth(kText), rows[index].advance);

        // "Copy Image" of the row.
        headless::PeerClear();
        BMessage copy('gwCI');
        copy.AddInt32("font_index", index);
        ASSERT_TRUE(Command(copy));
        std::string pasted;
        ASSERT_TRUE(Eventually([&] { return headless::PeerPasteData("image/png", &pasted); }));
        std::unique_ptr<BBitmap> copied = Decode(pasted);
        ASSERT_NE(copied, nullptr);

        // The export of the same face and text.
        const std::string file = fFolder.Path() + "/row.png";
        ASSERT_TRUE(RunExport(rows[index].family, "Regular", file, fFolder.Path()));
        std::unique_ptr<BBitmap> exported(BTranslationUtils::GetBitmap(file.c_str()));
        ASSERT_NE(exported, nullptr);
        ASSERT_EQ(exported->Bounds(), copied->Bounds());
        EXPECT_EQ(memcmp(exported->Bits(), copied->Bits(), size_t(copied->BitsLength())), 0)
            << "the export is not the copied picture";
        EXPECT_GT(InkPixels(*copied), 0);

        // The window: the picture's text origin lies on the row's sample origin.
        const SamplePictureGeometry geometry = measure_sample_picture(&font, kText, kSize);
        ASSERT_EQ(geometry.image, copied->Bounds());
        ASSERT_TRUE(MainWindow()->Lock());
        const float rowBottom = float((index + 1) * view->ItemHeight() - 1);   // the row's last line
        const BPoint origin = view->ConvertToScreen(BPoint(float(view->SampleLeft()) - geometry.edge_offset.x,
            rowBottom - geometry.image.bottom + 1));
        MainWindow()->Unlock();
        kit::render::PixelBuffer screen = headless::CaptureScreen();
        kit::render::Surface shown = screen.View();
        const int32 left = int32(std::lround(origin.x)), top = int32(std::lround(origin.y));
        int32 differing = 0;
        for (int32 y = 0; y <= copied->Bounds().IntegerHeight(); y++) {
            for (int32 x = 0; x <= copied->Bounds().IntegerWidth(); x++)
                differing += (*shown.Pixel(left + x, top + y) & 0xFFFFFF) != Rgb(*copied, x, y) ? 1 : 0;
        }
        EXPECT_EQ(differing, 0) << "pixels where the window shows other than the picture";
    }
}

} // namespace
