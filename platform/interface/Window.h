// BWindow: a looper with a frame on the screen and a tree of views. It is created hidden and
// locked; the first Show() starts its thread. Never delete a window: Quit() it.
#pragma once

#include <Looper.h>
#include <Point.h>
#include <Rect.h>
#include <SupportDefs.h>

class BMenuBar;
class BView;

namespace kit::interface {
struct WindowData;
class WindowAccess;
}

enum window_type {
    B_UNTYPED_WINDOW = 0,
    B_TITLED_WINDOW = 1,
    B_MODAL_WINDOW = 3,
    B_DOCUMENT_WINDOW = 11,
    B_BORDERED_WINDOW = 20,
    B_FLOATING_WINDOW = 21,
};

enum window_look {
    B_BORDERED_WINDOW_LOOK = 20,
    B_NO_BORDER_WINDOW_LOOK = 19,
    B_TITLED_WINDOW_LOOK = 1,
    B_DOCUMENT_WINDOW_LOOK = 11,
    B_MODAL_WINDOW_LOOK = 3,
    B_FLOATING_WINDOW_LOOK = 7,
};

enum window_feel {
    B_NORMAL_WINDOW_FEEL = 0,
    B_MODAL_SUBSET_WINDOW_FEEL = 2,
    B_MODAL_APP_WINDOW_FEEL = 1,
    B_MODAL_ALL_WINDOW_FEEL = 3,
    B_FLOATING_SUBSET_WINDOW_FEEL = 5,
    B_FLOATING_APP_WINDOW_FEEL = 4,
    B_FLOATING_ALL_WINDOW_FEEL = 6,
};

enum {
    B_NOT_MOVABLE = 0x00000001,
    B_NOT_CLOSABLE = 0x00000020,
    B_NOT_ZOOMABLE = 0x00000040,
    B_NOT_MINIMIZABLE = 0x00004000,
    B_NOT_RESIZABLE = 0x00000002,
    B_NOT_H_RESIZABLE = 0x00000004,
    B_NOT_V_RESIZABLE = 0x00000008,
    B_AVOID_FRONT = 0x00000080,
    B_AVOID_FOCUS = 0x00002000,
    B_WILL_ACCEPT_FIRST_CLICK = 0x00000010,
    B_OUTLINE_RESIZE = 0x00001000,
    B_NO_WORKSPACE_ACTIVATION = 0x00000100,
    B_NOT_ANCHORED_ON_ACTIVATE = 0x00020000,
    B_ASYNCHRONOUS_CONTROLS = 0x00080000,
    B_QUIT_ON_WINDOW_CLOSE = 0x00100000,
};

#define B_CURRENT_WORKSPACE 0
#define B_ALL_WORKSPACES 0xffffffff

class BWindow : public BLooper {
public:
    // frame: the content area in screen coordinates. The window starts hidden and locked by
    // the constructing thread.
    BWindow(BRect frame, const char* title, window_type type, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
            uint32 workspace = B_CURRENT_WORKSPACE);
    ~BWindow() override;   // only through Quit()

    // --- showing (window locked) ---
    virtual void Show();   // the first one starts the window's thread; nests with Hide()
    virtual void Hide();
    bool IsHidden() const;
    void Activate(bool active = true);
    bool IsActive() const;
    void Quit() override;  // window locked; removes it from the screen and deletes it

    // --- geometry (window locked) ---
    BRect Frame() const;   // content area, screen coordinates
    BRect Bounds() const;  // (0, 0, width, height)
    void MoveTo(BPoint where);
    void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
    void MoveBy(float dx, float dy);
    void ResizeTo(float width, float height);
    void ResizeBy(float dw, float dh);
    void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
    void GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight) const;
    BPoint ConvertToScreen(BPoint point) const;
    void ConvertToScreen(BPoint* point) const;
    BRect ConvertToScreen(BRect rect) const;
    void ConvertToScreen(BRect* rect) const;
    BPoint ConvertFromScreen(BPoint point) const;
    void ConvertFromScreen(BPoint* point) const;
    BRect ConvertFromScreen(BRect rect) const;
    void ConvertFromScreen(BRect* rect) const;

    void SetTitle(const char* title);
    const char* Title() const;
    window_type Type() const;
    window_look Look() const;
    window_feel Feel() const;
    uint32 Flags() const;

    // --- views (window locked) ---
    void AddChild(BView* child, BView* before = NULL);   // takes ownership; child must have no parent
    bool RemoveChild(BView* child);                      // gives ownership back
    int32 CountChildren() const;
    BView* ChildAt(int32 index) const;
    BView* FindView(const char* name) const;
    BView* FindView(BPoint point) const;                 // the deepest view there
    BView* CurrentFocus() const;
    void SetKeyMenuBar(BMenuBar* bar);                   // the bar must be one of the window's views
    BMenuBar* KeyMenuBar() const;

    // --- updates (window thread) ---
    void UpdateIfNeeded();    // runs pending updates now; ignored on other threads
    void DisableUpdates();
    void EnableUpdates();

    // --- shortcuts: command key plus key; the window takes ownership of message ---
    void AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target = NULL);
    void RemoveShortcut(uint32 key, uint32 modifiers);
    bool HasShortcut(uint32 key, uint32 modifiers);

    // --- hooks ---
    void DispatchMessage(BMessage* message, BHandler* handler) override;
    void MessageReceived(BMessage* message) override;
    virtual void FrameMoved(BPoint newPosition);
    virtual void FrameResized(float newWidth, float newHeight);
    virtual void WindowActivated(bool active);
    bool QuitRequested() override;

protected:
    void LoopIdle() override;

private:
    friend class kit::interface::WindowAccess;
    thread_id Run() override;   // started by the first Show()
    void Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags);

    kit::interface::WindowData* fData;
};
