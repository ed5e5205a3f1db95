// The Glyphwise unit: the application object (start-up, settings, About and quit), the font
// catalogue (both font lists) and the font report text.
#include "Glyphwise.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include <Alert.h>
#include <AppDefs.h>
#include <Bitmap.h>
#include <BitmapStream.h>
#include <Catalog.h>
#include <Clipboard.h>
#include <ColorControl.h>
#include <DataIO.h>
#include <FindDirectory.h>
#include <InterfaceDefs.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <Message.h>
#include <Path.h>
#include <Picture.h>
#include <PictureButton.h>
#include <PopUpMenu.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <Slider.h>
#include <String.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>
#include <TranslationDefs.h>
#include <TranslatorFormats.h>
#include <TranslatorRoster.h>
#include <View.h>

#include "ColorView.h"
#include "CommandLine.h"
#include "FontFileInfoWindow.h"
#include "FontInstall.h"
#include "FontView.h"
#include "FontWindow.h"
#include "GlyphwiseConfig.h"

namespace {

// Makes one font for every installed family and style, in enumeration order, and hands it to
// take, which owns it from then on. Returns the number of families.
template <typename Take>
int32 make_installed_fonts(Take take)
{
    update_font_families(false);
    const int32 families = count_font_families();
    for (int32 i = 0; i < families; i++) {
        font_family family;
        uint32 flags;
        if (get_font_family(i, &family, &flags) != B_OK)
            continue;
        const int32 styles = count_font_styles(family);
        for (int32 j = 0; j < styles; j++) {
            font_style style;
            if (get_font_style(family, j, &style, &flags) != B_OK)
                continue;
            BFont* font = new BFont();
            font->SetFamilyAndStyle(family, style);
            take(font);
        }
    }
    return families;
}

} // namespace

int32 count_fonts2(FontList& list)
{
    return make_installed_fonts([&list](BFont* font) { list.push_back(font); });
}

bool covers_hiragana(const BFont* font)
{
    return font->Blocks().Includes(B_HIRAGANA_BLOCK);
}

int32 count_fonts_only_japanese(FontList& list)
{
    return make_installed_fonts([&list](BFont* font) {
        if (covers_hiragana(font)) {
            list.push_back(font);
            printf("has hiragana unicode block");
        } else {
            printf("no hiragana unicode block");
            delete font;
        }
    });
}

namespace {

const char* direction_name(int32 direction)
{
    switch (direction) {
        case B_FONT_LEFT_TO_RIGHT:
            return "left to right";
        case B_FONT_RIGHT_TO_LEFT:
            return "right to left";
        default:
            return "";
    }
}

const char* spacing_name(uint8 spacing)
{
    switch (spacing) {
        case B_CHAR_SPACING:
            return "B_CHAR_SPACING";
        case B_STRING_SPACING:
            return "B_STRING_SPACING";
        case B_BITMAP_SPACING:
            return "B_BITMAP_SPACING";
        case B_FIXED_SPACING:
            return "B_FIXED_SPACING";
        default:
            return "";
    }
}

char sReport[1000];
char sPiece[300];

// Appends the formatted piece, never past the end of the report area.
void append_piece()
{
    const size_t used = strlen(sReport);
    snprintf(sReport + used, sizeof(sReport) - used, "%s", sPiece);
}

} // namespace

const char* build_font_info_report(const BFont* font, const char* sampleText)
{
    sReport[0] = '\0';
    if (font == NULL)
        return sReport;
    snprintf(sPiece, sizeof(sPiece), "< Font Information >\n\n");
    append_piece();

    font_family family;
    font_style style;
    font->GetFamilyAndStyle(&family, &style);
    snprintf(sPiece, sizeof(sPiece), "Family    : %s\nStyle     : %s\nSize      : %6.2f\n", family,
        style, font->Size());
    append_piece();

    font_height height;
    font->GetHeight(&height);
    snprintf(sPiece, sizeof(sPiece), "Ascent    : %6.2f\nDescent   : %6.2f\nLeading   : %6.2f\n",
        height.ascent, height.descent, height.leading);
    append_piece();

    snprintf(sPiece, sizeof(sPiece), "Direction : %s\n", direction_name(font->Direction()));
    append_piece();

    snprintf(sPiece, sizeof(sPiece), "Flags     : 0x%lx\nShear     : %6.2f\nRotation  : %6.2f\n",
        static_cast<unsigned long>(font->Flags()), font->Shear(), font->Rotation());
    append_piece();

    snprintf(sPiece, sizeof(sPiece), "Spacing   : %s\n", spacing_name(font->Spacing()));
    append_piece();

    snprintf(sPiece, sizeof(sPiece), "Face      : 0x%x\nString width  : %6.2f\n",
        static_cast<unsigned int>(font->Face()), font->StringWidth(sampleText != NULL ? sampleText : ""));
    append_piece();
    return sReport;
}

// --- the application object ---

FontApplication* myApp = nullptr;

namespace {

const char* const kSignature = "application/x-vnd.QZ-Glyphwise";
const char* const kDefaultSettingName = "__default_setting__";
const uint32 kLinesCommand = 'gwSL';
const uint32 kInfoCommand = 'gwDI';
const uint32 kCopyImageCommand = 'gwCI';
const uint32 kFileInfoCommand = 'gwFD';
const uint32 kFilterCommand = 'gwFI';
const uint32 kWaterfallCommand = 'gwWF';
const uint32 kInstallCommand = 'gwIN';

} // namespace

FontApplication::FontApplication(const std::vector<std::string>& fontFiles)
    : BApplication(kSignature),
      font_view(nullptr),
      text_control(nullptr),
      size_control(nullptr),
      size_slider(nullptr),
      format_field(nullptr),
      font_lists(nullptr),
      fg_color_view(nullptr),
      bg_color_view(nullptr),
      fg_color_window(nullptr),
      bg_color_window(nullptr),
      fg_color_control(nullptr),
      bg_color_control(nullptr)
{
    FontApplication::LoadConfig();

    // Files opened from the desktop join the list for this run, not installed.
    for (const std::string& file : fontFiles) {
        if (add_font_file(file.c_str()) == B_OK)
            front_files.push_back(file);
    }
    font_lists = new std::list<FontList*>;
    FontList* all = new FontList;
    FontList* hiragana = new FontList;
    count_fonts2(*all);
    count_fonts_only_japanese(*hiragana);
    PutFrontFilesFirst(*all);
    PutFrontFilesFirst(*hiragana);
    font_lists->push_back(all);
    font_lists->push_back(hiragana);

    FontApplication::InitTranslators();

    BuildMainWindow();
}

FontApplication::~FontApplication()
{
    // A quit that did not come through the window (Ctrl+Q) leaves it open, and it would go on
    // drawing the fonts freed below until the base destructor closed it: close it first.
    if (main_window.LockTarget()) {
        BLooper* looper = nullptr;
        main_window.Target(&looper);
        if (looper != nullptr)
            looper->Quit();
    }
    if (font_lists != nullptr) {
        for (FontList* list : *font_lists) {
            for (BFont* font : *list)
                delete font;
            list->clear();
            list->shrink_to_fit();
            delete list;
        }
        delete font_lists;
        font_lists = nullptr;
    }
    for (BFont* font : retired_fonts)
        delete font;
    retired_fonts.clear();
    translator_catalogue.clear();
}

namespace {

// Command codes of the main window, its swatches and choosers, and the popup menu.
const uint32 kTextCommand = 'gwTC';
const uint32 kSizeFieldCommand = 'gwS2';
const uint32 kSizeUpCommand = 'gwSU';
const uint32 kSizeDownCommand = 'gwSD';
const uint32 kSliderCommand = 'gwSC';
const uint32 kAntialiasingCommand = 'gwAT';
const uint32 kHiraganaCommand = 'gwOJ';
const uint32 kSaveCommand = 'gwSS';
const uint32 kOutputFormatCommand = 'gwOF';
const uint32 kForegroundSwatchCommand = 'gwFG';
const uint32 kBackgroundSwatchCommand = 'gwBG';
const uint32 kForegroundColorCommand = 'gwCF';
const uint32 kBackgroundColorCommand = 'gwCB';

// A stored size truncated toward zero, held inside int32 whatever the file said.
int32 TruncToInt32(float value)
{
    if (isnan(value))
        return 0;
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return int32(-2147483647 - 1);
    return int32(value);
}

const BRect kSizeUpFrame(92, 35, 106, 44);
const BRect kSizeDownFrame(92, 45, 106, 54);
const BRect kForegroundLabelFrame(320, 32, 400, 52);

// A swatch sits beside its label: moved by (70, 3), inset by 4, cut to 30 wide.
BRect SwatchFrameFor(BRect label)
{
    BRect frame = label.OffsetByCopy(70, 3).InsetByCopy(4, 4);
    frame.right = frame.left + 30;
    return frame;
}

BMenuItem* NewItem(BHandler* target, const char* label, uint32 command, bool marked = false)
{
    BMenuItem* item = new BMenuItem(label, new BMessage(command), 0, 0);
    item->SetTarget(target);
    item->SetMarked(marked);
    return item;
}

} // namespace

void FontApplication::drawButtonBackground(BView* view, BRect& rect, bool raised)
{
    const rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    const rgb_color pressed = tint_color(panel, B_DARKEN_1_TINT);
    const rgb_color dark = tint_color(panel, B_DARKEN_3_TINT);
    const rgb_color light = {255, 255, 255, 255};
    BRect inner = rect;
    inner.InsetBy(2, 2);
    const BPoint leftBottom = rect.LeftBottom(), leftTop = rect.LeftTop();
    const BPoint rightTop = rect.RightTop(), rightBottom = rect.RightBottom();

    // Raised: lit from the top left. Pressed: the same edges, the light swapped to the other side.
    view->SetHighColor(raised ? panel : pressed);
    view->FillRect(inner, B_SOLID_HIGH);
    view->SetHighColor(raised ? light : dark);
    view->StrokeLine(leftBottom, leftTop, B_SOLID_HIGH);
    view->StrokeLine(leftTop, rightTop, B_SOLID_HIGH);
    view->SetHighColor(raised ? dark : light);
    view->StrokeLine(rightTop, rightBottom, B_SOLID_HIGH);
    view->StrokeLine(rightBottom, leftBottom, B_SOLID_HIGH);
}

// Records the size buttons' faces: raised up, sunken up, raised down, sunken down. The view
// only records; nothing is drawn into the bitmap. Slots stay NULL if the bitmap cannot be locked.
void FontApplication::RecordButtonPictures(BPicture* pictures[4])
{
    BRect face = kSizeUpFrame.OffsetToCopy(0, 0);
    BBitmap* bitmap = new BBitmap(face, B_CMAP8, true, false);
    BView* view = new BView(face, "draw_to_bmp", B_FOLLOW_NONE, B_WILL_DRAW);
    const BPoint upArrow[3] = {BPoint(7, 3), BPoint(4, 6), BPoint(10, 6)};
    const BPoint downArrow[3] = {BPoint(7, 6), BPoint(4, 3), BPoint(10, 3)};
    if (bitmap->Lock()) {
        bitmap->AddChild(view);
        for (int i = 0; i < 4; i++) {
            view->BeginPicture(new BPicture);
            drawButtonBackground(view, face, i % 2 == 0);
            view->SetHighColor(0, 0, 0, 255);
            view->FillPolygon(i < 2 ? upArrow : downArrow, 3, B_SOLID_HIGH);
            pictures[i] = view->EndPicture();
        }
        bitmap->RemoveChild(view);
        bitmap->Unlock();
    }
    delete view;
    delete bitmap;
}

// "auto", then one entry per catalogue type; the platform's own bitmap type is offered in
// every drag but cannot be chosen alone.
BMenu* FontApplication::BuildOutputFormatMenu()
{
    BMenu* menu = new BMenu("OutputFormat", B_ITEMS_IN_COLUMN);
    menu->SetRadioMode(true);
    menu->SetLabelFromMarked(true);
    BMessage* automatic = new BMessage(kOutputFormatCommand);
    automatic->AddString("format", "auto");
    BMenuItem* item = new BMenuItem(B_TRANSLATE("auto"), automatic, 0, 0);
    item->SetTarget(this);
    menu->AddItem(item);
    item->SetMarked(true);
    for (const auto& entry : translator_catalogue) {
        if (entry.first == "image/x-be-bitmap")
            continue;
        BMessage* message = new BMessage(kOutputFormatCommand);
        message->AddString("format", entry.first.c_str());
        item = new BMenuItem(entry.first.c_str(), message, 0, 0);
        item->SetTarget(this);
        menu->AddItem(item);
    }
    return menu;
}

// A hidden floating window holding one colour chooser, first placed beside its swatch.
BWindow* FontApplication::BuildColorChooser(BWindow* mainWindow, bool foreground)
{
    const rgb_color initial = foreground ? current_setting.fg_color : current_setting.bg_color;
    BColorControl* control = new BColorControl(BPoint(0, 0), B_CELLS_32x8, 6.0,
        foreground ? "glyphwise color control fg" : "glyphwise color control bg",
        new BMessage(foreground ? kForegroundColorCommand : kBackgroundColorCommand), false);
    control->SetValue(initial);
    float width = 0, height = 0;
    control->GetPreferredSize(&width, &height);
    control->SetTarget(this);

    ColorView* swatch = foreground ? fg_color_view : bg_color_view;
    BPoint corner = swatch->Frame().LeftTop();
    mainWindow->ConvertToScreen(&corner);
    corner += foreground ? BPoint(60, 0) : BPoint(60, 50);
    BRect frame(0, 0, width, height);
    frame.OffsetTo(corner);

    BWindow* window = new ColorChooserWindow(frame,
        foreground ? B_TRANSLATE("Choose Foreground Color") : B_TRANSLATE("Choose Background Color"));
    window->AddChild(control);
    (foreground ? fg_color_control : bg_color_control) = control;
    return window;
}

void FontApplication::BuildMainWindow()
{
    FontWindow* window = new FontWindow(BRect(50, 50, 800, 460));
    main_window = BMessenger(window);

    BMenuBar* bar = new BMenuBar(BRect(0, 0, 200, 40), "menu1",
        B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_ITEMS_IN_ROW, true);
    BMenu* file = new BMenu(B_TRANSLATE("File"), B_ITEMS_IN_COLUMN);
    file->AddItem(NewItem(this, B_TRANSLATE("About Glyphwise...\xE2\x80\xA6"), B_ABOUT_REQUESTED));
    file->AddItem(new BSeparatorItem);
    file->AddItem(new BMenuItem(B_TRANSLATE("Quit"), new BMessage(B_QUIT_REQUESTED), 'Q', 0));   // to the window
    bar->AddItem(file);
    BMenu* option = new BMenu(B_TRANSLATE("Option"), B_ITEMS_IN_COLUMN);
    option->AddItem(NewItem(this, B_TRANSLATE("Enable Antialiasing"), kAntialiasingCommand,
        current_setting.enable_antialiasing));
    option->AddItem(NewItem(this, B_TRANSLATE("Enable Lines"), kLinesCommand, current_setting.enable_display_lines));
    option->AddItem(NewItem(this, B_TRANSLATE("Show Only Hiragana Fonts"), kHiraganaCommand));
    option->AddSeparatorItem();
    option->AddItem(NewItem(this, B_TRANSLATE("Save Current Setting"), kSaveCommand));
    option->AddSeparatorItem();
    BMenuItem* filter = new BMenuItem(B_TRANSLATE("Filter..."), new BMessage(kFilterCommand), 'F', 0);
    filter->SetTarget(this);
    option->AddItem(filter);
    bar->AddItem(option);
    window->AddChild(bar);
    window->SetKeyMenuBar(bar);   // the window only takes a bar that is one of its views

    text_control = new BTextControl(BRect(10, 10, 310, 30), "textcontrol1", B_TRANSLATE("Text :"),
        "Glyphwise For BeOS!", new BMessage(kTextCommand));
    text_control->SetDivider(40);
    text_control->SetTarget(this);
    char sizeText[32];
    sprintf(sizeText, "%ld", long(TruncToInt32(current_setting.font_size)));
    size_control = new BTextControl(BRect(10, 34, 90, 54), "textcontrol2", B_TRANSLATE("Size :"), sizeText,
        new BMessage(kSizeFieldCommand));
    size_control->SetDivider(40);
    size_control->SetTarget(this);

    BMessage* upMessage = new BMessage(kSizeUpCommand);
    BMessage* downMessage = new BMessage(kSizeDownCommand);
    BPicture* pictures[4] = {nullptr, nullptr, nullptr, nullptr};
    RecordButtonPictures(pictures);
    BPictureButton* up = new BPictureButton(kSizeUpFrame, "button_fontsize_up", pictures[0],
        pictures[1], upMessage, B_ONE_STATE_BUTTON);
    BPictureButton* down = new BPictureButton(kSizeDownFrame, "button_fontsize_down",
        pictures[2], pictures[3], downMessage, B_ONE_STATE_BUTTON);
    up->SetTarget(this);
    down->SetTarget(this);
    // The buttons keep copies of the faces.
    for (BPicture* picture : pictures)
        delete picture;

    size_slider = new BSlider(BRect(108, 34, 308, 54), "fontsize_slider", nullptr,
        new BMessage(kSliderCommand), 10, 60, B_BLOCK_THUMB);
    size_slider->SetTarget(this);
    size_slider->SetValue(TruncToInt32(current_setting.font_size));
    size_slider->SetLimitLabels(B_TRANSLATE("10 point"), "60");
    size_slider->SetHashMarks(B_HASH_MARKS_BOTH);
    size_slider->SetHashMarkCount(6);

    format_field = new BMenuField(BRect(320, 10, 560, 30), "output_format_menu", B_TRANSLATE("DnD format :"),
        BuildOutputFormatMenu());
    format_field->SetDivider(70);

    BStringView* fgLabel = new BStringView(kForegroundLabelFrame, "fgcolor_label", B_TRANSLATE("Foreground : "));
    BRect bgLabelFrame = kForegroundLabelFrame.OffsetByCopy(0, 16);
    BStringView* bgLabel = new BStringView(bgLabelFrame, "bgcolor_label", B_TRANSLATE("Background : "));
    fg_color_view = new ColorView(SwatchFrameFor(kForegroundLabelFrame), new BMessage(kForegroundSwatchCommand));
    fg_color_view->SetColor(current_setting.fg_color);
    fg_color_view->SetTarget(this);
    bg_color_view = new ColorView(SwatchFrameFor(bgLabelFrame), new BMessage(kBackgroundSwatchCommand));
    bg_color_view->SetColor(current_setting.bg_color);
    bg_color_view->SetTarget(this);

    BRect panelFrame = window->Bounds();
    BRect barFrame = bar->Frame();
    panelFrame.top += barFrame.bottom - barFrame.top;
    panelFrame.bottom = 91;
    BView* panel = new BView(panelFrame, "upper_view", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW);
    panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    BView* children[] = {text_control, size_control, up, down, format_field, fgLabel, bgLabel,
        fg_color_view, bg_color_view, size_slider};
    for (BView* child : children)
        panel->AddChild(child);
    window->AddChild(panel);

    BRect viewFrame = window->Bounds();
    viewFrame.top += 92;
    viewFrame.right -= B_V_SCROLL_BAR_WIDTH;
    viewFrame.bottom -= B_H_SCROLL_BAR_HEIGHT;
    font_view = new FontView(viewFrame, "FontView", "font_view", new BMessage(kLinesCommand),
        *font_lists->front());
    font_view->SetText("Glyphwise For BeOS!");
    font_view->SetDrawingMode(B_OP_OVER);
    font_view->SetHighColor(0, 0, 0, 255);
    font_view->SetLowColor(255, 255, 255, 255);
    font_view->SetViewColor(255, 255, 255, 255);
    BScrollView* scrollView = new BScrollView("scrollview1", font_view, B_FOLLOW_ALL_SIDES,
        B_NAVIGABLE, true, true, B_FANCY_BORDER);

    BPopUpMenu* popup = new BPopUpMenu("font_popupmenu", true, true, B_ITEMS_IN_COLUMN);
    BMenuItem* info = new BMenuItem(B_TRANSLATE("Info"), new BMessage(kInfoCommand));
    info->SetTarget(this);
    popup->AddItem(info);
    BMenuItem* copyImage = new BMenuItem(B_TRANSLATE("Copy Image"), new BMessage(kCopyImageCommand));
    copyImage->SetTarget(this);
    popup->AddItem(copyImage);
    BMenuItem* fileInfo = new BMenuItem(B_TRANSLATE("Font File Info"), new BMessage(kFileInfoCommand));
    fileInfo->SetTarget(this);
    popup->AddItem(fileInfo);
    BMenuItem* waterfall = new BMenuItem(B_TRANSLATE("Waterfall"), new BMessage(kWaterfallCommand));
    waterfall->SetTarget(this);
    popup->AddItem(waterfall);
    font_view->SetPopUpMenu(popup);
    BMenuItem* install = new BMenuItem(B_TRANSLATE("Install"), new BMessage(kInstallCommand));
    install->SetTarget(this);
    font_view->SetInstallItem(install);
    font_view->ApplySetting(&current_setting);

    fg_color_window = BuildColorChooser(window, true);
    bg_color_window = BuildColorChooser(window, false);

    window->AddChild(scrollView);
    window->SetSizeLimits(10, 100000, 126, 100000);
    window->Show();
    if (window->Lock()) {
        if (BScrollBar* vertical = scrollView->ScrollBar(B_VERTICAL))
            vertical->SetSteps(48, 240);
        window->Unlock();
    }
}

// --- commands ---

void FontApplication::MessageReceived(BMessage* message)
{
    switch (message->what) {
        case kTextCommand:
            if (font_view != nullptr && text_control != nullptr) {
                // The field belongs to the window thread: copy its text under the window's lock.
                BString text;
                if (font_view->LockLooper()) {
                    text = text_control->Text();
                    font_view->UnlockLooper();
                    font_view->SetText(text.String());
                }
            }
            break;
        case kSizeFieldCommand:
        case kSizeUpCommand:
        case kSizeDownCommand:
            ChangeSizeFromField(message->what);
            break;
        case kSliderCommand:
            ChangeSizeFromSlider();
            break;
        case kAntialiasingCommand:
        case kLinesCommand:
        case kHiraganaCommand:
            ToggleOption(message);
            break;
        case kSaveCommand:
            SaveConfig();
            break;
        case kOutputFormatCommand: {
            const char* format = nullptr;
            if (font_view != nullptr && message->FindString("format", &format) == B_OK)
                font_view->SetDnDOutputFormat(format);
            break;
        }
        case kInfoCommand: {
            int32 index = 0;
            if (font_view == nullptr || !message->HasInt32("font_index")
                || message->FindInt32("font_index", &index) != B_OK)
                break;
            if (BFont* font = font_view->GetFontByIndex(index))
                DisplayFontInfo(font);
            break;
        }
        case kCopyImageCommand: {
            int32 index = 0;
            if (font_view != nullptr && message->FindInt32("font_index", &index) == B_OK)
                CopyImage(index);
            break;
        }
        case kFileInfoCommand: {
            int32 index = 0;
            if (font_view != nullptr && message->FindInt32("font_index", &index) == B_OK)
                ShowFileInfo(index);
            break;
        }
        case kFilterCommand:
            OpenFilter();
            break;
        case kWaterfallCommand: {
            int32 index = 0;
            if (message->FindInt32("font_index", &index) == B_OK)
                OpenWaterfall(index);
            break;
        }
        case kInstallCommand: {
            int32 index = 0;
            if (font_view != nullptr && message->FindInt32("font_index", &index) == B_OK)
                InstallFace(index);
            break;
        }
        case B_SIMPLE_DATA:
            // Files dropped on the main window, handed on by the window.
            if (font_view != nullptr && (message->HasRef("refs") || message->HasString("be:url")))
                InstallDroppedFiles(message);
            break;
        case kForegroundSwatchCommand:
        case kBackgroundSwatchCommand:
            ToggleChooser(message->what == kForegroundSwatchCommand);
            break;
        case kForegroundColorCommand:
        case kBackgroundColorCommand:
            ChangeColor(message->what == kForegroundColorCommand);
            break;
        default:
            break;   // not ours: ignored
    }
}

// 'gwS2', 'gwSU', 'gwSD': the field's number, stepped, clamped to 1..1000, written back to the
// field and the slider and given to the list.
void FontApplication::ChangeSizeFromField(uint32 command)
{
    if (font_view == nullptr || size_slider == nullptr)
        return;
    BWindow* window = font_view->Window();
    // A window that cannot be locked is gone, and its views with it.
    if (window == nullptr || !window->Lock())
        return;
    long size = strtol(size_control->Text(), nullptr, 10);
    if (command == kSizeUpCommand)
        size += 1;
    else if (command == kSizeDownCommand)
        size -= 1;
    if (size < 1)
        size = 1;
    if (size > 999)
        size = 1000;
    char text[16];
    sprintf(text, "%d", int(size));
    size_control->SetText(text);
    size_slider->SetValue(int32(size));
    window->Unlock();
    font_view->SetTextFontSize(int32(size));
}

// 'gwSC': the slider's value to the field and the list, unclamped (the slider has its range).
void FontApplication::ChangeSizeFromSlider()
{
    if (font_view == nullptr || size_slider == nullptr)
        return;
    BWindow* window = font_view->Window();
    if (window == nullptr || !window->Lock())
        return;
    const int32 size = size_slider->Value();
    char text[16];
    sprintf(text, "%ld", long(size));
    size_control->SetText(text);
    window->Unlock();
    font_view->SetTextFontSize(size);
}

// 'gwAT', 'gwSL', 'gwOJ': flip the chosen item's mark and follow it.
void FontApplication::ToggleOption(BMessage* message)
{
    void* source = nullptr;
    if (font_view == nullptr || !message->HasPointer("source")
        || message->FindPointer("source", &source) != B_OK || source == nullptr)
        return;
    BMenuItem* item = static_cast<BMenuItem*>(source);
    // The menus draw on the window thread: change the mark under its lock.
    if (!font_view->LockLooper())
        return;
    item->SetMarked(!item->IsMarked());
    const bool marked = item->IsMarked();
    font_view->UnlockLooper();

    switch (message->what) {
        case kAntialiasingCommand:
            font_view->DisableAntialiasing(!marked);
            break;
        case kLinesCommand: {
            const int32 mode = font_view->FontDrawingMode();
            font_view->SetFontDrawingMode(marked ? (mode | 1) : (mode & ~int32(1)));
            break;
        }
        case kHiraganaCommand:
            ShowFontList(marked ? font_lists->back() : font_lists->front());
            showing_hiragana = marked;
            break;
    }
}

// 'gwFG', 'gwBG': show the chooser above the list, or hide it. The chooser's lock is taken
// first and the main window's inside it, never the other way round.
void FontApplication::ToggleChooser(bool foreground)
{
    BWindow* chooser = foreground ? fg_color_window : bg_color_window;
    if (chooser == nullptr || font_view == nullptr || !chooser->Lock())
        return;
    if (chooser->IsHidden()) {
        if (font_view->LockLooper()) {
            BPoint corner = foreground ? BPoint(440, -80) : BPoint(440, 0);
            font_view->ConvertToScreen(&corner);
            chooser->MoveTo(corner);
            font_view->UnlockLooper();
        }
        chooser->Show();
    } else {
        chooser->Hide();
    }
    chooser->Unlock();
}

// 'gwCF', 'gwCB': the chooser's colour to the swatch and the list.
void FontApplication::ChangeColor(bool foreground)
{
    BColorControl* control = foreground ? fg_color_control : bg_color_control;
    BWindow* chooser = foreground ? fg_color_window : bg_color_window;
    ColorView* swatch = foreground ? fg_color_view : bg_color_view;
    if (control == nullptr || chooser == nullptr || swatch == nullptr || font_view == nullptr)
        return;
    // The control belongs to the chooser's thread; release its lock before the main window's.
    if (!chooser->Lock())
        return;
    const rgb_color color = control->ValueAsColor();
    chooser->Unlock();
    swatch->SetColor(color);
    if (foreground)
        font_view->SetFGColor(color);
    else
        font_view->SetBGColor(color);
}

// Puts the row's picture on the clipboard in every format the catalogue writes, converted now:
// the clipboard holds what was copied, whatever the view shows later, and a paste never waits
// for this program.
void FontApplication::CopyImage(int32 index)
{
    BBitmap* picture = nullptr;
    if (font_view->LockLooper()) {
        picture = font_view->CreateSamplePicture(index);
        font_view->UnlockLooper();
    }
    if (picture == nullptr)
        return;

    BMessage images;
    BBitmapStream stream(picture);
    const std::string* previous = nullptr;
    for (const auto& [type, writer] : translator_catalogue) {
        // A type written by two translators goes once, by the first, as a drop's lookup picks.
        if (type.empty() || (previous != nullptr && *previous == type))
            continue;
        previous = &type;
        BMallocIO buffer;
        stream.Seek(0, SEEK_SET);
        status_t status = BTranslatorRoster::Default()->Translate(writer.first, &stream, nullptr,
            &buffer, uint32(writer.second));
        if (status != B_OK) {
            printf("translation error : code = %lx\n", static_cast<unsigned long>(uint32(status)));
            continue;
        }
        images.AddData(type.c_str(), B_MIME_TYPE, buffer.Buffer(), ssize_t(buffer.BufferLength()));
    }
    BBitmap* back = nullptr;
    stream.DetachBitmap(&back);
    delete back;

    if (images.IsEmpty() || !be_clipboard->Lock())
        return;
    be_clipboard->Clear();
    *be_clipboard->Data() = images;
    be_clipboard->Commit();
    be_clipboard->Unlock();
}

void FontApplication::ShowFileInfo(int32 index)
{
    BFont font;
    BPoint leftTop(100, 100);
    // The list and its window belong to the window thread: copy the font under its lock.
    if (!font_view->LockLooper())
        return;
    BFont* shown = font_view->GetFontByIndex(index);
    if (shown != nullptr) {
        font = *shown;
        leftTop = font_view->Window()->Frame().LeftTop() + BPoint(40, 60);
    }
    font_view->UnlockLooper();
    if (shown == nullptr)
        return;
    // Show starts the window's thread and releases the lock its constructor took.
    (new FontFileInfoWindow(leftTop, font))->Show();
}

// --- installing font files ---

namespace {

const char* const kInstallTitle = B_TRANSLATE_MARK("Install Fonts");
// How much of a name from another program an alert shows.
const int32 kShownNameLength = 200;

// Text from another program as an alert shows it: control characters as "?", cut short.
BString shown_text(const char* text)
{
    BString shown;
    for (const char* p = text; *p != '\0' && shown.Length() < kShownNameLength; p++)
        shown << ((unsigned char)*p < 0x20 || *p == 0x7f ? '?' : *p);
    if (strlen(text) > size_t(kShownNameLength))
        shown << "\xE2\x80\xA6";
    return shown;
}

void tell(const BString& text)
{
    BAlert* alert = new BAlert(B_TRANSLATE_NOCOLLECT(kInstallTitle), text.String(), B_TRANSLATE("OK"), nullptr, nullptr, B_WIDTH_AS_USUAL,
        B_WARNING_ALERT);
    alert->Go();
}

std::pair<std::string, std::string> names_of(const BFont* font)
{
    font_family family;
    font_style style;
    font->GetFamilyAndStyle(&family, &style);
    return {family, style};
}

std::string file_of(const BFont* font)
{
    BString path;
    return get_font_file(*font, &path) == B_OK ? path.String() : "";
}

} // namespace

void FontApplication::InstallDroppedFiles(const BMessage* drop)
{
    // A drop is taken whole or not at all: nothing is written unless every item can be.
    const char* url = nullptr;
    if (drop->FindString("be:url", &url) == B_OK) {
        tell(with_name(B_TRANSLATE("Only font files on this computer can be installed. \"%s\" is not a file "
                                   "on this computer.\n\nNothing was installed."),
            shown_text(url)));
        return;
    }
    BPath folder;
    find_directory(B_USER_FONTS_DIRECTORY, &folder, false);
    std::vector<BString> sources;
    entry_ref ref;
    for (int32 i = 0; drop->FindRef("refs", i, &ref) == B_OK; i++) {
        BPath path(&ref);
        if (path.InitCheck() != B_OK)
            continue;
        BString problem = font_file_problem(path.Path());
        BPath parent;
        if (problem.Length() == 0 && folder.InitCheck() == B_OK && path.GetParent(&parent) == B_OK
            && strcmp(parent.Path(), folder.Path()) == 0)
            problem = with_name(B_TRANSLATE("%s is installed already."), shown_text(path.Leaf()));
        if (problem.Length() > 0) {
            problem << B_TRANSLATE("\n\nNothing was installed.");
            tell(problem);
            return;
        }
        // A file dropped twice is installed once.
        if (std::find(sources.begin(), sources.end(), BString(path.Path())) == sources.end())
            sources.push_back(path.Path());
    }
    if (sources.empty())
        return;

    BString count;
    count << int32(sources.size());
    const BString question = sources.size() == 1 ? BString(B_TRANSLATE("Install 1 font for this user?"))
                                                 : with_name(B_TRANSLATE("Install %s fonts for this user?"), count);
    BAlert* ask = new BAlert(B_TRANSLATE_NOCOLLECT(kInstallTitle), question.String(), B_TRANSLATE("Cancel"),
        B_TRANSLATE("Install"), nullptr,
        B_WIDTH_AS_USUAL, B_IDEA_ALERT);
    ask->SetShortcut(0, B_ESCAPE);
    if (ask->Go() != 1)
        return;
    std::vector<BString> installed;
    InstallFiles(sources, &installed);   // it tells what went wrong
    if (!installed.empty()) {
        RefreshFontLists();
        ShowFirstFaceOf(installed);
    }
}

// Copies each file into the user's fonts folder; stops at the first that fails, with an alert.
status_t FontApplication::InstallFiles(const std::vector<BString>& sources, std::vector<BString>* installed)
{
    BPath folder;
    status_t status = find_directory(B_USER_FONTS_DIRECTORY, &folder, true);
    if (status != B_OK) {
        tell(with_name(B_TRANSLATE("The fonts folder cannot be made: %s.\n\nNothing was installed."),
            describe(status)));
        return status;
    }
    for (const BString& source : sources) {
        BString copy;
        status = install_font_file(source.String(), folder.Path(), &copy);
        if (status != B_OK) {
            BPath name(source.String());
            BString text = with_name(B_TRANSLATE("%s could not be installed: "),
                shown_text(name.Leaf() != nullptr ? name.Leaf() : source.String()));
            text << (status == B_BAD_VALUE ? B_TRANSLATE("it is not a font file") : describe(status)) << ".";
            if (!installed->empty())
                text << B_TRANSLATE("\n\nThe fonts before it were installed.");
            tell(text);
            return status;
        }
        installed->push_back(copy);
    }
    return B_OK;
}

void FontApplication::InstallFace(int32 index)
{
    BString file;
    bool isInstalled = true;
    if (!font_view->LockLooper())
        return;
    BFont* font = font_view->GetFontByIndex(index);
    const bool found = font != nullptr && get_font_file(*font, &file, &isInstalled) == B_OK;
    font_view->UnlockLooper();
    if (!found || isInstalled)
        return;
    std::vector<BString> installed;
    if (InstallFiles({file}, &installed) != B_OK)
        return;
    // The installed copy takes the opened file's place, first in the list.
    remove_font_file(file.String());
    for (std::string& front : front_files) {
        if (front == file.String())
            front = installed.front().String();
    }
    RefreshFontLists();
    ShowFirstFaceOf(installed);
}

// The faces of the files opened at start-up first, file by file, each file's in list order.
void FontApplication::PutFrontFilesFirst(FontList& list)
{
    if (front_files.empty())
        return;
    std::vector<std::pair<size_t, BFont*>> ranked;
    ranked.reserve(list.size());
    for (BFont* font : list) {
        const std::string file = file_of(font);
        size_t rank = front_files.size();
        for (size_t i = 0; i < front_files.size(); i++) {
            if (front_files[i] == file) {
                rank = i;
                break;
            }
        }
        ranked.emplace_back(rank, font);
    }
    std::stable_sort(ranked.begin(), ranked.end(),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < ranked.size(); i++)
        list[i] = ranked[i].second;
}

// Reads the font list again after fonts were installed. Faces listed before keep their font
// objects (the views and windows that show one go on with it); faces gone are kept aside.
void FontApplication::RefreshFontLists()
{
    rescan_font_folders();
    FontList& all = *font_lists->front();
    FontList& hiragana = *font_lists->back();
    std::map<std::pair<std::string, std::string>, BFont*> known, knownHiragana;
    for (BFont* font : all)
        known[names_of(font)] = font;
    for (BFont* font : hiragana)
        knownHiragana[names_of(font)] = font;
    const bool plain = font_view->IsAntialiasingEnabled();   // true while antialiasing is off

    FontList freshAll, freshHiragana;
    make_installed_fonts([&](BFont* font) {
        const auto names = names_of(font);
        const bool coversHiragana = covers_hiragana(font);
        auto reuse = [&](std::map<std::pair<std::string, std::string>, BFont*>& from) -> BFont* {
            auto it = from.find(names);
            if (it == from.end()) {
                BFont* made = new BFont(*font);
                if (plain)
                    made->SetFlags(made->Flags() | B_DISABLE_ANTIALIASING);
                return made;
            }
            BFont* kept = it->second;
            from.erase(it);
            return kept;
        };
        freshAll.push_back(reuse(known));
        if (coversHiragana)
            freshHiragana.push_back(reuse(knownHiragana));
        delete font;
    });
    PutFrontFilesFirst(freshAll);
    PutFrontFilesFirst(freshHiragana);
    for (auto& gone : known)
        retired_fonts.push_back(gone.second);
    for (auto& gone : knownHiragana)
        retired_fonts.push_back(gone.second);
    all = std::move(freshAll);
    hiragana = std::move(freshHiragana);
    ShowFontList(showing_hiragana ? &hiragana : &all);
    font_view->AdjustScrollRanges();
}

// The list scrolled to the first row showing a face of the files.
void FontApplication::ShowFirstFaceOf(const std::vector<BString>& files)
{
    if (!font_view->LockLooper())
        return;
    for (int32 i = 0; i < font_view->FontCount(); i++) {
        const std::string file = file_of(font_view->GetFontByIndex(i));
        for (const BString& wanted : files) {
            if (file == wanted.String()) {
                font_view->ShowRow(i);
                font_view->UnlockLooper();
                return;
            }
        }
    }
    font_view->UnlockLooper();
}

void FontApplication::DisplayFontInfo(BFont* font)
{
    // The window thread sets the font's size while it draws: read it under the window's lock.
    if (font == nullptr || font_view == nullptr || !font_view->LockLooper())
        return;
    BString report = build_font_info_report(font, font_view->Text());
    font_view->UnlockLooper();
    BAlert* alert = new BAlert(B_TRANSLATE("About This Font"), report.String(), B_TRANSLATE("OK"), nullptr,
        nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
    alert->TextView()->SetFont(be_fixed_font, B_FONT_ALL);
    alert->Go();
}

bool FontApplication::QuitRequested()
{
    return true;
}

void FontApplication::AboutRequested()
{
    BAlert* alert = new BAlert(B_TRANSLATE("About Glyphwise"),
        B_TRANSLATE("Glyphwise : Font Display Application\nversion 0.561"), B_TRANSLATE("OK"), nullptr,
        nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
    alert->Go();
}

void load_saved_setting(FontDisplaySetting* setting)
{
    GlyphwiseConfig config;
    BPath path;
    if (find_directory(B_COMMON_SETTINGS_DIRECTORY, &path, false) != B_OK) {
        printf("setting directory not found\n");
        return;
    }
    BString file = path.Path();
    file += "/glyphwise_setting";
    printf("config file location = %s\n", file.String());
    config.SetPath(file);
    if (config.Load() != B_OK) {
        printf("config.Load() error\n");
        return;
    }
    if (!config.Lock())
        return;
    int32 count = 0;
    if (config.CountSettings(&count) != B_OK) {
        printf("config.CountSettings() error\n");
        config.Unlock();
        return;
    }
    printf("::LoadConfig() settings_num = %ld\n", long(count));
    for (int32 i = 0; i < count; i++) {
        BString name = config.SettingNameAt(i);
        printf("found setting name : <%s>\n", name.String());
        if (name == kDefaultSettingName) {
            if (FontDisplaySetting* stored = config.SettingAt(i)) {
                *setting = *stored;
                printf("%s\n", setting->ToString().String());
            }
        }
    }
    setting->name = kDefaultSettingName;
    config.Unlock();
}

void FontApplication::LoadConfig()
{
    load_saved_setting(&current_setting);
}

void FontApplication::SaveConfig()
{
    GlyphwiseConfig config;
    BPath path;
    // Create the settings folder if it is missing, so the first save on a fresh account works.
    if (find_directory(B_COMMON_SETTINGS_DIRECTORY, &path, true) != B_OK) {
        printf("setting directory not found\n");
        return;
    }
    BString file = path.Path();
    file += "/glyphwise_setting";
    printf("config file location = %s\n", file.String());
    config.SetPath(file);
    if (font_view != nullptr)
        font_view->StoreSetting(&current_setting);
    current_setting.name = kDefaultSettingName;
    if (config.AddSetting(&current_setting) != B_OK) {
        printf("config.AddSetting() error\n");
        return;
    }
    if (config.Update() != B_OK) {
        printf("config.Update() error\n");
        return;
    }
}

void fill_translator_catalogue(TranslatorCatalogue* catalogue)
{
    BTranslatorRoster* roster = BTranslatorRoster::Default();
    translator_id* ids = nullptr;
    int32 count = 0;
    if (roster != nullptr && roster->GetAllTranslators(&ids, &count) >= 0) {
        for (int32 i = 0; i < count; i++) {
            const translation_format* formats = nullptr;
            int32 n = 0;
            if (roster->GetInputFormats(ids[i], &formats, &n) < 0)
                continue;
            bool readsBitmaps = false;
            for (int32 j = 0; j < n; j++) {
                if (formats[j].type == B_TRANSLATOR_BITMAP)
                    readsBitmaps = true;
            }
            if (!readsBitmaps)
                continue;
            if (roster->GetOutputFormats(ids[i], &formats, &n) < 0)
                continue;
            for (int32 j = 0; j < n; j++) {
                printf("format = %s\n", formats[j].MIME);
                // A new entry goes after those with the same key: translators keep their order.
                catalogue->insert({formats[j].MIME, {uint32(ids[i]), int32(formats[j].type)}});
                printf("translator_id = %ld\n", long(ids[i]));
                printf("translator_code = %ld\n", long(int32(formats[j].type)));
            }
        }
    }
    delete[] ids;
    for (const auto& entry : *catalogue)
        printf("translator: %s\n", entry.first.c_str());
}

void FontApplication::InitTranslators()
{
    fill_translator_catalogue(&translator_catalogue);
}
