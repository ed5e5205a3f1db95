// BMenuField: a label and a menu in a small bar; a click pops the menu up.
#pragma once

#include <InterfaceDefs.h>
#include <String.h>
#include <View.h>

class BMenu;
class BMenuBar;
class BMenuItem;

class BMenuField : public BView {
public:
    // The field takes the menu and puts it in a menu bar of its own.
    BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
        uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
        uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    BMenuField(BRect frame, const char* name, const char* label, BMenu* menu, bool fixedSize,
        uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
        uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
    ~BMenuField() override;

    BMenu* Menu() const;
    BMenuBar* MenuBar() const;
    BMenuItem* MenuItem() const;   // the bar's item, labelled from the marked item

    virtual void SetLabel(const char* label);   // copied
    const char* Label() const;                  // NULL when there is none
    virtual void SetDivider(float dividingLine);   // the field's own coordinates
    float Divider() const;
    virtual void SetAlignment(alignment label);
    alignment Alignment() const;
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const;

    // BView hooks
    void Draw(BRect updateRect) override;
    void AttachedToWindow() override;   // takes the parent's view colour
    void MouseDown(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MakeFocus(bool focus = true) override;
    void FrameResized(float width, float height) override;

private:
    void LayOutBar();

    BString fLabel;
    bool fHasLabel;
    BMenu* fMenu;
    BMenuBar* fBar;
    float fDivider;
    alignment fAlignment;
    bool fEnabled;
    bool fFixedSize;
};
