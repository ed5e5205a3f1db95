// BColorControl: the cell grid shows four ramps, red, green, blue and a disabled alpha ramp, one
// quarter of the grid's rows each; three text fields to its right take typed components. A
// click or drag on a ramp, or a typed component confirmed in its field, sets that component
// and invokes the model message.

#include <ColorControl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <AppDefs.h>
#include <Catalog.h>
#include <Font.h>
#include <Message.h>
#include <TextControl.h>
#include <Window.h>

#include "interface/private/ControlLook.h"
#include "interface/private/ViewPrivate.h"
#include "interface/private/PointerTracking.h"

using namespace kit::interface;

namespace {

// What the fields send to the control; "source" says which field.
constexpr uint32 kFieldConfirmed = '_CCF';
constexpr float kFieldGap = 6;   // between the grid and the fields

enum Component { kRed = 0, kGreen = 1, kBlue = 2, kAlpha = 3, kNoRamp = -1 };
constexpr int kShift[3] = {24, 16, 8};
const char* const kFieldNames[3] = {"_red", "_green", "_blue"};
const char* const kFieldLabels[3] = {
    B_TRANSLATE_MARK("Red:"), B_TRANSLATE_MARK("Green:"), B_TRANSLATE_MARK("Blue:")};

struct FieldMetrics {
    float divider;   // label width
    float width;     // the whole text control
    float height;    // the estimate before the text control has its own height
};

FieldMetrics MeasureFields()
{
    const BFont& font = *be_plain_font;
    font_height h;
    font.GetHeight(&h);
    float labels = 0;
    for (const char* label : kFieldLabels)
        labels = std::max(labels, std::ceil(font.StringWidth(B_TRANSLATE_NOCOLLECT(label))));
    FieldMetrics m;
    m.divider = labels + 4;
    m.width = m.divider + std::ceil(font.StringWidth("0000")) + 12;
    m.height = std::ceil(h.ascent + h.descent + h.leading) + 8;
    return m;
}

BRect GridFrame(color_control_layout layout, float cellSide, float controlHeight)
{
    float width = float(layout) * cellSide;
    float height = 256.0f / float(layout) * cellSide;
    // Centred down the control when the fields need more height than the grid.
    float top = std::floor((controlHeight - height) / 2);
    return BRect(0, top, width - 1, top + height - 1);
}

BPoint ControlSize(color_control_layout layout, float cellSide)
{
    FieldMetrics m = MeasureFields();
    float gridWidth = float(layout) * cellSide;
    float gridHeight = 256.0f / float(layout) * cellSide;
    return BPoint(gridWidth + kFieldGap + m.width, std::max(gridHeight, 3 * m.height));
}

BRect ControlFrame(BPoint leftTop, color_control_layout layout, float cellSide)
{
    BPoint size = ControlSize(layout, cellSide);
    return BRect(leftTop.x, leftTop.y, leftTop.x + size.x - 1, leftTop.y + size.y - 1);
}

uint8 ComponentOf(int32 value, int component)
{
    return uint8(uint32(value) >> kShift[component]);
}

int32 WithComponent(int32 value, int component, uint8 level)
{
    uint32 v = uint32(value) & ~(0xffu << kShift[component]);
    return int32(v | uint32(level) << kShift[component]);
}

} // namespace

BColorControl::BColorControl(BPoint leftTop, color_control_layout layout, float cellSide,
    const char* name, BMessage* message, bool)
    : BControl(ControlFrame(leftTop, layout, cellSide), name, nullptr, message,
          B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW),
      fLayout(layout),
      fCellSide(cellSide),
      fRed(nullptr),
      fGreen(nullptr),
      fBlue(nullptr),
      fTrackedRamp(kNoRamp)
{
    kit::interface::ViewAccess::MarkUserInterfaceText(this);
    // The panel grey also where the control is a window's only view (no parent to take it from).
    SetViewColor(PanelColor());
    SetLowColor(PanelColor());
    BTextControl** fields[3] = {&fRed, &fGreen, &fBlue};
    FieldMetrics m = MeasureFields();
    for (int i = 0; i < 3; i++) {
        *fields[i] = new BTextControl(BRect(0, 0, m.width - 1, m.height - 1), kFieldNames[i],
            B_TRANSLATE_NOCOLLECT(kFieldLabels[i]), "0", new BMessage(kFieldConfirmed));
        (*fields[i])->SetDivider(m.divider);
        AddChild(*fields[i]);
    }
    LayOutFields();
}

BColorControl::~BColorControl() = default;

BTextControl* BColorControl::Field(int component) const
{
    BTextControl* const fields[3] = {fRed, fGreen, fBlue};
    return component >= 0 && component < 3 ? fields[component] : nullptr;
}

void BColorControl::SetValue(int32 value)
{
    // The low byte is never part of the value: alpha is not chosen here.
    value = int32(uint32(value) & 0xffffff00u);
    BControl::SetValue(value);
    UpdateFields();
}

void BColorControl::SetValue(rgb_color color)
{
    SetValue(int32((uint32(color.red) << 24) | (uint32(color.green) << 16) | (uint32(color.blue) << 8)));
}

rgb_color BColorControl::ValueAsColor()
{
    // Opaque: the chosen colour is one the program draws with, and the alpha ramp is disabled.
    const int32 value = Value();
    return rgb_color{ComponentOf(value, kRed), ComponentOf(value, kGreen), ComponentOf(value, kBlue), 255};
}

void BColorControl::SetCellSize(float size)
{
    if (size <= 0 || size == fCellSide)
        return;
    fCellSide = size;
    Relayout();
}

float BColorControl::CellSize() const
{
    return fCellSide;
}

void BColorControl::SetLayout(color_control_layout layout)
{
    if (layout == fLayout)
        return;
    fLayout = layout;
    Relayout();
}

color_control_layout BColorControl::Layout() const
{
    return fLayout;
}

void BColorControl::SetEnabled(bool enabled)
{
    BControl::SetEnabled(enabled);
    for (int i = 0; i < 3; i++)
        Field(i)->SetEnabled(enabled);
}

void BColorControl::GetPreferredSize(float* width, float* height)
{
    BPoint size = ControlSize(fLayout, fCellSide);
    // The fields may have taken a height of their own when attached.
    float fieldsHeight = 0;
    for (int i = 0; i < 3; i++)
        fieldsHeight += Field(i)->Frame().Height() + 1;
    size.y = std::max(size.y, fieldsHeight);
    if (width != nullptr)
        *width = size.x - 1;
    if (height != nullptr)
        *height = size.y - 1;
}

void BColorControl::Relayout()
{
    float width, height;
    GetPreferredSize(&width, &height);
    ResizeTo(width, height);
    LayOutFields();
    if (Window() != nullptr)
        Invalidate();
}

void BColorControl::LayOutFields()
{
    // Spread down the control's height, their own heights as they are.
    BRect grid = GridFrame(fLayout, fCellSide, Bounds().Height() + 1);
    float left = grid.right + 1 + kFieldGap;
    float total = 0;
    for (int i = 0; i < 3; i++)
        total += Field(i)->Frame().Height() + 1;
    float spare = std::max(0.0f, Bounds().Height() + 1 - total);
    float y = 0;
    for (int i = 0; i < 3; i++) {
        Field(i)->MoveTo(left, std::floor(y + spare * float(i) / 2));
        y += Field(i)->Frame().Height() + 1;
    }
}

void BColorControl::UpdateFields()
{
    for (int i = 0; i < 3; i++) {
        char text[8];
        snprintf(text, sizeof(text), "%u", unsigned(ComponentOf(Value(), i)));
        if (Field(i)->Text() == nullptr || strcmp(Field(i)->Text(), text) != 0)
            Field(i)->SetText(text);
    }
}

void BColorControl::AttachedToWindow()
{
    BControl::AttachedToWindow();
    for (int i = 0; i < 3; i++)
        Field(i)->SetTarget(this);
}

void BColorControl::AllAttached()
{
    // The fields now have the height their font needs.
    LayOutFields();
}

BRect BColorControl::RampFrame(int ramp) const
{
    BRect grid = GridFrame(fLayout, fCellSide, Bounds().Height() + 1);
    float height = grid.Height() + 1;
    // A quarter of the grid's height each: whole cells where the rows split in four.
    float top = std::floor(grid.top + height * float(ramp) / 4);
    float bottom = std::floor(grid.top + height * float(ramp + 1) / 4) - 1;
    return BRect(grid.left, top, grid.right, bottom);
}

int BColorControl::RampAt(BPoint where) const
{
    for (int ramp = kRed; ramp <= kAlpha; ramp++) {
        BRect r = RampFrame(ramp);
        if (where.y >= r.top && where.y <= r.bottom && where.x >= r.left && where.x <= r.right)
            return ramp;
    }
    return kNoRamp;
}

uint8 BColorControl::LevelAt(float x) const
{
    BRect r = RampFrame(kRed);
    if (r.Width() <= 0)
        return 0;
    float fraction = std::clamp((x - r.left) / r.Width(), 0.0f, 1.0f);
    return uint8(std::floor(fraction * 255 + 0.5f));
}

float BColorControl::XForLevel(uint8 level) const
{
    BRect r = RampFrame(kRed);
    return std::floor(r.left + r.Width() * float(level) / 255 + 0.5f);
}

void BColorControl::Draw(BRect updateRect)
{
    bool enabled = IsEnabled();
    rgb_color panel = ViewColor();
    SetDrawingMode(B_OP_COPY);
    for (int ramp = kRed; ramp <= kAlpha; ramp++) {
        BRect r = RampFrame(ramp);
        if (!r.IsValid() || !r.Intersects(updateRect))
            continue;
        // A subdued grey ramp for alpha, which cannot be chosen; a pale one when disabled.
        bool muted = ramp == kAlpha || !enabled;
        for (float x = r.left; x <= r.right; x++) {
            uint8 level = LevelAt(x);
            rgb_color c{0, 0, 0, 255};
            if (ramp == kRed)
                c.red = level;
            else if (ramp == kGreen)
                c.green = level;
            else if (ramp == kBlue)
                c.blue = level;
            else
                c = rgb_color{level, level, level, 255};
            if (muted) {
                // Two parts panel grey to one part ramp.
                c.red = uint8((panel.red * 2 + c.red) / 3);
                c.green = uint8((panel.green * 2 + c.green) / 3);
                c.blue = uint8((panel.blue * 2 + c.blue) / 3);
            }
            SetHighColor(c);
            StrokeLine(BPoint(x, r.top), BPoint(x, r.bottom));
        }
        uint8 current = ramp == kAlpha ? 255 : ComponentOf(Value(), ramp);
        DrawMarker(r, XForLevel(current), muted);
    }
}

void BColorControl::DrawMarker(BRect ramp, float x, bool muted)
{
    // A light line between two dark ones shows on dark and bright parts of a ramp alike.
    x = std::clamp(x, ramp.left + 1, ramp.right - 1);
    rgb_color dark = muted ? tint_color(ViewColor(), B_DARKEN_2_TINT) : rgb_color{0, 0, 0, 255};
    SetHighColor(dark);
    StrokeLine(BPoint(x - 1, ramp.top), BPoint(x - 1, ramp.bottom));
    StrokeLine(BPoint(x + 1, ramp.top), BPoint(x + 1, ramp.bottom));
    SetHighColor(255, 255, 255);
    StrokeLine(BPoint(x, ramp.top), BPoint(x, ramp.bottom));
}

void BColorControl::SetComponent(int component, uint8 level)
{
    int32 value = WithComponent(Value(), component, level);
    if (value == Value()) {
        UpdateFields();   // a field may show a text that meant the same level
        return;
    }
    SetValue(value);
    Invoke();
}

void BColorControl::MouseDown(BPoint where)
{
    if (!IsEnabled())
        return;
    int ramp = RampAt(where);
    if (ramp == kNoRamp || ramp == kAlpha)
        return;
    fTrackedRamp = ramp;
    SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
    SetComponent(ramp, LevelAt(where.x));
}

void BColorControl::MouseMoved(BPoint where, uint32, const BMessage*)
{
    if (fTrackedRamp == kNoRamp)
        return;
    int32 buttons = kit::interface::ButtonsHeld(this);
    if (buttons == 0) {
        fTrackedRamp = kNoRamp;
        return;
    }
    // The drag stays on the ramp it began on, wherever the pointer goes.
    SetComponent(fTrackedRamp, LevelAt(where.x));
}

void BColorControl::MouseUp(BPoint where)
{
    if (fTrackedRamp == kNoRamp)
        return;
    SetComponent(fTrackedRamp, LevelAt(where.x));
    fTrackedRamp = kNoRamp;
}

void BColorControl::KeyDown(const char* bytes, int32 numBytes)
{
    BControl::KeyDown(bytes, numBytes);
}

void BColorControl::MessageReceived(BMessage* message)
{
    if (message->what != kFieldConfirmed) {
        BControl::MessageReceived(message);
        return;
    }
    const void* source = nullptr;
    message->FindPointer("source", const_cast<void**>(&source));
    for (int i = 0; i < 3; i++) {
        if (source != Field(i))
            continue;
        // A whole number, clamped to 0..255; anything else puts the current level back.
        const char* text = Field(i)->Text();
        char* end = nullptr;
        errno = 0;
        long level = text != nullptr ? strtol(text, &end, 10) : 0;
        bool number = text != nullptr && end != text && errno == 0;
        while (number && *end == ' ')
            end++;
        if (!number || *end != '\0') {
            UpdateFields();
            return;
        }
        SetComponent(i, uint8(std::clamp(level, 0L, 255L)));
        return;
    }
}
