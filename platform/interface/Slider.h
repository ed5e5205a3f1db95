// BSlider: a bar with a thumb that sets a value in a range. Dragging sends the modification
// message as the value changes and the model message on release; an arrow key or a wheel notch
// that changes the value sends the model message once. Horizontal sliders only are drawn and
// tracked; a vertical one is laid out the same way.
#pragma once

#include <Control.h>
#include <InterfaceDefs.h>
#include <String.h>

enum hash_mark_location {
    B_HASH_MARKS_NONE = 0,
    B_HASH_MARKS_TOP = 1,
    B_HASH_MARKS_LEFT = 1,
    B_HASH_MARKS_BOTTOM = 2,
    B_HASH_MARKS_RIGHT = 2,
    B_HASH_MARKS_BOTH = 3
};

enum thumb_style {
    B_BLOCK_THUMB,
    B_TRIANGLE_THUMB
};

class BSlider : public BControl {
public:
    BSlider(BRect frame, const char* name, const char* label, BMessage* message, int32 minValue,
        int32 maxValue, thumb_style thumbType = B_BLOCK_THUMB,
        uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
        uint32 flags = B_FRAME_EVENTS | B_WILL_DRAW | B_NAVIGABLE);
    BSlider(BRect frame, const char* name, const char* label, BMessage* message, int32 minValue,
        int32 maxValue, orientation posture, thumb_style thumbType = B_BLOCK_THUMB,
        uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
        uint32 flags = B_FRAME_EVENTS | B_WILL_DRAW | B_NAVIGABLE);
    ~BSlider() override;

    void SetValue(int32 value) override;   // clamped to the range
    void GetLimits(int32* minimum, int32* maximum) const;
    virtual void SetLimits(int32 minimum, int32 maximum);
    virtual void SetPosition(float position);   // 0..1 of the range
    float Position() const;

    virtual void SetLimitLabels(const char* minLabel, const char* maxLabel);   // copied
    const char* MinLimitLabel() const;
    const char* MaxLimitLabel() const;
    virtual void SetHashMarks(hash_mark_location where);
    hash_mark_location HashMarks() const;
    virtual void SetHashMarkCount(int32 count);
    int32 HashMarkCount() const;
    virtual void SetStyle(thumb_style style);
    thumb_style Style() const;
    orientation Orientation() const;
    virtual void SetKeyIncrementValue(int32 increment);
    int32 KeyIncrementValue() const;

    // Sent while the thumb moves under the pointer; adopted, NULL removes it.
    virtual void SetModificationMessage(BMessage* message);
    BMessage* ModificationMessage() const;

    virtual void GetPreferredSize(float* width, float* height);

    // Where the parts lie, in the slider's own coordinates: the bar, the thumb at the current
    // value, and the strip that holds the marks (the whole slider for B_HASH_MARKS_BOTH).
    BRect BarFrame() const;
    BRect ThumbFrame() const;
    BRect HashMarksFrame() const;
    // The value whose thumb is centred on point's x (slider coordinates), clamped to the range.
    virtual int32 ValueForPoint(BPoint point) const;

    // BView hooks
    void Draw(BRect updateRect) override;
    void AttachedToWindow() override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MessageReceived(BMessage* message) override;   // the wheel
    void FrameResized(float width, float height) override;

private:
    struct Layout;
    Layout ComputeLayout() const;
    float ThumbCentre(const Layout& layout, int32 value) const;
    void TrackTo(BPoint where);
    void StepBy(int32 delta);   // keys and wheel: clamps, redraws and invokes when it changed
    void DrawHashMarks(const Layout& layout);
    void DrawThumb(const Layout& layout);

    int32 fMin;
    int32 fMax;
    orientation fOrientation;
    thumb_style fStyle;
    BString fMinLabel;
    BString fMaxLabel;
    bool fHasLimitLabels;
    hash_mark_location fHashMarks;
    int32 fHashMarkCount;
    int32 fKeyIncrement;
    BMessage* fModificationMessage;
    bool fTracking;
    float fGrabOffset;   // pointer x minus the thumb's centre while dragging
};
