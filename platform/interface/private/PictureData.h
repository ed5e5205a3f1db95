// The recorded drawing of a BPicture: the view state at the start and the calls in order; the
// recorder a view draws into between BeginPicture and EndPicture, and the player.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <Font.h>
#include <GraphicsDefs.h>
#include <Point.h>
#include <Rect.h>

#include "interface/private/DrawTarget.h"
#include "interface/private/ViewPrivate.h"

class BBitmap;
class BPicture;

namespace kit::interface {

struct PictureOp {
    enum class Kind : uint8 {
        HighColor,
        LowColor,
        DrawingMode,
        BlendingMode,
        PenSize,
        MovePen,
        Origin,
        PushState,
        PopState,
        FillRect,
        StrokeRect,
        StrokeLine,        // p1 to p2
        FillPolygon,
        StrokePolygon,     // flag: closed
        FillEllipse,       // r1
        StrokeEllipse,
        FillRoundRect,     // r1, radii in p1
        StrokeRoundRect,
        InvertRect,        // r1
        DrawString,        // text; flag: at the pen rather than at p1
        DrawBitmap,        // r1 source, r2 destination
        DrawPicture,       // at p1
        Font,
    };
    Kind kind = Kind::HighColor;
    rgb_color color = {0, 0, 0, 0};
    int32 value1 = 0;
    int32 value2 = 0;
    float size = 0;
    bool flag = false;
    BPoint p1;
    BPoint p2;
    BRect r1;
    BRect r2;
    pattern pat = B_SOLID_HIGH;
    std::vector<BPoint> points;
    std::string text;
    std::shared_ptr<const BBitmap> bitmap;     // the picture's own copy
    std::shared_ptr<const BPicture> picture;   // the picture's own copy
    BFont font;
};

struct PictureData {
    ViewGraphicsState start;
    std::vector<PictureOp> ops;
};

class PictureAccess {
public:
    static PictureData& Data(BPicture* picture);
    static const PictureData& Data(const BPicture* picture);
};

// Records a view's drawing into a picture: every state change and drawing call as an op.
class PictureRecorder final : public DrawTarget {
public:
    // Starts the picture afresh from the view's state (its origin and clipping excepted: the
    // player's hold), or carries on after what it holds, from the view's present state.
    static std::unique_ptr<PictureRecorder> Begin(BPicture* picture, const ViewGraphicsState& state);
    static std::unique_ptr<PictureRecorder> Append(BPicture* picture, const ViewGraphicsState& state);
    BPicture* Picture() const { return fPicture; }

    void StateChanged(const ViewGraphicsState& state, StateItem item) override;
    void PushState() override;
    void PopState() override;

    void DrawShape(BView& view, RectShape shape, BRect rect, BPoint radii, const pattern& p) override;
    void StrokeLine(BView& view, BPoint start, BPoint end, const pattern& p) override;
    void DrawPolygon(BView& view, const BPoint* points, int32 count, bool fill, bool closed,
        const pattern& p) override;
    void InvertRect(BView& view, BRect rect) override;
    float DrawString(BView& view, const char* string, int32 length, BPoint where) override;
    void DrawBitmap(BView& view, const BBitmap* bitmap, BRect source, BRect destination) override;
    void DrawPicture(BView& view, const BPicture* picture, BPoint where) override;

private:
    explicit PictureRecorder(BPicture* picture);
    PictureOp& Add(PictureOp::Kind kind);

    BPicture* fPicture;
    PictureData& fData;
};

// Plays the picture through the view's drawing calls, so into whatever the view draws into,
// with the picture's (0, 0) at where. The picture draws with its own recorded state; the
// view's comes back afterwards.
void PlayPicture(BView* view, const BPicture* picture, BPoint where);

} // namespace kit::interface
