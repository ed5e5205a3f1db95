// FontView: row geometry, scrolling, drawing, the popup press, the keyboard, the setting
// exchange, and a row's drag and the answer to its drop.

#include "FontView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include <AppDefs.h>
#include <Application.h>
#include <Bitmap.h>
#include <Catalog.h>
#include <Looper.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <MessageRunner.h>
#include <Messenger.h>
#include <MenuItem.h>
#include <OS.h>
#include <PopUpMenu.h>
#include <Region.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <String.h>
#include <TranslationUtils.h>
#include <View.h>
#include <Window.h>

#include "FontDisplaySetting.h"
#include "FontNames.h"
#include "PictureExport.h"
#include "SampleDrag.h"
#include "SamplePicture.h"

namespace {

// trunc(1.5 x size) + 2, saturated so a wild size cannot overflow.
int32 RowHeightFor(int32 size)
{
    // Size 48 gives 72 + 2 = 74, the height the constructor starts with; size 15 gives 22.5, cut
    // to 22, so 24. A double holds 1.5 times an int32 exactly, so the range tests below see the
    // true value.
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
    // NaN fails both range tests below and would reach the int32 conversion, which is undefined
    // for it.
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
    // Null counts as the empty string. The result is a new[] array with a closing zero even then,
    // so SetText and the destructor can release it with delete[].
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
// Where the sample goes, for a face that cannot be read (its file is damaged or was changed).
const char kUnreadableFont[] = B_TRANSLATE_MARK("This font cannot be read");
// Beside the style of a face the list shows from a file that is not installed.
const char kNotInstalled[] = B_TRANSLATE_MARK("(not installed)");

// A family name ends this far before the style column at x 120, cut with an ellipsis if need be.
const float kFamilyLeft = 10.0f;
const float kStyleLeft = 120.0f;
const float kColumnGap = 4.0f;

const char kNoFontsMessage[] = B_TRANSLATE_MARK("No fonts found");

// --- keyboard ---

// Keys closer together than this extend the typed prefix; a later one starts a new one.
const bigtime_t kTypeAheadWindow = 1000000;
const uint32 kMsgTypeAheadDone = 'gwTA';

const rgb_color kOverlayFace = {255, 255, 255, 255};
const rgb_color kOverlayText = {0, 0, 0, 255};
const rgb_color kNotFoundFace = {255, 222, 222, 255};
const rgb_color kNotFoundEdge = {200, 0, 0, 255};
const rgb_color kNotFoundText = {160, 0, 0, 255};

// The key's own time stamp: the interval between keys is the user's, not the queue's.
bigtime_t current_key_when(BWindow* window)
{
    // The fallback to system_time covers a missing window, a missing current message and a message
    // without "when". Both sources count microseconds on the same clock, so their values can be
    // compared.
    bigtime_t when = 0;
    BMessage* message = window != nullptr ? window->CurrentMessage() : nullptr;
    if (message == nullptr || message->FindInt64("when", &when) != B_OK)
        return system_time();
    return when;
}

// Text a key types into the prefix: a printable character, not a control or function key.
bool is_typed_text(const char* bytes, int32 numBytes)
{
    if (numBytes <= 0)
        return false;
    // The cast matters where char is signed: the first byte of a multi-byte character would
    // otherwise be negative and fail the test. Arrows, Tab, Enter and Escape arrive as bytes below
    // 0x20, Delete as 0x7f.
    unsigned char first = static_cast<unsigned char>(bytes[0]);
    return first >= 0x20 && first != 0x7f;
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
      dnd_output_format("auto"),
      current_index(list.empty() ? -1 : 0),
      last_key_when(0),
      prefix_not_found(false),
      overlay_shown(false),
      overlay_timeout(kTypeAheadWindow),
      overlay_serial(0),
      family_index_built(false),
      picture_export(nullptr)
{
    // Tab reaches the list too, so that its rows can be walked with the keyboard.
    SetFlags(Flags() | B_NAVIGABLE);
    SetText("text not specified.");
    SetTextFontSize(48);
    background_image = BTranslationUtils::GetBitmapFile("image");
    fg_color = {0, 0, 0, 255};
    bg_color = {255, 255, 255, 255};
}

FontView::~FontView()
{
    // The view owns its text copy and the popup menu. The fonts of the list are not deleted here.
    overlay_timer.reset();
    delete[] text;
    delete popup_menu;
}

void FontView::SetPictureExport(const PictureExport* pictures)
{
    picture_export = pictures;
}

// Without an export the view offers no format and answers no drop with data.
const PictureExport& FontView::Pictures() const
{
    static const PictureExport kNoFormats;
    return picture_export != nullptr ? *picture_export : kNoFormats;
}

void FontView::SetInstallItem(BMenuItem* item)
{
    install_item.reset(item);
}

void FontView::ShowRow(int32 index)
{
    if (!LockIfAttached())
        return;
    if (index >= 0 && index < font_count) {
        InvalidateRow(current_index);
        RowSelectionChanged(current_index, index);
        current_index = index;
        InvalidateRow(current_index);
        BScrollBar* bar = scroll_view != nullptr ? scroll_view->ScrollBar(B_VERTICAL) : nullptr;
        if (bar != nullptr)
            bar->SetValue(float(int64(index) * item_height));   // the bar keeps it inside its range
    }
    UnlockIfAttached();
}

bool FontView::LockIfAttached()
{
    // Outside a window there is no looper to lock, and true lets the setters work from the
    // constructor on. False means the lock failed and the caller must return without calling
    // UnlockIfAttached.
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
    if (message->what == B_COPY_TARGET) {
        ActionCopy(message);
    } else if (message->what == B_SIMPLE_DATA && message->WasDropped()) {
        be_app->PostMessage(message);   // files dropped on the list: the application installs them
    } else if (message->what == kMsgTypeAheadDone) {
        int32 serial = -1;
        if (message->FindInt32("serial", &serial) == B_OK && serial == overlay_serial && overlay_shown) {
            InvalidateOverlay();
            overlay_shown = false;
        }
    }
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
    // Needs the window, so calls made before this point had no effect on the bar.
    AdjustScrollRanges();
}

void FontView::Draw(BRect update)
{
    int32 h = item_height;
    if (font_count == 0) {
        DrawNoFontsMessage();
    } else if (h >= 1 && h <= 1000) {
        // Each row paints only its own band, so the rows outside the update have nothing to add.
        int32 first = std::max(0, TruncToInt32(update.top) / h);
        int32 last = TruncToInt32(update.bottom) / h;
        for (int32 i = first; i <= last && i < font_count; i++)
            DrawAnFontItem(i);
        if (current_index >= first && current_index <= last)
            DrawFocusMark();
    }
    if (overlay_shown)
        DrawOverlay();
}

void FontView::MouseDown(BPoint where)
{
    // A click gives the list the keyboard, on the row clicked; the press goes on as before.
    if (!IsFocus())
        MakeFocus(true);
    ClearTypeAhead();
    int32 clicked = GetFontIndexOnLocation(where);
    if (clicked >= 0 && clicked != current_index) {
        InvalidateRow(current_index);
        RowSelectionChanged(current_index, clicked);
        current_index = clicked;
        InvalidateRow(current_index);
    }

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
    bool installed = true;
    if (install_item != nullptr && fonts[index] != nullptr)
        get_font_file(*fonts[index], nullptr, &installed);
    const bool offerInstall = !installed;
    if (offerInstall)
        popup_menu->AddItem(install_item.get());
    BMenuItem* item = popup_menu->Go(screen, false, false, false);
    if (offerInstall)
        popup_menu->RemoveItem(install_item.get());
    if (item != nullptr)
        SendPopUpChoice(item, index);
    highlighted_index = -1;
    if (index < font_count)
        Invalidate(GetBoundsByIndex(index));
}

void FontView::SendPopUpChoice(BMenuItem* item, int32 index)
{
    BLooper* looper = nullptr;
    BHandler* handler = item->Target(&looper);
    BMessage* message = item->Message();
    if (message != nullptr && looper != nullptr) {
        message->RemoveName("font_index");
        message->AddInt32("font_index", index);
        looper->PostMessage(message, handler, nullptr);
    }
}

void FontView::FrameMoved(BPoint) {}

void FontView::FrameResized(float, float)
{
    AdjustScrollRanges();
    if (font_count == 0)
        Invalidate();   // the message keeps to the middle
    if (overlay_shown)
        InvalidateOverlay();   // it keeps to the corner
}

void FontView::TargetedByScrollView(BScrollView* scrollView)
{
    scroll_view = scrollView;
}

// --- keyboard ---

void FontView::KeyDown(const char* bytes, int32 numBytes)
{
    if (numBytes == 1 && HandleNavigationKey(bytes[0]))
        return;
    if (numBytes == 1 && bytes[0] == B_ESCAPE && !typed_prefix.empty()) {
        ClearTypeAhead();
        return;
    }
    bigtime_t when = current_key_when(Window());
    // The pause is measured from the previous key, not from the first one: after a key at 5.0 s
    // one at 5.9 s extends the prefix, one at 6.1 s starts anew. A stamp older than the last also
    // starts anew.
    bool continuing = !typed_prefix.empty() && when >= last_key_when && when - last_key_when <= kTypeAheadWindow;
    // A space belongs to a name only after its first letters ("DejaVu Sans").
    if (is_typed_text(bytes, numBytes) && (bytes[0] != ' ' || continuing)) {
        TypeAhead(bytes, when);
        return;
    }
    // Tab and the rest: the base moves the focus on; the control's message is never sent.
    BView::KeyDown(bytes, numBytes);
}

bool FontView::HandleNavigationKey(char key)
{
    int32 target;
    switch (key) {
        case B_UP_ARROW: target = current_index - 1; break;
        case B_DOWN_ARROW: target = current_index + 1; break;
        case B_PAGE_UP: target = current_index - PageRows(); break;
        case B_PAGE_DOWN: target = current_index + PageRows(); break;
        case B_HOME: target = 0; break;
        case B_END: target = font_count - 1; break;
        default: return false;
    }
    // Moving by arrow, page, Home or End ends the typed prefix, so the next letter begins a new
    // search.
    ClearTypeAhead();
    // The steps above may lead to -1 or past the end, and the clamp stops them at the first or
    // last row. An empty list has no valid row to clamp to, but the key still counts as handled.
    if (font_count > 0)
        SetCurrentIndex(std::min(std::max(target, int32(0)), font_count - 1));
    return true;
}

void FontView::TypeAhead(const char* bytes, bigtime_t when)
{
    // Must be worked out before last_key_when is overwritten below.
    bool continuing = !typed_prefix.empty() && when >= last_key_when && when - last_key_when <= kTypeAheadWindow;
    InvalidateOverlay();   // the old text, before it grows or shrinks
    typed_prefix = continuing ? typed_prefix + bytes : std::string(bytes);
    last_key_when = when;

    // Built at the first typed key and kept until SetFonts clears the flag.
    if (!family_index_built) {
        std::vector<std::string> families;
        families.reserve(fonts.size());
        for (BFont* font : fonts) {
            font_family family = "";
            font_style style;
            // A null font gets an empty name but keeps its place, because the index takes
            // positions in this vector for rows.
            if (font != nullptr)
                font->GetFamilyAndStyle(&family, &style);
            families.emplace_back(family);
        }
        family_index.Build(families);
        family_index_built = true;
    }
    int32 row = family_index.FirstRowWithPrefix(fold_case_utf8(typed_prefix));
    // Without a match the current row stays where it is and the overlay changes to its not-found
    // colours.
    prefix_not_found = row < 0;
    if (row >= 0)
        SetCurrentIndex(row);

    overlay_shown = true;
    // Raised before the new message is made, so messages from earlier timers no longer match.
    overlay_serial++;
    InvalidateOverlay();
    overlay_timer.reset();
    // An infinite timeout starts no timer: the overlay then stays until ClearTypeAhead. Otherwise
    // the count of 1 makes the runner fire once.
    if (overlay_timeout != B_INFINITE_TIMEOUT) {
        BMessage done(kMsgTypeAheadDone);
        done.AddInt32("serial", overlay_serial);
        overlay_timer = std::make_unique<BMessageRunner>(BMessenger(this), &done, overlay_timeout, 1);
    }
}

void FontView::ClearTypeAhead()
{
    overlay_timer.reset();
    // The overlay's place is computed from typed_prefix, so it has to be invalidated before the
    // text is cleared.
    if (overlay_shown)
        InvalidateOverlay();
    overlay_shown = false;
    typed_prefix.clear();
    prefix_not_found = false;
}

void FontView::SetCurrentIndex(int32 index)
{
    if (index != current_index) {
        InvalidateRow(current_index);
        const int32 old = current_index;
        current_index = index;
        InvalidateRow(current_index);
        RowSelectionChanged(old, current_index);
    }
    ScrollIndexIntoView(index);
}

// Through the list's own bar, so that the bar and the rows stay one.
void FontView::ScrollIndexIntoView(int32 index)
{
    BScrollBar* bar = scroll_view != nullptr ? scroll_view->ScrollBar(B_VERTICAL) : nullptr;
    if (bar == nullptr || index < 0)
        return;
    BRect bounds = Bounds();
    // The product is formed in 64 bits, since row times height can exceed int32 in a long list.
    // Row 10 at height 74 covers 740 to 813.
    float top = float(int64(index) * item_height);
    float bottom = float(int64(index + 1) * item_height - 1);
    // A row above the view, or one taller than the view, is aligned at its top; a row below it
    // moves up just far enough. With a view 400 high, row 10 needs the value 813 - 400 = 413.
    if (top < bounds.top || bottom - top > bounds.Height())
        bar->SetValue(top);
    else if (bottom > bounds.bottom)
        bar->SetValue(bottom - bounds.Height());
}

void FontView::InvalidateRow(int32 index)
{
    // Index -1, the current row of an empty list, is let through quietly, so callers need no test.
    if (Window() != nullptr && index >= 0 && index < font_count)
        Invalidate(GetBoundsByIndex(index));
}

// Whole rows that fit, less one, as the bar's large step: at least one.
int32 FontView::PageRows()
{
    if (item_height < 1)
        return 1;
    // A view 400 high with rows of 74 gives 5 - 1 = 4, which leaves one row in common between two
    // pages.
    int32 rows = TruncToInt32(Bounds().Height()) / item_height - 1;
    return std::max(rows, int32(1));
}

void FontView::MakeFocus(bool focus)
{
    // Also called after the window has moved the focus elsewhere: the mark goes either way.
    BView::MakeFocus(focus);
    if (!focus)
        ClearTypeAhead();
    InvalidateRow(current_index);
}

void FontView::ScrollTo(BPoint where)
{
    // The corner overlay does not scroll with the rows: wipe the copy the scroll moves along.
    bool shown = overlay_shown;
    BView::ScrollTo(where);
    if (shown)
        InvalidateOverlay();
}

// In the bottom right corner of the visible part, sized to the typed text.
BRect FontView::OverlayRect()
{
    BFont font(be_plain_font);
    font_height height;
    font.GetHeight(&height);
    float width = font.StringWidth(typed_prefix.c_str());
    // Bounds move with scrolling, so the same corner has other coordinates after each scroll.
    BRect bounds = Bounds();
    const float margin = 6, padding = 5;
    float right = bounds.right - margin;
    float bottom = bounds.bottom - margin;
    // With the right bound at 500 and text 80 wide, the box runs from 494 - 80 - 10 = 404 to 494.
    // Longer text stops at the left margin instead of growing out of the view.
    float left = std::max(bounds.left + margin, std::floor(right - width - 2 * padding));
    float top = std::floor(bottom - std::ceil(height.ascent + height.descent) - 2 * padding);
    return BRect(left, top, right, bottom);
}

void FontView::InvalidateOverlay()
{
    if (Window() == nullptr)
        return;
    // The overlay may have been painted at another size or place than OverlayRect gives now, so
    // the old area is wiped as well. Before the first painting overlay_drawn is an invalid
    // rectangle and is skipped.
    if (overlay_drawn.IsValid())
        Invalidate(overlay_drawn);
    if (overlay_shown)
        Invalidate(OverlayRect());
}

// A quiet bar along the left edge of the current row, clear of the names at x 10.
void FontView::DrawFocusMark()
{
    if (!IsFocus() || current_index < 0 || current_index >= font_count)
        return;
    BRect row = GetBoundsByIndex(current_index);
    SetHighColor(keyboard_navigation_color());
    FillRect(BRect(row.left + 2, row.top + 2.5f, row.left + 4, row.bottom - 2.5f));
}

void FontView::DrawOverlay()
{
    BRect frame = OverlayRect();
    // Remembered for InvalidateOverlay, which has to wipe this place after the text or the view
    // has changed.
    overlay_drawn = frame;
    SetDrawingMode(B_OP_COPY);
    rgb_color face = prefix_not_found ? kNotFoundFace : kOverlayFace;
    SetHighColor(face);
    FillRect(frame);
    SetHighColor(prefix_not_found ? kNotFoundEdge : keyboard_navigation_color());
    StrokeRect(frame);
    SetFont(be_plain_font, B_FONT_ALL);
    font_height height;
    be_plain_font->GetHeight(&height);
    // Copy mode blends the glyph edges with the low colour, so it has to match the face just
    // filled.
    SetLowColor(face);
    SetHighColor(prefix_not_found ? kNotFoundText : kOverlayText);
    // The 5 repeats the padding in OverlayRect; the two must change together.
    DrawString(typed_prefix.c_str(), BPoint(frame.left + 5, frame.bottom - 5 - std::ceil(height.descent)));
}

// --- setting exchange ---

void FontView::ApplySetting(FontDisplaySetting* setting)
{
    SetFontDrawingMode((setting->enable_display_lines || (font_drawing_mode & ~1) != 0) ? 1 : 0);
    DisableAntialiasing(!setting->enable_antialiasing);
    // The view works in whole points: 12.7 becomes 12, and StoreSetting later hands back 12.0.
    SetTextFontSize(TruncToInt32(setting->font_size));
    SetFGColor(setting->fg_color);
    SetBGColor(setting->bg_color);
}

void FontView::StoreSetting(FontDisplaySetting* setting)
{
    // The name and black_white_mode are left as the caller had them.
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
    // Whatever the face's glyphs reach, the row paints only its own band of pixels.
    BRegion band(BRect(bounds.left, float(int64(i) * h), bounds.right, float(int64(i + 1) * h - 1)));
    ConstrainClippingRegion(&band);

    SetFont(be_plain_font, B_FONT_ALL);
    float nameY = float(int64(i + 1) * h - 5);
    BString familyName(family);
    be_plain_font->TruncateString(&familyName, B_TRUNCATE_END, kStyleLeft - kColumnGap - kFamilyLeft);
    DrawString(familyName.String(), BPoint(kFamilyLeft, nameY));
    // A style name stops short of the sample, as the family name stops short of the style; cut
    // in the middle, its ends (the width and the weight or slant) tell the styles apart.
    DrawStyleName(font, style, i, nameY);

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
    // A face the platform cannot read measures as having no height at all.
    if (height.ascent + height.descent <= 0) {
        SetFont(be_plain_font, B_FONT_ALL);
        DrawString(B_TRANSLATE_NOCOLLECT(kUnreadableFont), BPoint(float(sample_left), nameY));
    }

    if (i == highlighted_index) {
        SetHighColor(kHighlightColor);
        StrokeRect(row);
    }
    ConstrainClippingRegion(nullptr);
}

// A style name stops short of the sample, as the family name stops short of the style; cut in
// the middle, its ends (the width and the weight or slant) tell the styles apart. A face that is
// not installed says so on the line above, ending where the style column ends; in a row too
// low for two lines, after the style.
void FontView::DrawStyleName(BFont* font, const char* style, int32 row, float nameY)
{
    const float columnWidth = float(sample_left) - kColumnGap - kStyleLeft;
    bool installed = true;
    get_font_file(*font, nullptr, &installed);
    font_height height;
    be_plain_font->GetHeight(&height);
    const float lineHeight = std::ceil(height.ascent + height.descent + height.leading);
    const bool twoLines = nameY - lineHeight - height.ascent >= float(int64(row) * item_height);
    BString styleName(style);
    if (!installed && !twoLines)
        styleName << " " << B_TRANSLATE_NOCOLLECT(kNotInstalled);
    be_plain_font->TruncateString(&styleName, B_TRUNCATE_MIDDLE, columnWidth);
    DrawString(styleName.String(), BPoint(kStyleLeft, nameY));
    if (!installed && twoLines) {
        const float right = kStyleLeft + columnWidth;
        const float left = std::max(kFamilyLeft, right - be_plain_font->StringWidth(B_TRANSLATE_NOCOLLECT(kNotInstalled)));
        DrawString(B_TRANSLATE_NOCOLLECT(kNotInstalled), BPoint(left, nameY - lineHeight));
    }
}

// An empty list says so in the middle of what is visible, rather than showing a blank area.
void FontView::DrawNoFontsMessage()
{
    const char* message = B_TRANSLATE_NOCOLLECT(kNoFontsMessage);
    BRect bounds = Bounds();
    SetFont(be_plain_font, B_FONT_ALL);
    font_height height;
    be_plain_font->GetHeight(&height);
    float x = std::floor(bounds.left + (bounds.Width() - be_plain_font->StringWidth(message)) / 2);
    float y = std::floor(bounds.top + (bounds.Height() + height.ascent - height.descent) / 2);
    SetDrawingMode(B_OP_COPY);
    SetHighColor(fg_color);
    SetLowColor(bg_color);
    DrawString(message, BPoint(x, y));
}

// --- setters ---

void FontView::SetText(const char* t)
{
    if (!LockIfAttached())
        return;
    delete[] text;
    // Null becomes an empty string, so text is not null once the constructor has run.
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
    // The background is erased in the view colour, so it has to change before the repaint is asked
    // for.
    SetViewColor(color);
    if (Window() != nullptr)
        Invalidate();
    UnlockIfAttached();
}

char* FontView::Text()
{
    // The view's own buffer, not a copy: the caller must not free it, and the next SetText ends
    // its life.
    return text;
}

void FontView::SetTextFontSize(int32 size)
{
    bool attached = Window() != nullptr;
    if (attached && !LockLooper())
        return;
    // The old height is needed below to turn the bar's value into a number of rows.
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
    // Keeps the same row at the top. Value 741 with minimum 1 and height 74 means 10 rows; at size
    // 24 the height is 38 and the new value 10 * 38 + 1 = 381.
    double rows = oldHeight != 0 ? (double(bar->Value()) - min) / oldHeight : 0;
    // The range must grow or shrink first, because the bar limits a new value to the range it has.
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
    // Another list: its rows are other fonts, so the keyboard starts again from the top.
    current_index = font_count > 0 ? 0 : -1;
    RowSelectionChanged(-1, -1);
    family_index_built = false;
    ClearTypeAhead();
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
    // Three cases: a view above two rows steps by the whole rows that fit less one, a view above
    // one row by that row, a smaller one by 80 percent of its height. A view 400 high with rows of
    // 74 steps by (5 - 1) * 74 = 296.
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
    // 100 rows of 74 with a step of 296 end at 7400 - 296 = 7104, where the last four rows start
    // at the top of the view.
    int64 max = h * font_count - large;
    // An empty or very short list would put the end below the start of the range; with 1 at both
    // ends the bar has nowhere to go.
    if (max <= 0)
        max = 1;
    bar->SetRange(1.0f, float(max));
    window->Unlock();
}

void FontView::SetPopUpMenu(BPopUpMenu* menu)
{
    // The view owns the menu. Setting the same one again must not reach the delete, which would
    // leave a dangling pointer behind.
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
    // View coordinates already include the scrolling, so y 300 with rows of 74 is row 4.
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
    // Row 2 at height 74 spans 148.5 to 221.5; the half pixels keep neighbouring rows from sharing
    // an edge. The sides follow the visible bounds, not a fixed width.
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
            // Changes this one bit on the list's own fonts and keeps their other flags, so rows
            // and exported pictures made from them agree.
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

    // Rows too tall to draw never gave their fonts the list's size: the picture must have it.
    font->SetSize(float(text_font_size));
    SamplePictureGeometry geometry = measure_sample_picture(font, text, float(text_font_size));
    const BRect image = geometry.image;
    const BPoint edgeOffset = geometry.edge_offset;
    BRect row = GetBoundsByIndex(index);
    const BRect drag = drag_image_rect(image);

    if (!row.Contains(point))
        return false;
    if (!wait_for_drag_movement(this, point))
        return false;

    BMessage message(B_SIMPLE_DATA);
    start_sample_drag_message(&message, Pictures(), dnd_output_format, image);
    message.AddInt32("glyphwise:font_index", index);
    message.AddPoint("glyphwise:edge_offset", edgeOffset);

    rgb_color imageColor = fg_color;
    imageColor.alpha = 230;
    BBitmap* bitmap = CreateStringBitmap(font, drag, text, imageColor, rgb_color{0, 0, 0, 0},
        edgeOffset, true);
    if (bitmap != nullptr)
        frame_drag_image(bitmap, drag, image);

    // The picture lies over the sample as the row draws it, the pointer on the same glyph.
    const BPoint offset = drag_image_offset(point, float(sample_left), edgeOffset, row.bottom - image.bottom, drag);
    DragMessage(&message, bitmap, B_OP_ALPHA, offset, this);   // the drag takes the bitmap
    return true;
}

BBitmap* FontView::CreateSamplePicture(int32 index)
{
    // Null means no such row or no font in it; otherwise the bitmap is the caller's to delete.
    if (index < 0 || index >= font_count || fonts[index] == nullptr)
        return nullptr;
    // A row takes the list's size when it is drawn; one copied before it ever showed has not yet.
    fonts[index]->SetSize(float(text_font_size));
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

    fonts[index]->SetSize(float(text_font_size));   // the list's size, as the drag measured it
    Pictures().AnswerDrop(request, CreateDeliveredPicture(fonts[index], rect, edgeOffset));
}

void FontView::SetDnDOutputFormat(const char* format)
{
    printf("FontView::SetDnDOutputFormat : %s\n", format != nullptr ? format : "");
    // Unlike the setters built on LockIfAttached, this one needs the window: before that the lock
    // fails and the format stays as it was.
    if (!LockLooper())
        return;
    dnd_output_format = format != nullptr ? format : "";
    UnlockLooper();
}
