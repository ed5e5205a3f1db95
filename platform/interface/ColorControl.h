// BColorControl: a colour chooser, four ramps (red, green, blue, and a disabled alpha ramp)
// filling a grid of 256 cells, with a text field for each of red, green and blue ("_red",
// "_green", "_blue") to its right. Every change the user makes invokes the model message.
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
    // The frame, at leftTop, holds 256 cells of cellSide units in the layout's grid and the
    // three fields beside it.
    BColorControl(BPoint leftTop, color_control_layout layout, float cellSide, const char* name,
        BMessage* message = NULL, bool useOffscreen = false);
    ~BColorControl() override;

    // The value packs red, green and blue into its top three bytes; the low byte is 0.
    // ValueAsColor gives the colour opaque (alpha 255).
    void SetValue(int32 value) override;
    void SetValue(rgb_color color);
    rgb_color ValueAsColor();

    virtual void SetCellSize(float size);
    float CellSize() const;
    virtual void SetLayout(color_control_layout layout);
    color_control_layout Layout() const;
    void SetEnabled(bool enabled) override;

    // Room for the grid and the fields.
    virtual void GetPreferredSize(float* width, float* height);

    // BView hooks
    void AttachedToWindow() override;   // the fields' messages come here
    void AllAttached() override;
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MessageReceived(BMessage* message) override;   // the text fields' messages

private:
    BTextControl* Field(int component) const;   // 0 red, 1 green, 2 blue
    void Relayout();
    void LayOutFields();
    void UpdateFields();
    BRect RampFrame(int ramp) const;            // 0 red .. 3 alpha
    int RampAt(BPoint where) const;             // -1 off the ramps
    uint8 LevelAt(float x) const;
    float XForLevel(uint8 level) const;
    void DrawMarker(BRect ramp, float x, bool muted);
    void SetComponent(int component, uint8 level);   // invokes when the value changes

    color_control_layout fLayout;
    float fCellSide;
    BTextControl* fRed;
    BTextControl* fGreen;
    BTextControl* fBlue;
    int fTrackedRamp;   // the ramp a press began on, -1 when none
};
