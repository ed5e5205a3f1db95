// BScrollBar: a bar that shows and sets how far its target view is scrolled.
#pragma once

#include <memory>

#include <InterfaceDefs.h>
#include <View.h>

namespace kit::interface {
class RepeatTimer;
}

class BScrollBar : public BView {
public:
    // The bar starts at value 0 with steps 1 and 10. Horizontal bars follow the left, right
    // and bottom edges of their parent, vertical bars the top, bottom and right edges.
    BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
        orientation posture);
    ~BScrollBar() override;   // the target forgets the bar

    // Window thread, window locked (or unattached). SetValue clamps to the range, calls
    // ValueChanged (even when nothing changed) and redraws the knob.
    void SetValue(float value);
    float Value() const;
    // Clamps the current value into the new range; min == max == 0 disables the bar.
    void SetRange(float min, float max);
    void GetRange(float* min, float* max) const;
    void SetSteps(float smallStep, float largeStep);   // arrows, and paging in the trough
    void GetSteps(float* smallStep, float* largeStep) const;
    // Visible part over the whole, 0 to 1; sets the knob's length. Until it is set the
    // knob's length follows the target's visible size against the range.
    void SetProportion(float proportion);
    float Proportion() const;

    void SetTarget(BView* target);   // NULL: none
    BView* Target() const;
    orientation Orientation() const;

    // Scrolls the target so that value is its bounds' left (horizontal) or top (vertical).
    virtual void ValueChanged(float newValue);

    // BView hooks. A press keeps the pointer's events until the release: the knob follows
    // the pointer; a held arrow steps and the trough pages toward the pointer, repeating.
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MouseUp(BPoint where) override;
    void MessageReceived(BMessage* message) override;
    void AttachedToWindow() override;
    void DetachedFromWindow() override;
    void FrameResized(float width, float height) override;

    // Knob geometry along the bar, in bar coordinates (for drawing, hit tests and tests).
    BRect KnobFrame() const;
    BRect TroughFrame() const;   // between the arrows

private:
    float EffectiveProportion() const;
    float ValueForKnobStart(float start) const;
    int32 PartAt(BPoint where) const;
    void DragKnobTo(BPoint where);
    void Step(bool first);
    void StopTracking();

    BView* fTarget;
    orientation fOrientation;
    float fMin;
    float fMax;
    float fValue;
    float fSmallStep;
    float fLargeStep;
    float fProportion;   // < 0: not set
    int32 fPressed;      // the part a held button pressed: 0 none
    float fGrab;         // where along the knob it was taken
    BPoint fPointer;     // the pointer while the button is held
    std::unique_ptr<kit::interface::RepeatTimer> fRepeat;   // while an arrow or the trough is held
};
