// BMenuItem: one labelled entry of a menu; invoking it sends its message to its target.
#pragma once

#include <Invoker.h>
#include <Rect.h>
#include <String.h>

class BAccessible;
class BMenu;

namespace kit::interface {
class MenuAccess;
}

class BMenuItem : public BInvoker {
public:
    // The label is copied, the message adopted. The shortcut is a character typed with the
    // command key (and the given modifiers).
    BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
    BMenuItem(BMenu* submenu, BMessage* message = NULL);   // takes the submenu
    ~BMenuItem() override;                                 // deletes its submenu

    virtual void SetLabel(const char* label);
    const char* Label() const;
    virtual void SetMarked(bool marked);
    bool IsMarked() const;
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const;
    virtual void SetShortcut(char shortcut, uint32 modifiers);
    char Shortcut(uint32* modifiers = NULL) const;
    BMenu* Submenu() const;
    BMenu* Menu() const;   // the menu holding the item

    BRect Frame() const;       // in its menu's coordinates
    bool IsSelected() const;   // highlighted in an open menu

    // Only an enabled item in an enabled branch is invoked. It marks itself in a radio menu and
    // sends a copy of its message with "when", "source" and "index" (its place in its menu); an
    // item with no target in a window's menu bar sends to that window.
    status_t Invoke(BMessage* message = NULL) override;

protected:
    const void* InvokeSource() const override;
    virtual void GetContentSize(float* width, float* height);   // the label's
    virtual void DrawContent();   // the label at the pen, high colour set
    virtual void Draw();          // background, content, mark, shortcut, submenu arrow

private:
    friend class BMenu;
    friend class kit::interface::MenuAccess;

    BString fLabel;
    BMenu* fSubmenu;
    BMenu* fSuper;
    char fShortcut;
    uint32 fModifiers;
    bool fMarked;
    bool fEnabled;
    BRect fFrame;
    bool fEverMarked = false;              // shown a mark once: a choice that is on or off
    BAccessible* fAccessible = NULL;       // what assistive technology reads; made when asked
};

class BSeparatorItem : public BMenuItem {
public:
    BSeparatorItem();
    void SetEnabled(bool enabled) override;   // a separator is never enabled

protected:
    void GetContentSize(float* width, float* height) override;
    void Draw() override;   // a line across the menu
};
