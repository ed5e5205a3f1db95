// The Glyphwise unit: the application object (start-up, settings, About and quit), the font
// catalogue (both font lists) and the font report text.
#include "Glyphwise.h"

#include <stdio.h>
#include <string.h>

#include <Alert.h>
#include <AppDefs.h>
#include <FindDirectory.h>
#include <InterfaceDefs.h>
#include <MenuItem.h>
#include <Message.h>
#include <Path.h>
#include <PopUpMenu.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <String.h>
#include <TranslationDefs.h>
#include <TranslatorFormats.h>
#include <TranslatorRoster.h>
#include <View.h>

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

} // namespace

FontApplication::FontApplication()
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

    font_lists = new std::list<FontList*>;
    FontList* all = new FontList;
    FontList* hiragana = new FontList;
    count_fonts2(*all);
    count_fonts_only_japanese(*hiragana);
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
    translator_catalogue.clear();
}

void FontApplication::BuildMainWindow()
{
    FontWindow* window = new FontWindow(BRect(50, 50, 800, 460));
    main_window = BMessenger(window);

    // The control panel above the list.
    BRect panelFrame = window->Bounds();
    panelFrame.bottom = 91;
    BView* panel = new BView(panelFrame, "upper_view", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW);
    panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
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
    BMenuItem* info = new BMenuItem("Info", new BMessage(kInfoCommand));
    info->SetTarget(this);
    popup->AddItem(info);
    font_view->SetPopUpMenu(popup);
    font_view->ApplySetting(&current_setting);

    window->AddChild(scrollView);
    window->SetSizeLimits(10, 100000, 126, 100000);
    window->Show();
    if (window->Lock()) {
        if (BScrollBar* bar = scrollView->ScrollBar(B_VERTICAL))
            bar->SetSteps(48, 240);
        window->Unlock();
    }
}

void FontApplication::MessageReceived(BMessage*)
{
    // The command dispatcher comes with the control panel; unknown messages are ignored.
}

bool FontApplication::QuitRequested()
{
    return true;
}

void FontApplication::AboutRequested()
{
    BAlert* alert = new BAlert("About Glyphwise",
        "Glyphwise : Font Display Application\nversion 0.561", "OK", nullptr, nullptr,
        B_WIDTH_AS_USUAL, B_INFO_ALERT);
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
