// BMenuItem: one labelled entry of a menu; invoking it sends its message to its target.
#pragma once

#include <Invoker.h>
#include <String.h>

class BMenu;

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

    // Adds "when", "source" and "index" (the item's place in its menu).
    status_t Invoke(BMessage* message = NULL) override;

protected:
    const void* InvokeSource() const override;

private:
    friend class BMenu;

    BString fLabel;
    BMenu* fSubmenu;
    BMenu* fSuper;
    char fShortcut;
    uint32 fModifiers;
    bool fMarked;
    bool fEnabled;
};

class BSeparatorItem : public BMenuItem {
public:
    BSeparatorItem();
    void SetEnabled(bool enabled) override;   // a separator is never enabled
};
