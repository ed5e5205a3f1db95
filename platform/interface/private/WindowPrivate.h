// A window's kit-side state: its display window, back buffer, dirty region and view roots.
// Everything here is guarded by the window's lock, except the sink, which the display thread
// calls and which only posts messages.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <InterfaceDefs.h>
#include <Message.h>
#include <Rect.h>
#include <Window.h>

#include "display/DisplayServer.h"
#include "interface/private/InputOwner.h"
#include "interface/private/ViewHost.h"
#include "render/Region.h"
#include "render/Surface.h"

class BAccessible;
class BMenuBar;
class BView;

namespace kit::interface {

// Kit-internal message codes of the window's own traffic.
enum : uint32 {
    kMsgExpose = '_DEX',          // the display lost pixels: present them again ("rect" items)
    kMsgFrameResized = '_DFR',    // call FrameResized after a programmatic resize
};

// A window flag only the kit passes: the window is a pop-up menu (above everything, no frame,
// never focused).
inline constexpr uint32 kMenuWindowFlag = 0x40000000;

// The modifiers a shortcut tells apart, besides the command key every shortcut has.
inline constexpr uint32 kShortcutModifiers = B_SHIFT_KEY | B_OPTION_KEY;

struct Shortcut {
    uint32 key;
    uint32 modifiers;
    std::unique_ptr<BMessage> message;
    BHandler* target;
};

struct WindowData : public ViewHost {
    BWindow* window = nullptr;
    display::DisplayServer* server = nullptr;   // null without a screen: the window draws offscreen
    display::WindowId id = display::kNoWindow;
    std::unique_ptr<display::EventSink> sink;

    std::string title;
    BRect frame;                                // content area, screen coordinates
    window_type type = B_TITLED_WINDOW;
    window_look look = B_TITLED_WINDOW_LOOK;
    window_feel feel = B_NORMAL_WINDOW_FEEL;
    uint32 flags = 0;
    float minWidth = 0, maxWidth = 32766, minHeight = 0, maxHeight = 32766;

    int32 hideLevel = 1;                        // hidden while > 0
    bool started = false;
    bool active = false;
    int32 updatesDisabled = 0;

    std::vector<BView*> roots;                  // views added to the window, in order
    InputOwner input{*this};                    // focus, pointer capture, routing of input
    BMenuBar* keyMenuBar = nullptr;
    BAccessible* accessible = nullptr;          // what assistive technology reads; made when asked
    std::vector<Shortcut> shortcuts;

    // What the views drew: memory the display reads itself where it can, so it is written only
    // between BeginWriting and EndWriting (display/WindowBuffer.h). Null until sized.
    std::shared_ptr<display::WindowBuffer> back;
    render::Region dirty;                       // to draw, surface pixels
    render::Region unpresented;                 // drawn or exposed, not yet sent to the display
    render::Region drawnOutside;                // drawn outside the update pass, not yet sent
    // Scrolls done in the back buffer that the display has yet to do on its side; sent with the
    // next present (the band they uncover), in one go with it.
    std::vector<display::ScrollAreaRequest> unsentScrolls;
    bool inUpdatePass = false;

    // ^ViewHost
    void FrameChanged(BView* view, BRect oldFrame) override;
    void Scrolled(BView* view, BPoint oldScroll) override;
    void Invalidated(BView* view, BRect rect) override;
    void ViewAdded(BView* view) override;
    void ViewRemoved(BView* view) override;
    void ForgetRootView(BView* view) override;
    void BeginDrawing() override;
    void EndDrawing() override;

    // Window events that are not input; false for other messages.
    bool WindowEvent(BMessage* message);
    void Resized(BMessage* message);
    void Moved(BMessage* message);
    void Activated(BMessage* message);
    void Exposed(BMessage* message);             // the display lost pixels: send them again
    void ApplySize(float width, float height);   // clamps to the limits; children follow

    void Invalidate(const render::IntRect& rect);   // surface pixels
    void ResizeBuffer(int32 width, int32 height);
    void Update();                              // draw what is dirty, present what changed
    // Sends what views drew outside the update pass (from a hook, or from another thread
    // holding the lock); the update pass sends it too.
    void PresentDrawnOutside();
    void PresentAndEmpty(render::Region& region);   // sends region's pixels to the display
    void SendScrolls();
};


class WindowAccess {
public:
    static WindowData& Data(BWindow* window) { return *window->fData; }
    static InputOwner& Input(BWindow* window) { return window->fData->input; }
    static display::DisplayServer* Server(BWindow* window) { return window->fData->server; }   // null off screen
    static BWindow* WindowOf(ViewHost* host);   // null for hosts that are not windows
    // While grabbed, all pointer input goes to the window, wherever the pointer is (menus).
    static void GrabPointer(BWindow* window, bool grab);
};

// The window's display-event sink (WindowSink.cpp): it only posts messages to the looper.
std::unique_ptr<display::EventSink> MakeWindowSink(int32 looperToken);

// The surface pixels whose centres the rectangle holds.
render::IntRect DeviceRect(BRect rect);

// A parent changed size by (dw, dh): moves and resizes the child as its resizing mode says.
void FollowParent(BView* child, float dw, float dh);

} // namespace kit::interface
