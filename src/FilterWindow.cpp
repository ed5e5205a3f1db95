// The filter window: its fields and how a change narrows the list.
#include "FilterWindow.h"

#include <AppDefs.h>
#include <Catalog.h>
#include <CheckBox.h>
#include <InterfaceDefs.h>
#include <Menu.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <PopUpMenu.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <StringView.h>
#include <TextView.h>

#include "FontView.h"

namespace {

const uint32 kMsgFilterChanged = 'gwFC';

const BRect kWindowFrame(0, 0, 299, 91);

// The name field: one line whose every edit asks the window to filter again, so the list
// narrows with each keystroke (a paste, a cut and an undo too).
class FilterNameField : public BTextView {
public:
    explicit FilterNameField(BRect frame)
        : BTextView(frame, "filter_name", frame.OffsetToCopy(0, 0).InsetByCopy(3, 2),
              B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE)
    {
        SetWordWrap(false);
    }

    void KeyDown(const char* bytes, int32 numBytes) override
    {
        if (numBytes == 1 && bytes[0] == B_ENTER)
            return;   // every keystroke filters already: Enter has nothing left to do
        BTextView::KeyDown(bytes, numBytes);
    }

    void MakeFocus(bool focus) override
    {
        BTextView::MakeFocus(focus);
        if (BScrollView* frame = dynamic_cast<BScrollView*>(Parent()))
            frame->SetBorderHighlighted(focus);
    }

protected:
    void InsertText(const char* text, int32 length, int32 offset) override
    {
        std::string line;
        for (int32 i = 0; i < length; i++) {
            if (text[i] != '\n' && text[i] != '\r')
                line += text[i];
        }
        if (line.empty())
            return;
        BTextView::InsertText(line.data(), int32(line.size()), offset);
        Changed();
    }

    void DeleteText(int32 fromOffset, int32 toOffset) override
    {
        BTextView::DeleteText(fromOffset, toOffset);
        Changed();
    }

private:
    void Changed()
    {
        if (Window() != nullptr)
            Window()->PostMessage(kMsgFilterChanged);
    }
};

BMenu* BuildScriptMenu()
{
    BPopUpMenu* menu = new BPopUpMenu("filter_script_menu");
    menu->SetRadioMode(true);
    menu->SetLabelFromMarked(true);
    for (int32 script = 0; script < kScriptCount; script++) {
        BMessage* message = new BMessage(kMsgFilterChanged);
        message->AddInt32("script", script);
        menu->AddItem(new BMenuItem(B_TRANSLATE_NOCOLLECT(filter_script_name(script)), message));
    }
    menu->ItemAt(kAnyScript)->SetMarked(true);
    return menu;
}

} // namespace

FilterWindow::FilterWindow(FontView* view, FontList* source)
    : BWindow(kWindowFrame, B_TRANSLATE("Filter"), B_FLOATING_WINDOW_LOOK, B_FLOATING_APP_WINDOW_FEEL,
          B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_WILL_ACCEPT_FIRST_CLICK | B_ASYNCHRONOUS_CONTROLS,
          B_CURRENT_WORKSPACE),
      fView(view),
      fViewMessenger(view),
      fSource(source),
      fName(nullptr),
      fScript(nullptr),
      fMonospace(nullptr)
{
    BView* panel = new BView(Bounds(), "filter_panel", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    AddChild(panel);

    panel->AddChild(new BStringView(BRect(10, 10, 59, 28), "filter_name_label", B_TRANSLATE("Name :")));
    fName = new FilterNameField(BRect(62, 10, 287, 27));
    panel->AddChild(new BScrollView("filter_name_frame", fName, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP,
        0, false, false, B_FANCY_BORDER));

    fScript = new BMenuField(BRect(10, 36, 230, 56), "filter_script", B_TRANSLATE("Script :"), BuildScriptMenu());
    fScript->SetDivider(52);
    fScript->Menu()->SetTargetForItems(this);
    panel->AddChild(fScript);

    fMonospace = new BCheckBox(BRect(10, 64, 230, 82), "filter_monospace", B_TRANSLATE("Monospace only"),
        new BMessage(kMsgFilterChanged));
    panel->AddChild(fMonospace);
    fMonospace->SetTarget(this);

}

void FilterWindow::Open()
{
    if (!Lock())
        return;
    if (IsHidden()) {
        ResetFields();
        // Above the list's top right corner, where it hides the fewest samples.
        if (fViewMessenger.LockTarget()) {
            BRect bounds = fView->Bounds();
            BPoint corner(bounds.right - Frame().Width() - 24, bounds.top + 8);
            fView->ConvertToScreen(&corner);
            MoveTo(corner);
            fView->UnlockLooper();
        }
        Show();
    }
    Activate(true);
    fName->MakeFocus(true);
    fName->SelectAll();
    Unlock();
}

void FilterWindow::SetSourceList(FontList* source)
{
    if (!Lock())
        return;
    fSource = source;
    fFilters.erase(source);   // a list given again may have changed (fonts were installed)
    if (IsHidden()) {
        // Closed, the filter is out of the way: the list shows as the option alone would.
        fView->SetFonts(*source);
    } else {
        ShowList(CurrentQuery());
    }
    Unlock();
}

void FilterWindow::Close()
{
    if (IsHidden())
        return;
    Hide();
    ResetFields();
    ShowList(FontFilterQuery());
}

bool FilterWindow::QuitRequested()
{
    Close();
    return false;
}

void FilterWindow::MessageReceived(BMessage* message)
{
    switch (message->what) {
        case kMsgFilterChanged:
            Refilter();
            break;
        default:
            BWindow::MessageReceived(message);
            break;
    }
}

void FilterWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (message->what == B_KEY_DOWN) {
        const char* bytes = "";
        int32 modifiers = 0, rawChar = 0;
        message->FindString("bytes", &bytes);
        message->FindInt32("modifiers", &modifiers);
        message->FindInt32("raw_char", &rawChar);
        if ((modifiers & B_COMMAND_KEY) == 0 && bytes[0] == B_ESCAPE && bytes[1] == '\0') {
            Close();
            return;
        }
        // Ctrl+F again, here: back to the name, all of it selected for a new one. At once, so
        // that the keys typed next go there too.
        if ((modifiers & B_COMMAND_KEY) != 0 && (rawChar == 'f' || rawChar == 'F')) {
            fName->MakeFocus(true);
            fName->SelectAll();
            return;
        }
    }
    BWindow::DispatchMessage(message, handler);
}

FontFilterQuery FilterWindow::CurrentQuery() const
{
    FontFilterQuery query;
    query.text = fName->Text();
    BMenuItem* marked = fScript->Menu()->FindMarked();
    query.script = marked != nullptr ? fScript->Menu()->IndexOf(marked) : kAnyScript;
    query.monospace_only = fMonospace->Value() != B_CONTROL_OFF;
    return query;
}

void FilterWindow::ResetFields()
{
    fName->SetText("");   // sends nothing: only the user's edits filter
    if (BMenuItem* any = fScript->Menu()->ItemAt(kAnyScript))
        any->SetMarked(true);
    fMonospace->SetValue(B_CONTROL_OFF);
}

void FilterWindow::Refilter()
{
    // An edit that changes nothing the filter sees (a selection replaced by the same text, the
    // second half of a replacement) leaves the list alone.
    FontFilterQuery query = CurrentQuery();
    if (query != fShown)
        ShowList(query);
}

// The filter window's lock is held; the list's is taken inside it, never the other way round.
void FilterWindow::ShowList(const FontFilterQuery& query)
{
    // The list's window is gone at quit, and the fonts with it.
    if (fSource == nullptr || !fViewMessenger.LockTarget())
        return;
    FontList shown;
    if (query.IsEmpty())
        shown = *fSource;
    else
        FilterFor(fSource).Apply(query, &shown);
    // The antialiasing option changes only the fonts shown when it is chosen: rows coming back
    // take the list's state now, as those that stayed have it.
    const bool disabled = fView->IsAntialiasingEnabled();   // true while antialiasing is off
    for (BFont* font : shown) {
        uint32 flags = font->Flags();
        font->SetFlags(disabled ? flags | B_DISABLE_ANTIALIASING : flags & ~uint32(B_DISABLE_ANTIALIASING));
    }
    fView->SetFonts(shown);
    // Another row count: the bar's range follows, and the list starts again at its top.
    fView->AdjustScrollRanges();
    if (BScrollView* scrollView = dynamic_cast<BScrollView*>(fView->Parent())) {
        if (BScrollBar* bar = scrollView->ScrollBar(B_VERTICAL)) {
            float min = 0, max = 0;
            bar->GetRange(&min, &max);
            bar->SetValue(min);
        }
    }
    fView->UnlockLooper();
    fShown = query;
}

// Called with the list's window locked: the fonts' names are read while no one can free them.
const FontFilter& FilterWindow::FilterFor(const FontList* list)
{
    auto found = fFilters.find(list);
    if (found != fFilters.end())
        return found->second;
    FontFilter& filter = fFilters[list];
    filter.Build(*list);
    return filter;
}
