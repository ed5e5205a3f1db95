// FontView: the scrolling list of installed fonts, one row per font: the family and style
// names, then the sample text in the row's own font, with optional guide lines.
#ifndef FONT_VIEW_H
#define FONT_VIEW_H

#include <memory>
#include <string>

#include <Control.h>
#include <Font.h>
#include <GraphicsDefs.h>

#include "FamilyPrefixIndex.h"
#include "FontCatalogue.h"

class BAccessible;
class BBitmap;
class BMenuItem;
class BMessageRunner;
class BPopUpMenu;
class BScrollView;
class FontDisplaySetting;
class PictureExport;

class FontView : public BControl {
public:
    // The view keeps its own copy of the list; the fonts stay the application's.
    FontView(BRect frame, const char* name, const char* label, BMessage* message, FontList& fonts);
    ~FontView() override;

    // BView hooks
    void MessageReceived(BMessage* message) override;
    void AttachedToWindow() override;
    void Draw(BRect update) override;
    void MouseDown(BPoint where) override;
    void FrameMoved(BPoint where) override;
    void FrameResized(float width, float height) override;
    void TargetedByScrollView(BScrollView* scrollView) override;
    // Keyboard: the current row and finding a family by typing its first letters.
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MakeFocus(bool focus = true) override;
    void ScrollTo(BPoint where) override;
    using BView::ScrollTo;

    // Application thread; each takes the window lock while the view is in a window.
    virtual void ApplySetting(FontDisplaySetting* setting);
    virtual void StoreSetting(FontDisplaySetting* setting);
    virtual void DrawAnFontItem(int32 index);   // window thread, window locked
    virtual void SetText(const char* text);     // copied
    virtual void SetFGColor(rgb_color color);
    virtual void SetBGColor(rgb_color color);
    virtual char* Text();                       // the view's own; valid until the next SetText
    virtual void SetTextFontSize(int32 size);   // keeps the top row where it is
    virtual void SetFonts(FontList& list);
    virtual void AdjustScrollRanges();
    virtual void SetPopUpMenu(BPopUpMenu* menu);   // takes the menu
    virtual int32 GetFontIndexOnLocation(BPoint where);
    virtual BFont* GetFontByIndex(int32 index);
    virtual void DisableAntialiasing(bool disable);
    virtual bool IsAntialiasingEnabled();       // true while antialiasing is off
    virtual void SetFontDrawingMode(int32 mode);
    virtual int32 FontDrawingMode();
    virtual BRect GetBoundsByIndex(int32 index);
    virtual bool MouseDownToDrag(BPoint where);
    virtual BBitmap* CreateStringBitmap(BFont* font, BRect bounds, char* text, rgb_color fg,
        rgb_color bg, BPoint baseline, bool alpha);   // the caller owns the bitmap
    virtual void ActionCopy(BMessage* request);
    virtual void SetDnDOutputFormat(const char* format);

    // The full picture of a row as a drop delivers it, measured and drawn with the view's
    // state now; the caller owns it. Null for a row without a font. Window locked.
    BBitmap* CreateSamplePicture(int32 index);

    // The export that the drags offer the formats of and the drops are answered by; the view
    // only reads it. Set before the view is shown; until then drags offer only a file.
    void SetPictureExport(const PictureExport* pictures);

    // The popup's item for a face that is shown but not installed ("Install"): it is added at
    // the end of the popup only while such a face's popup is open. The view takes it.
    void SetInstallItem(BMenuItem* item);
    // Makes index the keyboard's row and scrolls it to the top, as far as the list goes.
    void ShowRow(int32 index);
    // Sends a popup item's message for the row at index, as choosing it in the popup does.
    void SendPopUpChoice(BMenuItem* item, int32 index);

    // Read-only state, for the application and for tests.
    int32 ItemHeight() const { return item_height; }
    int32 TextFontSize() const { return text_font_size; }
    int32 FontCount() const { return font_count; }
    int32 HighlightedIndex() const { return highlighted_index; }
    rgb_color FGColor() const { return fg_color; }
    rgb_color BGColor() const { return bg_color; }
    double SampleLeft() const { return sample_left; }
    const char* DnDOutputFormat() const { return dnd_output_format.c_str(); }
    BPopUpMenu* PopUpMenu() const { return popup_menu; }
    int32 CurrentIndex() const { return current_index; }    // the keyboard's row, -1 for none
    const std::string& TypedPrefix() const { return typed_prefix; }
    bool TypedPrefixFound() const { return !prefix_not_found; }
    bool OverlayShown() const { return overlay_shown; }

protected:
    // Assistive technology reads the rows as list items, made only when asked for
    // (FontViewAccessible.cpp).
    BAccessible* CreateAccessible() override;
    void RowSelectionChanged(int32 oldIndex, int32 newIndex);

    FontList fonts;
    int32 font_count;
    BScrollView* scroll_view;
    char* text;
    int32 item_height;
    int32 text_font_size;
    int32 font_drawing_mode;
    bool antialiasing_disabled;
    int32 highlighted_index;
    BPopUpMenu* popup_menu;
    rgb_color fg_color;
    rgb_color bg_color;
    double sample_left;
    BBitmap* background_image;
    std::string dnd_output_format;

    // Keyboard state, window thread only (the setters reset it under the window lock).
    int32 current_index;
    std::string typed_prefix;
    bigtime_t last_key_when;
    bool prefix_not_found;
    bool overlay_shown;
    bigtime_t overlay_timeout;   // how long the typed text stays up; B_INFINITE_TIMEOUT: until cleared
    int32 overlay_serial;        // tells a stale timer's message from the current one
    BRect overlay_drawn;         // where the overlay was last drawn, to wipe it when it moves
    std::unique_ptr<BMessageRunner> overlay_timer;
    FamilyPrefixIndex family_index;
    bool family_index_built;
    std::unique_ptr<BMenuItem> install_item;   // in popup_menu only while it is open
    const PictureExport* picture_export;

private:
    BBitmap* CreateDeliveredPicture(BFont* font, BRect bounds, BPoint edgeOffset);
    const PictureExport& Pictures() const;
    void DrawNoFontsMessage();
    void DrawStyleName(BFont* font, const char* style, int32 row, float nameY);

    bool HandleNavigationKey(char key);
    void TypeAhead(const char* bytes, bigtime_t when);
    void ClearTypeAhead();
    void SetCurrentIndex(int32 index);   // redraws both rows and scrolls the new one into view
    void ScrollIndexIntoView(int32 index);
    void InvalidateRow(int32 index);
    int32 PageRows();
    BRect OverlayRect();
    void InvalidateOverlay();
    void DrawFocusMark();
    void DrawOverlay();

    bool LockIfAttached();     // false when the view is in a window that cannot be locked
    void UnlockIfAttached();
};

#endif // FONT_VIEW_H
