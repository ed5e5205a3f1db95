// BControl: a view that holds a value and sends its message when invoked.
#pragma once

#include <Invoker.h>
#include <String.h>
#include <View.h>

enum {
    B_CONTROL_OFF = 0,
    B_CONTROL_ON = 1
};

class BControl : public BView, public BInvoker {
public:
    // The label is copied; the message is adopted (deleted with the control).
    BControl(BRect frame, const char* name, const char* label, BMessage* message,
        uint32 resizingMode, uint32 flags);
    ~BControl() override;

    // BView hooks
    void AttachedToWindow() override;   // takes the parent's view colour; targets the window if untargeted
    void MakeFocus(bool focus = true) override;   // redraws, so the focus mark comes and goes

    virtual void SetLabel(const char* label);   // redraws only when it differs
    const char* Label() const;                  // NULL when there is none
    virtual void SetValue(int32 value);         // redraws only when it changes
    int32 Value() const;
    virtual void SetEnabled(bool enabled);
    bool IsEnabled() const;

    // Sends a copy of the message (or of Message()) with "when", "source" and "be:value".
    status_t Invoke(BMessage* message = NULL) override;

protected:
    const void* InvokeSource() const override;

private:
    BString fLabel;
    bool fHasLabel;
    int32 fValue;
    bool fEnabled;
};
