// BScrollBar: a bar that shows and sets how far its target view is scrolled.
#pragma once

#include <View.h>

enum orientation {
    B_HORIZONTAL = 0,
    B_VERTICAL = 1
};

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

    // BView hooks
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void AttachedToWindow() override;
    void FrameResized(float width, float height) override;

    // Knob geometry along the bar, in bar coordinates (for drawing, hit tests and tests).
    BRect KnobFrame() const;
    BRect TroughFrame() const;   // between the arrows

private:
    float EffectiveProportion() const;
    float ValueForKnobStart(float start) const;
    void TrackKnob(BPoint where);
    void TrackRepeat(int32 part);   // arrows and trough: step while the button is held

    BView* fTarget;
    orientation fOrientation;
    float fMin;
    float fMax;
    float fValue;
    float fSmallStep;
    float fLargeStep;
    float fProportion;   // < 0: not set
    int32 fPressed;      // the part under a held button, for drawing: 0 none
};
