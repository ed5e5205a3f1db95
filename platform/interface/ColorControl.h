// BColorControl: a colour chooser, four ramps (red, green, blue, and a disabled alpha ramp)
// with a text field for each of red, green and blue.
#pragma once

#include <Control.h>
#include <GraphicsDefs.h>

enum color_control_layout {
    B_CELLS_4x64 = 4,
    B_CELLS_8x32 = 8,
    B_CELLS_16x16 = 16,
    B_CELLS_32x8 = 32,
    B_CELLS_64x4 = 64
};

class BTextControl;

class BColorControl : public BControl {
public:
    // The frame holds 256 cells of cellSide units in the layout's grid, at leftTop.
    BColorControl(BPoint leftTop, color_control_layout layout, float cellSide, const char* name,
        BMessage* message = NULL, bool useOffscreen = false);
    ~BColorControl() override;

    // The value packs red, green and blue into its top three bytes; the low byte is 0.
    void SetValue(int32 value) override;
    void SetValue(rgb_color color);
    rgb_color ValueAsColor();

    virtual void SetCellSize(float size);
    float CellSize() const;
    virtual void SetLayout(color_control_layout layout);
    color_control_layout Layout() const;
    void SetEnabled(bool enabled) override;

    virtual void GetPreferredSize(float* width, float* height);

    // BView hooks
    void AttachedToWindow() override;
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MessageReceived(BMessage* message) override;   // the text fields' messages

private:
    color_control_layout fLayout;
    float fCellSide;
    BTextControl* fRed;
    BTextControl* fGreen;
    BTextControl* fBlue;
};
