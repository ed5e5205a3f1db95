// The test side of the headless screen.
#include "display/headless/HeadlessControl.h"

#include <ctype.h>
#include <stdio.h>

#include <functional>
#include <mutex>

#include <png.h>

#include <OS.h>

#include "app/private/LooperPrivate.h"
#include "support/private/UTF8.h"

namespace kit::display::headless {

namespace {

// The screen Start made, with the server it runs under: a server started any other way is
// not one these calls drive.
std::mutex sStartedLock;
// Used for comparison alone: Server() checks the running server against it and returns the running
// one. Guarded by sStartedLock, as is the screen below.
DisplayServer* sStartedServer = nullptr;
// Borrowed: Start moves the owning unique_ptr into StartShared and keeps this raw pointer. It is
// handed out only while sStartedServer matches the running server.
HeadlessBackend* sStartedScreen = nullptr;

DisplayServer* Server()
{
    // Asked before the lock is taken, so sStartedLock is held for the comparison alone and not
    // across a call into the server.
    DisplayServer* server = DisplayServer::SharedIfRunning();
    std::lock_guard<std::mutex> lock(sStartedLock);
    return server != nullptr && server == sStartedServer ? server : nullptr;
}

// The screen while its server runs; the server has carried out what was sent before.
HeadlessBackend* Screen()
{
    DisplayServer* server = Server();
    if (server == nullptr)
        return nullptr;
    // Runs without sStartedLock, since it waits for the display thread. Start may change the pair
    // meanwhile, which is why the server is compared again under the lock.
    server->Sync();
    std::lock_guard<std::mutex> lock(sStartedLock);
    return server == sStartedServer ? sStartedScreen : nullptr;
}

// Input is work run on the display loop, so it is ordered with the windows' own requests.
template <class Input>
void Send(Input input)
{
    // The closure owns the input, so it does not depend on the caller's variables when the loop
    // runs it. The type of input picks the Inject overload.
    RunOnScreen([input = std::move(input)](HeadlessBackend& screen, std::vector<Event>& out) {
        screen.Inject(input, out);
    });
}

// A negative rawChar asks for one derived from bytes: "A" gives 'a' (97), while an empty string or
// a character of several bytes, such as "é", gives 0. An explicit 0 is kept as it is.
int32 RawCharOf(const std::string& bytes, int32 rawChar)
{
    if (rawChar >= 0)
        return rawChar;
    // tolower is undefined for negative values other than EOF, which a plain char above 127 can
    // be; the cast keeps it in 0 to 255.
    if (bytes.size() == 1)
        return tolower(static_cast<unsigned char>(bytes[0]));
    return 0;
}

} // namespace

status_t Start(int32 width, int32 height, int32 scale)
{
    DisplayServer* running = DisplayServer::SharedIfRunning();
    // A headless server that already runs is accepted as it is: width, height and scale are
    // ignored, and the remembered server and screen stay unchanged.
    if (running != nullptr)
        return running->Kind() == BackendKind::Headless ? B_OK : B_BUSY;
    auto backend = std::make_unique<HeadlessBackend>(width, height, scale);
    // Taken before the move below, which leaves backend empty.
    HeadlessBackend* screen = backend.get();
    status_t status = DisplayServer::StartShared(BackendKind::Headless, std::move(backend));
    if (status != B_OK)
        return status;
    // Reached only after a successful start, so a failed one leaves the remembered pair as it was.
    std::lock_guard<std::mutex> lock(sStartedLock);
    sStartedServer = DisplayServer::SharedIfRunning();
    sStartedScreen = screen;
    return B_OK;
}

void RunOnScreen(std::function<void(HeadlessBackend& screen, std::vector<Event>& out)> work)
{
    // Uses Server() and not Screen(), so there is no Sync here: the loop's own queue puts the work
    // behind earlier requests. Without a started screen or a loop, the work is dropped silently.
    DisplayServer* server = Server();
    HeadlessBackend* screen = nullptr;
    {
        std::lock_guard<std::mutex> lock(sStartedLock);
        screen = server != nullptr ? sStartedScreen : nullptr;
    }
    if (screen == nullptr || screen->Loop() == nullptr)
        return;
    screen->Loop()->RunOnLoop([screen, work = std::move(work)](std::vector<Event>& out) { work(*screen, out); });
}

void Stop()
{
    // The remembered pointers are not reset here. Server() asks SharedIfRunning each time, so once
    // that reports none, the calls here fall back to their empty answers.
    DisplayServer::StopShared();
}

bool IsRunning()
{
    return Server() != nullptr;
}

// Waits until the program is idle (settled) or its queues are empty, or until enough says so.
static bool WaitFor(bool settled, bigtime_t timeout, const std::function<bool()>& enough = nullptr)
{
    DisplayServer* server = Server();
    if (server == nullptr)
        return false;
    // One deadline covers all rounds, and each Sync gets only the time left. A timeout of 0
    // therefore fails at once, without looking at the loopers.
    bigtime_t deadline = system_time() + timeout;
    for (;;) {
        bigtime_t left = deadline - system_time();
        if (left <= 0 || !server->Sync(left))
            return false;
        // Idle means: nothing happened while we looked at the loopers, and nothing is queued.
        // The display is looked at last: a looper's last request is sent before it goes idle.
        uint64 before = server->Activity();
        bool loopersIdle = app::AllLoopersIdle(settled);
        // When settled is asked for, the counter must equal the value read before the loopers were
        // checked: work that passed from one to another during the check changes it and forces
        // another round.
        if (loopersIdle && server->QueueEmpty() && (!settled || server->Activity() == before))
            return true;
        // Tested only after a Sync and a failed idle check, so a true result may mean that a
        // looper is still busy.
        if (enough && enough())
            return true;
        // One millisecond (the unit is microseconds) between rounds, so waiting does not spin.
        snooze(1000);
    }
}

bool WaitForIdle(bigtime_t timeout)
{
    return WaitFor(true, timeout);
}

bool WaitForQueues(bigtime_t timeout)
{
    return WaitFor(false, timeout);
}

// --- input -----------------------------------------------------------------------------------

void MoveMouse(int32 x, int32 y)
{
    Send(PointerInput{PointerInput::Move, x, y, 0, 0, 0, 0});
}

void MouseDown(int32 x, int32 y, uint32 button, bigtime_t when)
{
    Send(PointerInput{PointerInput::Down, x, y, button, 0, 0, when});
}

void MouseUp(int32 x, int32 y, uint32 button, bigtime_t when)
{
    Send(PointerInput{PointerInput::Up, x, y, button, 0, 0, when});
}

void Click(int32 x, int32 y, uint32 button)
{
    MouseDown(x, y, button);
    // The window takes the press and finishes with it; or it tracks the mouse until the release
    // (a button, a scroll bar's knob) by reading the pointer, and then it has seen the button
    // held: the release follows, as a person's would.
    DisplayServer* server = Server();
    if (server != nullptr && WaitForQueues()) {
        // Counted once the press has left the queue. A view that tracks the mouse keeps reading
        // the pointer, so even if its first read came earlier, the next one changes the count.
        uint64 reads = server->PointerReads();
        // The result is ignored: idle, a new pointer read and a timeout all lead to the release,
        // so the button is not left held.
        WaitFor(true, kDefaultWait, [&] { return server->PointerReads() != reads; });
    }
    MouseUp(x, y, button);
}

void Wheel(int32 x, int32 y, float deltaX, float deltaY)
{
    Send(PointerInput{PointerInput::Wheel, x, y, 0, deltaX, deltaY, 0});
}

void KeyDown(const std::string& bytes, int32 key, uint32 modifiers, int32 rawChar, bigtime_t when)
{
    Send(KeyInput{true, bytes, key, modifiers, RawCharOf(bytes, rawChar), when});
}

void KeyUp(const std::string& bytes, int32 key, uint32 modifiers, int32 rawChar, bigtime_t when)
{
    Send(KeyInput{false, bytes, key, modifiers, RawCharOf(bytes, rawChar), when});
}

void TypeKey(const std::string& bytes, uint32 modifiers, bigtime_t when)
{
    // The -1 makes RawCharOf derive the raw character from bytes, the same for both events; both
    // also carry the same time.
    KeyDown(bytes, 0, modifiers, -1, when);
    KeyUp(bytes, 0, modifiers, -1, when);
}

void TypeText(const std::string& utf8)
{
    for (size_t i = 0; i < utf8.size();) {
        // Steps by whole UTF-8 characters: "aé" is three bytes, cut at 0, 1 and 3, so it becomes
        // two key presses and no character is split.
        const size_t next = kit::utf8::Next(utf8.data(), utf8.size(), i);
        TypeKey(utf8.substr(i, next - i));
        i = next;
    }
}

void SetModifiers(uint32 modifiers)
{
    Send(ModifiersInput{modifiers});
}

void UserMoveWindow(WindowId window, int32 x, int32 y)
{
    // The last two fields depend on the kind: a position here, a size for UserResize, zeros for
    // CloseBox.
    Send(WindowInput{WindowInput::UserMove, window, x, y});
}

void UserResizeWindow(WindowId window, int32 width, int32 height)
{
    Send(WindowInput{WindowInput::UserResize, window, width, height});
}

void ClickCloseBox(WindowId window)
{
    Send(WindowInput{WindowInput::CloseBox, window, 0, 0});
}

// --- screen state ----------------------------------------------------------------------------

std::vector<WindowInfo> Windows()
{
    HeadlessBackend* screen = Screen();
    return screen != nullptr ? screen->Windows() : std::vector<WindowInfo>();
}

WindowId FindWindow(const std::string& title)
{
    std::vector<WindowInfo> windows = Windows();
    // Windows() lists bottom to top, so walking backwards finds the topmost match first. The
    // visible flag is not consulted.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        if (it->title == title)
            return it->id;
    }
    return kNoWindow;
}

uint32 ReadPixel(int32 x, int32 y)
{
    HeadlessBackend* screen = Screen();
    // Without a screen the result is 0, whose alpha is 0 too; the background is opaque, so the two
    // can be told apart.
    return screen != nullptr ? screen->ReadPixel(x, y) : 0;
}

render::PixelBuffer CaptureScreen()
{
    HeadlessBackend* screen = Screen();
    return screen != nullptr ? screen->CaptureScreen() : render::PixelBuffer();
}

int32 Beeps()
{
    HeadlessBackend* screen = Screen();
    return screen != nullptr ? screen->Beeps() : 0;
}

WindowId PointerGrab()
{
    HeadlessBackend* screen = Screen();
    return screen != nullptr ? screen->PointerGrab() : kNoWindow;
}

CursorKind PointerShape()
{
    HeadlessBackend* screen = Screen();
    return screen != nullptr ? screen->PointerShape() : CursorKind::Arrow;
}

status_t SaveScreenshot(const std::string& path)
{
    render::PixelBuffer screen = CaptureScreen();
    // A view of the buffer above, which must stay in scope until the last row is written.
    render::Surface pixels = screen.View();
    // Checked before fopen, so without a picture no file is created and an existing one is not
    // truncated.
    if (!pixels.IsValid())
        return B_NO_INIT;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return B_ERROR;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        fclose(file);
        return B_NO_MEMORY;
    }
    // Built before setjmp: a longjmp runs no destructors, so a vector created after it could be
    // skipped over on an error. Three bytes per pixel, multiplied as size_t.
    std::vector<png_byte> row(static_cast<size_t>(pixels.width) * 3);
    // An error in the libpng calls below jumps back here with a nonzero value; this branch then
    // frees the structs and removes the half-written file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(file);
        remove(path.c_str());
        return B_IO_ERROR;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, pixels.width, pixels.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
        PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32 y = 0; y < pixels.height; y++) {
        const uint8* in = pixels.Row(y);
        for (int32 x = 0; x < pixels.width; x++) {
            // Surface rows hold blue, green, red, alpha in memory, while PNG wants red first. The
            // pixel 0xff336699 lies there as 99 66 33 ff and is written as 33 66 99; alpha is
            // dropped.
            row[x * 3 + 0] = in[x * 4 + 2];
            row[x * 3 + 1] = in[x * 4 + 1];
            row[x * 3 + 2] = in[x * 4 + 0];
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing flushes what stdio still buffers, so a write error such as a full disk may show only
    // here.
    return fclose(file) == 0 ? B_OK : B_IO_ERROR;
}

// --- the other program ------------------------------------------------------------------------

void PeerDropFiles(int32 x, int32 y, const std::string& uriList)
{
    Send(PeerDropInput{x, y, uriList});
}

void PeerCopy(const std::string& text, SelectionKind selection)
{
    // Called straight from the test's thread and not through the loop: the selections lock
    // themselves, and the Sync in Screen() puts this after the requests already sent.
    if (HeadlessBackend* screen = Screen())
        screen->Selections().PeerCopy(selection, text);
}

void PeerClear(SelectionKind selection)
{
    if (HeadlessBackend* screen = Screen())
        screen->Selections().PeerClear(selection);
}

bool PeerPaste(std::string* text, SelectionKind selection)
{
    HeadlessBackend* screen = Screen();
    // With no screen, text is left untouched.
    return screen != nullptr && screen->Selections().PeerPaste(selection, text);
}

std::vector<std::string> PeerTypes(SelectionKind selection)
{
    HeadlessBackend* screen = Screen();
    return screen != nullptr ? screen->Selections().PeerTypes(selection) : std::vector<std::string>{};
}

bool PeerPasteData(const std::string& type, std::string* bytes, SelectionKind selection)
{
    HeadlessBackend* screen = Screen();
    return screen != nullptr && screen->Selections().PeerPasteData(selection, type, bytes);
}

void PeerStopAnswering(bool silent)
{
    if (HeadlessBackend* screen = Screen())
        screen->Selections().PeerStopAnswering(silent);
}

void PeerHoldReads(bool hold)
{
    if (HeadlessBackend* screen = Screen())
        screen->Selections().PeerHoldReads(hold);
}

size_t PeerHeldReads()
{
    DisplayServer* server = Server();
    HeadlessBackend* screen = Screen();
    // Screen() ignores how its own Sync ended; here a failed one gives 0 instead of a count that
    // may be out of date.
    if (server == nullptr || screen == nullptr || !server->Sync())
        return 0;
    return screen->Selections().PeerHeldReads();
}

PickingTarget::Drop DropOnPickingTarget(const std::vector<std::string>& wanted)
{
    // The shared pointer keeps the session alive through the drop and past EndDragSession.
    std::shared_ptr<DragSession> session = CurrentDragSession();
    HeadlessBackend* screen = Screen();
    if (session == nullptr || screen == nullptr)
        return {};
    PickingTarget target(wanted);
    PickingTarget::Drop drop = target.DropOn(*screen->Loop(), session);
    // Only after DropOn has returned, as the drop works on the session. The early return above
    // leaves the current session alone.
    EndDragSession();
    return drop;
}

DirectSaveTarget::Drop DropOnDirectSaveTarget(const std::string& folder, const std::string& name)
{
    std::shared_ptr<DragSession> session = CurrentDragSession();
    HeadlessBackend* screen = Screen();
    if (session == nullptr || screen == nullptr)
        return {};
    DirectSaveTarget target(folder);
    DirectSaveTarget::Drop drop = target.DropOn(*screen->Loop(), session, name);
    EndDragSession();
    return drop;
}

size_t AddForeignTarget(const ForeignTarget& target)
{
    HeadlessBackend* screen = Screen();
    return screen != nullptr ? screen->AddForeignTarget(target) : 0;
}

void ClearForeignTargets()
{
    if (HeadlessBackend* screen = Screen())
        screen->ClearForeignTargets();
}

std::vector<ForeignDrop> ForeignDrops()
{
    HeadlessBackend* screen = Screen();
    return screen != nullptr ? screen->ForeignDrops() : std::vector<ForeignDrop>{};
}

bool WaitForForeignDrops(size_t count, bigtime_t timeout)
{
    bigtime_t deadline = system_time() + timeout;
    for (;;) {
        // Tested before the deadline, so a count already reached succeeds even with a timeout of
        // 0.
        if (ForeignDrops().size() >= count)
            return true;
        if (system_time() >= deadline)
            return false;
        // The answers come through the display thread and the reply handler's looper.
        WaitForIdle(deadline - system_time());
        // An idle program makes WaitForIdle return at once although answers are still due; the
        // pause keeps this loop from spinning until the deadline.
        if (ForeignDrops().size() < count)
            snooze(1000);
    }
}

bool Dragging()
{
    HeadlessBackend* screen = Screen();
    return screen != nullptr && screen->Dragging();
}

std::vector<std::shared_ptr<const DragSession>> StartedDrags()
{
    HeadlessBackend* screen = Screen();
    return screen != nullptr ? screen->StartedDrags() : std::vector<std::shared_ptr<const DragSession>>{};
}

} // namespace kit::display::headless
