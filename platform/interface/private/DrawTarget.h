// Where a view's drawing goes: the painter of the view's host (a window's back buffer or a
// bitmap's pixels), or the picture that BeginPicture records into until EndPicture. The view
// keeps its drawing state itself and tells the target after each change; a painter reads the
// state at every call, a recorder keeps each change in order.
#pragma once

#include <GraphicsDefs.h>
#include <Point.h>
#include <Rect.h>

class BBitmap;
class BPicture;
class BView;

namespace kit::interface {

struct ViewGraphicsState;

// One part of a view's drawing state, as a recorder keeps it.
enum class StateItem : uint8 { HighColor, LowColor, DrawingMode, Blending, PenSize, Pen, Origin, Font };

// The shapes drawn in one rectangle with a pattern; round rectangles also have their radii.
enum class RectShape : uint8 { FillRect, StrokeRect, FillEllipse, StrokeEllipse, FillRoundRect, StrokeRoundRect };

class DrawTarget {
public:
    virtual ~DrawTarget() = default;

    // The view's state has the new value already; PushState is told before the state is
    // saved, PopState after it came back.
    virtual void StateChanged(const ViewGraphicsState& state, StateItem item) {}
    virtual void PushState() {}
    virtual void PopState() {}

    virtual void DrawShape(BView& view, RectShape shape, BRect rect, BPoint radii, const pattern& p) = 0;
    virtual void StrokeLine(BView& view, BPoint start, BPoint end, const pattern& p) = 0;
    // count > 0 points; closed is for a stroke only.
    virtual void DrawPolygon(BView& view, const BPoint* points, int32 count, bool fill, bool closed,
        const pattern& p) = 0;
    virtual void InvertRect(BView& view, BRect rect) = 0;
    // length bytes, none of them NUL; returns how far the text advances the pen.
    virtual float DrawString(BView& view, const char* string, int32 length, BPoint where) = 0;
    // A valid bitmap; the source rectangle in the bitmap's coordinates.
    virtual void DrawBitmap(BView& view, const BBitmap* bitmap, BRect source, BRect destination) = 0;
    virtual void DrawPicture(BView& view, const BPicture* picture, BPoint where) = 0;
};

// The target of every view not recording a picture: its host's painter, set up for the view at
// each call. A view in no host (or with nothing visible) draws nothing there.
DrawTarget& HostPainterTarget();

} // namespace kit::interface
