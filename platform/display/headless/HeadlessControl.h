// The test side of the headless screen: start the kit on it, inject input at screen points, wait
// for the program to settle, read pixels and save screenshots. Only tests and benchmarks link it
// (kit_display_testing); the program never does. Every call: any thread but the
// display thread. Input goes through the display server's queue, so it is ordered with the
// window's own requests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "display/DisplayServer.h"
#include "display/headless/HeadlessBackend.h"
#include "display/headless/ScriptedTargets.h"

namespace kit::display::headless {

// How long a wait goes on before it reports failure; only a broken program reaches it.
inline constexpr bigtime_t kDefaultWait = 5000000;

// Starts the shared display server on an in-memory screen (width x height device pixels, scale
// device pixels per unit each way). B_BUSY when an X11 server runs. Input, window frames and
// pixels below are the screen's device pixels.
status_t Start(int32 width = HeadlessBackend::kDefaultWidth, int32 height = HeadlessBackend::kDefaultHeight,
    int32 scale = 1);
void Stop();                                            // ends the shared server; windows get no more events
bool IsRunning();
// Runs work on the display thread against the screen, after every request sent before it; the
// events it appends are delivered as the screen's own.
void RunOnScreen(std::function<void(HeadlessBackend& screen, std::vector<Event>& out)> work);

// Waits until the display server has carried out every request and delivered its events, and
// no looper has a message queued, is handling one or has an update pending.
bool WaitForIdle(bigtime_t timeout = kDefaultWait);
// Waits until every looper has taken what is queued for it (a looper may still be handling it).
bool WaitForQueues(bigtime_t timeout = kDefaultWait);

// Pointer input at screen points, routed to the window under the point (or holding the press).
void MoveMouse(int32 x, int32 y);
void MouseDown(int32 x, int32 y, uint32 button = kPrimaryButton, bigtime_t when = 0);
void MouseUp(int32 x, int32 y, uint32 button = kPrimaryButton, bigtime_t when = 0);
// Down, then up once the window has handled the press or has read the pointer while handling
// it, so that a view reading the buttons in MouseDown sees the button held, as with a person's click.
void Click(int32 x, int32 y, uint32 button = kPrimaryButton);
void Wheel(int32 x, int32 y, float deltaX, float deltaY);   // deltaY +1 per notch down
// Keys go to the focused window, or to an open menu, which grabs them. bytes is UTF-8; modifiers 0 means those set by SetModifiers.
// when 0 stamps the key with the time it is injected.
void KeyDown(const std::string& bytes, int32 key = 0, uint32 modifiers = 0, int32 rawChar = -1, bigtime_t when = 0);
void KeyUp(const std::string& bytes, int32 key = 0, uint32 modifiers = 0, int32 rawChar = -1, bigtime_t when = 0);
void TypeKey(const std::string& bytes, uint32 modifiers = 0, bigtime_t when = 0);   // down and up
void TypeText(const std::string& utf8);                         // one character at a time
void SetModifiers(uint32 modifiers);

// As the user would through the window manager.
void UserMoveWindow(WindowId window, int32 x, int32 y);
void UserResizeWindow(WindowId window, int32 width, int32 height);
void ClickCloseBox(WindowId window);

// Screen state, after the queued requests are handled.
std::vector<WindowInfo> Windows();                     // bottom to top
WindowId FindWindow(const std::string& title);         // the topmost with that title, or kNoWindow
uint32 ReadPixel(int32 x, int32 y);                    // 0xAARRGGBB
render::PixelBuffer CaptureScreen();
status_t SaveScreenshot(const std::string& path);      // PNG of the whole screen
int32 Beeps();
WindowId PointerGrab();                                // the window holding a grab (an open menu), or kNoWindow
CursorKind PointerShape();                            // the shape the window under the pointer asked for

// Another program on the screen that copies and pastes (the program's reads and commits go
// through the display server's queue, so these see every request sent before them).
void PeerCopy(const std::string& text, SelectionKind selection = SelectionKind::Clipboard);
void PeerClear(SelectionKind selection = SelectionKind::Clipboard);
// What a paste in the other program gets; false when the program offers no text there.
bool PeerPaste(std::string* text, SelectionKind selection = SelectionKind::Clipboard);
// The types of data the program offers there besides its text, in its order, and what a paste
// of one of them gets; false when that type is not offered.
std::vector<std::string> PeerTypes(SelectionKind selection = SelectionKind::Clipboard);
bool PeerPasteData(const std::string& type, std::string* bytes, SelectionKind selection = SelectionKind::Clipboard);
void PeerStopAnswering(bool silent = true);   // it keeps its selection but never answers
// A slow other program: the program's reads of its selections wait until it stops holding
// them, then get what it offers by then. PeerHeldReads: how many wait (after the queued
// requests are handled).
void PeerHoldReads(bool hold = true);
size_t PeerHeldReads();
// The other program drops files on the window under a screen point, as a drag of files from a
// file manager ends: uriList is the text/uri-list it sends, as it is. Document and titled
// windows take it, as on X11; over anything else nothing happens.
void PeerDropFiles(int32 x, int32 y, const std::string& uriList);

// The drag under way dropped on another program, scripted: one that picks the first of its
// types the drag offers, or a file manager showing the folder that speaks direct save (name
// empty: the suggested name). The drop ends the drag; with no drag under way nothing happens
// (status B_ERROR, answer Error).
PickingTarget::Drop DropOnPickingTarget(const std::vector<std::string>& wanted);

// Other programs' windows that take drops, below every window of the program: a drag released
// over one is answered by its script through the drag protocol's answers (HeadlessBackend.h).
size_t AddForeignTarget(const ForeignTarget& target);
void ClearForeignTargets();
std::vector<ForeignDrop> ForeignDrops();
// Waits until the foreign targets have got count answers in all.
bool WaitForForeignDrops(size_t count, bigtime_t timeout = kDefaultWait);
bool Dragging();   // the pointer's part of a drag is under way
// Every drag the program started on the screen since Start, in order (after the queued
// requests are handled): what a view's DragMessage handed over, as the display got it.
std::vector<std::shared_ptr<const DragSession>> StartedDrags();
DirectSaveTarget::Drop DropOnDirectSaveTarget(const std::string& folder, const std::string& name = std::string());

} // namespace kit::display::headless
