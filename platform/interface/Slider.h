// BSlider: a bar with a thumb that sets a value in a range; the message goes out on release.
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
};
