// The recorded drawing of a BPicture: the view state at the start and the calls in order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <Font.h>
#include <GraphicsDefs.h>
#include <Point.h>
#include <Rect.h>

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

} // namespace kit::interface
