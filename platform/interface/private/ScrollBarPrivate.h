// Kit side of scroll bars: which bars scroll a view, and the mouse wheel.
#pragma once

#include <ScrollBar.h>

namespace kit::interface {

// The bar of that orientation that targets view, or NULL. Window locked.
BScrollBar* ScrollBarFor(const BView* view, orientation posture);

// Scrolls the nearest view at or above view that a scroll bar targets: three small steps per
// notch, vertically when its bar exists (dy), else horizontally. True when a bar took it.
bool ScrollByWheel(BView* view, float deltaX, float deltaY);

// The view is being deleted: bars that target it target nothing from now on.
void ForgetScrollTarget(const BView* view);

} // namespace kit::interface
