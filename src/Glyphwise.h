// The Glyphwise unit: program entry, the application object, and the font catalogue helpers.
#pragma once

#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <Application.h>
#include <Messenger.h>
#include <Font.h>
#include <SupportDefs.h>

#include "FontDisplaySetting.h"

// A font list: font handles in enumeration order. Whoever fills it owns the fonts in it.
typedef std::vector<BFont*> FontList;

// Appends one new font per installed family/style pair, family by family in the font list's
// order. Returns the number of families the platform reported.
int32 count_fonts2(FontList& list);
// The same walk, keeping only the fonts that cover the hiragana block; prints one verdict
// per style, with no line breaks. The fonts are new objects, never shared with another list.
int32 count_fonts_only_japanese(FontList& list);

// Whether the font covers the Japanese hiragana block: the test of the hiragana list.
bool covers_hiragana(const BFont* font);

// The text of the font information report for one font and the current sample text.
// Returns a static buffer that the next call overwrites; application thread only.
const char* build_font_info_report(const BFont* font, const char* sampleText);

class BColorControl;
class BMenu;
class BMenuField;
class BPicture;
class BSlider;
class BTextControl;
class BView;
class BWindow;
class ColorView;
class FilterWindow;
class FontView;

// Output MIME type -> (translator id, output type code), kept in byte order of the type.
typedef std::multimap<std::string, std::pair<uint32, int32>> TranslatorCatalogue;

// Reads the saved setting named "__default_setting__" from the settings file into setting, as
// the application does at start-up; without a file setting keeps what it holds.
void load_saved_setting(FontDisplaySetting* setting);
// Records every output format of every translator that reads the standard bitmap format.
void fill_translator_catalogue(TranslatorCatalogue* catalogue);

class FontApplication : public BApplication {
public:
    // Builds and shows the main window. The faces of fontFiles (absolute paths of font files,
    // not installed) come first in the list, in the order given.
    explicit FontApplication(const std::vector<std::string>& fontFiles = {});
    ~FontApplication() override;   // frees both font lists and every font in them

    // BApplication hooks
    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;
    void AboutRequested() override;

    virtual void LoadConfig();
    virtual void SaveConfig();
    virtual void InitTranslators();

    // Draws a size button's bevelled face, raised or pressed, filling rect; uses the view's
    // drawing mode and pen and leaves its high colour at the last colour set.
    void drawButtonBackground(BView* view, BRect& rect, bool raised);
    // Shows the report on font in a modal alert; returns when the alert is closed.
    void DisplayFontInfo(BFont* font);
    // Puts the picture of the view's row index on the clipboard, once in each catalogue type.
    void CopyImage(int32 index);
    // Opens a window with the details of the file behind the view's row index.
    void ShowFileInfo(int32 index);
    // Opens the filter window above the list, or brings it forward.
    void OpenFilter();
    // Shows list in the view, through the filter while its window is open.
    void ShowFontList(FontList* list);
    // Opens a window with the view's row index at ten sizes.
    void OpenWaterfall(int32 index);
    // A drop of files (B_SIMPLE_DATA with "refs"): asks once, then installs every font file for
    // the user, or refuses the whole drop with an alert that says why. Returns when done.
    void InstallDroppedFiles(const BMessage* drop);
    // Installs the file behind the view's row index, a face shown but not installed.
    void InstallFace(int32 index);

    FontView* font_view;
    BTextControl* text_control;
    BTextControl* size_control;
    BSlider* size_slider;
    BMenuField* format_field;
    std::list<FontList*>* font_lists;
    FontDisplaySetting current_setting;
    ColorView* fg_color_view;
    ColorView* bg_color_view;
    BWindow* fg_color_window;
    BWindow* bg_color_window;
    BColorControl* fg_color_control;
    BColorControl* bg_color_control;
    TranslatorCatalogue translator_catalogue;
    FilterWindow* filter_window = nullptr;   // made when first opened
    FontList* listed_fonts = nullptr;        // the list the hiragana option chose; null: all fonts

private:
    void BuildMainWindow();
    void RecordButtonPictures(BPicture* pictures[4]);
    BMenu* BuildOutputFormatMenu();
    BWindow* BuildColorChooser(BWindow* mainWindow, bool foreground);

    // The command handlers of MessageReceived.
    void ChangeSizeFromField(uint32 command);
    void ChangeSizeFromSlider();
    void ToggleOption(BMessage* message);
    void ToggleChooser(bool foreground);
    void ChangeColor(bool foreground);

    // Font files: installing them and showing what changed.
    status_t InstallFiles(const std::vector<BString>& sources, std::vector<BString>* installed);
    void RefreshFontLists();
    void PutFrontFilesFirst(FontList& list);
    void ShowFirstFaceOf(const std::vector<BString>& files);

    BMessenger main_window;   // to close the window before its fonts are freed
    bool showing_hiragana = false;    // the view shows the hiragana list
    // Files whose faces come first in the lists: those opened at start-up (their installed
    // copies once installed).
    std::vector<std::string> front_files;
    // Fonts dropped from the lists when they were read again, kept until the end: a window
    // may still hold one.
    FontList retired_fonts;
};

extern FontApplication* myApp;   // set by main once the constructor has returned (atomically: windows run by then)
