// The Glyphwise unit: the application object's start-up and shut-down, its command dispatcher
// and handlers, the font report alert, About and quit.
#include "Glyphwise.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include <Alert.h>
#include <AppDefs.h>
#include <Bitmap.h>
#include <Catalog.h>
#include <ColorControl.h>
#include <FindDirectory.h>
#include <InterfaceDefs.h>
#include <MenuItem.h>
#include <Message.h>
#include <Path.h>
#include <Slider.h>
#include <String.h>
#include <TextControl.h>
#include <TextView.h>
#include <View.h>
#include <Window.h>

#include "ColorView.h"
#include "Commands.h"
#include "CommandLine.h"
#include "FilterWindow.h"
#include "FontFileInfoWindow.h"
#include "FontInstall.h"
#include "FontView.h"
#include "SettingsFile.h"
#include "WaterfallWindow.h"

// --- the application object ---

FontApplication* myApp = nullptr;

namespace {

const char* const kSignature = "application/x-vnd.QZ-Glyphwise";

} // namespace

FontApplication::FontApplication(const std::vector<std::string>& fontFiles)
    : BApplication(kSignature)
{
    FontApplication::LoadConfig();
    font_catalogue.Fill(fontFiles);
    FontApplication::InitTranslators();
    controls = build_main_window(this, current_setting, font_catalogue.All(), picture_export,
        [this](BView* view, BRect& rect, bool raised) { drawButtonBackground(view, rect, raised); });
    main_window = BMessenger(controls.window);
}

FontApplication::~FontApplication()
{
    // A quit that did not come through the window (Ctrl+Q) leaves it open, and it would go on
    // drawing the fonts freed with the catalogue until the base destructor closed it: close it
    // first.
    if (main_window.LockTarget()) {
        BLooper* looper = nullptr;
        main_window.Target(&looper);
        if (looper != nullptr)
            looper->Quit();
    }
}

// The kit's own bevel, its face inset by 2: the ring between the edges and the face is left
// undrawn, showing the panel beneath the button.
void FontApplication::drawButtonBackground(BView* view, BRect& rect, bool raised)
{
    draw_bevelled_face(view, rect, raised, 2);
}

// --- commands ---

void FontApplication::MessageReceived(BMessage* message)
{
    switch (message->what) {
        case kTextCommand:
            if (controls.font_view != nullptr && controls.text_control != nullptr) {
                // The field belongs to the window thread: copy its text under the window's lock.
                BString text;
                if (controls.font_view->LockLooper()) {
                    text = controls.text_control->Text();
                    controls.font_view->UnlockLooper();
                    controls.font_view->SetText(text.String());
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
            if (controls.font_view != nullptr && message->FindString("format", &format) == B_OK)
                controls.font_view->SetDnDOutputFormat(format);
            break;
        }
        case kInfoCommand: {
            int32 index = 0;
            if (controls.font_view == nullptr || !message->HasInt32("font_index")
                || message->FindInt32("font_index", &index) != B_OK)
                break;
            if (BFont* font = controls.font_view->GetFontByIndex(index))
                DisplayFontInfo(font);
            break;
        }
        case kCopyImageCommand: {
            int32 index = 0;
            if (controls.font_view != nullptr && message->FindInt32("font_index", &index) == B_OK)
                CopyImage(index);
            break;
        }
        case kFileInfoCommand: {
            int32 index = 0;
            if (controls.font_view != nullptr && message->FindInt32("font_index", &index) == B_OK)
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
            if (controls.font_view != nullptr && message->FindInt32("font_index", &index) == B_OK)
                InstallFace(index);
            break;
        }
        case B_SIMPLE_DATA:
            // Files dropped on the main window, handed on by the window.
            if (controls.font_view != nullptr && (message->HasRef("refs") || message->HasString("be:url")))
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
    if (controls.font_view == nullptr || controls.size_slider == nullptr)
        return;
    BWindow* window = controls.font_view->Window();
    // A window that cannot be locked is gone, and its views with it.
    if (window == nullptr || !window->Lock())
        return;
    long size = strtol(controls.size_control->Text(), nullptr, 10);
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
    controls.size_control->SetText(text);
    controls.size_slider->SetValue(int32(size));
    window->Unlock();
    controls.font_view->SetTextFontSize(int32(size));
}

// 'gwSC': the slider's value to the field and the list, unclamped (the slider has its range).
void FontApplication::ChangeSizeFromSlider()
{
    if (controls.font_view == nullptr || controls.size_slider == nullptr)
        return;
    BWindow* window = controls.font_view->Window();
    if (window == nullptr || !window->Lock())
        return;
    const int32 size = controls.size_slider->Value();
    char text[16];
    sprintf(text, "%ld", long(size));
    controls.size_control->SetText(text);
    window->Unlock();
    controls.font_view->SetTextFontSize(size);
}

// 'gwAT', 'gwSL', 'gwOJ': flip the chosen item's mark and follow it.
void FontApplication::ToggleOption(BMessage* message)
{
    void* source = nullptr;
    if (controls.font_view == nullptr || !message->HasPointer("source")
        || message->FindPointer("source", &source) != B_OK || source == nullptr)
        return;
    BMenuItem* item = static_cast<BMenuItem*>(source);
    // The menus draw on the window thread: change the mark under its lock.
    if (!controls.font_view->LockLooper())
        return;
    item->SetMarked(!item->IsMarked());
    const bool marked = item->IsMarked();
    controls.font_view->UnlockLooper();

    switch (message->what) {
        case kAntialiasingCommand:
            controls.font_view->DisableAntialiasing(!marked);
            break;
        case kLinesCommand: {
            const int32 mode = controls.font_view->FontDrawingMode();
            controls.font_view->SetFontDrawingMode(marked ? (mode | 1) : (mode & ~int32(1)));
            break;
        }
        case kHiraganaCommand:
            ShowFontList(marked ? &font_catalogue.Hiragana() : &font_catalogue.All());
            showing_hiragana = marked;
            break;
    }
}

// 'gwFG', 'gwBG': show the chooser above the list, or hide it. The chooser's lock is taken
// first and the main window's inside it, never the other way round.
void FontApplication::ToggleChooser(bool foreground)
{
    BWindow* chooser = foreground ? controls.foreground.window : controls.background.window;
    if (chooser == nullptr || controls.font_view == nullptr || !chooser->Lock())
        return;
    if (chooser->IsHidden()) {
        if (controls.font_view->LockLooper()) {
            BPoint corner = foreground ? BPoint(440, -80) : BPoint(440, 0);
            controls.font_view->ConvertToScreen(&corner);
            chooser->MoveTo(corner);
            controls.font_view->UnlockLooper();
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
    const ColorChoice& choice = foreground ? controls.foreground : controls.background;
    if (choice.control == nullptr || choice.window == nullptr || choice.swatch == nullptr
        || controls.font_view == nullptr)
        return;
    // The control belongs to the chooser's thread; release its lock before the main window's.
    if (!choice.window->Lock())
        return;
    const rgb_color color = choice.control->ValueAsColor();
    choice.window->Unlock();
    choice.swatch->SetColor(color);
    if (foreground)
        controls.font_view->SetFGColor(color);
    else
        controls.font_view->SetBGColor(color);
}

// The row's picture as a drop delivers it, taken under the window's lock.
void FontApplication::CopyImage(int32 index)
{
    BBitmap* picture = nullptr;
    if (controls.font_view->LockLooper()) {
        picture = controls.font_view->CreateSamplePicture(index);
        controls.font_view->UnlockLooper();
    }
    picture_export.CopyToClipboard(picture);
}

void FontApplication::ShowFileInfo(int32 index)
{
    BFont font;
    BPoint leftTop(100, 100);
    // The list and its window belong to the window thread: copy the font under its lock.
    if (!controls.font_view->LockLooper())
        return;
    BFont* shown = controls.font_view->GetFontByIndex(index);
    if (shown != nullptr) {
        font = *shown;
        leftTop = controls.font_view->Window()->Frame().LeftTop() + BPoint(40, 60);
    }
    controls.font_view->UnlockLooper();
    if (shown == nullptr)
        return;
    // Show starts the window's thread and releases the lock its constructor took.
    (new FontFileInfoWindow(leftTop, font))->Show();
}

// --- the waterfall and the filter ---

void FontApplication::OpenWaterfall(int32 index)
{
    if (controls.font_view == nullptr || !controls.font_view->LockLooper())
        return;
    // Everything the window shows is taken now, under the list's lock: the face, the sample,
    // the colours, the antialiasing.
    BFont* row = controls.font_view->GetFontByIndex(index);
    if (row == nullptr) {
        controls.font_view->UnlockLooper();
        return;
    }
    BFont font(*row);
    const bool antialiasingOff = controls.font_view->IsAntialiasingEnabled();   // true while it is off
    font.SetFlags(antialiasingOff ? font.Flags() | B_DISABLE_ANTIALIASING
                                  : font.Flags() & ~uint32(B_DISABLE_ANTIALIASING));
    BString text = controls.font_view->Text();
    const rgb_color fg = controls.font_view->FGColor();
    const rgb_color bg = controls.font_view->BGColor();
    BRect list = controls.font_view->Window()->Frame();
    controls.font_view->UnlockLooper();

    // Tall enough for all ten lines (the bars take their width), as wide as the list.
    BRect frame(0, 0, 599, 419);
    frame.OffsetTo(list.left + 40, list.top + 60);
    WaterfallWindow* window = new WaterfallWindow(frame, font, text.String(), fg, bg,
        BMessenger(controls.font_view), picture_export);
    window->ResizeTo(list.Width(), window->View()->ContentHeight() - 1 + B_H_SCROLL_BAR_HEIGHT);
    window->Show();
}

void FontApplication::OpenFilter()
{
    if (controls.font_view == nullptr)
        return;
    if (filter_window == nullptr)
        filter_window = new FilterWindow(controls.font_view,
            listed_fonts != nullptr ? listed_fonts : &font_catalogue.All());
    filter_window->Open();
}

void FontApplication::ShowFontList(FontList* list)
{
    listed_fonts = list;
    if (filter_window != nullptr)
        filter_window->SetSourceList(list);
    else
        controls.font_view->SetFonts(*list);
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
    if (!controls.font_view->LockLooper())
        return;
    BFont* font = controls.font_view->GetFontByIndex(index);
    const bool found = font != nullptr && get_font_file(*font, &file, &isInstalled) == B_OK;
    controls.font_view->UnlockLooper();
    if (!found || isInstalled)
        return;
    std::vector<BString> installed;
    if (InstallFiles({file}, &installed) != B_OK)
        return;
    // The installed copy takes the opened file's place, first in the list.
    remove_font_file(file.String());
    font_catalogue.ReplaceFrontFile(file.String(), installed.front().String());
    RefreshFontLists();
    ShowFirstFaceOf(installed);
}

// Reads the font lists again after fonts were installed and shows the one shown before.
void FontApplication::RefreshFontLists()
{
    font_catalogue.Refresh(controls.font_view->IsAntialiasingEnabled());   // true while antialiasing is off
    ShowFontList(showing_hiragana ? &font_catalogue.Hiragana() : &font_catalogue.All());
    controls.font_view->AdjustScrollRanges();
}

// The list scrolled to the first row showing a face of the files.
void FontApplication::ShowFirstFaceOf(const std::vector<BString>& files)
{
    if (!controls.font_view->LockLooper())
        return;
    for (int32 i = 0; i < controls.font_view->FontCount(); i++) {
        const std::string file = font_file_of(controls.font_view->GetFontByIndex(i));
        for (const BString& wanted : files) {
            if (file == wanted.String()) {
                controls.font_view->ShowRow(i);
                controls.font_view->UnlockLooper();
                return;
            }
        }
    }
    controls.font_view->UnlockLooper();
}

void FontApplication::DisplayFontInfo(BFont* font)
{
    // The window thread sets the font's size while it draws: read it under the window's lock.
    if (font == nullptr || controls.font_view == nullptr || !controls.font_view->LockLooper())
        return;
    const std::string report = build_font_info_report(font, controls.font_view->Text());
    controls.font_view->UnlockLooper();
    BAlert* alert = new BAlert(B_TRANSLATE("About This Font"), report.c_str(), B_TRANSLATE("OK"), nullptr,
        nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT);
    alert->TextView()->SetFont(be_fixed_font, B_FONT_ALL);
    alert->Go();
}

// Agrees to quit at once. The settings are not written here; SaveConfig runs only on the Save
// Current Setting command.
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

void FontApplication::LoadConfig()
{
    load_saved_setting(&current_setting);
}

void FontApplication::SaveConfig()
{
    // The settings folder is made if it is missing, so the first save on a fresh account works.
    BString path;
    if (!find_settings_file(true, &path))
        return;
    if (controls.font_view != nullptr)
        controls.font_view->StoreSetting(&current_setting);
    current_setting.name = kDefaultSettingName;
    write_setting_file(path, current_setting);
}

void FontApplication::InitTranslators()
{
    fill_translator_catalogue(&picture_export.Catalogue());
}
