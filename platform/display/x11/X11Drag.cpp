// Drags on X11 (see X11Drag.h): the XDND source, direct save and URI lists.
// The session's headers first: Xlib's macros (Success, None) would spoil their names.
#include "display/DragSession.h"

#include "display/x11/X11Drag.h"
#include "display/x11/X11Internal.h"

#include <X11/keysym.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include <OS.h>

namespace kit::display::x11 {

namespace {

constexpr int kXdndVersion = 5;
constexpr int kMinXdndVersion = 3;   // older targets speak a protocol we do not
constexpr long kMaxUriBytes = 65536;  // more than any path a target could mean

// GLYPHWISE_DRAG_TRACE=1 tells each step of a drag with another program on stderr: otherwise
// nothing shows why a drop never landed.
bool Tracing()
{
    static const bool tracing = [] {
        const char* value = getenv("GLYPHWISE_DRAG_TRACE");
        return value != nullptr && *value != '\0' && strcmp(value, "0") != 0;
    }();
    return tracing;
}

__attribute__((format(printf, 1, 2))) void Trace(const char* format, ...)
{
    if (!Tracing())
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    fprintf(stderr, "glyphwise drag at %lld ms: %s\n", static_cast<long long>(system_time() / 1000), line);
}

// A real, viewable window: targets make a window object of it, and grabs need it mapped.
::Window MakeSourceWindow(X11State& s)
{
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = PropertyChangeMask;
    ::Window window = XCreateWindow(s.display, s.root, -100, -100, 1, 1, 0, CopyFromParent, InputOutput,
        CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    XMapWindow(s.display, window);
    return window;
}

// XdndSelection's answers: each offered type converted by the drag's session later, through
// the display loop's messages with replies, so the display thread never waits.
class DragSource : public SelectionSource {
public:
    DragSource(X11State& state, ::Window window, std::shared_ptr<DragSession> session,
        std::vector<Atom> types)
        : s(state), fWindow(window), fSession(std::move(session)), fTypes(std::move(types))
    {
    }

    std::vector<Atom> Targets() const override { return fTypes; }

    void Convert(Atom target, Converted done) override
    {
        if (target == s.atoms.xdndDirectSave) {
            DirectSave(std::move(done));
            return;
        }
        auto offered = std::find(fTypes.begin(), fTypes.end(), target);
        if (offered == fTypes.end()) {
            done(false, None, nullptr);
            return;
        }
        std::string type = fSession->Types()[static_cast<size_t>(offered - fTypes.begin())];
        auto delivered = [done, target](status_t status, const std::string& bytes) {
            done(status == B_OK, target, std::make_shared<const std::string>(bytes));
        };
        if (type == kUriListType)
            UriListLater(*s.host, fSession, delivered);
        else
            ConvertLater(*s.host, fSession, type, delivered);
    }

    void Answered(Atom target, ::Window requestor, bool served) override
    {
        if (!Tracing())
            return;
        char* name = XGetAtomName(s.display, target);
        Trace("%s for 0x%lx: %s", name != nullptr ? name : "?", requestor, served ? "served" : "refused");
        if (name != nullptr)
            XFree(name);
    }

private:
    void DirectSave(Converted done);

    X11State& s;
    ::Window fWindow;
    std::shared_ptr<DragSession> fSession;
    std::vector<Atom> fTypes;   // the session's types, in its order
};

} // namespace

X11Drag::X11Drag(X11State& state, X11Windows& windows, SelectionTransfers& transfers)
    : s(state), fWindows(windows), fWindow(MakeSourceWindow(state)), fSelection(state, transfers, fWindow, state.atoms.xdndSelection)
{
}

X11Drag::~X11Drag()
{
    End(nullptr);
    XDestroyWindow(s.display, fWindow);
}

// --- the target search -----------------------------------------------------------------------

bool X11Drag::ReadLong(::Window window, Atom property, Atom type, long& value)
{
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    BeginTrap();
    int status = XGetWindowProperty(s.display, window, property, 0, 1, False, type, &actual, &format, &count, &after,
        &data);
    bool ok = EndTrap(s.display) && status == Success && actual == type && format == 32 && count == 1 && data != nullptr;
    if (ok)
        value = reinterpret_cast<long*>(data)[0];
    if (data != nullptr)
        XFree(data);
    return ok;
}

X11Drag::Found X11Drag::Search(int32 x, int32 y)
{
    Found found;
    ::Window current = s.root;
    for (int depth = 0; depth < 64; depth++) {
        int tx = 0, ty = 0;
        ::Window child = None;
        BeginTrap();
        Bool same = XTranslateCoordinates(s.display, s.root, current, x, y, &tx, &ty, &child);
        if (!EndTrap(s.display) || !same || child == None)
            break;
        current = child;
        // The image has no input shape, so the server looks through it; never take it anyway.
        if (current == fImage || current == fWindow)
            break;
        if (NativeWindow* own = fWindows.FindX(current)) {
            if (own->kind != WindowKind::DragImage)
                found.own = own->id;
            break;
        }
        // XdndAware belongs on top-level windows, but window managers add frames above them, and
        // some programs put it lower down: look at every level.
        long value = 0;
        ::Window proxy = None;
        if (ReadLong(current, s.atoms.xdndProxy, XA_WINDOW, value)) {
            // A proxy counts only when it names itself: anything else is stale.
            long itself = 0;
            if (ReadLong(static_cast<::Window>(value), s.atoms.xdndProxy, XA_WINDOW, itself) && itself == value)
                proxy = static_cast<::Window>(value);
        }
        long version = 0;
        if (ReadLong(proxy != None ? proxy : current, s.atoms.xdndAware, XA_ATOM, version)) {
            if (version >= kMinXdndVersion) {
                found.target = current;
                found.proxy = proxy != None ? proxy : current;
                found.version = static_cast<int>(std::min<long>(version, kXdndVersion));
            }
            break;
        }
    }
    return found;
}

// --- messages --------------------------------------------------------------------------------

bool X11Drag::SendClient(::Window to, ::Window about, Atom type, long l1, long l2, long l3, long l4)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.display = s.display;
    event.xclient.window = about;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(fWindow);
    event.xclient.data.l[1] = l1;
    event.xclient.data.l[2] = l2;
    event.xclient.data.l[3] = l3;
    event.xclient.data.l[4] = l4;
    // A target that died answers with an error, never with our end.
    BeginTrap();
    XSendEvent(s.display, to, False, NoEventMask, &event);
    return EndTrap(s.display);
}

void X11Drag::Enter(const Found& found)
{
    fOver = found;
    fWaitingStatus = fStatusSinceEnter = fAccepted = fPositionQueued = false;
    // Its destruction tells us it is gone, so nothing waits on it for long.
    BeginTrap();
    XSelectInput(s.display, fOver.proxy, StructureNotifyMask);
    EndTrap(s.display);
    long flags = (static_cast<long>(fOver.version) << 24) | (fTypes.size() > 3 ? 1 : 0);
    auto type = [&](size_t i) { return i < fTypes.size() ? static_cast<long>(fTypes[i]) : 0L; };
    Trace("enter 0x%lx (through 0x%lx, version %d)", fOver.target, fOver.proxy, fOver.version);
    if (!SendClient(fOver.proxy, fOver.target, s.atoms.xdndEnter, flags, type(0), type(1), type(2)))
        fOver = Found{};
}

void X11Drag::Leave()
{
    if (fOver.target == None)
        return;
    Trace("leave 0x%lx", fOver.target);
    SendClient(fOver.proxy, fOver.target, s.atoms.xdndLeave, 0, 0, 0, 0);
    BeginTrap();
    XSelectInput(s.display, fOver.proxy, NoEventMask);
    EndTrap(s.display);
    fOver = Found{};
    fWaitingStatus = fAccepted = fPositionQueued = false;
}

void X11Drag::SendPosition()
{
    if (fOver.target == None)
        return;
    // One position at a time: the next goes when the status comes, with the latest place.
    if (fWaitingStatus) {
        fPositionQueued = true;
        return;
    }
    long where = (static_cast<long>(fX & 0xffff) << 16) | (fY & 0xffff);
    fPositionQueued = false;
    Trace("position (%d, %d) to 0x%lx", fX, fY, fOver.target);
    if (SendClient(fOver.proxy, fOver.target, s.atoms.xdndPosition, 0, where, static_cast<long>(fMoveTime),
            static_cast<long>(s.atoms.xdndActionCopy)))
        fWaitingStatus = true;
    else
        fOver = Found{};   // it went away
}

// --- the drag --------------------------------------------------------------------------------

void X11Drag::Start(const StartDragRequest& r, std::vector<Event>& out)
{
    End(&out);   // whatever was left of an earlier drag
    fSession = r.session;
    fSource = r.source;
    fHotX = r.hotX;
    fHotY = r.hotY;
    NativeWindow* image = fWindows.Find(r.image);
    fImage = image != nullptr ? image->xid : None;
    Display* d = s.display;

    ::Window rootReturn, childReturn;
    int rootX = 0, rootY = 0, winX = 0, winY = 0;
    unsigned int mask = 0;
    XQueryPointer(d, s.root, &rootReturn, &childReturn, &rootX, &rootY, &winX, &winY, &mask);
    if (fSession == nullptr || s.host == nullptr || ButtonsOf(mask) == 0) {
        End(&out);   // released before the drag reached the screen: it dropped nowhere
        return;
    }
    fTime = UserTime(s);
    fTypes.clear();
    for (const std::string& type : fSession->Types())
        fTypes.push_back(XInternAtom(d, type.c_str(), False));

    std::vector<long> types(fTypes.begin(), fTypes.end());
    XChangeProperty(d, fWindow, s.atoms.xdndTypeList, XA_ATOM, 32, PropModeReplace,
        reinterpret_cast<unsigned char*>(types.data()), static_cast<int>(types.size()));
    long actions[] = {static_cast<long>(s.atoms.xdndActionCopy)};
    XChangeProperty(d, fWindow, s.atoms.xdndActionList, XA_ATOM, 32, PropModeReplace,
        reinterpret_cast<unsigned char*>(actions), 1);
    if (fSession->Offers(kDirectSaveType)) {
        // GTK file managers read it only with the type exactly text/plain.
        std::string name = fSession->SuggestedName();
        XChangeProperty(d, fWindow, s.atoms.xdndDirectSave, s.atoms.textPlain, 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(name.data()), static_cast<int>(name.size()));
    }
    bool owned = fSelection.Take(fTime, std::make_shared<DragSource>(s, fWindow, fSession, fTypes));
    int pointer = XGrabPointer(d, fWindow, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
        GrabModeAsync, GrabModeAsync, None, None, fTime);
    if (!owned || pointer != GrabSuccess) {
        Trace("no start: %s", owned ? "the pointer grab failed" : "XdndSelection not ours");
        fprintf(stderr, "glyphwise: could not start the drag (%s)\n", owned ? "pointer grab" : "selection");
        End(&out);
        return;
    }
    // Escape cancels; the keyboard is ours while the button is held.
    XGrabKeyboard(d, fWindow, False, GrabModeAsync, GrabModeAsync, fTime);
    fGrabbed = true;
    // Until the grab, motion and the release went to the pressed window, not to us: a pointer
    // that moved on at once would stay unheard until it moves again, and a button let go in
    // that moment would leave the grab with nobody to end it. Where things stand now counts.
    XQueryPointer(d, s.root, &rootReturn, &childReturn, &rootX, &rootY, &winX, &winY, &mask);
    if (ButtonsOf(mask) == 0) {
        Trace("released before the grab: ends");
        End(&out);   // a click rather than a drag: nothing to drop
        return;
    }
    fButtons = ButtonsOf(mask);
    Trace("started at (%d, %d) offering %zu types", rootX, rootY, fTypes.size());
    fMoveTime = fTime;
    Moved(rootX, rootY, fTime, out);
}

void X11Drag::Moved(int32 x, int32 y, Time time, std::vector<Event>& out)
{
    fX = x;
    fY = y;
    if (time != CurrentTime)
        fMoveTime = time;
    // The source window goes on hearing of the pointer, as with the press's own grab: its view
    // and the server's pointer (which the image follows) stay current.
    if (NativeWindow* source = fWindows.Find(fSource)) {
        out.push_back(MouseMovedEvent{source->id, system_time(), x - source->x, y - source->y, x, y,
            fButtons != 0 ? fButtons : kPrimaryButton, 0, Transit::Inside, static_cast<ServerTime>(time)});
    }
    Found found = Search(x, y);
    if (found.target != fOver.target) {
        Leave();
        if (found.target != None)
            Enter(found);
    }
    SendPosition();
    RepeatPositionAtRest();
}

void X11Drag::RepeatPositionAtRest()
{
    CancelTimer(fRepeat);
    if (s.host == nullptr || fOver.target == None)
        return;
    // Each motion starts the wait again, so the repeats come only while the pointer rests; a
    // status still awaited holds the repeat back as it holds a motion's position.
    fRepeat = s.host->AddTimer(
        kPositionRepeat,
        [this](std::vector<Event>&) {
            if (fGrabbed && !fReleased && !fDropped && fOver.target != None)
                SendPosition();
        },
        true);
}

void X11Drag::Released(int32 x, int32 y, Time time, std::vector<Event>& out)
{
    if (NativeWindow* source = fWindows.Find(fSource))
        out.push_back(MouseUpEvent{source->id, system_time(), x - source->x, y - source->y, x, y, 0, 0,
            static_cast<ServerTime>(time)});
    fReleaseTime = time;
    Found found = Search(x, y);
    if (found.own != kNoWindow) {
        Leave();
        if (NativeWindow* target = fWindows.Find(found.own)) {
            out.push_back(DropEvent{target->id, system_time(), x - target->x, y - target->y, x, y, fHotX, fHotY,
                fSession});
        }
        End(&out);
        return;
    }
    PointerPartOver(out);
    Trace("released at (%d, %d) over 0x%lx%s", x, y, fOver.target, fWaitingStatus ? ", its status awaited" : "");
    if (fOver.target == None || (!fStatusSinceEnter && !fWaitingStatus)) {
        // Nobody to drop on, or a target that never answered: it hears we left.
        Leave();
        End(&out);
        return;
    }
    if (fWaitingStatus) {
        // A busy target may not have answered yet, not even its first position: wait for it.
        fReleased = true;
        CancelTimer(fTimer);   // a second release replaces the wait, never adds one
        fTimer = s.host->AddTimer(kStatusTimeout, [this](std::vector<Event>& timedOut) {
            fTimer = kNoTimer;
            Trace("no status after the release in time");
            Leave();
            End(&timedOut);
        });
        return;
    }
    Drop(out);
}

void X11Drag::Drop(std::vector<Event>& out)
{
    fReleased = false;
    if (!fAccepted) {
        Trace("not accepted: no drop");
        Leave();
        End(&out);
        return;
    }
    Trace("drop on 0x%lx", fOver.target);
    if (!SendClient(fOver.proxy, fOver.target, s.atoms.xdndDrop, 0, static_cast<long>(fReleaseTime), 0, 0)) {
        End(&out);
        return;
    }
    fDropped = true;
    CancelTimer(fTimer);
    // The selection stays served until the target says it is done, or for a while.
    fTimer = s.host->AddTimer(kFinishedTimeout, [this](std::vector<Event>& timedOut) {
        fTimer = kNoTimer;
        Trace("not finished in time");
        End(&timedOut);
    });
}

void X11Drag::StatusCame(const XClientMessageEvent& e, std::vector<Event>& out)
{
    // Only the target we talk to; a late status after a leave means nothing.
    if (fOver.target == None || static_cast<::Window>(e.data.l[0]) != fOver.target || fDropped)
        return;
    fWaitingStatus = false;
    fStatusSinceEnter = true;
    fAccepted = (e.data.l[1] & 1) != 0 && static_cast<Atom>(e.data.l[4]) != None;
    Trace("status from 0x%lx: %s", fOver.target, fAccepted ? "accepted" : "refused");
    if (fReleased) {
        CancelTimer(fTimer);
        Drop(out);
        return;
    }
    if (fPositionQueued)
        SendPosition();
}

void X11Drag::Finished(const XClientMessageEvent& e)
{
    if (!fDropped || static_cast<::Window>(e.data.l[0]) != fOver.target)
        return;
    Trace("finished by 0x%lx", fOver.target);
    End(nullptr);
}

void X11Drag::PointerPartOver(std::vector<Event>& out)
{
    CancelTimer(fRepeat);
    if (!fGrabbed)
        return;
    XUngrabPointer(s.display, CurrentTime);
    XUngrabKeyboard(s.display, CurrentTime);
    XFlush(s.display);
    fGrabbed = false;
    out.push_back(DragEndedEvent{});
}

void X11Drag::End(std::vector<Event>* out)
{
    CancelTimer(fTimer);
    CancelTimer(fRepeat);
    if (fGrabbed) {
        XUngrabPointer(s.display, CurrentTime);
        XUngrabKeyboard(s.display, CurrentTime);
        fGrabbed = false;
        if (out != nullptr)
            out->push_back(DragEndedEvent{});
    }
    if (fOver.target != None && !fDropped)
        Leave();
    if (fOver.proxy != None) {
        BeginTrap();
        XSelectInput(s.display, fOver.proxy, NoEventMask);
        EndTrap(s.display);
    }
    fOver = Found{};
    for (Atom property : {s.atoms.xdndTypeList, s.atoms.xdndActionList, s.atoms.xdndDirectSave})
        XDeleteProperty(s.display, fWindow, property);
    fSelection.GiveUp();
    XFlush(s.display);
    fWaitingStatus = fStatusSinceEnter = fAccepted = fPositionQueued = fReleased = fDropped = false;
    fImage = None;
    if (fSession != nullptr)
        EndDragSession(fSession);
    fSession = nullptr;
}

void X11Drag::CancelTimer(TimerId& timer)
{
    if (timer != kNoTimer && s.host != nullptr)
        s.host->CancelTimer(timer);
    timer = kNoTimer;
}

// --- events ----------------------------------------------------------------------------------

bool X11Drag::Handle(XEvent& event, std::vector<Event>& out)
{
    switch (event.type) {
        case MotionNotify: {
            if (event.xmotion.window != fWindow)
                return false;
            XEvent latest = event, next;
            while (XCheckTypedWindowEvent(s.display, fWindow, MotionNotify, &next))
                latest = next;
            if (fGrabbed) {
                s.lastUserTime = static_cast<ServerTime>(latest.xmotion.time);
                fButtons = ButtonsOf(latest.xmotion.state);
                Moved(latest.xmotion.x_root, latest.xmotion.y_root, latest.xmotion.time, out);
            }
            return true;
        }
        case ButtonPress:
            return event.xbutton.window == fWindow;
        case ButtonRelease: {
            const XButtonEvent& e = event.xbutton;
            if (e.window != fWindow)
                return false;
            // The drop comes with the last button up.
            if (fGrabbed && (ButtonsOf(e.state) & ~ButtonOf(e.button)) == 0) {
                s.lastUserTime = static_cast<ServerTime>(e.time);
                Released(e.x_root, e.y_root, e.time, out);
            }
            return true;
        }
        case KeyPress:
        case KeyRelease:
            if (event.xkey.window != fWindow)
                return false;
            if (event.type == KeyPress && fGrabbed && XLookupKeysym(&event.xkey, 0) == XK_Escape)
                End(&out);
            return true;
        case ClientMessage: {
            const XClientMessageEvent& e = event.xclient;
            if (e.window != fWindow || e.format != 32)
                return false;
            if (e.message_type == s.atoms.xdndStatus)
                StatusCame(e, out);
            else if (e.message_type == s.atoms.xdndFinished)
                Finished(e);
            return true;
        }
        case SelectionRequest:
            if (event.xselectionrequest.owner != fWindow)
                return false;
            fSelection.Answer(event.xselectionrequest);
            return true;
        case SelectionClear:
            if (event.xselectionclear.window != fWindow)
                return false;
            // Another program took XdndSelection: the drag cannot go on.
            if (fSelection.Cleared(event.xselectionclear)) {
                Trace("XdndSelection taken by another program");
                End(&out);
            }
            return true;
        case DestroyNotify: {
            ::Window gone = event.xdestroywindow.window;
            if (fOver.proxy == None || (gone != fOver.proxy && gone != fOver.target))
                return false;
            // The target vanished: nothing to say goodbye to, and nothing to wait for.
            Trace("0x%lx went away", gone);
            fOver = Found{};
            if (fDropped || fReleased)
                End(&out);
            return fWindows.FindX(gone) == nullptr;
        }
        default:
            return false;
    }
}

// --- the selection -----------------------------------------------------------------------------

namespace {

// The target has written the file's URI into our XdndDirectSave0: check it, make the file and
// have the reply handler write it, then answer S, F or E.
void DragSource::DirectSave(Converted done)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    BeginTrap();
    int status = XGetWindowProperty(s.display, fWindow, s.atoms.xdndDirectSave, 0, kMaxUriBytes / 4, False,
        AnyPropertyType, &type, &format, &count, &after, &data);
    bool read = EndTrap(s.display) && status == Success && format == 8 && after == 0;
    std::string uri = read && data != nullptr ? std::string(reinterpret_cast<const char*>(data), count) : std::string();
    if (data != nullptr)
        XFree(data);
    auto answer = [done](DirectSaveAnswer result) {
        done(true, XA_STRING, std::make_shared<const std::string>(1, static_cast<char>(result)));
    };
    // The session's check of the URI is the only one: the bare name we offered (asked for
    // before the drop) or anything else that is no local file URI gets E there.
    DirectSaveLater(*s.host, fSession, uri, [answer](DirectSaveAnswer result, const std::string&) { answer(result); });
}

} // namespace

} // namespace kit::display::x11
