// Text input and the pointer's shapes: the input method's life seen from the display thread
// (started, watched, replaced when its server dies), the caret spot, and cursors.
#include "display/x11/X11Backend.h"

#include "display/x11/X11Internal.h"

#include <X11/cursorfont.h>
#include <stdio.h>

namespace kit::display::x11 {

// Selects the server window's destruction on our own connection: that is how a death is seen
// even while the input method's thread is stuck waiting for the dead server.
void X11TextInput::WatchServer(::Window server)
{
    fServer = server;
    fServerShown = None;
    if (server == None)
        return;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(s.display, server, &attributes)) {
        fServer = None;   // already gone: the method's thread hears it from Xlib
        return;
    }
    XSelectInput(s.display, server, attributes.your_event_mask | StructureNotifyMask);
    fServerShown = server;
}

X11TextInput::~X11TextInput()
{
    if (fMethod != nullptr)
        fMethod->Finish();
}

void X11TextInput::Start()
{
    fMethod = InputMethod::Start(s.displayName, s.host);
    fServer = None;
    if (fMethod == nullptr) {
        fprintf(stderr, "glyphwise: no input method: keys are taken as they are\n");
        return;
    }
    for (auto& [id, w] : fWindows) {
        if (w.kind == WindowKind::DragImage)
            continue;
        fMethod->AddWindow(id, w.xid);
        if (w.caret.window != kNoWindow)
            fMethod->SetSpot(id, w.caret.x, w.caret.baseline, w.caret.lineHeight);
        if (w.imFocused)
            fMethod->SetFocus(id, true);
    }
}

void X11TextInput::TakeNews(std::vector<Event>& out, bool signalled)
{
    if (fMethod == nullptr)
        return;
    InputMethodNews news = fMethod->Take(signalled);
    if (news.ended) {
        ServerDied();
        return;
    }
    if (news.opened)
        WatchServer(news.server);
    else if (news.died)
        fServer = fServerShown = None;
    for (TypedKey& typed : news.keys) {
        NativeWindow* w = fWindows.Find(typed.window);
        if (w == nullptr)
            continue;
        typed.key.display = s.display;
        if (typed.looked)
            KeyEvents(s, *this, *w, typed.key, typed.keysym, typed.text, true, out);
        else
            PlainKey(s, *this, *w, typed.key, out);
    }
}

bool X11TextInput::ServerDestroyed(const XDestroyWindowEvent& event)
{
    if (fServer == None || event.window != fServer)
        return false;
    ServerDied();
    return true;
}

// The server is gone. Its method's thread may be stuck in a wait that never ends: leave it,
// go on with plain keys, and start afresh; the new method takes the server back when it returns.
void X11TextInput::ServerDied()
{
    fprintf(stderr, "glyphwise: the input method server went away; typing goes on without it\n");
    fServer = fServerShown = None;
    fMethod.reset();
    Start();
}

void X11TextInput::UpdateFocus(NativeWindow& w)
{
    bool on = w.focused && w.takesText;
    if (on == w.imFocused)
        return;
    w.imFocused = on;
    if (fMethod != nullptr)
        fMethod->SetFocus(w.id, on);
}

X11Cursors::~X11Cursors()
{
    for (auto& [kind, cursor] : fCursors)
        XFreeCursor(s.display, cursor);
}

unsigned long X11Backend::InputMethodServer() const
{
    return fInput->ShownServer();
}

void X11Backend::SetTextInput(const SetTextInputRequest& r)
{
    if (r.takesText)
        StartInputOnce();
    if (NativeWindow* w = fWindows->Find(r.window)) {
        w->takesText = r.takesText;
        fInput->UpdateFocus(*w);
    }
}

void X11Backend::SetCaretSpot(const SetCaretSpotRequest& r)
{
    NativeWindow* w = fWindows->Find(r.window);
    if (w == nullptr)
        return;
    w->caret = r;   // kept for a method that starts later
    if (InputMethod* method = fInput->Method())
        method->SetSpot(r.window, r.x, r.baseline, r.lineHeight);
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
    NativeWindow* w = fWindows->Find(r.window);
    if (w != nullptr && w->cursor != r.shape)
        fCursors->Define(*w, r.shape);
}

} // namespace kit::display::x11
