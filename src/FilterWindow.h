// FilterWindow: a small floating window above the list that narrows it as the user types: a
// name field, a "Script :" menu and a "Monospace only" box. Closing it (or Escape) shows every
// row of the list again.
#pragma once

#include <map>

#include <Messenger.h>
#include <Window.h>

#include "FontFilter.h"
#include "FontCatalogue.h"

class BCheckBox;
class BMenuField;
class BTextView;
class FontView;

class FilterWindow : public BWindow {
public:
    // Hidden until Open; source is the list the filter narrows (the application's).
    FilterWindow(FontView* view, FontList* source);

    // Application thread. Shows the window above the list with empty fields, or brings it
    // forward with what it holds; the name field takes the keyboard.
    void Open();
    // Application thread. Another list to narrow (the hiragana option chose it): filtered as
    // the fields say while the window is open, else shown as it is.
    void SetSourceList(FontList* source);
    // Hides the window and shows the whole list again. Window locked.
    void Close();

    bool QuitRequested() override;   // the close box closes, the window stays for next time
    void MessageReceived(BMessage* message) override;
    void DispatchMessage(BMessage* message, BHandler* handler) override;   // Escape closes

    // For tests; window locked.
    BTextView* NameField() const { return fName; }
    BMenuField* ScriptField() const { return fScript; }
    BCheckBox* MonospaceBox() const { return fMonospace; }

private:
    FontFilterQuery CurrentQuery() const;
    void ResetFields();
    void Refilter();
    void ShowList(const FontFilterQuery& query);
    const FontFilter& FilterFor(const FontList* list);

    FontView* fView;
    BMessenger fViewMessenger;   // locks the list's window, and fails once it is gone
    FontList* fSource;
    std::map<const FontList*, FontFilter> fFilters;   // read once per list, under the list's lock
    FontFilterQuery fShown;      // what the list shows now
    BTextView* fName;
    BMenuField* fScript;
    BCheckBox* fMonospace;
};
