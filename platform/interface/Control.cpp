// BControl: label, value and the invoker behind every control.

#include <Control.h>

#include <Looper.h>
#include <Message.h>
#include <Window.h>

#include "interface/private/Accessibility.h"

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
    uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags),
      BInvoker(message, nullptr, nullptr),
      fLabel(label != nullptr ? label : ""),
      fHasLabel(label != nullptr),
      fValue(B_CONTROL_OFF),
      fEnabled(true)
{
    // No mark for user-interface text here: a control of the program's own draws its own
    // text, which shows its fonts as they are. The kit's controls that draw labels mark
    // themselves.
}

BControl::~BControl() = default;

void BControl::AttachedToWindow()
{
    if (Parent() != nullptr) {
        SetViewColor(Parent()->ViewColor());
        SetLowColor(Parent()->ViewColor());
    }
    BLooper* looper = nullptr;
    // A target set before attaching, be it a handler or only a looper, stays; the window is the
    // fallback when both are missing.
    if (Target(&looper) == nullptr && looper == nullptr && Window() != nullptr)
        SetTarget(Window());
}

void BControl::MakeFocus(bool focus)
{
    // Also called on the view losing the focus after the window has moved it on.
    BView::MakeFocus(focus);
    if (Window() != nullptr)
        Invalidate();
}

void BControl::SetLabel(const char* label)
{
    bool has = label != nullptr;
    // Text is compared only when there is a label before and after. Going from NULL to "" counts
    // as a change, since Label() then returns a different result.
    if (has == fHasLabel && (!has || fLabel == label))
        return;
    fHasLabel = has;
    fLabel = has ? label : "";
    if (Window() != nullptr)
        Invalidate();
}

const char* BControl::Label() const
{
    return fHasLabel ? fLabel.String() : nullptr;
}

void BControl::SetValue(int32 value)
{
    if (value == fValue)
        return;
    fValue = value;
    if (Window() != nullptr)
        Invalidate();
    kit::interface::AnnounceView(this, B_ACCESSIBLE_VALUE_CHANGED);
}

int32 BControl::Value() const
{
    return fValue;
}

void BControl::SetEnabled(bool enabled)
{
    if (enabled == fEnabled)
        return;
    fEnabled = enabled;
    // B_NAVIGABLE follows the enabled state, so keyboard navigation passes over a disabled
    // control.
    SetFlags(enabled ? Flags() | B_NAVIGABLE : Flags() & ~B_NAVIGABLE);
    if (Window() != nullptr)
        Invalidate();
}

bool BControl::IsEnabled() const
{
    return fEnabled;
}

status_t BControl::Invoke(BMessage* message)
{
    BMessage* model = message != nullptr ? message : Message();
    if (model == nullptr)
        return B_BAD_VALUE;
    // The value is added to a copy, so the model never holds one. Otherwise the second Invoke()
    // would find the first one's "be:value" and send it again. A "be:value" the caller put in goes
    // out as it is.
    BMessage copy(*model);
    if (!copy.HasInt32("be:value"))
        copy.AddInt32("be:value", fValue);
    return BInvoker::Invoke(&copy);
}

const void* BControl::InvokeSource() const
{
    return this;
}
