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

} // namespace kit::interface
