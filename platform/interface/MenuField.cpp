// BMenuField: the label and the bar holding the menu; the pop-up follows.

#include <MenuField.h>

#include <MenuBar.h>
#include <MenuItem.h>

BMenuField::BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
    uint32 resizingMode, uint32 flags)
    : BMenuField(frame, name, label, menu, false, resizingMode, flags)
{
}

BMenuField::BMenuField(BRect frame, const char* name, const char* label, BMenu* menu,
    bool fixedSize, uint32 resizingMode, uint32 flags)
    : BView(frame, name, resizingMode, flags),
      fLabel(label != nullptr ? label : ""),
      fHasLabel(label != nullptr),
      fMenu(menu),
      fBar(nullptr),
      fDivider(frame.Width() / 2),
      fAlignment(B_ALIGN_LEFT),
      fEnabled(true),
      fFixedSize(fixedSize)
{
    BRect barFrame = Bounds();
    barFrame.left = fDivider;
    fBar = new BMenuBar(barFrame, "_mc_mb_", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_ITEMS_IN_ROW,
        false);
    if (menu != nullptr)
        fBar->AddItem(menu);
    AddChild(fBar);
}

BMenuField::~BMenuField() = default;

BMenu* BMenuField::Menu() const
{
    return fMenu;
}

BMenuBar* BMenuField::MenuBar() const
{
    return fBar;
}

BMenuItem* BMenuField::MenuItem() const
{
    return fBar->ItemAt(0);
}

void BMenuField::SetLabel(const char* label)
{
    fHasLabel = label != nullptr;
    fLabel = fHasLabel ? label : "";
    if (Window() != nullptr)
        Invalidate();
}

const char* BMenuField::Label() const
{
    return fHasLabel ? fLabel.String() : nullptr;
}

void BMenuField::SetDivider(float dividingLine)
{
    fDivider = dividingLine;
    LayOutBar();
}

float BMenuField::Divider() const
{
    return fDivider;
}

void BMenuField::SetAlignment(alignment label)
{
    fAlignment = label;
}

alignment BMenuField::Alignment() const
{
    return fAlignment;
}

void BMenuField::SetEnabled(bool enabled)
{
    fEnabled = enabled;
}

bool BMenuField::IsEnabled() const
{
    return fEnabled;
}

void BMenuField::Draw(BRect)
{
    if (!fHasLabel)
        return;
    font_height height;
    GetFontHeight(&height);
    SetHighColor(0, 0, 0, 255);
    DrawString(fLabel.String(), BPoint(0, Bounds().bottom - height.descent - 2));
}

void BMenuField::AttachedToWindow()
{
    if (Parent() != nullptr) {
        SetViewColor(Parent()->ViewColor());
        SetLowColor(Parent()->ViewColor());
    }
}

void BMenuField::MouseDown(BPoint) {}

void BMenuField::KeyDown(const char* bytes, int32 numBytes)
{
    BView::KeyDown(bytes, numBytes);
}

void BMenuField::MakeFocus(bool focus)
{
    BView::MakeFocus(focus);
}

void BMenuField::FrameResized(float, float)
{
    LayOutBar();
}

void BMenuField::LayOutBar()
{
    BRect barFrame = Bounds();
    barFrame.left = fDivider;
    fBar->MoveTo(barFrame.LeftTop());
    fBar->ResizeTo(barFrame.Width(), barFrame.Height());
}
