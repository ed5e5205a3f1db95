// The clipboard this program owns on Wayland, served through the data device: its text under
// the usual text types and each data type as it stands. Writes to a requestor never block the
// display thread: what a pipe cannot take yet waits for it in the connection's poll, five
// seconds at most.
#include "display/wayland/WaylandBackend.h"

#include "display/wayland/WaylandInternal.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <OS.h>

namespace kit::display::wayland {

namespace {

constexpr bigtime_t kWriteLimit = 5000000;
const char* const kTextTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT", "STRING"};

// Writes what the pipe takes now; true when the transfer is over (done or failed).
bool Advance(PendingWrite& w)
{
    while (w.offset < w.bytes->size()) {
        ssize_t n = write(w.fd, w.bytes->data() + w.offset, w.bytes->size() - w.offset);
        if (n > 0) {
            w.offset += static_cast<size_t>(n);
            continue;
        }
        return !(n < 0 && (errno == EAGAIN || errno == EINTR));
    }
    return true;
}

OwnedSelection& Clipboard(WaylandState& s)
{
    return s.clipboard;
}

void SourceTarget(void*, wl_data_source*, const char*) {}

void SourceSend(void* data, wl_data_source*, const char* mimeType, int32_t fd)
{
    auto& s = *static_cast<WaylandState*>(data);
    OwnedSelection& owned = Clipboard(s);
    std::shared_ptr<const std::string> bytes;
    for (const char* type : kTextTypes) {
        if (owned.text != nullptr && strcmp(type, mimeType) == 0)
            bytes = owned.text;
    }
    for (const SelectionData& d : owned.data) {
        if (bytes == nullptr && d.type == mimeType)
            bytes = d.bytes;
    }
    if (bytes == nullptr) {
        close(fd);
        return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    PendingWrite w{fd, bytes, 0, system_time() + kWriteLimit};
    if (Advance(w))
        close(fd);
    else
        s.writes.push_back(w);
}

void SourceCancelled(void* data, wl_data_source* source)
{
    OwnedSelection& owned = Clipboard(*static_cast<WaylandState*>(data));
    if (owned.source == source)
        owned = OwnedSelection{};
    wl_data_source_destroy(source);
}

const wl_data_source_listener kSourceListener = {SourceTarget, SourceSend, SourceCancelled, nullptr, nullptr, nullptr};

} // namespace

void AdvanceWrites(WaylandState& s)
{
    bigtime_t now = system_time();
    std::erase_if(s.writes, [&](PendingWrite& w) {
        if (!Advance(w) && now < w.deadline)
            return false;
        close(w.fd);
        return true;
    });
}

void WaylandBackend::OwnSelection(const OwnSelectionRequest& r)
{
    WaylandState& s = *f;
    // The primary selection needs its own protocol; the clipboard is the data device's.
    if (r.selection != SelectionKind::Clipboard || s.dataDevice == nullptr)
        return;
    OwnedSelection& owned = Clipboard(s);
    if (owned.source != nullptr)
        wl_data_source_destroy(owned.source);
    owned = OwnedSelection{};
    if (!r.hasText && r.data.empty()) {
        s.doing = "wl_data_device.set_selection";
        wl_data_device_set_selection(s.dataDevice, nullptr, s.inputSerial);
        return;
    }
    s.doing = "wl_data_device_manager.create_data_source";
    owned.source = wl_data_device_manager_create_data_source(s.dataManager);
    wl_data_source_add_listener(owned.source, &kSourceListener, &s);
    // Images first: a paste that takes the first type it knows gets the picture.
    for (const SelectionData& d : r.data) {
        if (d.bytes != nullptr && d.type.find('/') != std::string::npos) {
            owned.data.push_back(d);
            wl_data_source_offer(owned.source, d.type.c_str());
        }
    }
    if (r.hasText) {
        owned.text = std::make_shared<const std::string>(r.text);
        for (const char* type : kTextTypes)
            wl_data_source_offer(owned.source, type);
    }
    s.doing = "wl_data_device.set_selection";
    wl_data_device_set_selection(s.dataDevice, owned.source, s.inputSerial);
}

} // namespace kit::display::wayland
