// What a view tree draws into: a bitmap's pixels or a window's back buffer. A host keeps one
// Painter on its surface; every drawing call of every view in the tree goes through it, set up
// for that view (origin, clip, colours) by the view itself. Single-threaded: the host's lock
// (the bitmap's or the window's) is held by whoever draws.
//
// A window uses it like this: own a ViewHost (or derive from it, overriding ForgetRootView); SetSurface(backBuffer.View()) after every resize; attach the top view with
// ViewAccess::SetHost(top, host) (runs the attach hooks); for an update, SetUpdateClip(&dirty),
// then for each view top-down ViewAccess::PaintBackground(view) and view->Draw(rect), and
// SetUpdateClip(nullptr) when done. Root views' frames are in units (surface pixels at scale 1).
#pragma once

#include <Point.h>
#include <Rect.h>

#include "render/Painter.h"
#include "render/Region.h"
#include "render/Surface.h"

class BView;

namespace kit::interface {

class ViewHost {
public:
    virtual ~ViewHost() = default;

    // The pixels the tree draws into, scale x scale of them per unit (a window on a high-density
    // screen). Call SetSurface again whenever they move or resize.
    void SetSurface(const render::Surface& surface, int32 scale = 1)
    {
        fPainter.SetTarget(surface);
        fPainter.SetScale(scale);
        InvalidateClips();
    }
    const render::Surface& Surface() const { return fPainter.Target(); }
    render::Painter& Painter() { return fPainter; }

    // An extra clip in unit pixels, e.g. a window's update region; null for none.
    // The region must stay alive until it is replaced.
    void SetUpdateClip(const render::Region* clip)
    {
        fUpdateClip = clip;
        InvalidateClips();
    }
    const render::Region* UpdateClip() const { return fUpdateClip; }

    // Views cache where they land on the surface; anything that moves, resizes or scrolls a
    // view of the tree, or changes the update clip, must call this.
    void InvalidateClips() { fClipGeneration++; }
    uint32 ClipGeneration() const { return fClipGeneration; }

    // Where the host's own coordinates put surface pixel (0, 0): root views' frames are in the
    // host's coordinates (a bitmap's bounds may start elsewhere than at the origin).
    void SetRootOffset(float x, float y)
    {
        fRootX = x;
        fRootY = y;
        InvalidateClips();
    }
    float RootX() const { return fRootX; }
    float RootY() const { return fRootY; }

    // A root view of the host is being deleted without having been removed: forget it. The
    // view has been through ViewRemoved and its detach hooks, as with a removal.
    virtual void ForgetRootView(BView* view) {}      // must override when the host lists roots

    // Around every drawing call; a palette bitmap converts to and from 32 bits here.
    virtual void BeginDrawing() {}     // optional
    virtual void EndDrawing() {}       // optional

    // The tree changed under an attached view; windows redraw, move children and report.
    virtual void FrameChanged(BView* view, BRect oldFrame) {}     // optional; after MoveBy/ResizeBy
    virtual void Scrolled(BView* view, BPoint oldScroll) {}       // optional; after ScrollTo
    virtual void Invalidated(BView* view, BRect rect) {}          // optional; rect in view coordinates
    virtual void ViewAdded(BView* view) {}                        // optional; after the attach hooks
    virtual void ViewRemoved(BView* view) {}                      // optional; before the detach hooks

private:
    render::Painter fPainter;
    const render::Region* fUpdateClip = nullptr;
    uint32 fClipGeneration = 1;
    float fRootX = 0;
    float fRootY = 0;
};

} // namespace kit::interface
