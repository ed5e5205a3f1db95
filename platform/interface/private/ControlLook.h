// The look the kit's controls share: the panel grey, bevelled faces, the sunken white frame of
// a text field, the keyboard focus mark and the colour of text. Every control draws its frames
// through here, so they all light from the top left and mark the focus alike.
#pragma once

#include <GraphicsDefs.h>
#include <InterfaceDefs.h>
#include <Point.h>
#include <Rect.h>

class BView;

namespace kit::interface {

rgb_color PanelColor();        // ui_color(B_PANEL_BACKGROUND_COLOR)
rgb_color PanelTextColor();    // ui_color(B_PANEL_TEXT_COLOR)

// Text of a control on background: the panel text colour, or a subdued tint of the background
// when the control is disabled.
rgb_color ControlTextColor(bool enabled, rgb_color background = PanelColor());

// The two edge colours of a bevel: white, and the panel grey darkened by B_DARKEN_3_TINT.
rgb_color BevelLightColor();
rgb_color BevelDarkColor();
// What fills a pressed (sunken) face: the panel grey darkened by B_DARKEN_1_TINT.
rgb_color PressedFaceColor();

// A face filling frame, raised or pressed, with its face colour inside frame inset by faceInset
// (draw_bevelled_face). Returns that inside.
BRect DrawBevel(BView* view, BRect frame, bool raised, rgb_color face, float faceInset = 1);
// A raised face filling frame: a one-unit edge, light along the left and top, dark along the
// right and bottom, and face inside. Returns the inside (frame inset by 1).
BRect DrawRaisedBevel(BView* view, BRect frame, rgb_color face = PanelColor());
// The same pressed in: dark along the left and top, light along the right and bottom.
BRect DrawSunkenBevel(BView* view, BRect frame, rgb_color face = PressedFaceColor());

// A text field's frame: a two-unit sunken groove round a white inside (a panel tint when
// disabled), the inner ring in the focus colour while the field has the keyboard. Returns the
// inside (frame inset by 2).
BRect DrawFieldFrame(BView* view, BRect frame, bool enabled = true, bool focused = false);
rgb_color FieldColor(bool enabled = true);

// The keyboard focus mark in keyboard_navigation_color(): a one-unit ring along rect, or a
// line under a label from left along width units.
void DrawFocusMark(BView* view, BRect rect);
void DrawFocusUnderline(BView* view, BPoint left, float width);

// Labels that do not fit their room are drawn in a smaller size of the view's font, never
// below kSmallestLabelSize: the whole label shows, if smaller, rather than being covered.
constexpr float kSmallestLabelSize = 10;
// The font size at which label, trailing blanks aside, fits width units (and, when height is
// given, whose line fits height units): the view's own size when it fits already.
float FittedLabelSize(BView* view, const char* label, float width, float height = 0);
// Where the field after a label starts: at divider, or, for a label that does not fit before it
// (gap units short of it) even in kSmallestLabelSize, gap units after that label's end: the
// field moves rather than cover the label.
float FieldStart(const BView* view, const char* label, float divider, float gap);
// Draws label at where (left end, baseline) in that size; the view's font is left as it was.
// Returns the width the label took.
float DrawFittedLabel(BView* view, const char* label, BPoint where, float size);

// The part of view's bounds that no sibling added after it covers: views drawn over its right
// end or its bottom take that part from it, so a label there keeps to what stays visible.
BRect UncoveredBounds(BView* view);

} // namespace kit::interface
