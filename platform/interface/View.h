// BView: a rectangle of a window or of an offscreen bitmap that draws. This file holds the
// drawing side; a view attached to a bitmap draws straight into the bitmap's pixels, at once.
// The window side (input hooks, focus, invalidation, GetMouse) is in ViewWindow.cpp.
#pragma once

#include <Font.h>
#include <GraphicsDefs.h>
#include <Handler.h>
#include <InterfaceDefs.h>
#include <Point.h>
#include <Rect.h>
#include <SupportDefs.h>

class BAccessible;
class BBitmap;
class BMessage;
class BPicture;
class BRegion;
class BScrollView;
class BWindow;

namespace kit::interface {
struct ViewData;
class ViewAccess;
}

// Resizing modes: one horizontal and one vertical rule, four bits per edge
// (top, left, bottom, right from the high nibble down).
#define _rule_(top, left, bottom, right) (((top) << 12) | ((left) << 8) | ((bottom) << 4) | (right))
enum {
    _VIEW_TOP_ = 1,
    _VIEW_LEFT_ = 2,
    _VIEW_BOTTOM_ = 3,
    _VIEW_RIGHT_ = 4,
    _VIEW_CENTER_ = 5,
};
enum : uint32 {
    B_FOLLOW_LEFT = _rule_(0, _VIEW_LEFT_, 0, _VIEW_LEFT_),
    B_FOLLOW_RIGHT = _rule_(0, _VIEW_RIGHT_, 0, _VIEW_RIGHT_),
    B_FOLLOW_LEFT_RIGHT = _rule_(0, _VIEW_LEFT_, 0, _VIEW_RIGHT_),
    B_FOLLOW_H_CENTER = _rule_(0, _VIEW_CENTER_, 0, _VIEW_CENTER_),
    B_FOLLOW_TOP = _rule_(_VIEW_TOP_, 0, _VIEW_TOP_, 0),
    B_FOLLOW_BOTTOM = _rule_(_VIEW_BOTTOM_, 0, _VIEW_BOTTOM_, 0),
    B_FOLLOW_TOP_BOTTOM = _rule_(_VIEW_TOP_, 0, _VIEW_BOTTOM_, 0),
    B_FOLLOW_V_CENTER = _rule_(_VIEW_CENTER_, 0, _VIEW_CENTER_, 0),
    B_FOLLOW_NONE = B_FOLLOW_LEFT | B_FOLLOW_TOP,
    B_FOLLOW_ALL_SIDES = B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM,
    B_FOLLOW_ALL = B_FOLLOW_ALL_SIDES,
};

// View flags.
enum : uint32 {
    B_FULL_UPDATE_ON_RESIZE = 0x80000000,
    B_WILL_DRAW = 0x20000000,
    B_PULSE_NEEDED = 0x10000000,
    B_NAVIGABLE_JUMP = 0x08000000,
    B_FRAME_EVENTS = 0x04000000,
    B_NAVIGABLE = 0x02000000,
    B_SUBPIXEL_PRECISE = 0x01000000,
    B_DRAW_ON_CHILDREN = 0x00800000,
    B_INPUT_METHOD_AWARE = 0x00400000,
};

// SetViewBitmap options.
enum { B_TILE_BITMAP = 0x00000001 };

// SetMouseEventMask masks and options.
enum {
    B_POINTER_EVENTS = 0x00000001,
    B_KEYBOARD_EVENTS = 0x00000002,
};
enum {
    B_LOCK_WINDOW_FOCUS = 0x00000001,
    B_SUSPEND_VIEW_FOCUS = 0x00000002,
    B_NO_POINTER_HISTORY = 0x00000004,
};

// MouseMoved transit codes.
enum {
    B_ENTERED_VIEW = 0,
    B_INSIDE_VIEW = 1,
    B_EXITED_VIEW = 2,
    B_OUTSIDE_VIEW = 3,
};

struct escapement_delta {
    float nonspace;
    float space;
};

class BView : public BHandler {
public:
    // Fractional frame values are rounded down.
    BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
    ~BView() override;   // deletes the children; a view still in a tree takes itself out first

    // --- hooks ---
    virtual void Draw(BRect updateRect);
    virtual void DrawAfterChildren(BRect updateRect);
    virtual void AttachedToWindow();
    virtual void AllAttached();
    virtual void DetachedFromWindow();
    virtual void AllDetached();
    virtual void FrameMoved(BPoint newPosition);
    virtual void FrameResized(float newWidth, float newHeight);

    // --- geometry ---
    BRect Bounds() const;            // own coordinates; moves with scrolling
    BRect Frame() const;             // parent's coordinates
    uint32 ResizingMode() const;
    virtual void SetResizingMode(uint32 mode);
    uint32 Flags() const;
    virtual void SetFlags(uint32 flags);
    void MoveBy(float dx, float dy);
    void MoveTo(BPoint where);
    void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
    void ResizeBy(float dw, float dh);
    void ResizeTo(float width, float height);
    virtual void ScrollTo(BPoint where);
    void ScrollTo(float x, float y) { ScrollTo(BPoint(x, y)); }
    void ScrollBy(float dx, float dy);

    // --- the tree ---
    void AddChild(BView* child, BView* before = NULL);   // takes ownership; fails if child has a parent
    bool RemoveChild(BView* child);                      // gives ownership back to the caller
    bool RemoveSelf();
    BView* Parent() const;
    BView* ChildAt(int32 index) const;
    int32 CountChildren() const;
    BView* NextSibling() const;
    BView* PreviousSibling() const;
    BView* FindView(const char* name) const;             // this view or a descendant

    // --- graphics state ---
    virtual void SetHighColor(rgb_color color);
    void SetHighColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetHighColor(rgb_color{r, g, b, a}); }
    rgb_color HighColor() const;
    virtual void SetLowColor(rgb_color color);
    void SetLowColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetLowColor(rgb_color{r, g, b, a}); }
    rgb_color LowColor() const;
    virtual void SetViewColor(rgb_color color);
    void SetViewColor(uint8 r, uint8 g, uint8 b, uint8 a = 255) { SetViewColor(rgb_color{r, g, b, a}); }
    rgb_color ViewColor() const;
    // A background under all drawing, painted before Draw() where the view colour was. The
    // bitmap is copied; the caller may delete it at once. Tiled with B_TILE_BITMAP.
    void SetViewBitmap(const BBitmap* bitmap, uint32 followFlags = B_FOLLOW_TOP | B_FOLLOW_LEFT,
        uint32 options = B_TILE_BITMAP);
    void SetViewBitmap(const BBitmap* bitmap, BRect srcRect, BRect dstRect,
        uint32 followFlags = B_FOLLOW_TOP | B_FOLLOW_LEFT, uint32 options = B_TILE_BITMAP);
    void ClearViewBitmap();
    virtual void SetDrawingMode(drawing_mode mode);
    drawing_mode DrawingMode() const;
    void SetBlendingMode(source_alpha srcAlpha, alpha_function alphaFunc);
    void GetBlendingMode(source_alpha* srcAlpha, alpha_function* alphaFunc) const;
    virtual void SetPenSize(float size);
    float PenSize() const;
    void MovePenTo(BPoint where);
    void MovePenTo(float x, float y) { MovePenTo(BPoint(x, y)); }
    void MovePenBy(float dx, float dy);
    BPoint PenLocation() const;
    void SetOrigin(BPoint where);
    void SetOrigin(float x, float y) { SetOrigin(BPoint(x, y)); }
    BPoint Origin() const;
    void PushState();
    void PopState();                     // no-op without a matching PushState
    // Drawing keeps inside the region (in the current coordinates) as well as inside the
    // constraints of the saved states; NULL lifts this state's. The region is copied.
    void ConstrainClippingRegion(BRegion* region);

    // --- font ---
    virtual void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);   // takes the masked attributes
    void GetFont(BFont* font) const;
    void SetFontSize(float size);
    void GetFontHeight(font_height* height) const;
    float StringWidth(const char* string) const;
    float StringWidth(const char* string, int32 length) const;

    // --- drawing ---
    void FillRect(BRect rect, pattern p = B_SOLID_HIGH);
    void StrokeRect(BRect rect, pattern p = B_SOLID_HIGH);
    void StrokeLine(BPoint start, BPoint end, pattern p = B_SOLID_HIGH);
    void StrokeLine(BPoint end, pattern p = B_SOLID_HIGH);   // from the pen
    void FillPolygon(const BPoint* points, int32 count, pattern p = B_SOLID_HIGH);
    void StrokePolygon(const BPoint* points, int32 count, bool closed = true, pattern p = B_SOLID_HIGH);
    // Text in the high colour, the origin at the left end of the baseline; the pen moves
    // past it. Escapement deltas are not applied.
    void DrawString(const char* string, escapement_delta* delta = NULL);           // at the pen
    void DrawString(const char* string, BPoint where, escapement_delta* delta = NULL);
    void DrawString(const char* string, int32 length, escapement_delta* delta = NULL);
    void DrawString(const char* string, int32 length, BPoint where, escapement_delta* delta = NULL);
    void FillEllipse(BRect rect, pattern p = B_SOLID_HIGH);
    void FillEllipse(BPoint center, float xRadius, float yRadius, pattern p = B_SOLID_HIGH);
    void StrokeEllipse(BRect rect, pattern p = B_SOLID_HIGH);
    void StrokeEllipse(BPoint center, float xRadius, float yRadius, pattern p = B_SOLID_HIGH);
    void FillRoundRect(BRect rect, float xRadius, float yRadius, pattern p = B_SOLID_HIGH);
    void StrokeRoundRect(BRect rect, float xRadius, float yRadius, pattern p = B_SOLID_HIGH);
    void FillTriangle(BPoint p1, BPoint p2, BPoint p3, pattern p = B_SOLID_HIGH);
    void StrokeTriangle(BPoint p1, BPoint p2, BPoint p3, pattern p = B_SOLID_HIGH);
    void InvertRect(BRect rect);
    // Lines with their own colours, drawn at EndLineArray in the order added.
    void BeginLineArray(int32 count);
    void AddLine(BPoint start, BPoint end, rgb_color color);
    void EndLineArray();
    void DrawBitmap(const BBitmap* bitmap);                   // at the pen
    void DrawBitmap(const BBitmap* bitmap, BPoint where);
    void DrawBitmap(const BBitmap* bitmap, BRect dstRect);
    void DrawBitmap(const BBitmap* bitmap, BRect srcRect, BRect dstRect);
    void DrawBitmapAsync(const BBitmap* bitmap, BPoint where) { DrawBitmap(bitmap, where); }
    void DrawBitmapAsync(const BBitmap* bitmap, BRect srcRect, BRect dstRect) { DrawBitmap(bitmap, srcRect, dstRect); }

    // --- pictures ---
    void BeginPicture(BPicture* picture);     // clears it; drawing is recorded, not done
    void AppendToPicture(BPicture* picture);  // records after what the picture holds
    BPicture* EndPicture();                   // the picture given to BeginPicture, or NULL
    void DrawPicture(const BPicture* picture);                  // at the pen
    void DrawPicture(const BPicture* picture, BPoint where);
    void DrawPictureAsync(const BPicture* picture, BPoint where) { DrawPicture(picture, where); }

    // Drawing reaches the window's back buffer at once. Drawing outside Draw goes to the screen
    // when the window's thread is back at its queue, or now with Flush(); Sync() also waits
    // until the display has it. Window locked.
    void Flush() const;
    void Sync() const;

    // --- the window side (window locked) ---
    BWindow* Window() const;                              // NULL unless in a window
    virtual void MouseDown(BPoint where);
    virtual void MouseUp(BPoint where);
    virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
    virtual void KeyDown(const char* bytes, int32 numBytes);
    virtual void KeyUp(const char* bytes, int32 numBytes);
    virtual void WindowActivated(bool active);
    virtual void TargetedByScrollView(BScrollView* scrollView);
    void MessageReceived(BMessage* message) override;
    virtual void MakeFocus(bool focus = true);
    bool IsFocus() const;
    void Invalidate();
    void Invalidate(BRect rect);                          // view coordinates
    // checkQueue: the oldest queued move or release first (and consumed), else the live pointer.
    void GetMouse(BPoint* where, uint32* buttons, bool checkQueue = true);
    // From MouseDown: with B_POINTER_EVENTS every move up to and including the release comes
    // here, wherever the pointer is (B_OUTSIDE_VIEW outside). B_ERROR outside MouseDown.
    status_t SetMouseEventMask(uint32 mask, uint32 options = 0);
    // Starts a drag of a copy of message with the bitmap (or a frame of dragRect) under the
    // pointer, offset being the pointer's place in it; the drag owns the bitmap. Answers of the
    // drop target go to replyTo (else the view's window). From MouseDown or MouseMoved.
    void DragMessage(BMessage* message, BRect dragRect, BHandler* replyTo = NULL);
    void DragMessage(BMessage* message, BBitmap* bitmap, BPoint offset, BHandler* replyTo = NULL);
    void DragMessage(BMessage* message, BBitmap* bitmap, drawing_mode dragMode, BPoint offset,
        BHandler* replyTo = NULL);
    virtual void Hide();                                  // nests with Show()
    virtual void Show();
    bool IsHidden() const;                                // this view, an ancestor or the window
    BPoint ConvertToParent(BPoint point) const;
    void ConvertToParent(BPoint* point) const;
    BRect ConvertToParent(BRect rect) const;
    void ConvertToParent(BRect* rect) const;
    BPoint ConvertFromParent(BPoint point) const;
    void ConvertFromParent(BPoint* point) const;
    BRect ConvertFromParent(BRect rect) const;
    void ConvertFromParent(BRect* rect) const;
    BPoint ConvertToScreen(BPoint point) const;
    void ConvertToScreen(BPoint* point) const;
    BRect ConvertToScreen(BRect rect) const;
    void ConvertToScreen(BRect* rect) const;
    BPoint ConvertFromScreen(BPoint point) const;
    void ConvertFromScreen(BPoint* point) const;
    BRect ConvertFromScreen(BRect rect) const;
    void ConvertFromScreen(BRect* rect) const;

    // --- assistive technology (window locked) ---
    // What assistive tools read of this view: made by CreateAccessible() on the first call,
    // kept until the view is deleted.
    BAccessible* Accessible();

protected:
    // The kit's own views describe themselves by their kind; a view of the program's with
    // parts of its own (rows, say) returns its own kind of element, made for this view.
    virtual BAccessible* CreateAccessible();

private:
    friend class kit::interface::ViewAccess;
    BView(const BView&) = delete;
    BView& operator=(const BView&) = delete;

    kit::interface::ViewData* fData;
};
