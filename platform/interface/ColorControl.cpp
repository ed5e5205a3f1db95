// BColorControl: the value model; the ramps and fields follow.

#include <ColorControl.h>

#include <TextControl.h>

namespace {

BRect ControlFrame(BPoint leftTop, color_control_layout layout, float cellSide)
{
    const float columns = float(layout);
    const float rows = 256.0f / columns;
    return BRect(leftTop.x, leftTop.y, leftTop.x + columns * cellSide - 1,
        leftTop.y + rows * cellSide - 1);
}

} // namespace

BColorControl::BColorControl(BPoint leftTop, color_control_layout layout, float cellSide,
    const char* name, BMessage* message, bool)
    : BControl(ControlFrame(leftTop, layout, cellSide), name, nullptr, message,
          B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE),
      fLayout(layout),
      fCellSide(cellSide),
      fRed(nullptr),
      fGreen(nullptr),
      fBlue(nullptr)
{
}

BColorControl::~BColorControl() = default;

void BColorControl::SetValue(int32 value)
{
    BControl::SetValue(int32(uint32(value) & 0xffffff00u));
}

void BColorControl::SetValue(rgb_color color)
{
    SetValue(int32((uint32(color.red) << 24) | (uint32(color.green) << 16) | (uint32(color.blue) << 8)));
}

rgb_color BColorControl::ValueAsColor()
{
    const uint32 value = uint32(Value());
    return rgb_color{uint8(value >> 24), uint8(value >> 16), uint8(value >> 8), 255};
}

void BColorControl::SetCellSize(float size)
{
    fCellSide = size;
}

float BColorControl::CellSize() const
{
    return fCellSide;
}

void BColorControl::SetLayout(color_control_layout layout)
{
    fLayout = layout;
}

color_control_layout BColorControl::Layout() const
{
    return fLayout;
}

void BColorControl::SetEnabled(bool enabled)
{
    BControl::SetEnabled(enabled);
}

void BColorControl::GetPreferredSize(float* width, float* height)
{
    const BRect frame = ControlFrame(BPoint(0, 0), fLayout, fCellSide);
    if (width != nullptr)
        *width = frame.Width();
    if (height != nullptr)
        *height = frame.Height();
}

void BColorControl::AttachedToWindow()
{
    BControl::AttachedToWindow();
}

void BColorControl::Draw(BRect) {}

void BColorControl::MouseDown(BPoint) {}

void BColorControl::MouseMoved(BPoint, uint32, const BMessage*) {}

void BColorControl::MouseUp(BPoint) {}

void BColorControl::KeyDown(const char* bytes, int32 numBytes)
{
    BControl::KeyDown(bytes, numBytes);
}

void BColorControl::MessageReceived(BMessage* message)
{
    BControl::MessageReceived(message);
}
