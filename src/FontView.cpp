// FontView: row geometry, scrolling, drawing, the popup press, the setting exchange and the
// drag export of a sample picture.

#include "FontView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include <strings.h>

#include <AppDefs.h>
#include <Bitmap.h>
#include <BitmapStream.h>
#include <DataIO.h>
#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <Looper.h>
#include <Message.h>
#include <MenuItem.h>
#include <NodeInfo.h>
#include <OS.h>
#include <PopUpMenu.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <StorageDefs.h>
#include <String.h>
#include <TranslationUtils.h>
#include <TranslatorRoster.h>
#include <View.h>
#include <Window.h>

#include "FontDisplaySetting.h"
#include "SamplePicture.h"

namespace {

// trunc(1.5 x size) + 2, saturated so a wild size cannot overflow.
int32 RowHeightFor(int32 size)
{
    double height = std::trunc(1.5 * double(size)) + 2;
    if (height > double(std::numeric_limits<int32>::max()))
        return std::numeric_limits<int32>::max();
    if (height < double(std::numeric_limits<int32>::min()))
        return std::numeric_limits<int32>::min();
    return int32(height);
}

// Truncation toward zero of a float that may lie outside int32.
int32 TruncToInt32(double value)
{
    if (std::isnan(value))
        return 0;
    value = std::trunc(value);
    if (value >= double(std::numeric_limits<int32>::max()))
        return std::numeric_limits<int32>::max();
    if (value <= double(std::numeric_limits<int32>::min()))
        return std::numeric_limits<int32>::min();
    return int32(value);
}

char* CopyText(const char* t)
{
    size_t length = t != nullptr ? strlen(t) : 0;
    char* copy = new char[length + 1];
    if (length > 0)
        memcpy(copy, t, length);
    copy[length] = 0;
    return copy;
}

const rgb_color kBaselineColor = {255, 200, 200, 255};
const rgb_color kDescentColor = {200, 200, 250, 255};
const rgb_color kAscentColor = {200, 250, 200, 255};
const rgb_color kHighlightColor = {0, 0, 255, 255};

// --- drag and drop ---

// The drag image never exceeds bounds (0, 0, 300, 100).
const float kDragImageRight = 300;
const float kDragImageBottom = 100;
const bigtime_t kDragPollInterval = 40000;
const rgb_color kDragBorderGrey = {128, 128, 128, 128};
const rgb_color kDragBorderCut = {255, 0, 0, 200};

const TranslatorCatalogue* translator_catalogue()
{
    return myApp != nullptr ? &myApp->translator_catalogue : nullptr;
}

// Polls the pointer until it leaves where (true) or every button is up (false).
bool wait_for_drag_movement(BView* view, BPoint where)
{
    for (;;) {
        BPoint position;
        uint32 buttons = 0;
        view->GetMouse(&position, &buttons, true);
        if (buttons == 0)
            return false;
        if (position != where)
            return true;
        snooze(kDragPollInterval);
    }
}

// "be:types" starts with the generic file type; both fields then list the chosen format, or
// every catalogue entry from the last to the first (a key once per translator).
void add_offered_types(BMessage* message, const std::string& format)
{
    message->AddString("be:types", B_FILE_MIME_TYPE);
    const TranslatorCatalogue* catalogue = translator_catalogue();
    if (catalogue == nullptr)
        return;
    if (format != "auto" && !format.empty()) {
        auto entry = catalogue->lower_bound(format);
        if (entry != catalogue->end()) {
            message->AddString("be:types", entry->first.c_str());
            message->AddString("be:filetypes", entry->first.c_str());
            return;
        }
    }
    for (auto entry = catalogue->rbegin(); entry != catalogue->rend(); ++entry) {
        message->AddString("be:types", entry->first.c_str());
        message->AddString("be:filetypes", entry->first.c_str());
    }
}

// Grey edges, red where the picture was cut: on the right for a long sample, on top for a tall
// one (the text keeps its baseline and descenders at the bottom).
void frame_drag_image(BBitmap* bitmap, BRect drag, bool widthCut, bool heightCut)
{
    BView* view = new BView(drag, "draw_to_bmp", B_FOLLOW_NONE, B_WILL_DRAW);
    if (!bitmap->Lock()) {
        delete view;
        return;
    }
    bitmap->AddChild(view);
    view->SetDrawingMode(B_OP_ALPHA);
    BRect border(drag.left, drag.top, drag.right - 0.5f, drag.bottom - 0.5f);
    view->SetHighColor(kDragBorderGrey);
    view->StrokeLine(border.LeftBottom(), border.RightBottom(), B_SOLID_HIGH);
    view->SetHighColor(kDragBorderGrey);
    view->StrokeLine(border.LeftTop(), border.LeftBottom(), B_SOLID_HIGH);
    view->SetHighColor(widthCut ? kDragBorderCut : kDragBorderGrey);
    view->StrokeLine(border.RightTop(), border.RightBottom(), B_SOLID_HIGH);
    view->SetHighColor(heightCut ? kDragBorderCut : kDragBorderGrey);
    view->StrokeLine(border.LeftTop(), border.RightTop(), B_SOLID_HIGH);
    bitmap->RemoveChild(view);
    bitmap->Unlock();
    delete view;
}

bool find_translator_for(const char* type, translator_id* id, int32* code)
{
    const TranslatorCatalogue* catalogue = translator_catalogue();
    return catalogue != nullptr && find_catalogue_translator(*catalogue, type, id, code);
}

void print_translator(translator_id id, int32 code)
{
    printf("translator_id = %ld\n", long(id));
    printf("translator_code = %ld\n", long(code));
}

void print_translation_error(status_t status)
{
    printf("translation error : code = %lx\n", static_cast<unsigned long>(uint32(status)));
}

// One name inside the folder, never a path that leaves it.
bool is_plain_file_name(const char* name)
{
    return name[0] != '\0' && strchr(name, '/') == nullptr && strcmp(name, ".") != 0
        && strcmp(name, "..") != 0;
}

// The drop target made the file before it answered; it is only opened, never created, and
// only when it is a regular file right in the folder (a symbolic link could point anywhere).
void open_target_file(const BDirectory& directory, const char* name, BFile* file)
{
    if (directory.InitCheck() != B_OK || !is_plain_file_name(name))
        return;
    BEntry entry(&directory, name);
    if (entry.InitCheck() != B_OK || !entry.IsFile())
        return;
    file->SetTo(&directory, name, B_READ_WRITE | B_ERASE_FILE);
}

void reply_by_file(BMessage* request, BBitmapStream* picture)
{
    printf("reply by file \n");
    const char* fileType;
    const char* name;
    entry_ref ref;
    if (request->FindString("be:filetypes", &fileType) != B_OK
        || request->FindString("name", &name) != B_OK || request->FindRef("directory", &ref) != B_OK)
        return;
    printf("type : %s\n", fileType);
    translator_id id;
    int32 code;
    if (!find_translator_for(fileType, &id, &code))
        return;
    printf("write to this file!\n");
    print_translator(id, code);

    BDirectory directory(&ref);
    BFile file;
    open_target_file(directory, name, &file);
    status_t status = BTranslatorRoster::Default()->Translate(id, picture, nullptr, &file, uint32(code));
    if (status != B_OK) {
        print_translation_error(status);
        // A half-written picture must not pass for a whole one: the target finds the file empty.
        if (file.InitCheck() == B_OK)
            file.SetSize(0);
        return;
    }
    BNodeInfo info(&file);
    info.SetType(fileType);
}

void reply_by_message(BMessage* request, const char* type, BBitmapStream* picture)
{
    printf("reply by message \n");
    printf("type : %s\n", type);
    translator_id id;
    int32 code;
    if (!find_translator_for(type, &id, &code))
        return;
    print_translator(id, code);

    BMallocIO buffer;
    status_t status = BTranslatorRoster::Default()->Translate(id, picture, nullptr, &buffer, uint32(code));
    if (status != B_OK) {
        // No data reply: the target hears that nothing came rather than taking a broken picture.
        print_translation_error(status);
        return;
    }
    BMessage data(B_MIME_DATA);
    data.AddData(type, B_MIME_TYPE, buffer.Buffer(), ssize_t(buffer.BufferLength()), true, 1);
    request->SendReply(&data, static_cast<BHandler*>(nullptr), B_INFINITE_TIMEOUT);
}

} // namespace

FontView::FontView(BRect frame, const char* name, const char* label, BMessage* message,
    FontList& list)
    : BControl(frame, name, label, message, B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_FRAME_EVENTS),
      fonts(list),
      font_count(int32(list.size())),
      scroll_view(nullptr),
      text(nullptr),
      item_height(74),
      text_font_size(48),
      font_drawing_mode(1),
      antialiasing_disabled(false),
      highlighted_index(-1),
      popup_menu(nullptr),
      fg_color{0, 0, 0, 255},
      bg_color{255, 255, 255, 255},
      sample_left(180.0),
      background_image(nullptr),
      dnd_output_format("auto")
{
    SetText("text not specified.");
    SetTextFontSize(48);
    background_image = BTranslationUtils::GetBitmapFile("image");
    fg_color = {0, 0, 0, 255};
    bg_color = {255, 255, 255, 255};
}

FontView::~FontView()
{
    delete[] text;
    delete popup_menu;
}

bool FontView::LockIfAttached()
{
    if (Window() == nullptr)
        return true;
    return LockLooper();
}

void FontView::UnlockIfAttached()
{
    if (Window() != nullptr)
        UnlockLooper();
}

// --- hooks ---

void FontView::MessageReceived(BMessage* message)
{
    printf("FontView::MessageReceived\n");
    if (message->what == B_COPY_TARGET)
        ActionCopy(message);
}

void FontView::AttachedToWindow()
{
    if (LockLooper()) {
        SetViewColor(bg_color);
        if (background_image != nullptr) {
            SetViewBitmap(background_image, 0, B_TILE_BITMAP);   // the view keeps a copy
            delete background_image;
            background_image = nullptr;
        }
        UnlockLooper();
    }
    AdjustScrollRanges();
}

void FontView::Draw(BRect update)
{
    int32 h = item_height;
    if (h < 1 || h > 1000)
        return;
    int32 first = TruncToInt32(update.top) / h - 1;
    if (first < 0)
        first = 0;
    int32 last = TruncToInt32(update.bottom) / h;
    for (int32 i = first; i <= last && i < font_count; i++)
        DrawAnFontItem(i);
}

void FontView::MouseDown(BPoint where)
{
    BPoint point;
    uint32 buttons = 0;
    GetMouse(&point, &buttons, true);
    // A quick click has its release queued already, which reports no button at all: the press
    // itself says which buttons went down, so a primary click is never taken for another one.
    BMessage* press = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
    int32 pressed = 0;
    if (press != nullptr && press->what == B_MOUSE_DOWN && press->FindInt32("buttons", &pressed) == B_OK)
        buttons |= uint32(pressed);
    if ((buttons & B_PRIMARY_MOUSE_BUTTON) != 0) {
        MouseDownToDrag(where);
        return;
    }
    if (popup_menu == nullptr)
        return;
    int32 index = GetFontIndexOnLocation(where);
    highlighted_index = index;
    if (index < 0)
        return;
    DrawAnFontItem(index);

    BPoint screen = where;
    ConvertToScreen(&screen);
    BMenuItem* item = popup_menu->Go(screen, false, false, false);
    if (item != nullptr) {
        BLooper* looper = nullptr;
        BHandler* handler = item->Target(&looper);
        BMessage* message = item->Message();
        if (message != nullptr && looper != nullptr) {
            message->RemoveName("font_index");
            message->AddInt32("font_index", index);
            looper->PostMessage(message, handler, nullptr);
        }
    }
    highlighted_index = -1;
    if (index < font_count)
        Invalidate(GetBoundsByIndex(index));
}

void FontView::FrameMoved(BPoint) {}

void FontView::FrameResized(float, float)
{
    AdjustScrollRanges();
}

void FontView::TargetedByScrollView(BScrollView* scrollView)
{
    scroll_view = scrollView;
}

// --- setting exchange ---

void FontView::ApplySetting(FontDisplaySetting* setting)
{
    SetFontDrawingMode((setting->enable_display_lines || (font_drawing_mode & ~1) != 0) ? 1 : 0);
    DisableAntialiasing(!setting->enable_antialiasing);
    SetTextFontSize(TruncToInt32(setting->font_size));
    SetFGColor(setting->fg_color);
    SetBGColor(setting->bg_color);
}

void FontView::StoreSetting(FontDisplaySetting* setting)
{
    setting->font_size = float(text_font_size);
    setting->enable_display_lines = (font_drawing_mode & 1) != 0;
    setting->enable_antialiasing = !antialiasing_disabled;
    setting->fg_color = fg_color;
    setting->bg_color = bg_color;
}

// --- drawing ---

void FontView::DrawAnFontItem(int32 i)
{
    if (i < 0 || i >= font_count)
        return;
    BFont* font = fonts[i];
    if (font == nullptr)
        return;
    int32 h = item_height;
    BRect row = GetBoundsByIndex(i);
    BRect bounds = Bounds();

    SetHighColor(fg_color);
    SetLowColor(bg_color);
    SetViewColor(bg_color);
    SetDrawingMode(B_OP_COPY);

    font_family family;
    font_style style;
    font->GetFamilyAndStyle(&family, &style);
    SetFont(be_plain_font, B_FONT_ALL);
    float nameY = float(int64(i + 1) * h - 5);
    DrawString(family, BPoint(10.0f, nameY));
    DrawString(style, BPoint(120.0f, nameY));

    font->SetSize(float(text_font_size));
    font_height height;
    font->GetHeight(&height);
    double yBottom = double(int64(i + 1) * h - 1);
    double yBase = yBottom - height.descent;
    double yTop = yBase - height.ascent;

    if ((font_drawing_mode & 1) != 0) {
        float left = float(sample_left);
        SetHighColor(kBaselineColor);
        StrokeLine(BPoint(left, float(yBase)), BPoint(bounds.right, float(yBase)));
        SetHighColor(kDescentColor);
        StrokeLine(BPoint(left, float(yBottom)), BPoint(bounds.right, float(yBottom)));
        SetHighColor(kAscentColor);
        StrokeLine(BPoint(left, float(yTop)), BPoint(bounds.right, float(yTop)));
    }

    SetHighColor(fg_color);
    SetFont(font, B_FONT_ALL);
    DrawString(text, BPoint(float(sample_left), float(yBase)));

    if (i == highlighted_index) {
        SetHighColor(kHighlightColor);
        StrokeRect(row);
    }
}

// --- setters ---

void FontView::SetText(const char* t)
{
    if (!LockIfAttached())
        return;
    delete[] text;
    text = CopyText(t);
    if (Window() != nullptr)
        Invalidate();
    UnlockIfAttached();
}

void FontView::SetFGColor(rgb_color color)
{
    if (!LockIfAttached())
        return;
    fg_color = color;
    if (Window() != nullptr)
        Invalidate();
    UnlockIfAttached();
}

void FontView::SetBGColor(rgb_color color)
{
    if (!LockIfAttached())
        return;
    bg_color = color;
    SetViewColor(color);
    if (Window() != nullptr)
        Invalidate();
    UnlockIfAttached();
}

char* FontView::Text()
{
    return text;
}

void FontView::SetTextFontSize(int32 size)
{
    bool attached = Window() != nullptr;
    if (attached && !LockLooper())
        return;
    int32 oldHeight = item_height;
    item_height = RowHeightFor(size);
    text_font_size = size;

    BScrollBar* bar = scroll_view != nullptr ? scroll_view->ScrollBar(B_VERTICAL) : nullptr;
    if (bar == nullptr || !attached) {
        if (attached)
            UnlockLooper();
        return;
    }
    Invalidate();
    float min, max;
    bar->GetRange(&min, &max);
    double rows = oldHeight != 0 ? (double(bar->Value()) - min) / oldHeight : 0;
    AdjustScrollRanges();
    bar->GetRange(&min, &max);
    bar->SetValue(float(rows * item_height + min));
    UnlockLooper();
}

void FontView::SetFonts(FontList& list)
{
    if (!LockIfAttached())
        return;
    fonts = list;
    font_count = int32(fonts.size());
    if (Window() != nullptr)
        Invalidate();
    UnlockIfAttached();
}

void FontView::AdjustScrollRanges()
{
    BWindow* window = Window();
    if (window == nullptr || !window->Lock())
        return;
    if (scroll_view == nullptr) {
        window->Unlock();
        return;
    }
    BRect bounds = Bounds();
    float visible = bounds.bottom - bounds.top;
    int64 h = item_height;
    int64 large;
    if (visible > float(2 * h))
        large = (int64(visible) / h - 1) * h;
    else if (visible > float(h))
        large = h;
    else
        large = int64(0.8 * visible);

    BScrollBar* bar = scroll_view->ScrollBar(B_VERTICAL);
    if (bar == nullptr) {
        window->Unlock();
        return;
    }
    bar->SetSteps(float(h), float(large));
    int64 max = h * font_count - large;
    if (max <= 0)
        max = 1;
    bar->SetRange(1.0f, float(max));
    window->Unlock();
}

void FontView::SetPopUpMenu(BPopUpMenu* menu)
{
    if (menu == popup_menu)
        return;
    delete popup_menu;
    popup_menu = menu;
}

// --- geometry ---

int32 FontView::GetFontIndexOnLocation(BPoint where)
{
    if (item_height == 0)
        return -1;
    int32 index = TruncToInt32(where.y) / item_height;
    // Points above the first row belong to no font.
    if (index < 0 || index >= font_count)
        return -1;
    return index;
}

BFont* FontView::GetFontByIndex(int32 index)
{
    if (index < 0 || index >= font_count)
        return nullptr;
    return fonts[index];
}

BRect FontView::GetBoundsByIndex(int32 index)
{
    BRect bounds = Bounds();
    int64 top = int64(index) * item_height;
    int64 bottom = int64(index + 1) * item_height;
    return BRect(bounds.left, float(double(top) + 0.5), bounds.right, float(double(bottom) - 0.5));
}

void FontView::DisableAntialiasing(bool disable)
{
    if (!LockIfAttached())
        return;
    if (disable != antialiasing_disabled) {
        for (int32 i = 0; i < font_count; i++) {
            BFont* font = fonts[i];
            if (font == nullptr)
                continue;
            uint32 flags = font->Flags();
            font->SetFlags(disable ? flags | B_DISABLE_ANTIALIASING : flags & ~uint32(B_DISABLE_ANTIALIASING));
        }
    }
    antialiasing_disabled = disable;
    if (Window() != nullptr)
        Invalidate();
    UnlockIfAttached();
}

bool FontView::IsAntialiasingEnabled()
{
    return antialiasing_disabled;
}

void FontView::SetFontDrawingMode(int32 mode)
{
    if (!LockIfAttached())
        return;
    font_drawing_mode = mode;
    if (Window() != nullptr)
        Invalidate();
    UnlockIfAttached();
}

int32 FontView::FontDrawingMode()
{
    return font_drawing_mode;
}

// --- drag and drop ---

bool FontView::MouseDownToDrag(BPoint point)
{
    int32 index = GetFontIndexOnLocation(point);
    if (index < 0 || index >= font_count)
        return false;
    BFont* font = fonts[index];
    if (font == nullptr)
        return false;

    SamplePictureGeometry geometry = measure_sample_picture(font, text, float(text_font_size));
    const BRect image = geometry.image;
    const BPoint edgeOffset = geometry.edge_offset;
    const float leftMargin = edgeOffset.x;

    BRect row = GetBoundsByIndex(index);
    float imageTop = row.bottom - image.bottom;
    BRect drag = image;
    if (drag.right > kDragImageRight)
        drag.right = kDragImageRight;
    if (drag.bottom > kDragImageBottom)
        drag.bottom = kDragImageBottom;

    if (!row.Contains(point))
        return false;
    if (!wait_for_drag_movement(this, point))
        return false;

    BMessage message(B_SIMPLE_DATA);
    add_offered_types(&message, dnd_output_format);
    message.AddInt32("be:actions", B_COPY_TARGET);
    message.AddString("be:clip_name", "Glyphwise_image_clip");
    message.AddRect("glyphwise:rect", image);
    message.AddInt32("glyphwise:font_index", index);
    message.AddPoint("glyphwise:edge_offset", edgeOffset);

    rgb_color imageColor = fg_color;
    imageColor.alpha = 230;
    BBitmap* bitmap = CreateStringBitmap(font, drag, text, imageColor, rgb_color{0, 0, 0, 0},
        edgeOffset, true);
    if (bitmap != nullptr)
        frame_drag_image(bitmap, drag, image.right > drag.right, image.bottom > drag.bottom);

    // The picture lies over the sample as the row draws it, the pointer on the same glyph.
    BPoint offset(point.x - float(sample_left) + leftMargin, point.y - imageTop);
    offset.x = std::min(std::max(offset.x, 0.0f), drag.right);
    offset.y = std::min(std::max(offset.y, 0.0f), drag.bottom);
    DragMessage(&message, bitmap, B_OP_ALPHA, offset, this);   // the drag takes the bitmap
    return true;
}

BBitmap* FontView::CreateSamplePicture(int32 index)
{
    if (index < 0 || index >= font_count || fonts[index] == nullptr)
        return nullptr;
    SamplePictureGeometry geometry = measure_sample_picture(fonts[index], text, float(text_font_size));
    return CreateDeliveredPicture(fonts[index], geometry.image, geometry.edge_offset);
}

// The delivered picture: the view's colours, the background kept but marked transparent.
BBitmap* FontView::CreateDeliveredPicture(BFont* font, BRect bounds, BPoint edgeOffset)
{
    rgb_color background = bg_color;
    background.alpha = 0;
    return CreateStringBitmap(font, bounds, text, fg_color, background, edgeOffset, false);
}

BBitmap* FontView::CreateStringBitmap(BFont* font, BRect bounds, char* string, rgb_color fg,
    rgb_color bg, BPoint offset, bool transparent)
{
    return draw_sample_bitmap(font, bounds, string, fg, bg, offset, transparent);
}

void FontView::ActionCopy(BMessage* request)
{
    printf("FontView::actioncopy\n");
    const BMessage* drag = request->Previous();
    if (drag == nullptr)
        return;
    int32 index;
    if (drag->FindInt32("glyphwise:font_index", &index) != B_OK)
        return;
    if (index < 0 || index >= font_count || fonts[index] == nullptr)
        return;
    BRect rect;
    BPoint edgeOffset;
    if (drag->FindRect("glyphwise:rect", &rect) != B_OK
        || drag->FindPoint("glyphwise:edge_offset", &edgeOffset) != B_OK)
        return;
    const char* type;
    if (request->FindString("be:types", &type) != B_OK)
        return;

    BBitmap* picture = CreateDeliveredPicture(fonts[index], rect, edgeOffset);
    BBitmapStream stream(picture);
    if (strcasecmp(type, B_FILE_MIME_TYPE) == 0)
        reply_by_file(request, &stream);
    else
        reply_by_message(request, type, &stream);

    BBitmap* back = nullptr;
    stream.DetachBitmap(&back);
    delete back;
}

void FontView::SetDnDOutputFormat(const char* format)
{
    printf("FontView::SetDnDOutputFormat : %s\n", format != nullptr ? format : "");
    if (!LockLooper())
        return;
    dnd_output_format = format != nullptr ? format : "";
    UnlockLooper();
}
