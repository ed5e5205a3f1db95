// Painter: draws into one 32-bit Surface under a clip region with a small graphics state.
// Kit-private; no screen, no threads: whoever owns the surface serialises the drawing.
//
// Coordinates given to the drawing calls are user coordinates: the state's origin is added to
// reach unit pixels, and the painter's scale (device pixels per unit each way, 1 unless a
// high-density window sets it) maps each unit pixel onto scale x scale surface pixels. Clips,
// regions and rectangles of the helpers are in unit pixels too; at scale 1 units are surface
// pixels. Integer coordinates fall on pixel centres; right and bottom edges are
// inclusive (FillRect(0, 0, 9, 9) fills 10 x 10 pixels). Start reading at FillSpan in
// Painter.cpp: every primitive ends there, one clipped run of pixels at a time.
#pragma once

#include <utility>
#include <vector>

#include <SupportDefs.h>

#include "render/Blend.h"
#include "render/Region.h"
#include "render/Surface.h"

namespace kit::render {

struct TextRun;

struct PointF {
    float x = 0;
    float y = 0;
};

// Inclusive float rectangle, like BRect.
struct RectF {
    float left = 0;
    float top = 0;
    float right = -1;
    float bottom = -1;
};

// Layout of the pixels an image source holds; DrawImage converts as it reads.
enum class ImageFormat : uint8 {
    BGRA32,     // B, G, R, A bytes, straight alpha
    CMAP8,      // one palette index per pixel; the palette gives B, G, R, A as a packed pixel
    Gray8,      // one grey level per pixel, opaque
};

struct ImageSource {
    const uint8* bits = nullptr;
    int32 width = 0;
    int32 height = 0;
    int32 bytesPerRow = 0;
    ImageFormat format = ImageFormat::BGRA32;
    const uint32* palette = nullptr;    // 256 packed pixels for CMAP8
};

// The device pixels a rectangle at an origin covers, by the inclusive-edge rule: edges on
// pixel boundaries round left and top up, right and bottom down. Wild values are pinned.
IntRect DeviceRectOf(const RectF& rect, double originX, double originY);

struct PainterState {
    float originX = 0;
    float originY = 0;
    Region clip;                          // unit pixels, already within the surface
    Color high = Color{0, 0, 0, 255};
    Color low = Color{255, 255, 255, 255};
    DrawingMode mode = DrawingMode::Copy;
    SourceAlpha sourceAlpha = SourceAlpha::Pixel;
    AlphaFunction alphaFunction = AlphaFunction::Overlay;
    float penSize = 1.0f;
};

class Painter {
public:
    Painter() = default;
    explicit Painter(const Surface& target) { SetTarget(target); }

    // Starts over on a new surface: default state, clip = the whole surface, empty stack. The
    // scale stays: a surface of scale s holds s x s pixels per unit.
    void SetTarget(const Surface& target);
    const Surface& Target() const { return fTarget; }
    void SetScale(int32 scale);                          // 1 and up; resets the clip
    int32 Scale() const { return fScale; }
    int32 Width() const { return fTarget.width / fScale; }     // in units
    int32 Height() const { return fTarget.height / fScale; }   // in units

    // --- state ---
    const PainterState& State() const { return fState; }
    void SetState(const PainterState& state);          // the clip is cut to the surface
    void SetOrigin(float x, float y) { fState.originX = x; fState.originY = y; }
    void SetClip(const Region& clip);                   // unit pixels; cut to the surface
    void ClearClip();                                   // the whole surface
    const Region& Clip() const { return fState.clip; }
    void SetHighColor(Color c) { fState.high = c; }
    void SetLowColor(Color c) { fState.low = c; }
    void SetDrawingMode(DrawingMode mode) { fState.mode = mode; }
    void SetBlending(SourceAlpha source, AlphaFunction function)
    {
        fState.sourceAlpha = source;
        fState.alphaFunction = function;
    }
    void SetPenSize(float size) { fState.penSize = size; }

    void Save() { fStack.push_back(fState); }
    void Restore();                                      // no-op on an empty stack

    // --- drawing, in user coordinates, with the state's colours and mode ---
    void FillRect(const RectF& rect, const Pattern& pattern = kSolidHigh);
    void StrokeRect(const RectF& rect, const Pattern& pattern = kSolidHigh);
    void StrokeLine(PointF from, PointF to, const Pattern& pattern = kSolidHigh);
    // Even-odd interior plus the outline a one-pixel stroke of the edges touches.
    void FillPolygon(const PointF* points, int32 count, const Pattern& pattern = kSolidHigh);
    void StrokePolygon(const PointF* points, int32 count, bool closed, const Pattern& pattern = kSolidHigh);
    // Ellipses inside rect and rectangles with quarter-ellipse corners; strokes are pen wide,
    // inside the shape's outline.
    void FillEllipse(const RectF& rect, const Pattern& pattern = kSolidHigh);
    void StrokeEllipse(const RectF& rect, const Pattern& pattern = kSolidHigh);
    void FillRoundRect(const RectF& rect, float xRadius, float yRadius, const Pattern& pattern = kSolidHigh);
    void StrokeRoundRect(const RectF& rect, float xRadius, float yRadius, const Pattern& pattern = kSolidHigh);
    // Glyphs of a shaped run, the run's origin at the left end of the baseline. The run is shaped
    // at the font's size times the scale: its positions and images are surface pixels.
    void DrawText(const TextRun& run, PointF origin);
    // Copies src (image pixels, inclusive) to dst (user coordinates), scaling by nearest neighbour.
    void DrawImage(const ImageSource& image, const RectF& src, const RectF& dst);

    // --- surface-space helpers for window code; these ignore origin and mode ---
    void FillRegion(const Region& region, Color color);    // plain copy, within the clip
    // Moves the pixels of rect by (dx, dy), within the surface; the parts that would come
    // from outside the surface are left as they were. For scrolling.
    void MoveRect(const IntRect& rect, int32 dx, int32 dy);

    // Unit pixel rectangle a user rectangle covers, by the inclusive-edge rule.
    IntRect DeviceRect(const RectF& rect) const;

private:
    struct Source;
    Source MakeSource(const Pattern& pattern) const;
    void FillSpan(int32 y, int32 x0, int32 x1, const Source& source);
    void FillRowSpans(std::vector<std::vector<std::pair<int32, int32>>>& rows, int32 top, const Source& source);
    void FillDeviceRect(const IntRect& rect, const Source& source);
    void StrokeDeviceLine(int32 x0, int32 y0, int32 x1, int32 y1, const Source& source, int32 pen);
    IntRect ToDevice(const IntRect& unitRect) const;     // the surface pixels of unit pixels
    std::pair<int32, int32> DevicePoint(PointF p) const; // a unit pixel's top-left surface pixel
    void UpdateDeviceClip();
    const Region& DrawClip() const { return fScale == 1 ? fState.clip : fDeviceClip; }
    // Row y's span of a rounded rectangle (radii 0: a rectangle; half the size: an ellipse),
    // false when the row misses it.
    static bool RoundedSpan(const IntRect& r, double rx, double ry, int32 y, int32& x0, int32& x1);
    void FillRounded(const RectF& rect, double rx, double ry, bool stroke, const Pattern& pattern);
    void AddLinePixels(int32 x0, int32 y0, int32 x1, int32 y1, std::vector<std::vector<std::pair<int32, int32>>>& rows,
        int32 top, int32 pen = 1);
    int32 PenWidth() const;
    int32 DeviceX(float x) const;
    int32 DeviceY(float y) const;

    Surface fTarget;
    int32 fScale = 1;
    Region fDeviceClip;                   // the state's clip in surface pixels, at scales above 1
    PainterState fState;
    std::vector<PainterState> fStack;
};

// Saves the painter's state and restores it on leaving the scope.
class PainterStateSaver {
public:
    explicit PainterStateSaver(Painter& painter) : fPainter(painter) { fPainter.Save(); }
    ~PainterStateSaver() { fPainter.Restore(); }
    PainterStateSaver(const PainterStateSaver&) = delete;
    PainterStateSaver& operator=(const PainterStateSaver&) = delete;

private:
    Painter& fPainter;
};

} // namespace kit::render
