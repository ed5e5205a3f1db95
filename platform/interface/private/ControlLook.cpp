// The shared look of the kit's controls.

#include "interface/private/ControlLook.h"

#include <math.h>

#include <algorithm>

#include <Font.h>
#include <String.h>
#include <View.h>

namespace kit::interface {

namespace {

// Edges as single lines: the left and top pair, then the right and bottom pair, so the top
// right and bottom left corners take the second colour, as a face lit from the top left does.
void StrokeEdges(BView* view, BRect r, rgb_color leftTop, rgb_color rightBottom)
{
    view->SetHighColor(leftTop);
    view->StrokeLine(BPoint(r.left, r.bottom), BPoint(r.left, r.top));
    view->StrokeLine(BPoint(r.left, r.top), BPoint(r.right, r.top));
    view->SetHighColor(rightBottom);
    view->StrokeLine(BPoint(r.right, r.top), BPoint(r.right, r.bottom));
    view->StrokeLine(BPoint(r.right, r.bottom), BPoint(r.left, r.bottom));
}

// Returns the inset rectangle even when it is too small to be valid and nothing was filled, so
// callers must test it before using it. The strip between frame and inside is left unpainted for
// the edge lines, and the view's high colour stays changed.
BRect FillInside(BView* view, BRect frame, rgb_color face, float inset)
{
    BRect inside = frame.InsetByCopy(inset, inset);
    if (inside.IsValid()) {
        view->SetHighColor(face);
        view->FillRect(inside);
    }
    return inside;
}

} // namespace

rgb_color PanelColor()
{
    return ui_color(B_PANEL_BACKGROUND_COLOR);
}

rgb_color PanelTextColor()
{
    return ui_color(B_PANEL_TEXT_COLOR);
}

rgb_color ControlTextColor(bool enabled, rgb_color background)
{
    // The disabled colour comes from the background rather than from the text colour, so it stays
    // close to whatever the label sits on.
    return enabled ? PanelTextColor() : tint_color(background, B_DISABLED_LABEL_TINT);
}

rgb_color BevelLightColor()
{
    return rgb_color{255, 255, 255, 255};
}

rgb_color BevelDarkColor()
{
    return tint_color(PanelColor(), B_DARKEN_3_TINT);
}

rgb_color PressedFaceColor()
{
    return tint_color(PanelColor(), B_DARKEN_1_TINT);
}

BRect DrawBevel(BView* view, BRect frame, bool raised, rgb_color face, float faceInset)
{
    // The face goes first: with a faceInset of 0 it reaches under the edge lines, which must end
    // up on top.
    BRect inside = FillInside(view, frame, face, faceInset);
    if (raised)
        StrokeEdges(view, frame, BevelLightColor(), BevelDarkColor());
    else
        StrokeEdges(view, frame, BevelDarkColor(), BevelLightColor());
    return inside;
}

BRect DrawRaisedBevel(BView* view, BRect frame, rgb_color face)
{
    return DrawBevel(view, frame, true, face);
}

BRect DrawSunkenBevel(BView* view, BRect frame, rgb_color face)
{
    return DrawBevel(view, frame, false, face);
}

rgb_color FieldColor(bool enabled)
{
    return enabled ? rgb_color{255, 255, 255, 255} : tint_color(PanelColor(), B_LIGHTEN_1_TINT);
}

BRect DrawFieldFrame(BView* view, BRect frame, bool enabled, bool focused)
{
    rgb_color panel = PanelColor();
    BRect inside = FillInside(view, frame, FieldColor(enabled), 2);
    // The outer ring is the panel's groove; the inner one the field's own shadow.
    StrokeEdges(view, frame, tint_color(panel, B_DARKEN_1_TINT), BevelLightColor());
    BRect inner = frame.InsetByCopy(1, 1);
    // A frame one unit wide, 0 to 1, gives an inner ring from 1 to 0: there is no room for it, and
    // only the outer ring is drawn.
    if (!inner.IsValid())
        return inside;
    // Focus only recolours the inner ring, so the inside keeps its size and the field's content
    // does not shift.
    if (focused)
        DrawFocusMark(view, inner);
    else
        StrokeEdges(view, inner, tint_color(panel, enabled ? B_DARKEN_3_TINT : B_DARKEN_2_TINT), panel);
    return inside;
}

void DrawFocusMark(BView* view, BRect rect)
{
    view->SetHighColor(keyboard_navigation_color());
    view->StrokeRect(rect);
}

void DrawFocusUnderline(BView* view, BPoint left, float width)
{
    view->SetHighColor(keyboard_navigation_color());
    view->StrokeLine(left, BPoint(left.x + width, left.y));
}

static float InkWidth(const BFont& font, const char* label)
{
    BString text(label);
    int32 length = text.Length();
    while (length > 0 && text[length - 1] == ' ')
        length--;
    text.Truncate(length);
    return font.StringWidth(text.String());
}

static float LineHeight(const BFont& font)
{
    font_height h;
    font.GetHeight(&h);
    // Each part is rounded up by itself: 9.3 and 2.2 give 10 + 3 = 13, not 12. Leading is not
    // counted.
    return ceilf(h.ascent) + ceilf(h.descent);
}

float FittedLabelSize(BView* view, const char* label, float width, float height)
{
    BFont font;
    view->GetFont(&font);
    float size = font.Size();
    // Captures font by reference, so each test measures the size the loop has just set.
    auto fits = [&] { return InkWidth(font, label) <= width && (height <= 0 || LineHeight(font) <= height); };
    // Hinting makes widths step rather than scale, so look down in quarter points.
    while (!fits() && size - 0.25f >= kSmallestLabelSize) {
        // From 12 this tries 11.75, 11.5 and so on down to 10, and returns 10 even if the label is
        // still too wide. A view font already below the limit is returned unchanged.
        size -= 0.25f;
        font.SetSize(size);
    }
    return size;
}

float FieldStart(const BView* view, const char* label, float divider, float gap)
{
    if (label == nullptr || label[0] == '\0' || divider <= 0)
        return divider;
    BFont font;
    view->GetFont(&font);
    // A font already smaller than the limit is measured at its own size, never enlarged.
    font.SetSize(std::min(font.Size(), kSmallestLabelSize));
    // With divider 50 and gap 5, an ink width of 61.3 moves the field to 62 + 5 = 67, while one of
    // 40 leaves it at 50.
    return std::max(divider, ceilf(InkWidth(font, label)) + gap);
}

float DrawFittedLabel(BView* view, const char* label, BPoint where, float size)
{
    BFont font;
    view->GetFont(&font);
    float own = font.Size();
    if (size != own) {
        font.SetSize(size);
        view->SetFont(&font, B_FONT_SIZE);
    }
    // Measured while the fitted size is still set; trailing blanks count here, unlike in the
    // fitting.
    float width = view->StringWidth(label);
    view->DrawString(label, where);
    if (size != own) {
        font.SetSize(own);
        view->SetFont(&font, B_FONT_SIZE);
    }
    return width;
}

// A label ends this far short of a view drawn over its right end.
constexpr float kLabelGap = 2;

BRect UncoveredBounds(BView* view)
{
    BRect bounds = view->Bounds();
    if (view->Parent() == nullptr)
        return bounds;
    BRect frame = view->Frame();
    for (BView* later = view->NextSibling(); later != nullptr; later = later->NextSibling()) {
        if (later->IsHidden())
            continue;
        BRect over = later->Frame() & frame;
        if (!over.IsValid())
            continue;
        // Frames are in the parent's coordinates, hence the subtraction: a view at left 10 with a
        // sibling starting at 80 ends at 80 - 10 - 1 - 2 = 67. A sibling that starts inside both
        // ways trims only the right; one over the top left corner trims nothing. The result can be
        // invalid when the sibling starts close to the left edge.
        if (over.left > frame.left)
            bounds.right = std::min(bounds.right, over.left - frame.left - 1 - kLabelGap);
        else if (over.top > frame.top)
            bounds.bottom = std::min(bounds.bottom, over.top - frame.top - 1);
    }
    return bounds;
}

} // namespace kit::interface

void draw_bevelled_face(BView* view, const BRect& frame, bool raised, float faceInset)
{
    using namespace kit::interface;
    // Calls DrawBevel directly because the raised and sunken helpers take no inset.
    DrawBevel(view, frame, raised, raised ? PanelColor() : PressedFaceColor(), faceInset);
}
