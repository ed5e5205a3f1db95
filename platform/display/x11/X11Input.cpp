// Text input and the pointer's shapes: the input method's life seen from the display thread
// (started, watched, replaced when its server dies), the caret spot, and cursors.
#include "display/x11/X11Backend.h"

#include "display/x11/X11Internal.h"

#include <X11/cursorfont.h>
#include <stdio.h>

namespace kit::display::x11 {

namespace {

// Selects the server window's destruction on our own connection: that is how a death is seen
// even while the input method's thread is stuck waiting for the dead server.
void WatchServer(X11State& s, ::Window server)
{
    s.imServer = server;
    s.imServerShown = None;
    if (server == None)
        return;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(s.display, server, &attributes)) {
        s.imServer = None;   // already gone: the method's thread hears it from Xlib
        return;
    }
    XSelectInput(s.display, server, attributes.your_event_mask | StructureNotifyMask);
    s.imServerShown = server;
}

} // namespace

void StartInputMethod(X11State& s)
{
    s.im = InputMethod::Start(s.displayName);
    s.imServer = None;
    if (s.im == nullptr) {
        fprintf(stderr, "glyphwise: no input method: keys are taken as they are\n");
        return;
    }
    for (auto& [id, w] : s.windows) {
        if (w.kind == WindowKind::DragImage)
            continue;
        s.im->AddWindow(id, w.xid);
        if (w.caret.window != kNoWindow)
            s.im->SetSpot(id, w.caret.x, w.caret.baseline, w.caret.lineHeight);
        if (w.imFocused)
            s.im->SetFocus(id, true);
    }
}

void TakeInputMethodNews(X11State& s, std::vector<Event>& out)
{
    if (s.im == nullptr)
        return;
    InputMethodNews news = s.im->Take();
    if (news.ended) {
        InputMethodServerDied(s);
        return;
    }
    if (news.opened)
        WatchServer(s, news.server);
    else if (news.died)
        s.imServer = s.imServerShown = None;
    for (TypedKey& typed : news.keys) {
        NativeWindow* w = s.Find(typed.window);
        if (w == nullptr)
            continue;
        typed.key.display = s.display;
        if (typed.looked)
            KeyEvents(s, *w, typed.key, typed.keysym, typed.text, true, out);
        else
            PlainKey(s, *w, typed.key, out);
    }
}

// The server is gone. Its method's thread may be stuck in a wait that never ends: leave it,
// go on with plain keys, and start afresh; the new method takes the server back when it returns.
void InputMethodServerDied(X11State& s)
{
    fprintf(stderr, "glyphwise: the input method server went away; typing goes on without it\n");
    s.imServer = s.imServerShown = None;
    s.im.reset();
    StartInputMethod(s);
}

void UpdateInputFocus(X11State& s, NativeWindow& w)
{
    bool on = w.focused && w.takesText;
    if (on == w.imFocused)
        return;
    w.imFocused = on;
    if (s.im != nullptr)
        s.im->SetFocus(w.id, on);
}

X11Cursors::~X11Cursors()
{
    for (auto& [kind, cursor] : fCursors)
        XFreeCursor(s.display, cursor);
}

unsigned long X11Backend::InputMethodServerForTesting() const
{
    return f->imServerShown.load();
}

void X11Backend::SetTextInput(const SetTextInputRequest& r)
{
    X11State& s = *f;
    if (NativeWindow* w = s.Find(r.window)) {
        w->takesText = r.takesText;
        UpdateInputFocus(s, *w);
    }
}

void X11Backend::SetCaretSpot(const SetCaretSpotRequest& r)
{
    X11State& s = *f;
    NativeWindow* w = s.Find(r.window);
    if (w == nullptr)
        return;
    w->caret = r;   // kept for a method that starts later
    if (s.im != nullptr)
        s.im->SetSpot(r.window, r.x, r.baseline, r.lineHeight);
}

void X11Cursors::Define(NativeWindow& w, CursorKind shape)
{
    int kind = static_cast<int>(shape);
    auto it = fCursors.find(kind);
    if (it == fCursors.end()) {
        unsigned int glyph = shape == CursorKind::IBeam ? XC_xterm : XC_left_ptr;
        it = fCursors.emplace(kind, XCreateFontCursor(s.display, glyph)).first;
    }
    w.cursor = shape;
    XDefineCursor(s.display, w.xid, it->second);
}

void X11Backend::SetCursor(const SetCursorRequest& r)
{
    X11State& s = *f;
    NativeWindow* w = s.Find(r.window);
    if (w != nullptr && w->cursor != r.shape)
        fCursors->Define(*w, r.shape);
}

} // namespace kit::display::x11
