// The program's drags on X11: drops on its own windows, and XDND version 5 as a source towards
// other programs, with direct save (XdndDirectSave0) and text/uri-list. Display thread only.
//
// The target search walks down from the root through window-manager frames to the first window
// with XdndAware (or XdndProxy); one of our own windows takes the drop as a DropEvent.
// XdndSelection is served by a SelectionOwner (X11SelectionOwner.h) whose source is the drag's
// session: the data comes from its reply handler later, without blocking the display thread.
// Every step with another program has a deadline, and the pointer and keyboard grabs always go.
#pragma once

#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/Protocol.h"
#include "display/BackendHost.h"
#include "display/x11/X11SelectionOwner.h"

namespace kit::display::x11 {

struct X11State;
class X11Windows;

class X11Drag {
public:
    X11Drag(X11State& state, X11Windows& windows, SelectionTransfers& transfers);
    ~X11Drag();
    X11Drag(const X11Drag&) = delete;
    X11Drag& operator=(const X11Drag&) = delete;

    void Start(const StartDragRequest& request, std::vector<Event>& out);
    bool Handle(XEvent& event, std::vector<Event>& out);   // true when the event was the drag's
    ::Window SourceWindow() const { return fWindow; }

    // How long each step with a target may take.
    static constexpr bigtime_t kStatusTimeout = 5000000;     // a status after the release (busy targets are slow)
    static constexpr bigtime_t kFinishedTimeout = 30000000;   // XdndFinished after the drop
    // While the pointer rests over a target, its position goes again this often: some targets
    // only scroll, open folders or refresh their answer when they hear it.
    static constexpr bigtime_t kPositionRepeat = 350000;

private:
    // The place found under the pointer: one of our windows, another program's XDND window
    // (messages go to proxy, naming target), or nothing.
    struct Found {
        WindowId own = kNoWindow;
        ::Window target = None;
        ::Window proxy = None;
        int version = 0;
    };

    Found Search(int32 x, int32 y);
    bool ReadLong(::Window window, Atom property, Atom type, long& value);
    bool SendClient(::Window to, ::Window about, Atom type, long l1, long l2, long l3, long l4);

    void Moved(int32 x, int32 y, Time time, std::vector<Event>& out);
    void Released(int32 x, int32 y, Time time, std::vector<Event>& out);
    void StatusCame(const XClientMessageEvent& e, std::vector<Event>& out);
    void Finished(const XClientMessageEvent& e);
    void Enter(const Found& found);
    void Leave();
    void SendPosition();
    void Drop(std::vector<Event>& out);
    void PointerPartOver(std::vector<Event>& out);   // grabs and image go; the session may stay
    void End(std::vector<Event>* out);                // everything goes
    void CancelTimer(TimerId& timer);
    void RepeatPositionAtRest();

    X11State& s;
    X11Windows& fWindows;             // the program's own, which take drops as DropEvents
    ::Window fWindow = None;          // the source: owns XdndSelection, holds the grabs and properties
    SelectionOwner fSelection;        // XdndSelection
    std::shared_ptr<DragSession> fSession;
    WindowId fSource = kNoWindow;
    int32 fHotX = 0, fHotY = 0;       // the pointer's place in the image
    ::Window fImage = None;
    Time fTime = CurrentTime;         // when the drag took XdndSelection
    std::vector<Atom> fTypes;         // the offered types, preferred first
    bool fGrabbed = false;            // the pointer's part: the button is held
    uint32 fButtons = 0;              // the buttons held, as the source window hears of them

    Found fOver;                      // where XDND messages go now; target None for none
    bool fWaitingStatus = false;
    bool fStatusSinceEnter = false;
    bool fAccepted = false;
    bool fPositionQueued = false;
    int32 fX = 0, fY = 0;             // the latest pointer position and its time
    Time fMoveTime = CurrentTime;
    bool fReleased = false;           // released while a status was awaited
    Time fReleaseTime = CurrentTime;
    bool fDropped = false;            // XdndDrop sent: waiting for XdndFinished
    TimerId fTimer = kNoTimer;        // the deadline of the step under way
    TimerId fRepeat = kNoTimer;       // the position again while the pointer rests
};

} // namespace kit::display::x11
