// The XDND source side as a drop target meets it, over the fake display (FakeDisplay.cpp): the
// fuzzer's bytes script the target (its XdndAware version and XdndProxy, window-manager frames
// above it, its XdndStatus and XdndFinished messages with any data, requests for the drag's
// data and types, a MULTIPLE list of its own, going away) and the pointer (moves, the release,
// Escape), and the real X11Drag code answers, XdndSelection through its SelectionOwner. The
// target may ask for the clipboard too, which the program owns with text large enough for INCR:
// that reply goes through the transfers the drag shares, to the same window. The drag offers a
// PNG picture only: its data would come from the program's view, which is not there, so those
// answers never come (the display server is not running either). Besides not crashing: every
// XDND message we send names our source window, is format 32, and goes to the window the target
// named (itself or its proxy).

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <AppDefs.h>
#include <Message.h>
#include <Messenger.h>

// The kit's own headers before Xlib's, whose macros (None, Status ...) would clash with them.
#include "display/DisplayServer.h"
#include "display/DragSession.h"
#include "display/headless/HeadlessBackend.h"

#include "FakeX11.h"

using namespace fuzzing;

namespace {

using namespace kit::display;
using namespace kit::display::x11;

const ::Window kFrame = 0x600;    // a window manager's frame
const ::Window kClient = 0x601;   // the target's top-level window
const ::Window kProxy = 0x602;

BMessage PictureDrag()
{
    BMessage drag(B_SIMPLE_DATA);
    drag.AddString("be:types", "image/png");
    drag.AddString("be:filetypes", "image/png");
    drag.AddInt32("be:actions", B_COPY_TARGET);
    drag.AddString("be:clip_name", "Glyphwise_image_clip");
    return drag;
}

void SetLong(::Window window, Atom property, Atom type, long value)
{
    Property p;
    p.type = type;
    p.format = 32;
    p.items.assign(reinterpret_cast<const char*>(&value), sizeof(long));
    sFake->properties[{window, property}] = p;
}

// The target's properties: XdndAware on the frame or the client, maybe a proxy, from the script.
void ScriptTarget(Script& script, const X11State& s)
{
    for (::Window w : {kFrame, kClient, kProxy}) {
        sFake->properties.erase({w, s.atoms.xdndAware});
        sFake->properties.erase({w, s.atoms.xdndProxy});
    }
    uint8_t shape = script.Byte();
    ::Window aware = shape & 1 ? kFrame : kClient;
    if (shape & 2) {
        SetLong(aware, s.atoms.xdndProxy, XA_WINDOW, kProxy);
        if (shape & 4)
            SetLong(kProxy, s.atoms.xdndProxy, XA_WINDOW, shape & 8 ? kProxy : kClient);
    }
    ::Window holder = shape & 2 && shape & 16 ? kProxy : aware;
    Atom type = shape & 32 ? XA_INTEGER : XA_ATOM;
    SetLong(holder, s.atoms.xdndAware, type, static_cast<long>(script.Byte() % 8));
    sFake->underPointer = shape & 64 ? std::vector<::Window>{} : std::vector<::Window>{kFrame, kClient};
}

// A property the target names for an answer.
Atom RequestorProperty(Script& script)
{
    return XInternAtom(kFakeDisplay, script.Byte() & 1 ? "XdndTarget" : "GDK_SELECTION", False);
}

// The pairs of a MULTIPLE request in the target's property: some of the drag's targets, each
// into a property of its own or none.
void ScriptMultiple(Script& script, ::Window requestor, Atom property, const Atom* targets, size_t count)
{
    Property pairs;
    pairs.type = XInternAtom(kFakeDisplay, "ATOM_PAIR", False);
    pairs.format = 32;
    for (uint8_t n = script.Byte() % 5; n > 0; n--) {
        Atom target = targets[script.Byte() % count];
        Atom into = script.Byte() % 4 == 0 ? None : RequestorProperty(script);
        long pair[] = {static_cast<long>(target), static_cast<long>(into)};
        pairs.items.append(reinterpret_cast<const char*>(pair), sizeof(pair));
    }
    sFake->properties[{requestor, property}] = pairs;
}

void RunOn(FakeDisplay& fake, Script& script)
{
    FakeConnection connection;
    X11State& s = *connection.state;
    const Atom xdndMessages[] = {s.atoms.xdndEnter, s.atoms.xdndPosition, s.atoms.xdndLeave, s.atoms.xdndDrop};
    ::Window source = None;
    fake.sent = [&](::Window to, const XEvent& event) {
        if (event.type != ClientMessage)
            return;
        const XClientMessageEvent& e = event.xclient;
        Check(e.format == 32);
        Check(std::find(std::begin(xdndMessages), std::end(xdndMessages), e.message_type) != std::end(xdndMessages));
        Check(static_cast<::Window>(e.data.l[0]) == source);
        Check(to == kClient || to == kFrame || to == kProxy);
    };
    ScriptTarget(script, s);
    {
        X11Selections selections(s, *connection.transfers);   // the backend's: events pass it first
        ::Window clipboardWindow = fake.nextWindow - 1;
        X11Drag drag(s, connection.windows, *connection.transfers);
        source = drag.SourceWindow();
        auto start = [&] {
            StartDragRequest request;
            request.session = std::make_shared<DragSession>(PictureDrag(), BMessenger());
            request.source = kNoWindow;
            request.image = kNoWindow;
            std::vector<Event> out;
            fake.pointerState = Button1Mask;
            drag.Start(request, out);
        };
        start();
        for (int step = 0; step < 256 && script.More(); step++) {
            XEvent event{};
            std::vector<Event> out;
            switch (script.Byte() % 13) {
                case 0:   // the pointer moves, the button held or not
                    event.xmotion.type = MotionNotify;
                    event.xmotion.window = source;
                    event.xmotion.x_root = script.Short();
                    event.xmotion.y_root = script.Short();
                    event.xmotion.state = script.Byte() & 1 ? Button1Mask : 0;
                    event.xmotion.time = script.Short();
                    connection.Dispatch(event, selections, &drag, out);
                    break;
                case 1:
                case 2: {   // XdndStatus or XdndFinished, with whatever data
                    event.xclient.type = ClientMessage;
                    event.xclient.window = script.Byte() & 7 ? source : kClient;
                    event.xclient.format = script.Byte() & 7 ? 32 : 8;
                    event.xclient.message_type = script.Byte() & 1 ? s.atoms.xdndStatus : s.atoms.xdndFinished;
                    uint8_t from = script.Byte() % 4;
                    event.xclient.data.l[0] = from == 0 ? kClient : from == 1 ? kFrame : from == 2 ? kProxy : script.Short();
                    for (int i = 1; i < 5; i++)
                        event.xclient.data.l[i] = script.Byte() & 1 ? static_cast<long>(s.atoms.xdndActionCopy)
                                                                   : static_cast<long>(script.Short());
                    connection.Dispatch(event, selections, &drag, out);
                    break;
                }
                case 3:   // the button goes up: the drop
                    event.xbutton.type = ButtonRelease;
                    event.xbutton.window = source;
                    event.xbutton.button = Button1;
                    event.xbutton.state = Button1Mask;
                    event.xbutton.x_root = script.Short();
                    event.xbutton.y_root = script.Short();
                    connection.Dispatch(event, selections, &drag, out);
                    break;
                case 4: {   // the target asks for XdndSelection in some type
                    event.xselectionrequest.type = SelectionRequest;
                    event.xselectionrequest.owner = source;
                    event.xselectionrequest.requestor = kClient;
                    event.xselectionrequest.selection = s.atoms.xdndSelection;
                    const Atom targets[] = {s.atoms.targets, s.atoms.timestamp, s.atoms.multiple, s.atoms.imagePng,
                        s.atoms.xdndDirectSave, s.atoms.textUriList, None};
                    uint8_t pick = script.Byte();
                    event.xselectionrequest.target = pick < 2 * std::size(targets) ? targets[pick % std::size(targets)]
                                                                                     : static_cast<Atom>(script.Short());
                    event.xselectionrequest.property = script.Byte() & 1 ? None : static_cast<Atom>(script.Short());
                    event.xselectionrequest.time = script.Short();
                    if (event.xselectionrequest.target == s.atoms.multiple)
                        ScriptMultiple(script, kClient, event.xselectionrequest.property, targets, std::size(targets));
                    connection.Dispatch(event, selections, &drag, out);
                    break;
                }
                case 5:   // another program takes XdndSelection, or a clear from before our take comes late
                    event.xselectionclear.type = SelectionClear;
                    event.xselectionclear.window = source;
                    event.xselectionclear.selection = s.atoms.xdndSelection;
                    event.xselectionclear.time = script.Short();
                    if (!(script.Byte() & 1))
                        fake.owners[s.atoms.xdndSelection] = kFrame;
                    connection.Dispatch(event, selections, &drag, out);
                    break;
                case 6: {   // the target or its proxy goes away
                    event.xdestroywindow.type = DestroyNotify;
                    event.xdestroywindow.window = script.Byte() & 1 ? kClient : kProxy;
                    connection.Dispatch(event, selections, &drag, out);
                    break;
                }
                case 7:   // Escape
                    event.xkey.type = KeyPress;
                    event.xkey.window = source;
                    event.xkey.keycode = script.Byte() & 1 ? 9 : 38;
                    connection.Dispatch(event, selections, &drag, out);
                    break;
                case 8:
                    ScriptTarget(script, s);
                    break;
                case 9:
                    fake.grabSucceeds = script.Byte() & 3;
                    start();
                    fake.grabSucceeds = true;
                    break;
                case 10: {   // the program owns the clipboard, and the target asks for it
                    OwnSelectionRequest own;
                    own.selection = SelectionKind::Clipboard;
                    own.hasText = true;
                    own.text.assign(script.Short() % 4096, 'x');
                    selections.Own(own);
                    event.xselectionrequest.type = SelectionRequest;
                    event.xselectionrequest.owner = clipboardWindow;
                    event.xselectionrequest.requestor = kClient;
                    event.xselectionrequest.selection = s.atoms.clipboard;
                    event.xselectionrequest.target = s.atoms.utf8String;
                    event.xselectionrequest.property = RequestorProperty(script);
                    event.xselectionrequest.time = CurrentTime;
                    int before = fake.notifications;
                    connection.Dispatch(event, selections, &drag, out);
                    Check(fake.notifications == before + 1);
                    break;
                }
                case 11:   // the target deletes a property we stored there (the next chunk, please)
                    event.xproperty.type = PropertyNotify;
                    event.xproperty.window = kClient;
                    event.xproperty.atom = RequestorProperty(script);
                    event.xproperty.state = PropertyDelete;
                    fake.properties.erase({kClient, event.xproperty.atom});
                    connection.Dispatch(event, selections, &drag, out);
                    break;
                case 12:   // time passes: a reply the target stopped taking is dropped
                    connection.timers.Pass((1 + script.Byte()) * 100000, out);
                    break;
            }
        }
    }
    EndDragSession();
}

void Run(Script& script)
{
    FakeDisplay fake;
    sFake = &fake;
    RunOn(fake, script);
    sFake = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Script script(data, size);
    Run(script);
    return 0;
}
