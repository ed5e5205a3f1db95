// A view's kit-side state, shared by the view, the bitmap and the window that host it.
#pragma once

#include <memory>
#include <vector>

#include <Font.h>
#include <GraphicsDefs.h>
#include <Point.h>
#include <Rect.h>
#include <View.h>

#include "interface/private/DrawTarget.h"
#include "interface/private/ViewHost.h"
#include "render/Region.h"
#include "render/TextRun.h"

class BAccessible;
class BBitmap;
class BPicture;
class BScrollBar;

namespace kit::interface {

class PictureRecorder;

// A clipping constraint as ConstrainClippingRegion took it: pixels in the coordinates the
// view drew in then, and where those coordinates' (0, 0) lay in the view's own.
struct ClipConstraint {
    render::Region pixels;
    BPoint origin;
};

// What PushState saves and a picture records as its starting state.
struct ViewGraphicsState {
    rgb_color high = {0, 0, 0, 255};
    rgb_color low = {255, 255, 255, 255};
    drawing_mode mode = B_OP_COPY;
    source_alpha sourceAlpha = B_PIXEL_ALPHA;
    alpha_function alphaFunction = B_ALPHA_OVERLAY;
    float penSize = 1.0f;
    BPoint penLocation;
    BPoint origin;          // local origin of this state
    BFont font;
    // Drawing stays inside this and inside every saved state's; none while null.
    std::shared_ptr<const ClipConstraint> clipConstraint;
};

struct ViewData {
    BRect frame;                       // in the parent's coordinates (or the host's, for a root)
    BPoint scroll;                     // bounds' left-top
    uint32 resizingMode = 0;
    uint32 flags = 0;
    rgb_color viewColor = {255, 255, 255, 255};
    std::shared_ptr<const BBitmap> viewBitmap;      // the view's own (BitmapAccess::ShareBits)
    BRect viewBitmapSource;
    BRect viewBitmapDestination;                    // view coordinates
    uint32 viewBitmapFollow = 0;
    uint32 viewBitmapOptions = 0;
    int32 hideLevel = 0;               // hidden while > 0

    BView* parent = nullptr;
    std::vector<BView*> children;
    ViewHost* host = nullptr;          // set on every view of an attached tree

    ViewGraphicsState state;
    std::vector<ViewGraphicsState> stack;
    size_t stackFloor = 0;             // PopState stops here while a picture plays
    // Where drawing goes: the host's painter, or between BeginPicture and EndPicture the
    // recorder, which the view owns while it records.
    DrawTarget* target = &HostPainterTarget();
    std::unique_ptr<PictureRecorder> recorder;

    // The scroll bars whose target this view is, in the order they took it.
    std::vector<BScrollBar*> scrollBars;

    struct ArrayLine {
        BPoint start;
        BPoint end;
        rgb_color color;
    };
    std::vector<ArrayLine> lineArray;   // between BeginLineArray and EndLineArray
    bool inLineArray = false;

    // The kit's controls and text views draw user-interface text: characters their font
    // lacks come from other fonts. The program's own views show their fonts as they are.
    bool uiText = false;
    // An editable text view: typed text goes to it, the pointer is an I-beam over it.
    bool takesText = false;
    // The direction DrawString shapes in: a text view sets it for each run of a line it
    // has put in visual order.
    render::TextDirection textDirection = render::TextDirection::FromScript;
    // A control whose face fills its frame: its focus mark goes one unit round the frame,
    // drawn with its parent, so that the face stays whole.
    bool focusMarkAround = false;
    // What assistive technology reads of the view; made when first asked for.
    BAccessible* accessible = nullptr;

    // Where the view lands on the host's surface, valid while generation matches the host's.
    uint32 cacheGeneration = 0;
    float deviceX = 0;
    float deviceY = 0;
    render::Region deviceClip;
    // That clip cut by the constraints of the last constrained drawing call, while the clip and
    // the constraints stay (a row drawn in several calls inside one constraint). The constraints
    // are held, so that no other can take their place.
    struct {
        const ViewHost* host = nullptr;
        uint32 generation = 0;
        std::vector<std::shared_ptr<const ClipConstraint>> by;
        render::Region clip;
    } constrained;
};

// Kit code reaches into views through here.
class ViewAccess {
public:
    static ViewData& Data(BView* view) { return *view->fData; }
    static void MarkUserInterfaceText(BView* view) { view->fData->uiText = true; }
    static void SetTakesText(BView* view, bool takesText) { view->fData->takesText = takesText; }
    static bool TakesText(const BView* view) { return view->fData->takesText; }
    static void MarkFocusAround(BView* view) { view->fData->focusMarkAround = true; }
    static void SetTextDirection(BView* view, render::TextDirection direction)
    {
        view->fData->textDirection = direction;
    }
    static const ViewData& Data(const BView* view) { return *view->fData; }
    static const std::vector<BView*>& Children(const BView* view) { return view->fData->children; }
    static bool HiddenItself(const BView* view) { return view->fData->hideLevel > 0; }   // not its parents
    static ViewHost* Host(const BView* view) { return view->fData->host; }   // null when unattached
    static std::vector<BScrollBar*>& ScrollBars(BView* view) { return view->fData->scrollBars; }
    static const std::vector<BScrollBar*>& ScrollBars(const BView* view) { return view->fData->scrollBars; }

    // Attaches (host non-null) or detaches a whole tree; runs the attach or detach hooks
    // (AttachedToWindow top-down then AllAttached bottom-up, and the same for detaching).
    static void SetHost(BView* root, ViewHost* host);

    // Sets the host's painter up for drawing as this view: origin, clip, colours, mode.
    // Returns null when the view cannot draw now (no host, no pixels, nothing visible).
    // constrained: the clip also keeps to the view's ConstrainClippingRegion; the kit's own
    // background painting ignores that, as it ignores the rest of the drawing state.
    static render::Painter* PreparePainter(BView* view, bool constrained = true);

    // What a window does before Draw: fills the view's visible part within the host's update
    // clip with the view colour (unless it is B_TRANSPARENT_COLOR), then paints the view bitmap
    // over it, tiled when asked.
    static void PaintBackground(BView* view);
    static render::Region UnderOwnColor(BView* view, const render::Region& clip);
    // What a window does after Draw, before the children: the focus mark round a child that
    // has the focus and wants its mark round its frame (siblings drawn later cover it).
    static void PaintFocusMarkAroundChild(BView* view);

    // The view's visible area on the host's surface, its bounds cut by its ancestors'.
    static const render::Region& DeviceClip(BView* view);
    // Where (0, 0) of the view's coordinates (before its own SetOrigin) lands on the surface.
    static BPoint DeviceOrigin(BView* view);
};

} // namespace kit::interface
