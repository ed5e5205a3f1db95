// BPictureButton: the pictures and behaviour; tracking follows.

#include <PictureButton.h>

#include <Picture.h>

BPictureButton::BPictureButton(BRect frame, const char* name, BPicture* off, BPicture* on,
    BMessage* message, uint32 behavior, uint32 resizingMode, uint32 flags)
    : BControl(frame, name, nullptr, message, resizingMode, flags),
      fEnabledOff(nullptr),
      fEnabledOn(nullptr),
      fDisabledOff(nullptr),
      fDisabledOn(nullptr),
      fBehavior(behavior),
      fTracking(false)
{
    Replace(&fEnabledOff, off);
    Replace(&fEnabledOn, on);
}

BPictureButton::~BPictureButton()
{
    delete fEnabledOff;
    delete fEnabledOn;
    delete fDisabledOff;
    delete fDisabledOn;
}

void BPictureButton::Replace(BPicture** slot, const BPicture* picture)
{
    delete *slot;
    *slot = picture != nullptr ? new BPicture(*picture) : nullptr;
}

void BPictureButton::SetEnabledOn(BPicture* on) { Replace(&fEnabledOn, on); }
void BPictureButton::SetEnabledOff(BPicture* off) { Replace(&fEnabledOff, off); }
void BPictureButton::SetDisabledOn(BPicture* on) { Replace(&fDisabledOn, on); }
void BPictureButton::SetDisabledOff(BPicture* off) { Replace(&fDisabledOff, off); }
BPicture* BPictureButton::EnabledOn() const { return fEnabledOn; }
BPicture* BPictureButton::EnabledOff() const { return fEnabledOff; }
BPicture* BPictureButton::DisabledOn() const { return fDisabledOn; }
BPicture* BPictureButton::DisabledOff() const { return fDisabledOff; }

void BPictureButton::SetBehavior(uint32 behavior)
{
    fBehavior = behavior;
}

uint32 BPictureButton::Behavior() const
{
    return fBehavior;
}

void BPictureButton::Draw(BRect)
{
    const BPicture* face = Value() == B_CONTROL_ON ? fEnabledOn : fEnabledOff;
    if (face != nullptr)
        DrawPicture(face, BPoint(0, 0));
}

void BPictureButton::MouseDown(BPoint) {}

void BPictureButton::MouseMoved(BPoint, uint32, const BMessage*) {}

void BPictureButton::MouseUp(BPoint) {}

void BPictureButton::KeyDown(const char* bytes, int32 numBytes)
{
    BControl::KeyDown(bytes, numBytes);
}
