// The sample list's drag export on the headless screen, with the whole program running: the
// picture of a sample, the drag a primary press starts (its message, image and offset), and the
// drop reply that writes a file or answers with data, checked on the bytes that land.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <AppDefs.h>
#include <Bitmap.h>
#include <DataIO.h>
#include <Entry.h>
#include <Font.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <PopUpMenu.h>
#include <StorageDefs.h>
#include <TranslationUtils.h>
#include <Window.h>

#include "FontView.h"
#include "Eventually.h"
#include "Glyphwise.h"
#include "ProgramThread.h"
#include "../src/Capture.h"
#include "../storage/TempDir.h"
#include "display/DisplayServer.h"
#include "display/DragSession.h"
#include "display/headless/HeadlessControl.h"

namespace headless = kit::display::headless;

namespace {

constexpr const char* kTitle = "Glyphwise v0.561";
const rgb_color kBlack{0, 0, 0, 255};

// One drag as the display got it: the message, the picture (straight alpha, as the view's
// bitmap was in B_OP_ALPHA; opaque in any other mode), the pointer's pixel in it, and who answers.
struct CapturedDrag {
    BMessage message;
    std::unique_ptr<BBitmap> image;
    BPoint offset;
    BHandler* replyTo = nullptr;
};

std::unique_ptr<CapturedDrag> Captured(const kit::display::DragSession& session)
{
    auto drag = std::make_unique<CapturedDrag>();
    drag->message = session.Message();
    const kit::display::DragImage& image = session.Image();
    int32 width = image.pixels.Width(), height = image.pixels.Height();
    if (width > 0 && height > 0) {
        drag->image = std::make_unique<BBitmap>(BRect(0, 0, width - 1, height - 1), B_RGBA32);
        kit::render::Surface pixels = image.pixels.View();
        for (int32 y = 0; y < height; y++)
            memcpy(static_cast<uint8*>(drag->image->Bits()) + y * drag->image->BytesPerRow(), pixels.Pixel(0, y),
                size_t(width) * 4);
    }
    drag->offset = BPoint(float(image.hotX), float(image.hotY));
    drag->replyTo = session.ReplyTo().Target(nullptr);
    return drag;
}

rgb_color PixelOf(const BBitmap* bitmap, int32 x, int32 y)
{
    const uint8* p = static_cast<const uint8*>(bitmap->Bits()) + y * bitmap->BytesPerRow() + x * 4;
    return rgb_color{p[2], p[1], p[0], p[3]};
}

int32 Width(const BBitmap* bitmap)
{
    return int32(bitmap->Bounds().Width()) + 1;
}

int32 Height(const BBitmap* bitmap)
{
    return int32(bitmap->Bounds().Height()) + 1;
}

std::vector<std::string> Strings(const BMessage& message, const char* name)
{
    std::vector<std::string> values;
    const char* value;
    for (int32 i = 0; message.FindString(name, i, &value) == B_OK; i++)
        values.push_back(value);
    return values;
}

std::vector<std::string> FieldNames(const BMessage& message)
{
    std::vector<std::string> names;
    char* name;
    type_code type;
    for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type) == B_OK; i++)
        names.push_back(name);
    return names;
}

std::string MimeTypeOf(const std::string& path)
{
    char value[256];
    ssize_t length = getxattr(path.c_str(), "user.mime_type", value, sizeof(value));
    return length > 0 ? std::string(value, size_t(length)) : std::string();
}

// A program that takes drops: it answers every drag message with a copy of `answer` and keeps
// the data messages that come back.
class DropTarget : public BLooper {
public:
    DropTarget() : BLooper("drop target") {}
    void MessageReceived(BMessage* message) override
    {
        if (message->what == B_SIMPLE_DATA) {
            BMessage request(answer);
            message->SendReply(&request, this);
        } else if (message->what == B_MIME_DATA) {
            std::lock_guard<std::mutex> guard(lock);
            data.push_back(*message);
        }
    }
    BMessage answer;
    std::mutex lock;
    std::vector<BMessage> data;
};

class DragExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fConfig.Ok());
        setenv("XDG_CONFIG_HOME", fConfig.Path().c_str(), 1);
        setenv("GLYPHWISE_TRANSLATORS", DRAG_TRANSLATOR_DIRS, 1);   // before the roster is filled
        ASSERT_EQ(headless::Start(), B_OK);
        ASSERT_NO_FATAL_FAILURE(StartProgram());
        fView = fProgram.App()->ListView();
        ASSERT_NE(fView, nullptr);
        fWindow = fView->Window();
        for (BFont* font : fProgram.App()->Fonts().All()) {
            font_family family;
            font_style style;
            font->GetFamilyAndStyle(&family, &style);
            if (strcmp(family, "GW Sans") == 0 && strcmp(style, "Regular") == 0)
                fSans = font;
            if (strcmp(family, "GW Sans") == 0 && strcmp(style, "Bold") == 0)
                fBold = font;
        }
        ASSERT_NE(fSans, nullptr);
        ASSERT_NE(fBold, nullptr);
        // Three rows of one face with known metrics: ascent 0.8 and descent 0.2 of the size,
        // glyphs that are boxes half an em wide, inked from 0.05 to 0.45 em.
        fRows = FontList{fSans, fSans, fSans};
        fView->SetFonts(fRows);
        fView->SetText("AB");
        Settle();

        fTarget = new DropTarget();
        fTarget->Run();
    }
    void TearDown() override
    {
        if (fTarget != nullptr && fTarget->Lock())
            fTarget->Quit();
        fProgram.Stop();
        headless::Stop();
    }

    void StartProgram()
    {
        fProgram.Start();
        Eventually([&] { return fProgram.App() != nullptr && headless::FindWindow(kTitle) != kit::display::kNoWindow; });
        ASSERT_NE(fProgram.App(), nullptr);
        ASSERT_TRUE(headless::WaitForIdle());
    }
    void Settle() { ASSERT_TRUE(headless::WaitForIdle()); }

    TranslatorCatalogue& Catalogue() { return fProgram.App()->Pictures().Catalogue(); }
    // The catalogue is read on the window thread: change it only with the window locked.
    void ReplaceCatalogue(const TranslatorCatalogue& catalogue)
    {
        ASSERT_TRUE(fWindow->Lock());
        Catalogue() = catalogue;
        fWindow->Unlock();
    }
    std::pair<uint32, int32> EntryFor(const std::string& type)
    {
        auto entry = Catalogue().find(type);
        EXPECT_NE(entry, Catalogue().end()) << type;
        return entry != Catalogue().end() ? entry->second : std::pair<uint32, int32>{0, 0};
    }

    BPoint ToScreen(BPoint viewPoint)
    {
        EXPECT_TRUE(fWindow->Lock());
        BPoint screen = fView->ConvertToScreen(viewPoint);
        fWindow->Unlock();
        return screen;
    }
    size_t DragCount() { return headless::StartedDrags().size(); }
    // Kept by the fixture, so that what it points to outlives the next drag.
    CapturedDrag* LastDrag()
    {
        std::vector<std::shared_ptr<const kit::display::DragSession>> started = headless::StartedDrags();
        if (started.empty())
            return nullptr;
        fDrags.push_back(Captured(*started.back()));
        return fDrags.back().get();
    }

    // A primary press at a point of the view; once the view polls the pointer, a move by
    // (dx, dy), then the release where the pointer is. With no move the release comes at once.
    void Press(BPoint viewPoint, int32 dx, int32 dy)
    {
        BPoint at = ToScreen(viewPoint);
        int32 x = int32(std::lround(at.x)), y = int32(std::lround(at.y));
        kit::display::DisplayServer* server = kit::display::DisplayServer::SharedIfRunning();
        ASSERT_NE(server, nullptr);
        uint64 reads = server->PointerReads();
        headless::MouseDown(x, y);
        // The press reads the pointer once, the wait for movement from then on.
        for (int i = 0; i < 50000 && server->PointerReads() < reads + 3; i++)
            snooze(100);
        ASSERT_GE(server->PointerReads(), reads + 3);
        if (dx != 0 || dy != 0)
            headless::MoveMouse(x + dx, y + dy);
        headless::MouseUp(x + dx, y + dy);
        Settle();
    }
    // Press and move one pixel to the right: a drag of the row under the point.
    CapturedDrag* DragFrom(BPoint viewPoint)
    {
        size_t before = DragCount();
        Press(viewPoint, 1, 0);
        EXPECT_EQ(DragCount(), before + 1);
        return DragCount() == before + 1 ? LastDrag() : nullptr;
    }

    // Hands the drag to the drop target, which answers with request; returns what was printed.
    std::string Drop(const CapturedDrag& drag, const BMessage& request)
    {
        fTarget->answer = request;
        return CaptureOutput([&] {
            BMessage message(drag.message);
            fTarget->PostMessage(&message, fTarget, drag.replyTo);
            Settle();
        });
    }
    BMessage FileRequest(const std::string& fileType, const std::string& folder, const char* name)
    {
        BMessage request(B_COPY_TARGET);
        request.AddString("be:types", B_FILE_MIME_TYPE);
        request.AddString("be:filetypes", fileType.c_str());
        request.AddString("name", name);
        entry_ref ref;
        EXPECT_EQ(get_ref_for_path(folder.c_str(), &ref), B_OK);
        request.AddRef("directory", &ref);
        return request;
    }
    std::vector<BMessage> DataReplies()
    {
        std::lock_guard<std::mutex> guard(fTarget->lock);
        return fTarget->data;
    }

    TempDir fConfig;
    TempDir fFolder;
    ProgramThread fProgram;
    FontView* fView = nullptr;
    BWindow* fWindow = nullptr;
    BFont* fSans = nullptr;
    BFont* fBold = nullptr;
    FontList fRows;
    DropTarget* fTarget = nullptr;
    std::vector<std::unique_ptr<CapturedDrag>> fDrags;
};

// --- the sample picture ---

TEST_F(DragExportTest, StringBitmapCopiesOrBlendsTheGlyphsOverTheFill)
{
    BFont font(*fSans);
    font.SetSize(48);
    // Bounds as high as the font (ascent 38.4 + descent 9.6): the baseline lies at 38.4 - 1.
    const BRect bounds(0, 0, 99, 48);
    const rgb_color fg{10, 20, 30, 255};
    const rgb_color bg{200, 210, 220, 0};
    char text[] = "AB";
    std::unique_ptr<BBitmap> copy;
    std::string printed = CaptureOutput([&] {
        copy.reset(fView->CreateStringBitmap(&font, bounds, text, fg, bg, BPoint(10, 0), false));
    });
    EXPECT_EQ(printed, "makebitmap not transparent mode B_OP_COPY");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Bounds(), bounds);
    EXPECT_EQ(copy->ColorSpace(), B_RGB32);
    // The fill keeps the background's colour with its alpha of 0; glyphs are copied whole.
    EXPECT_EQ(PixelOf(copy.get(), 0, 0), bg);
    EXPECT_EQ(PixelOf(copy.get(), 20, 20), fg);    // 'A' is inked from x 12.4 to 31.6
    EXPECT_EQ(PixelOf(copy.get(), 11, 20), bg);    // the text starts at the offset, 10
    EXPECT_EQ(PixelOf(copy.get(), 20, 36), fg);    // just above the baseline, 37.4
    EXPECT_EQ(PixelOf(copy.get(), 20, 39), bg);    // below it
    EXPECT_EQ(PixelOf(copy.get(), 20, 1), bg);     // above the box, 33.6 high

    // Alpha mode on a clear fill leaves a translucent picture of the glyphs alone.
    std::unique_ptr<BBitmap> alpha;
    printed = CaptureOutput([&] {
        alpha.reset(fView->CreateStringBitmap(&font, bounds, text, rgb_color{0, 0, 0, 230},
            rgb_color{0, 0, 0, 0}, BPoint(10, 0), true));
    });
    EXPECT_EQ(printed, "makebitmap transparent mode B_OP_ALPHA");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(PixelOf(alpha.get(), 20, 20), (rgb_color{0, 0, 0, 230}));
    EXPECT_EQ(PixelOf(alpha.get(), 11, 20), (rgb_color{0, 0, 0, 0}));

    // A picture lower than the font cuts the glyph tops, and the baseline keeps its place
    // above the bottom; text wider than the picture is clipped, not scaled.
    char wide[] = "ABCDEFGH";
    std::unique_ptr<BBitmap> low(fView->CreateStringBitmap(&font, BRect(0, 0, 39, 19), wide, fg, bg,
        BPoint(1, 0), false));
    ASSERT_NE(low, nullptr);
    EXPECT_EQ(Width(low.get()), 40);
    EXPECT_EQ(PixelOf(low.get(), 10, 0), fg);     // baseline 19 - 1 - 9.6 = 8.4: the top is cut
    EXPECT_EQ(PixelOf(low.get(), 10, 10), bg);
    EXPECT_EQ(PixelOf(low.get(), 39, 5), fg);     // 'B' (27.4 to 46.6) runs off the right edge

    // Empty text: the fill alone, and the mode's line all the same.
    char empty[] = "";
    std::unique_ptr<BBitmap> blank;
    printed = CaptureOutput([&] {
        blank.reset(fView->CreateStringBitmap(&font, bounds, empty, fg, bg, BPoint(), false));
    });
    EXPECT_EQ(printed, "makebitmap not transparent mode B_OP_COPY");
    ASSERT_NE(blank, nullptr);
    for (int32 y = 0; y < Height(blank.get()); y += 7)
        for (int32 x = 0; x < Width(blank.get()); x += 7)
            ASSERT_EQ(PixelOf(blank.get(), x, y), bg) << x << "," << y;
}

TEST_F(DragExportTest, StringBitmapFollowsTheFontsAntialiasingFlag)
{
    // A box edge at a fraction of a pixel: antialiased it leaves mixed pixels, without
    // antialiasing only the two colours.
    BFont font(*fSans);
    font.SetSize(47);
    char text[] = "ABC";
    const rgb_color fg{0, 0, 0, 255}, bg{255, 255, 255, 255};
    auto countMixed = [&](uint32 flags) {
        font.SetFlags(flags);
        std::unique_ptr<BBitmap> bitmap(fView->CreateStringBitmap(&font, BRect(0, 0, 99, 47), text, fg,
            bg, BPoint(0.3f, 0), false));
        int mixed = 0;
        for (int32 y = 0; y < Height(bitmap.get()); y++)
            for (int32 x = 0; x < Width(bitmap.get()); x++) {
                rgb_color c = PixelOf(bitmap.get(), x, y);
                mixed += c != fg && c != bg;
            }
        return mixed;
    };
    EXPECT_GT(countMixed(0), 0);
    EXPECT_EQ(countMixed(B_DISABLE_ANTIALIASING), 0);
}

// --- the drag ---

TEST_F(DragExportTest, DragMessageListsTheTypesTheGeometryAndTheRow)
{
    // 'A' starts inside its escapement, 'g' ends 0.15 em past its own: 1 + 7.2 on the right.
    fView->SetText("Ag");
    Settle();
    testing::internal::CaptureStdout();
    CapturedDrag* drag = DragFrom(BPoint(200, 120));   // row 1
    fflush(stdout);
    std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(drag, nullptr);
    char edges[64];
    snprintf(edges, sizeof(edges), "right_edge = %f\n", 1 + 0.15f * 48);
    EXPECT_EQ(printed, std::string(edges) + "left_edge = 1.000000\nmakebitmap transparent mode B_OP_ALPHA");

    const BMessage& message = drag->message;
    EXPECT_EQ(message.what, uint32(B_SIMPLE_DATA));
    EXPECT_EQ(FieldNames(message), (std::vector<std::string>{"be:types", "be:filetypes",
        "be:actions", "be:clip_name", "glyphwise:rect", "glyphwise:font_index", "glyphwise:edge_offset"}));
    // Every catalogue entry, from the last to the first.
    std::vector<std::string> keys;
    for (auto entry = Catalogue().rbegin(); entry != Catalogue().rend(); ++entry)
        keys.push_back(entry->first);
    ASSERT_FALSE(keys.empty());
    std::vector<std::string> types{B_FILE_MIME_TYPE};
    types.insert(types.end(), keys.begin(), keys.end());
    EXPECT_EQ(Strings(message, "be:types"), types);
    EXPECT_EQ(Strings(message, "be:filetypes"), keys);
    int32 action = 0, index = -1;
    EXPECT_EQ(message.FindInt32("be:actions", &action), B_OK);
    EXPECT_EQ(action, int32(B_COPY_TARGET));
    EXPECT_EQ(Strings(message, "be:clip_name"), (std::vector<std::string>{"Glyphwise_image_clip"}));
    EXPECT_EQ(message.FindInt32("glyphwise:font_index", &index), B_OK);
    EXPECT_EQ(index, 1);

    // Width: the sample's 48 + half the size + both margins; height ascent + descent.
    ASSERT_TRUE(fWindow->Lock());
    float sampleWidth = fSans->StringWidth("Ag");
    fWindow->Unlock();
    BRect rect;
    BPoint edge;
    EXPECT_EQ(message.FindRect("glyphwise:rect", &rect), B_OK);
    EXPECT_FLOAT_EQ(rect.right, sampleWidth + 24 + 8.2f + 1);
    EXPECT_FLOAT_EQ(rect.bottom, 48);
    EXPECT_EQ(rect.LeftTop(), BPoint(0, 0));
    EXPECT_EQ(message.FindPoint("glyphwise:edge_offset", &edge), B_OK);
    EXPECT_EQ(edge, BPoint(1, 0));

    // The picture lies over the sample: the pointer at x 200 is 20 right of the sample's left,
    // and the picture's top is the row's bottom (147.5) less the font's height; the pointer
    // sits on the nearest pixel of it.
    EXPECT_EQ(drag->replyTo, fView);
    EXPECT_FLOAT_EQ(drag->offset.x, 200 - 180 + 1);
    EXPECT_FLOAT_EQ(drag->offset.y, std::floor(120 - (147.5f - 48) + 0.5f));
    ASSERT_NE(drag->image, nullptr);
    // Small enough to go uncut (a bitmap's bounds are whole pixels).
    EXPECT_EQ(drag->image->Bounds(), BRect(0, 0, std::floor(rect.right), rect.bottom));
    // In 'A', translucent: the picture goes as B_OP_ALPHA (any other mode makes it opaque).
    EXPECT_EQ(PixelOf(drag->image.get(), 12, 20), (rgb_color{0, 0, 0, 230}));
}

TEST_F(DragExportTest, OfferedTypesFollowTheChosenFormatAndTheCatalogue)
{
    const TranslatorCatalogue abb{{"A", {1, 11}}, {"B", {2, 22}}, {"B", {3, 33}}};
    struct Case {
        const char* name;
        TranslatorCatalogue catalogue;
        const char* format;
        std::vector<std::string> types;       // after B_FILE_MIME_TYPE
        std::vector<std::string> fileTypes;   // empty: no field
    } cases[] = {
        {"auto: every entry, last first", abb, "auto", {"B", "B", "A"}, {"B", "B", "A"}},
        {"the empty format is auto", abb, "", {"B", "B", "A"}, {"B", "B", "A"}},
        {"one format held twice is offered once", abb, "B", {"B"}, {"B"}},
        {"one format", abb, "A", {"A"}, {"A"}},
        {"a format past every key: all", abb, "C", {"B", "B", "A"}, {"B", "B", "A"}},
        {"no translators", {}, "auto", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReplaceCatalogue(c.catalogue);
        ASSERT_TRUE(fWindow->Lock());
        fView->SetDnDOutputFormat(c.format);   // the dispatcher's call, here with the lock held
        fWindow->Unlock();
        CapturedDrag* drag = DragFrom(BPoint(200, 40));
        ASSERT_NE(drag, nullptr);
        std::vector<std::string> types{B_FILE_MIME_TYPE};
        types.insert(types.end(), c.types.begin(), c.types.end());
        EXPECT_EQ(Strings(drag->message, "be:types"), types);
        EXPECT_EQ(Strings(drag->message, "be:filetypes"), c.fileTypes);
        type_code type;
        EXPECT_EQ(drag->message.GetInfo("be:filetypes", &type) == B_OK, !c.fileTypes.empty());
    }
}

TEST_F(DragExportTest, DragStartsOnAnyMoveAndOnlyOnARow)
{
    // Press and release in place: no drag, only the edge lines.
    std::string printed = CaptureOutput([&] { Press(BPoint(200, 40), 0, 0); });
    EXPECT_EQ(printed, "right_edge = 1.000000\nleft_edge = 1.000000\n");
    EXPECT_EQ(DragCount(), 0u);

    // Below the last row: nothing at all, the pointer is not even watched.
    printed = CaptureOutput([&] {
        BPoint at = ToScreen(BPoint(200, 300));
        headless::Click(int32(at.x), int32(at.y));
        Settle();
    });
    EXPECT_EQ(printed, "");
    EXPECT_EQ(DragCount(), 0u);

    // One pixel is movement enough, in any direction.
    Press(BPoint(200, 40), 0, 1);
    EXPECT_EQ(DragCount(), 1u);
}

TEST_F(DragExportTest, DragImageIsCappedAndRedWhereItWasCut)
{
    auto borders = [](const BBitmap* image) {
        // Bottom, left, right, top; the sides below the baseline, where no glyph is.
        int32 w = Width(image), h = Height(image);
        return std::vector<rgb_color>{PixelOf(image, w / 2, h - 1), PixelOf(image, 0, h - 4),
            PixelOf(image, w - 1, h - 4), PixelOf(image, w / 2, 0)};
    };
    // Grey and red blended onto the clear picture keep their colours and alphas.
    const rgb_color grey{128, 128, 128, 128}, red{255, 0, 0, 200};
    auto near = [](rgb_color a, rgb_color b) {
        return std::abs(a.red - b.red) <= 1 && std::abs(a.green - b.green) <= 1
            && std::abs(a.blue - b.blue) <= 1 && a.alpha == b.alpha;
    };
    struct Case {
        const char* name;
        const char* text;
        int32 size;
        bool widthCut, heightCut;
    } cases[] = {
        {"fits", "AB", 48, false, false},
        {"too wide", "ABCDEFGHIJKLMNOP", 48, true, false},
        {"too tall", "A", 200, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fView->SetText(c.text);
        fView->SetTextFontSize(c.size);
        Settle();
        CapturedDrag* drag = DragFrom(BPoint(200, 60));
        ASSERT_NE(drag, nullptr);
        ASSERT_NE(drag->image, nullptr);
        BRect rect;
        ASSERT_EQ(drag->message.FindRect("glyphwise:rect", &rect), B_OK);
        EXPECT_LE(Width(drag->image.get()), 301);
        EXPECT_LE(Height(drag->image.get()), 101);
        EXPECT_EQ(rect.right > 300, c.widthCut);   // the message keeps the full size
        EXPECT_EQ(rect.bottom > 100, c.heightCut);
        std::vector<rgb_color> edges = borders(drag->image.get());
        EXPECT_TRUE(near(edges[0], grey)) << "bottom";
        EXPECT_TRUE(near(edges[1], grey)) << "left";
        EXPECT_TRUE(near(edges[2], c.widthCut ? red : grey)) << "right";
        EXPECT_TRUE(near(edges[3], c.heightCut ? red : grey)) << "top";
        EXPECT_GE(drag->offset.x, 0);
        EXPECT_LE(drag->offset.x, drag->image->Bounds().right);
        EXPECT_GE(drag->offset.y, 0);
        EXPECT_LE(drag->offset.y, drag->image->Bounds().bottom);
    }
}

// From 666 points on the rows are too tall to draw, so drawing never gives the fonts the new
// size; the drag and the picture it delivers have it all the same.
TEST_F(DragExportTest, RowsTooTallToDrawStillDragAtTheListsSize)
{
    fView->SetTextFontSize(24);
    Settle();                      // the rows draw, their fonts at 24 points
    fView->SetTextFontSize(700);
    Settle();                      // rows of 1052 pixels: nothing is drawn
    CapturedDrag* drag = DragFrom(BPoint(200, 100));   // row 0
    ASSERT_NE(drag, nullptr);
    // "AB" is 700 wide, plus half the size and two margins of 1; ascent + descent is 700.
    BRect rect;
    ASSERT_EQ(drag->message.FindRect("glyphwise:rect", &rect), B_OK);
    EXPECT_EQ(rect, BRect(0, 0, 700 + 350 + 2, 700));

    BMessage request(B_COPY_TARGET);
    request.AddString("be:types", "image/png");
    Drop(*drag, request);
    std::vector<BMessage> replies = DataReplies();
    ASSERT_EQ(replies.size(), 1u);
    const void* data;
    ssize_t size;
    ASSERT_EQ(replies[0].FindData("image/png", B_MIME_TYPE, &data, &size), B_OK);
    BMemoryIO stream(data, size_t(size));
    std::unique_ptr<BBitmap> picture(BTranslationUtils::GetBitmap(&stream));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Bounds(), BRect(0, 0, 1052, 700));
    // 'A' is inked from 1 + 35 to 1 + 315 and up to 490 above the baseline at 700 - 1 - 140.
    EXPECT_EQ(PixelOf(picture.get(), 300, 100), kBlack);
    EXPECT_EQ(PixelOf(picture.get(), 600, 500), kBlack);   // 'B', from 386 to 666
}

TEST_F(DragExportTest, OverhangingFirstGlyphWidensThePictureOnTheLeft)
{
    // 'f' reaches 0.1 em left of its origin, multi-byte text counts characters, not bytes.
    fView->SetText("f\xc3\xa9");   // "fé": the face has no 'é', which therefore has no edges
    Settle();
    testing::internal::CaptureStdout();
    CapturedDrag* drag = DragFrom(BPoint(200, 40));
    fflush(stdout);
    std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(drag, nullptr);
    EXPECT_NE(printed.find("left_edge = 5.800000\n"), std::string::npos) << printed;
    BPoint edge;
    ASSERT_EQ(drag->message.FindPoint("glyphwise:edge_offset", &edge), B_OK);
    EXPECT_FLOAT_EQ(edge.x, 5.8f);
    EXPECT_FLOAT_EQ(drag->offset.x, std::floor(200 - 180 + 5.8f + 0.5f));

    // No text: no edges measured, a picture half the size wide plus both margins.
    fView->SetText("");
    Settle();
    testing::internal::CaptureStdout();
    drag = DragFrom(BPoint(200, 40));
    fflush(stdout);
    printed = testing::internal::GetCapturedStdout();
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(printed.find("_edge"), std::string::npos) << printed;
    BRect rect;
    ASSERT_EQ(drag->message.FindRect("glyphwise:rect", &rect), B_OK);
    EXPECT_EQ(rect, BRect(0, 0, 26, 48));
}

// --- the drop reply ---

// Bytes every file of a format starts with.
bool HasMagic(const std::string& type, const std::string& bytes)
{
    struct Magic {
        const char* type;
        std::string start;
    } magics[] = {
        {"image/png", "\x89PNG\r\n\x1a\n"},
        {"image/jpeg", "\xff\xd8\xff"},
        {"image/gif", "GIF8"},
        {"image/bmp", "BM"},
        {"image/webp", "RIFF"},
        {"image/x-be-bitmap", "bits"},
    };
    for (const Magic& m : magics)
        if (type == m.type)
            return bytes.compare(0, m.start.size(), m.start) == 0;
    if (type == "image/tiff")
        return bytes.compare(0, 4, std::string("II*\0", 4)) == 0 || bytes.compare(0, 4, std::string("MM\0*", 4)) == 0;
    return false;
}

TEST_F(DragExportTest, FileDeliveryWritesEveryFormatWithItsType)
{
    CapturedDrag* drag = DragFrom(BPoint(200, 40));
    ASSERT_NE(drag, nullptr);
    BRect rect;
    ASSERT_EQ(drag->message.FindRect("glyphwise:rect", &rect), B_OK);
    std::vector<std::string> types;
    for (const auto& entry : Catalogue())
        if (entry.first != "image/x-glyphwise-half")
            types.push_back(entry.first);
    ASSERT_GE(types.size(), 7u);

    for (const std::string& type : types) {
        SCOPED_TRACE(type);
        // The file manager made the file before it answered; the answer's type in any case.
        // What was in it before goes, even when it was longer than the picture.
        std::string path = fFolder / "clip";
        const std::string older(1 << 20, 'x');
        WriteWhole(path, older);
        BMessage request = FileRequest(type, fFolder.Path(), "clip");
        request.ReplaceString("be:types", "Application/Octet-Stream");
        std::pair<uint32, int32> entry = EntryFor(type);
        std::string printed = Drop(*drag, request);
        EXPECT_EQ(printed, "FontView::MessageReceived\nFontView::actioncopy\n"
                           "makebitmap not transparent mode B_OP_COPYreply by file \n"
                           "type : " + type + "\nwrite to this file!\n"
                           "translator_id = " + std::to_string(entry.first) + "\n"
                           "translator_code = " + std::to_string(entry.second) + "\n");
        std::string bytes = ReadWhole(path);
        EXPECT_TRUE(HasMagic(type, bytes)) << bytes.substr(0, 8);
        EXPECT_LT(bytes.size(), older.size()) << "the older file's tail is left";
        EXPECT_EQ(MimeTypeOf(path), type);
        // The full picture, black on white: ink in 'A', background beside it.
        std::unique_ptr<BBitmap> picture(BTranslationUtils::GetBitmapFile(path.c_str()));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->Bounds(), BRect(0, 0, std::floor(rect.right), rect.bottom));
        rgb_color ink = PixelOf(picture.get(), 12, 20), paper = PixelOf(picture.get(), 40, 44);
        EXPECT_LT(ink.red + ink.green + ink.blue, 3 * 40);
        EXPECT_GT(paper.red + paper.green + paper.blue, 3 * 215);
    }
}

TEST_F(DragExportTest, MessageDeliveryAnswersWithTheData)
{
    CapturedDrag* drag = DragFrom(BPoint(200, 40));
    ASSERT_NE(drag, nullptr);
    BMessage request(B_COPY_TARGET);
    request.AddString("be:types", "image/png");
    std::pair<uint32, int32> entry = EntryFor("image/png");
    std::string printed = Drop(*drag, request);
    EXPECT_EQ(printed, "FontView::MessageReceived\nFontView::actioncopy\n"
                       "makebitmap not transparent mode B_OP_COPYreply by message \n"
                       "type : image/png\n"
                       "translator_id = " + std::to_string(entry.first) + "\n"
                       "translator_code = " + std::to_string(entry.second) + "\n");
    std::vector<BMessage> replies = DataReplies();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].what, uint32(B_MIME_DATA));
    EXPECT_EQ(FieldNames(replies[0]), (std::vector<std::string>{"image/png"}));
    const void* data;
    ssize_t size;
    ASSERT_EQ(replies[0].FindData("image/png", B_MIME_TYPE, &data, &size), B_OK);
    std::string bytes(static_cast<const char*>(data), size_t(size));
    EXPECT_TRUE(HasMagic("image/png", bytes));
    WriteWhole(fFolder / "data.png", bytes);
    std::unique_ptr<BBitmap> picture(BTranslationUtils::GetBitmapFile((fFolder / "data.png").c_str()));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(PixelOf(picture.get(), 12, 20), kBlack);
}

TEST_F(DragExportTest, TheFirstTranslatorOfATypeWritesIt)
{
    // BMP's translator listed first under "image/png", the PNG one after it.
    std::pair<uint32, int32> bmp = EntryFor("image/bmp"), png = EntryFor("image/png");
    TranslatorCatalogue catalogue = Catalogue();
    TranslatorCatalogue twice;
    twice.insert({"image/png", bmp});
    twice.insert({"image/png", png});
    ReplaceCatalogue(twice);
    CapturedDrag* drag = DragFrom(BPoint(200, 40));
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(Strings(drag->message, "be:filetypes"), (std::vector<std::string>{"image/png", "image/png"}));
    std::string path = fFolder / "clip.png";
    WriteWhole(path, "");
    Drop(*drag, FileRequest("image/png", fFolder.Path(), "clip.png"));
    EXPECT_TRUE(HasMagic("image/bmp", ReadWhole(path)));
    ReplaceCatalogue(catalogue);
}

TEST_F(DragExportTest, ThePictureShowsTheViewAtDropTime)
{
    CapturedDrag* drag = DragFrom(BPoint(200, 90));
    ASSERT_NE(drag, nullptr);
    // Another text and colours between drag and drop: the picture has them, in the old frame.
    fView->SetText("  ");
    fView->SetBGColor(rgb_color{0, 0, 255, 255});
    Settle();
    std::string path = fFolder / "clip.png";
    WriteWhole(path, "");
    Drop(*drag, FileRequest("image/png", fFolder.Path(), "clip.png"));
    std::unique_ptr<BBitmap> picture(BTranslationUtils::GetBitmapFile(path.c_str()));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(PixelOf(picture.get(), 12, 20), (rgb_color{0, 0, 255, 255}));

    // The list shrank below the dragged row: nothing is delivered.
    FontList one{fSans};
    fView->SetFonts(one);
    WriteWhole(path, "");
    std::string printed = Drop(*drag, FileRequest("image/png", fFolder.Path(), "clip.png"));
    EXPECT_EQ(printed, "FontView::MessageReceived\nFontView::actioncopy\n");
    EXPECT_EQ(ReadWhole(path), "");
}

TEST_F(DragExportTest, HostileAnswersWriteNothingOutsideTheNamedFile)
{
    CapturedDrag* drag = DragFrom(BPoint(200, 40));
    ASSERT_NE(drag, nullptr);
    // A file beside the folder, and a link to it inside: neither may be touched.
    TempDir other;
    const std::string outside = other / "keep";
    WriteWhole(outside, "precious");
    ASSERT_EQ(mkdir((fFolder / "sub").c_str(), 0700), 0);
    WriteWhole(fFolder / "sub/keep", "precious");
    ASSERT_EQ(symlink(outside.c_str(), (fFolder / "link").c_str()), 0);

    struct Case {
        const char* name;
        std::string fileType;
        std::string folder;
        std::string fileName;
        bool error;   // the translation fails on the file that could not be opened
    } cases[] = {
        {"a type never offered", "image/pnh", fFolder.Path(), "clip", false},
        {"a name that climbs out", "image/png", fFolder / "sub", "../../" + other.Path().substr(5) + "/keep", true},
        {"a name with a folder in it", "image/png", fFolder.Path(), "sub/keep", true},
        {"an absolute name", "image/png", fFolder.Path(), outside, true},
        {"the folder itself", "image/png", fFolder / "sub", "..", true},
        {"a symbolic link", "image/png", fFolder.Path(), "link", true},
        {"a file the target never made", "image/png", fFolder.Path(), "absent", true},
        {"a folder that does not exist", "image/png", fFolder / "gone", "keep", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWhole(fFolder / "clip", "older");
        std::string printed = Drop(*drag, FileRequest(c.fileType, c.folder, c.fileName.c_str()));
        EXPECT_EQ(printed.find("translation error : code = ") != std::string::npos, c.error) << printed;
        EXPECT_EQ(ReadWhole(outside), "precious");
        EXPECT_EQ(ReadWhole(fFolder / "sub/keep"), "precious");
        EXPECT_EQ(ReadWhole(fFolder / "clip"), "older");
        EXPECT_EQ(MimeTypeOf(outside), "");
        struct stat info;
        EXPECT_NE(lstat((fFolder / "absent").c_str(), &info), 0);
        EXPECT_NE(lstat((fFolder / "gone").c_str(), &info), 0);
    }
    // A data answer for a type the catalogue does not hold gets no data of another type.
    BMessage request(B_COPY_TARGET);
    request.AddString("be:types", "image/pnh");
    std::string printed = Drop(*drag, request);
    EXPECT_EQ(printed.find("translator_id"), std::string::npos) << printed;
    EXPECT_TRUE(DataReplies().empty());
}

TEST_F(DragExportTest, IncompleteAnswersDeliverNothing)
{
    CapturedDrag* drag = DragFrom(BPoint(200, 40));
    ASSERT_NE(drag, nullptr);
    std::string path = fFolder / "clip";
    BMessage full = FileRequest("image/png", fFolder.Path(), "clip");
    struct Case {
        const char* name;
        const char* removed;
        const char* printed;
    } cases[] = {
        {"no chosen type", "be:types", "FontView::MessageReceived\nFontView::actioncopy\n"},
        {"no file type", "be:filetypes",
            "FontView::MessageReceived\nFontView::actioncopy\n"
            "makebitmap not transparent mode B_OP_COPYreply by file \n"},
        {"no name", "name",
            "FontView::MessageReceived\nFontView::actioncopy\n"
            "makebitmap not transparent mode B_OP_COPYreply by file \n"},
        {"no folder", "directory",
            "FontView::MessageReceived\nFontView::actioncopy\n"
            "makebitmap not transparent mode B_OP_COPYreply by file \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWhole(path, "older");
        BMessage request(full);
        request.RemoveName(c.removed);
        EXPECT_EQ(Drop(*drag, request), c.printed);
        EXPECT_EQ(ReadWhole(path), "older");
    }
    // An answer to no drag at all, and a drag message without the row.
    WriteWhole(path, "older");
    std::string printed = CaptureOutput([&] {
        BMessage request(full);
        fWindow->PostMessage(&request, fView);
        Settle();
    });
    EXPECT_EQ(printed, "FontView::MessageReceived\nFontView::actioncopy\n");
    CapturedDrag rowless;
    rowless.message = drag->message;
    rowless.message.RemoveName("glyphwise:font_index");
    rowless.replyTo = fView;
    EXPECT_EQ(Drop(rowless, full), "FontView::MessageReceived\nFontView::actioncopy\n");
    EXPECT_EQ(ReadWhole(path), "older");
}

// The translator add-ons this process has mapped, by file name.
std::set<std::string> MappedAddOns()
{
    std::set<std::string> names;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const size_t slash = line.rfind('/');
        if (line.size() > 3 && line.compare(line.size() - 3, 3, ".so") == 0 && slash != std::string::npos
            && (line.find(GLYPHWISE_TRANSLATOR_DIR "/") != std::string::npos
                || line.find("/half-write/") != std::string::npos))
            names.insert(line.substr(slash + 1));
    }
    return names;
}

TEST_F(DragExportTest, TranslatorsAreLoadedWhenTheirFormatIsFirstWritten)
{
    // Up and drawn, with every format in the catalogue and the menu, and no add-on loaded.
    EXPECT_EQ(MappedAddOns(), std::set<std::string>{});
    for (const char* type : {"image/png", "image/gif", "image/x-glyphwise-half"})
        EXPECT_NE(Catalogue().find(type), Catalogue().end()) << type;
    ASSERT_TRUE(fWindow->Lock());
    std::set<std::string> labels;
    BMenu* formats = fProgram.App()->Controls().format_field->Menu();
    for (int32 i = 0; i < formats->CountItems(); i++)
        labels.insert(formats->ItemAt(i)->Label());
    fWindow->Unlock();
    EXPECT_EQ(labels.count("image/gif"), 1u);
    EXPECT_EQ(labels.count("image/x-glyphwise-half"), 1u);

    CapturedDrag* drag = DragFrom(BPoint(200, 40));
    ASSERT_NE(drag, nullptr);
    EXPECT_EQ(MappedAddOns(), std::set<std::string>{});   // offering the formats loads none
    WriteWhole(fFolder / "clip", "");   // the file manager makes the file before it answers
    WriteWhole(fFolder / "half", "");
    Drop(*drag, FileRequest("image/gif", fFolder.Path(), "clip"));
    EXPECT_TRUE(HasMagic("image/gif", ReadWhole(fFolder / "clip")));
    EXPECT_EQ(MappedAddOns(), std::set<std::string>{"gif.so"});
    Drop(*drag, FileRequest("image/x-glyphwise-half", fFolder.Path(), "half"));
    EXPECT_EQ(MappedAddOns(), (std::set<std::string>{"gif.so", "half.so"}));
}

TEST_F(DragExportTest, AFailedTranslationLeavesNoHalfPicture)
{
    CapturedDrag* drag = DragFrom(BPoint(200, 40));
    ASSERT_NE(drag, nullptr);
    const std::string half = "image/x-glyphwise-half";
    std::string path = fFolder / "clip";
    WriteWhole(path, "older");
    std::string printed = Drop(*drag, FileRequest(half, fFolder.Path(), "clip"));
    EXPECT_NE(printed.find("translation error : code = 80000001\n"), std::string::npos) << printed;
    EXPECT_EQ(ReadWhole(path), "");       // emptied, so the target sees that nothing came
    EXPECT_EQ(MimeTypeOf(path), "");

    BMessage request(B_COPY_TARGET);
    request.AddString("be:types", half.c_str());
    printed = Drop(*drag, request);
    EXPECT_NE(printed.find("translation error : code = 80000001\n"), std::string::npos) << printed;
    EXPECT_TRUE(DataReplies().empty());
}

} // namespace

// --- the picture copied to the clipboard ---

// A secondary click on the view at a screen point, then a click on the menu's second item:
// "Copy Image", after "Info" (items added later come after it).
void ChooseCopyImage(FontView* view, BPoint screenPoint)
{
    ASSERT_TRUE(view->LockLooper());
    BPopUpMenu* menu = view->PopUpMenu();
    ASSERT_NE(menu, nullptr);
    const int32 count = menu->CountItems();
    ASSERT_GE(count, 2);
    EXPECT_STREQ(menu->ItemAt(0)->Label(), "Info");
    EXPECT_STREQ(menu->ItemAt(1)->Label(), "Copy Image");
    view->UnlockLooper();

    headless::Click(int32(screenPoint.x), int32(screenPoint.y), kit::display::kSecondaryButton);
    headless::WindowInfo open;
    for (int i = 0; i < 1000 && open.id == kit::display::kNoWindow; i++) {
        for (const auto& info : headless::Windows()) {
            if (info.kind == kit::display::WindowKind::Menu && info.visible)
                open = info;
        }
        if (open.id == kit::display::kNoWindow)
            snooze(10000);
    }
    ASSERT_NE(open.id, kit::display::kNoWindow) << "the row's menu never opened";
    headless::Click(open.frame.x + 10, open.frame.y + open.frame.height * 3 / (2 * count));
}

// "Copy Image" on a row puts the picture its drop delivers on the clipboard, once in every type
// the catalogue writes, PNG first; a translator that fails leaves its type out.
TEST_F(DragExportTest, CopyImageOffersTheDroppedPictureInEveryFormat)
{
    fRows = FontList{fSans, fBold, fSans};
    fView->SetFonts(fRows);
    fView->SetText("ABBA");
    Settle();
    const int32 height = fView->ItemHeight();
    const BPoint onRow1(200, height + height / 2);

    std::vector<std::string> expected{"image/png"};
    for (const auto& entry : Catalogue()) {
        if (entry.first != "image/png" && entry.first != "image/x-glyphwise-half"
            && std::find(expected.begin(), expected.end(), entry.first) == expected.end())
            expected.push_back(entry.first);
    }
    ASSERT_GT(expected.size(), 2u) << "the real translators are missing";

    // The drop's picture of the same row, to compare with.
    CapturedDrag* drag = DragFrom(onRow1);
    ASSERT_NE(drag, nullptr);
    BMessage request(B_COPY_TARGET);
    request.AddString("be:types", "image/png");
    Drop(*drag, request);
    std::vector<BMessage> replies = DataReplies();
    ASSERT_EQ(replies.size(), 1u);
    const void* data;
    ssize_t size;
    ASSERT_EQ(replies[0].FindData("image/png", B_MIME_TYPE, &data, &size), B_OK);
    const std::string droppedPng(static_cast<const char*>(data), size_t(size));
    BRect rect;
    ASSERT_EQ(drag->message.FindRect("glyphwise:rect", &rect), B_OK);

    ASSERT_NO_FATAL_FAILURE(ChooseCopyImage(fView, ToScreen(onRow1)));
    std::vector<std::string> offered;
    for (int i = 0; i < 1000 && (offered = headless::PeerTypes()).empty(); i++)
        snooze(10000);
    EXPECT_EQ(offered, expected);

    std::string pasted;
    ASSERT_TRUE(headless::PeerPasteData("image/png", &pasted));
    EXPECT_TRUE(pasted == droppedPng) << "the clipboard's PNG is not the drop's";
    for (const std::string& type : expected) {
        SCOPED_TRACE(type);
        ASSERT_TRUE(headless::PeerPasteData(type, &pasted));
        EXPECT_TRUE(HasMagic(type, pasted)) << pasted.substr(0, 8);
        BMemoryIO stream(pasted.data(), pasted.size());
        std::unique_ptr<BBitmap> picture(BTranslationUtils::GetBitmap(&stream));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->Bounds(), BRect(0, 0, std::floor(rect.right), rect.bottom));
    }
}

// A command without a row the view can resolve leaves the clipboard as it was.
TEST_F(DragExportTest, CopyImageOfNoRowCopiesNothing)
{
    headless::PeerCopy("the other program's");
    for (int32 index : {-1, 3, 1000}) {
        SCOPED_TRACE(index);
        BMessage command('gwCI');
        command.AddInt32("font_index", index);
        BMessage reply;
        ASSERT_EQ(BMessenger(fProgram.App()).SendMessage(&command, &reply, 10000000, 10000000), B_OK);
    }
    BMessage withoutIndex('gwCI'), reply;
    ASSERT_EQ(BMessenger(fProgram.App()).SendMessage(&withoutIndex, &reply, 10000000, 10000000), B_OK);
    EXPECT_TRUE(headless::PeerTypes().empty());
    std::string text;
    EXPECT_FALSE(headless::PeerPaste(&text)) << "the program took the clipboard";
}
