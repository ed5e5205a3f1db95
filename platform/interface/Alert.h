// BAlert: a modal panel with a message, an icon and up to three buttons. Create it with new;
// it deletes itself when it closes.
#pragma once

#include <memory>

#include <Window.h>

class BButton;
class BInvoker;
class BTextView;

enum alert_type {
    B_EMPTY_ALERT = 0,
    B_INFO_ALERT,
    B_IDEA_ALERT,
    B_WARNING_ALERT,
    B_STOP_ALERT
};

enum button_width {
    B_WIDTH_AS_USUAL,
    B_WIDTH_FIXED,
    B_WIDTH_FROM_WIDEST,
    B_WIDTH_FROM_LABEL
};

enum button_spacing {
    B_EVEN_SPACING = 0,
    B_OFFSET_SPACING
};

namespace kit::interface {
struct AlertResult;
}

class BAlert : public BWindow {
public:
    // Buttons are indexed 0, 1, 2 from left to right; the last one is the default (Enter).
    BAlert(const char* title, const char* text, const char* button0, const char* button1 = NULL,
        const char* button2 = NULL, button_width width = B_WIDTH_AS_USUAL,
        alert_type type = B_INFO_ALERT);
    BAlert(const char* title, const char* text, const char* button0, const char* button1,
        const char* button2, button_width width, button_spacing spacing,
        alert_type type = B_INFO_ALERT);
    ~BAlert() override;

    // Shows the alert and waits until a button is pressed; returns its index, or -1 when the
    // alert was asked to quit. The alert is gone when Go() returns. Any thread but the
    // alert's own; a window thread that calls it keeps drawing its window meanwhile.
    int32 Go();
    // Returns at once; the index arrives as int32 "which" in a copy of the invoker's message.
    status_t Go(BInvoker* invoker);

    void SetShortcut(int32 index, char key);
    char Shortcut(int32 index) const;
    BButton* ButtonAt(int32 index) const;
    BTextView* TextView() const;   // the alert's; adjust it, never delete it
    alert_type Type() const;

    // BLooper / BWindow hooks
    void DispatchMessage(BMessage* message, BHandler* handler) override;
    void MessageReceived(BMessage* message) override;
    bool QuitRequested() override;

    static BPoint AlertPosition(float width, float height);

private:
    void Init(const char* text, const char* const labels[3], button_width width,
        button_spacing spacing, alert_type type);
    void Layout();
    void Finish(int32 which);

    BTextView* fTextView;
    BButton* fButtons[3];
    char fShortcuts[3];
    int32 fButtonCount;
    alert_type fType;
    button_width fButtonWidth;
    button_spacing fSpacing;
    BView* fMaster;
    std::shared_ptr<kit::interface::AlertResult> fResult;
};
