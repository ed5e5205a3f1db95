// The Glyphwise unit: the application object, which owns the program's state (the font
// catalogue, the picture export, the current setting) and dispatches every command.
#pragma once

#include <string>
#include <vector>

#include <Application.h>
#include <Font.h>
#include <Messenger.h>
#include <SupportDefs.h>

#include "FontCatalogue.h"
#include "FontDisplaySetting.h"
#include "MainWindowLayout.h"
#include "PictureExport.h"

class BView;
class FilterWindow;
class FontView;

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

    // What the application holds, for tests: the list's view, the fonts, the setting last
    // loaded or saved, the translators, the filter window once opened, the window's controls.
    FontView* ListView() const { return controls.font_view; }
    FontCatalogue& Fonts() { return font_catalogue; }
    const FontDisplaySetting& CurrentSetting() const { return current_setting; }
    PictureExport& Pictures() { return picture_export; }
    FilterWindow* Filter() const { return filter_window; }
    const MainWindowControls& Controls() const { return controls; }

private:
    // The command handlers of MessageReceived.
    void ChangeSizeFromField(uint32 command);
    void ChangeSizeFromSlider();
    void ToggleOption(BMessage* message);
    void ToggleChooser(bool foreground);
    void ChangeColor(bool foreground);

    // Font files: installing them and showing what changed.
    status_t InstallFiles(const std::vector<BString>& sources, std::vector<BString>* installed);
    void RefreshFontLists();
    void ShowFirstFaceOf(const std::vector<BString>& files);

    MainWindowControls controls;
    FontCatalogue font_catalogue;
    FontDisplaySetting current_setting;
    PictureExport picture_export;
    BMessenger main_window;   // to close the window before its fonts are freed
    FilterWindow* filter_window = nullptr;   // made when first opened
    FontList* listed_fonts = nullptr;        // the list the hiragana option chose; null: all fonts
    bool showing_hiragana = false;           // the view shows the hiragana list
};

extern FontApplication* myApp;   // set by main once the constructor has returned
