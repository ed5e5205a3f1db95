// Kit side of scroll bars: which bars scroll a view, and the mouse wheel.
#pragma once

#include <ScrollBar.h>

namespace kit::interface {

// The first bar of that orientation that took view as its target, or NULL. Window locked.
BScrollBar* ScrollBarFor(const BView* view, orientation posture);

// The wheel: walks up from view to the first view that a scroll bar targets and scrolls it by
// three small steps per notch, vertically when it has a vertical bar (dy), else horizontally.
// True when such a view was found.
bool ScrollByWheel(BView* view, float deltaX, float deltaY);

// The view is being deleted: bars that target it target nothing from now on.
void ForgetScrollTarget(BView* view);

} // namespace kit::interface
