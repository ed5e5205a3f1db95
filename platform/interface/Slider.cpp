// BSlider: the value model; drawing and tracking follow.

#include <Slider.h>

#include <Message.h>

BSlider::BSlider(BRect frame, const char* name, const char* label, BMessage* message,
    int32 minValue, int32 maxValue, thumb_style thumbType, uint32 resizingMode, uint32 flags)
    : BSlider(frame, name, label, message, minValue, maxValue, B_HORIZONTAL, thumbType,
          resizingMode, flags)
{
}

BSlider::BSlider(BRect frame, const char* name, const char* label, BMessage* message,
    int32 minValue, int32 maxValue, orientation posture, thumb_style thumbType,
    uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags),
      fMin(minValue),
      fMax(maxValue),
      fOrientation(posture),
      fStyle(thumbType),
      fHasLimitLabels(false),
      fHashMarks(B_HASH_MARKS_NONE),
      fHashMarkCount(0),
      fKeyIncrement(1),
      fModificationMessage(nullptr),
      fTracking(false)
{
    BControl::SetValue(minValue);
}

BSlider::~BSlider()
{
    delete fModificationMessage;
}

void BSlider::SetValue(int32 value)
{
    if (value < fMin)
        value = fMin;
    if (value > fMax)
        value = fMax;
    BControl::SetValue(value);
}

void BSlider::GetLimits(int32* minimum, int32* maximum) const
{
    if (minimum != nullptr)
        *minimum = fMin;
    if (maximum != nullptr)
        *maximum = fMax;
}

void BSlider::SetLimits(int32 minimum, int32 maximum)
{
    fMin = minimum;
    fMax = maximum;
    SetValue(Value());
}

void BSlider::SetPosition(float position)
{
    SetValue(fMin + int32(position * float(fMax - fMin) + 0.5f));
}

float BSlider::Position() const
{
    return fMax == fMin ? 0.0f : float(Value() - fMin) / float(fMax - fMin);
}

void BSlider::SetLimitLabels(const char* minLabel, const char* maxLabel)
{
    fHasLimitLabels = minLabel != nullptr && maxLabel != nullptr;
    fMinLabel = minLabel != nullptr ? minLabel : "";
    fMaxLabel = maxLabel != nullptr ? maxLabel : "";
    if (Window() != nullptr)
        Invalidate();
}

const char* BSlider::MinLimitLabel() const
{
    return fHasLimitLabels ? fMinLabel.String() : nullptr;
}

const char* BSlider::MaxLimitLabel() const
{
    return fHasLimitLabels ? fMaxLabel.String() : nullptr;
}

void BSlider::SetHashMarks(hash_mark_location where)
{
    fHashMarks = where;
    if (Window() != nullptr)
        Invalidate();
}

hash_mark_location BSlider::HashMarks() const
{
    return fHashMarks;
}

void BSlider::SetHashMarkCount(int32 count)
{
    fHashMarkCount = count;
    if (Window() != nullptr)
        Invalidate();
}

int32 BSlider::HashMarkCount() const
{
    return fHashMarkCount;
}

void BSlider::SetStyle(thumb_style style)
{
    fStyle = style;
}

thumb_style BSlider::Style() const
{
    return fStyle;
}

orientation BSlider::Orientation() const
{
    return fOrientation;
}

void BSlider::SetKeyIncrementValue(int32 increment)
{
    fKeyIncrement = increment;
}

int32 BSlider::KeyIncrementValue() const
{
    return fKeyIncrement;
}

void BSlider::SetModificationMessage(BMessage* message)
{
    delete fModificationMessage;
    fModificationMessage = message;
}

BMessage* BSlider::ModificationMessage() const
{
    return fModificationMessage;
}

void BSlider::GetPreferredSize(float* width, float* height)
{
    if (width != nullptr)
        *width = Bounds().Width();
    if (height != nullptr)
        *height = Bounds().Height();
}

void BSlider::Draw(BRect) {}

void BSlider::AttachedToWindow()
{
    BControl::AttachedToWindow();
}

void BSlider::MouseDown(BPoint) {}

void BSlider::MouseMoved(BPoint, uint32, const BMessage*) {}

void BSlider::MouseUp(BPoint) {}

void BSlider::KeyDown(const char* bytes, int32 numBytes)
{
    BControl::KeyDown(bytes, numBytes);
}

void BSlider::MessageReceived(BMessage* message)
{
    BControl::MessageReceived(message);
}

void BSlider::FrameResized(float, float) {}
