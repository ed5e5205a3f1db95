// The program's drags on Wayland, through the data device: the drag image as the drag's icon
// surface, the drag message's offered types as MIME types (a URI list of a file written in a
// private folder where the drag writes files: no file manager speaks direct save here), the
// answers through the session's messages with replies, and a drop on one of the program's own
// windows delivered to the view there.
#include "display/wayland/WaylandBackend.h"

#include "display/DragSession.h"
#include "display/wayland/WaylandInternal.h"

#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <cmath>

#include <OS.h>

namespace kit::display::wayland {

namespace {

constexpr bigtime_t kWriteLimit = 5000000;

// The pointer's part is over: the image goes, and the source window hears its button released.
void PointerPartOver(WaylandState& s)
{
    DragState& d = s.drag;
    if (d.pointerDone)
        return;
    d.pointerDone = true;
    bigtime_t now = system_time();
    if (WaylandWindow* source = s.Find(d.sourceWindow)) {
        s.Out().push_back(MouseUpEvent{source->id, now, d.lastX - source->x, d.lastY - source->y, d.lastX, d.lastY, 0,
            s.modifiers, 0});
    }
    s.buttons = 0;
    s.Out().push_back(DragEndedEvent{});
}

void EndDrag(WaylandState& s)
{
    PointerPartOver(s);
    if (s.drag.source != nullptr)
        wl_data_source_destroy(s.drag.source);
    if (s.drag.session != nullptr)
        EndDragSession(s.drag.session);
    s.drag = DragState{};
}

void SourceTarget(void*, wl_data_source*, const char*) {}

void SourceSend(void* data, wl_data_source* source, const char* mimeType, int32_t fd)
{
    auto& s = *static_cast<WaylandState*>(data);
    if (source != s.drag.source || s.drag.session == nullptr || s.host == nullptr) {
        close(fd);
        return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // The reply handler answers later; the pipe waits for it, and never the display thread.
    WaylandState* state = &s;
    ConvertDone done = [state, fd](status_t status, const std::string& bytes) {
        if (status != B_OK || bytes.empty()) {
            close(fd);
            return;
        }
        state->writes.push_back(PendingWrite{fd, std::make_shared<const std::string>(bytes), 0, system_time() + kWriteLimit});
        AdvanceTransfers(*state);
    };
    if (strcmp(mimeType, kUriListType) == 0)
        UriListLater(*s.host, s.drag.session, std::move(done));
    else
        ConvertLater(*s.host, s.drag.session, mimeType, std::move(done));
}

void SourceCancelled(void* data, wl_data_source* source)
{
    auto& s = *static_cast<WaylandState*>(data);
    if (source == s.drag.source)
        EndDrag(s);
    else
        wl_data_source_destroy(source);
}

void SourceDropPerformed(void* data, wl_data_source* source)
{
    auto& s = *static_cast<WaylandState*>(data);
    if (source == s.drag.source)
        PointerPartOver(s);
}

// The target has all it asked for: nobody may ask the session for more.
void SourceFinished(void* data, wl_data_source* source)
{
    auto& s = *static_cast<WaylandState*>(data);
    if (source == s.drag.source)
        EndDrag(s);
}

void SourceAction(void*, wl_data_source*, uint32_t) {}

const wl_data_source_listener kDragSourceListener = {SourceTarget, SourceSend, SourceCancelled, SourceDropPerformed,
    SourceFinished, SourceAction};

} // namespace

void WaylandBackend::StartDrag(const StartDragRequest& r)
{
    WaylandState& s = *f;
    WaylandWindow* origin = s.Find(r.source);
    if (r.session == nullptr)
        return;
    if (s.drag.source != nullptr)
        EndDrag(s);   // one drag at a time
    if (s.dataDevice == nullptr || origin == nullptr || s.buttons == 0) {
        // Released before the drag reached the screen, or nothing to drag with: it dropped nowhere.
        s.caused.push_back(DragEndedEvent{});
        EndDragSession(r.session);
        return;
    }
    DragState& d = s.drag;
    d.session = r.session;
    d.sourceWindow = r.source;
    d.image = r.image;
    d.hotX = r.hotX;
    d.hotY = r.hotY;
    d.lastX = origin->x + static_cast<int32>(std::floor(s.pointerX * s.scale));
    d.lastY = origin->y + static_cast<int32>(std::floor(s.pointerY * s.scale));
    s.doing = "wl_data_device.start_drag";
    d.source = wl_data_device_manager_create_data_source(s.dataManager);
    wl_data_source_add_listener(d.source, &kDragSourceListener, &s);
    for (const std::string& type : r.session->Types()) {
        if (type != kDirectSaveType)
            wl_data_source_offer(d.source, type.c_str());
    }
    if (wl_data_source_get_version(d.source) >= WL_DATA_SOURCE_SET_ACTIONS_SINCE_VERSION)
        wl_data_source_set_actions(d.source, WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY);
    WaylandWindow* icon = s.Find(r.image);
    wl_data_device_start_drag(s.dataDevice, d.source, origin->surface, icon != nullptr ? icon->surface : nullptr,
        s.inputSerial);
    if (icon != nullptr) {
        icon->dragIcon = true;
        CommitIfReady(s, *icon);
    }
}

// --- the program's own windows as drop targets ---------------------------------------------

bool DragEnter(WaylandState& s, uint32 serial, wl_surface* surface, double x, double y, wl_data_offer* offer)
{
    DragState& d = s.drag;
    WaylandWindow* w = s.FindSurface(surface);
    if (d.source == nullptr || offer == nullptr || w == nullptr)
        return false;
    d.offer = offer;
    d.overWindow = w->id;
    d.x = x;
    d.y = y;
    // Accepted, so the compositor shows the drop as possible; the data never goes through a pipe.
    const std::vector<std::string>& types = s.offerTypes[offer];
    wl_data_offer_accept(offer, serial, types.empty() ? nullptr : types.front().c_str());
    if (wl_data_offer_get_version(offer) >= WL_DATA_OFFER_SET_ACTIONS_SINCE_VERSION)
        wl_data_offer_set_actions(offer, WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY, WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY);
    return true;
}

void DragMotion(WaylandState& s, double x, double y)
{
    s.drag.x = x;
    s.drag.y = y;
    if (WaylandWindow* w = s.Find(s.drag.overWindow)) {
        s.drag.lastX = w->x + static_cast<int32>(std::floor(x * s.scale));
        s.drag.lastY = w->y + static_cast<int32>(std::floor(y * s.scale));
    }
}

void DragLeave(WaylandState& s)
{
    DragState& d = s.drag;
    if (d.offer != nullptr) {
        s.offerTypes.erase(d.offer);
        wl_data_offer_destroy(d.offer);
    }
    d.offer = nullptr;
    d.overWindow = kNoWindow;
}

void DragDrop(WaylandState& s)
{
    DragState& d = s.drag;
    WaylandWindow* w = s.Find(d.overWindow);
    if (d.offer == nullptr || w == nullptr || d.session == nullptr) {
        DragLeave(s);
        return;
    }
    int32 x = static_cast<int32>(std::floor(d.x * s.scale)), y = static_cast<int32>(std::floor(d.y * s.scale));
    d.lastX = w->x + x;
    d.lastY = w->y + y;
    std::shared_ptr<DragSession> session = d.session;
    PointerPartOver(s);
    s.Out().push_back(DropEvent{w->id, system_time(), x, y, w->x + x, w->y + y, d.hotX, d.hotY, session});
    // Not finished: the source hears the drop cancelled and ends the session, as for a drop
    // nobody could take.
    DragLeave(s);
}

void DragWindowGone(WaylandState& s, WindowId window)
{
    if (s.drag.overWindow == window)
        DragLeave(s);
    if (s.drag.sourceWindow == window)
        s.drag.sourceWindow = kNoWindow;
    if (s.drag.image == window)
        s.drag.image = kNoWindow;
}

void StopDrag(WaylandState& s)
{
    DragLeave(s);
    if (s.drag.source != nullptr)
        wl_data_source_destroy(s.drag.source);
    if (s.drag.session != nullptr)
        EndDragSession(s.drag.session);
    s.drag = DragState{};
}

} // namespace kit::display::wayland
