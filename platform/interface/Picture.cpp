// BPicture holds its recording; the recorder a view draws into while BeginPicture holds, and
// the player that DrawPicture runs.
#include <Picture.h>

#include <Bitmap.h>
#include <View.h>

#include "interface/private/PictureData.h"

using kit::interface::PictureData;
using kit::interface::PictureOp;

// Records drawing calls as a list of ops and plays that list back on a view.
// PictureRecorder::Begin empties the list and stores a start state, then the recorder's hooks
// append ops through Add, copying what they are given. PlayPicture puts a temporary state on the
// view with PlayingState and runs the ops in the order they were recorded. State ops write into
// the view's current state, while drawing ops call the view's drawing methods. A BPicture owns its
// PictureData, and copying the picture copies that data.
BPicture::BPicture() : fData(new PictureData) {}

BPicture::BPicture(const BPicture& other) : fData(new PictureData(*other.fData)) {}

// Copies into the PictureData already owned instead of replacing it, so a recorder holding a
// reference to it stays bound to the same object.
BPicture& BPicture::operator=(const BPicture& other)
{
    if (this != &other)
        *fData = *other.fData;
    return *this;
}

BPicture::~BPicture()
{
    delete fData;
}

namespace kit::interface {

PictureData& PictureAccess::Data(BPicture* picture)
{
    return *picture->fData;
}

const PictureData& PictureAccess::Data(const BPicture* picture)
{
    return *picture->fData;
}

// --- recording ---

PictureRecorder::PictureRecorder(BPicture* picture) : fPicture(picture), fData(PictureAccess::Data(picture)) {}

// Whatever the picture held before is dropped here, at the start of recording. The state passed in
// becomes the state that PlayPicture installs before the first op.
std::unique_ptr<PictureRecorder> PictureRecorder::Begin(BPicture* picture, const ViewGraphicsState& state)
{
    std::unique_ptr<PictureRecorder> recorder(new PictureRecorder(picture));
    PictureData& data = recorder->fData;
    data.ops.clear();
    data.start = state;
    // The origin is cleared because playing supplies its own: PlayingState adds the view's origin
    // and the point to draw at.
    data.start.origin = BPoint();
    data.start.clipConstraint.reset();   // the player's clipping holds, not the recorder's
    return recorder;
}

// A picture with no ops has no recording to continue, so it starts afresh with a new start state.
// Otherwise the old start state and ops stay and new ops follow them.
std::unique_ptr<PictureRecorder> PictureRecorder::Append(BPicture* picture, const ViewGraphicsState& state)
{
    if (PictureAccess::Data(picture).ops.empty())
        return Begin(picture, state);
    // Carry on from the view's present state, whatever the picture ended with.
    std::unique_ptr<PictureRecorder> recorder(new PictureRecorder(picture));
    // Each listed item is recorded as an op after the old ones, so the earlier part still plays
    // with its own colours, pen and font. Origin is not in the list.
    for (StateItem item : {StateItem::HighColor, StateItem::LowColor, StateItem::DrawingMode, StateItem::Blending,
             StateItem::PenSize, StateItem::Pen, StateItem::Font})
        recorder->StateChanged(state, item);
    return recorder;
}

// The caller fills in the returned op at once, before another Add can grow the list and perhaps
// move its elements.
PictureOp& PictureRecorder::Add(PictureOp::Kind kind)
{
    fData.ops.emplace_back();
    fData.ops.back().kind = kind;
    return fData.ops.back();
}

// Records the item's full present value, not the change, so playing it does not depend on what the
// value was before.
void PictureRecorder::StateChanged(const ViewGraphicsState& state, StateItem item)
{
    switch (item) {
        case StateItem::HighColor: Add(PictureOp::Kind::HighColor).color = state.high; break;
        case StateItem::LowColor: Add(PictureOp::Kind::LowColor).color = state.low; break;
        case StateItem::DrawingMode: Add(PictureOp::Kind::DrawingMode).value1 = state.mode; break;
        // Blending is one item with two values, and Play reads them back in this order: source
        // alpha in value1, alpha function in value2.
        case StateItem::Blending: {
            PictureOp& op = Add(PictureOp::Kind::BlendingMode);
            op.value1 = state.sourceAlpha;
            op.value2 = state.alphaFunction;
            break;
        }
        case StateItem::PenSize: Add(PictureOp::Kind::PenSize).size = state.penSize; break;
        case StateItem::Pen: Add(PictureOp::Kind::MovePen).p1 = state.penLocation; break;
        case StateItem::Origin: Add(PictureOp::Kind::Origin).p1 = state.origin; break;
        case StateItem::Font: Add(PictureOp::Kind::Font).font = state.font; break;
    }
}

void PictureRecorder::PushState()
{
    Add(PictureOp::Kind::PushState);
}

void PictureRecorder::PopState()
{
    Add(PictureOp::Kind::PopState);
}

void PictureRecorder::DrawShape(BView&, RectShape shape, BRect rect, BPoint radii, const pattern& p)
{
    // Indexed by the RectShape value, so the order here must follow that enum's order. A shape
    // added there needs its entry here at the same place.
    static constexpr PictureOp::Kind kKinds[] = {PictureOp::Kind::FillRect, PictureOp::Kind::StrokeRect,
        PictureOp::Kind::FillEllipse, PictureOp::Kind::StrokeEllipse, PictureOp::Kind::FillRoundRect,
        PictureOp::Kind::StrokeRoundRect};
    PictureOp& op = Add(kKinds[size_t(shape)]);
    op.r1 = rect;
    op.p1 = radii;   // round rectangles only; (0, 0) for the others
    op.pat = p;
}

void PictureRecorder::StrokeLine(BView&, BPoint start, BPoint end, const pattern& p)
{
    PictureOp& op = Add(PictureOp::Kind::StrokeLine);
    op.p1 = start;
    op.p2 = end;
    op.pat = p;
}

void PictureRecorder::DrawPolygon(BView&, const BPoint* points, int32 count, bool fill, bool closed,
    const pattern& p)
{
    PictureOp& op = Add(fill ? PictureOp::Kind::FillPolygon : PictureOp::Kind::StrokePolygon);
    // The points are copied, so the caller's array may go away once this returns.
    op.points.assign(points, points + count);
    // Only a stroked polygon reads the flag, as "closed". For a fill it stays false whatever the
    // caller passed.
    op.flag = !fill && closed;
    op.pat = p;
}

void PictureRecorder::InvertRect(BView&, BRect rect)
{
    Add(PictureOp::Kind::InvertRect).r1 = rect;
}

// The text is kept by length and needs no terminating zero. Nothing is drawn here, yet the caller
// still gets the string's width, measured by the view.
float PictureRecorder::DrawString(BView& view, const char* string, int32 length, BPoint where)
{
    PictureOp& op = Add(PictureOp::Kind::DrawString);
    op.text.assign(string, size_t(length));
    op.p1 = where;
    return view.StringWidth(string, length);
}

void PictureRecorder::DrawBitmap(BView&, const BBitmap* bitmap, BRect source, BRect destination)
{
    // The picture keeps a bitmap of its own, made and checked before Add, so a copy that fails
    // leaves no op behind that Play would have to draw.
    auto copy = std::make_shared<BBitmap>(bitmap);
    if (!copy->IsValid())
        return;
    PictureOp& op = Add(PictureOp::Kind::DrawBitmap);
    op.bitmap = std::move(copy);
    op.r1 = source;
    op.r2 = destination;
}

void PictureRecorder::DrawPicture(BView&, const BPicture* picture, BPoint where)
{
    if (picture == fPicture)
        return;   // a picture cannot hold itself
    PictureOp& op = Add(PictureOp::Kind::DrawPicture);
    // Holds the other picture as it is now: recording into it again later does not change what
    // this one plays.
    op.picture = std::make_shared<BPicture>(*picture);
    op.p1 = where;
}

// --- playing ---

namespace {

// The view's state while a picture plays: the picture's own recorded state, on top of a base
// whose origin puts the picture's (0, 0) at where, and PopState stopping at that base. The
// view's own state comes back when the scope ends.
class PlayingState {
public:
    // With a view origin of (10, 20) and where of (5, 5), the base gets origin (15, 25). If the
    // stack held two states it now holds three, and the floor becomes 3, so a PopState in the
    // picture cannot reach the view's own entries. The start state is installed last, after the
    // base has been taken from the old one.
    PlayingState(ViewData& view, const ViewGraphicsState& start, BPoint where)
        : fView(view), fSaved(view.state), fSavedFloor(view.stackFloor)
    {
        ViewGraphicsState base = view.state;
        base.origin = view.state.origin + where;
        view.stack.push_back(base);
        fDepth = view.stack.size();
        view.stackFloor = fDepth;
        view.state = start;
    }
    ~PlayingState()
    {
        // Removes the base and also any states the picture pushed without popping: with fDepth at
        // 3, the stack returns to two entries however deep it had grown.
        fView.stack.resize(fDepth - 1);
        fView.stackFloor = fSavedFloor;
        fView.state = fSaved;
    }
    // A copy would unwind the same stack a second time, so copying is ruled out.
    PlayingState(const PlayingState&) = delete;
    PlayingState& operator=(const PlayingState&) = delete;

private:
    ViewData& fView;
    ViewGraphicsState fSaved;
    // When pictures nest, this is the outer picture's floor, which must hold again once the inner
    // one ends.
    size_t fSavedFloor;
    size_t fDepth = 0;
};

// The state passed in is the view's current one, so a change made by one op is in force for the
// ops after it.
void Play(BView* view, ViewGraphicsState& state, const PictureOp& op)
{
    switch (op.kind) {
        case PictureOp::Kind::HighColor: state.high = op.color; break;
        case PictureOp::Kind::LowColor: state.low = op.color; break;
        case PictureOp::Kind::DrawingMode: state.mode = drawing_mode(op.value1); break;
        case PictureOp::Kind::BlendingMode:
            state.sourceAlpha = source_alpha(op.value1);
            state.alphaFunction = alpha_function(op.value2);
            break;
        case PictureOp::Kind::PenSize: state.penSize = op.size; break;
        case PictureOp::Kind::MovePen: state.penLocation = op.p1; break;
        case PictureOp::Kind::Origin: state.origin = op.p1; break;
        case PictureOp::Kind::Font: state.font = op.font; break;
        // Push and pop go through the view so that they use its stack and the floor set by
        // PlayingState.
        case PictureOp::Kind::PushState: view->PushState(); break;
        case PictureOp::Kind::PopState: view->PopState(); break;
        case PictureOp::Kind::FillRect: view->FillRect(op.r1, op.pat); break;
        case PictureOp::Kind::StrokeRect: view->StrokeRect(op.r1, op.pat); break;
        case PictureOp::Kind::StrokeLine: view->StrokeLine(op.p1, op.p2, op.pat); break;
        case PictureOp::Kind::FillPolygon: view->FillPolygon(op.points.data(), int32(op.points.size()), op.pat); break;
        case PictureOp::Kind::StrokePolygon:
            view->StrokePolygon(op.points.data(), int32(op.points.size()), op.flag, op.pat);
            break;
        case PictureOp::Kind::FillEllipse: view->FillEllipse(op.r1, op.pat); break;
        case PictureOp::Kind::StrokeEllipse: view->StrokeEllipse(op.r1, op.pat); break;
        case PictureOp::Kind::FillRoundRect: view->FillRoundRect(op.r1, op.p1.x, op.p1.y, op.pat); break;
        case PictureOp::Kind::StrokeRoundRect: view->StrokeRoundRect(op.r1, op.p1.x, op.p1.y, op.pat); break;
        case PictureOp::Kind::InvertRect: view->InvertRect(op.r1); break;
        case PictureOp::Kind::DrawBitmap: view->DrawBitmap(op.bitmap.get(), op.r1, op.r2); break;
        case PictureOp::Kind::DrawPicture: view->DrawPicture(op.picture.get(), op.p1); break;
        case PictureOp::Kind::DrawString:
            if (op.flag)
                view->DrawString(op.text.data(), int32(op.text.size()));
            else
                view->DrawString(op.text.data(), int32(op.text.size()), op.p1);
            break;
    }
}

} // namespace

void PlayPicture(BView* view, const BPicture* picture, BPoint where)
{
    const PictureData& data = PictureAccess::Data(picture);
    ViewData& viewData = ViewAccess::Data(view);
    // Must come before the loop, since the ops build on the start state. Its destructor gives the
    // view its own state back however the loop is left.
    PlayingState playing(viewData, data.start, where);
    for (const PictureOp& op : data.ops)
        Play(view, viewData.state, op);
}

} // namespace kit::interface
