// The clipboard and the primary selection on Wayland: the data device and the primary-selection
// protocol, both ways. What this program owns is served under the usual text types and each
// data type as it stands; another program's text is read through a pipe. Neither way blocks
// the display thread: a pipe's transfer waits for it in the connection's poll, with deadlines.
#include "display/wayland/WaylandBackend.h"

#include "display/wayland/WaylandInternal.h"
#include "support/private/UTF8.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>

#include <OS.h>

namespace kit::display::wayland {

namespace {

// In system_time's microseconds, so five seconds for a whole transfer, counted from the request
// and not extended by progress.
constexpr bigtime_t kWriteLimit = 5000000;
// Both directions use this list. Send matches a requested type against it, and ReadSelection takes
// the first entry the other program offers, so the order is a preference: explicit UTF-8 first,
// Latin-1 STRING last.
const char* const kTextTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "TEXT", "STRING"};

// The index must agree with the kinds StartSelections sets: 0 for the clipboard, 1 for the primary
// selection.
SelectionChannel& ChannelOf(WaylandState& s, SelectionKind kind)
{
    return s.channels[kind == SelectionKind::Primary ? 1 : 0];
}

// --- what this program owns ---

// Writes what the pipe takes now; true when the transfer is over (done or failed).
bool Advance(PendingWrite& w)
{
    // The offset survives between calls, so each call goes on where the last one stopped. If the
    // pipe takes 65536 of 100000 bytes, the next call starts at 65536 with 34464 left. Empty text
    // skips the loop and is over at once, and the reader then sees just the end of the file.
    while (w.offset < w.bytes->size()) {
        ssize_t n = write(w.fd, w.bytes->data() + w.offset, w.bytes->size() - w.offset);
        if (n > 0) {
            w.offset += static_cast<size_t>(n);
            continue;
        }
        // A full pipe or an interrupted call leaves the transfer pending for AdvanceTransfers.
        // Other errors, such as a reader that closed its end, finish it.
        return !(n < 0 && (errno == EAGAIN || errno == EINTR));
    }
    return true;
}

// Answers another program's request for one type, and owns fd from here on: it is closed here or
// handed to s.writes. The pending write shares the bytes, so the transfer can go on after the
// selection is replaced or its source destroyed.
void Send(WaylandState& s, SelectionChannel& channel, const char* mimeType, int32_t fd)
{
    const OwnedSelection& owned = channel.owned;
    std::shared_ptr<const std::string> bytes;
    // STRING means Latin-1, so that one is converted for each request; the other four names get
    // the UTF-8 text itself, without a copy.
    for (const char* type : kTextTypes) {
        if (owned.text != nullptr && strcmp(type, mimeType) == 0)
            bytes = strcmp(type, "STRING") == 0 ? std::make_shared<const std::string>(Latin1FromUtf8(*owned.text)) : owned.text;
    }
    // Text has precedence: a data entry is used only if no text type matched, and among entries of
    // the same type the first wins.
    for (const SelectionData& d : owned.data) {
        if (bytes == nullptr && d.type == mimeType)
            bytes = d.bytes;
    }
    // Closing without writing gives the asking program an empty answer instead of leaving it
    // waiting.
    if (bytes == nullptr) {
        close(fd);
        return;
    }
    // The pipe was made by the receiver and may be a blocking one; a slow reader would then hold
    // up the display thread in write.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    PendingWrite w{fd, bytes, 0, system_time() + kWriteLimit};
    // Small contents usually fit into the pipe at once and never reach s.writes.
    if (Advance(w))
        close(fd);
    else
        s.writes.push_back(w);
}

// Clears the text and data along with the source, so whoever fills channel.owned must call this
// first. The kind tells which protocol the untyped source pointer belongs to.
void DestroySource(SelectionChannel& channel)
{
    if (channel.owned.source == nullptr)
        return;
    if (channel.kind == SelectionKind::Primary)
        zwp_primary_selection_source_v1_destroy(static_cast<zwp_primary_selection_source_v1*>(channel.owned.source));
    else
        wl_data_source_destroy(static_cast<wl_data_source*>(channel.owned.source));
    channel.owned = OwnedSelection{};
}

// The pointer is compared so that a cancel for some other source destroys only that source and
// leaves what the channel now owns in place.
void Cancelled(SelectionChannel& channel, void* source)
{
    if (channel.owned.source == source)
        DestroySource(channel);   // another program owns it now
    else if (channel.kind == SelectionKind::Primary)
        zwp_primary_selection_source_v1_destroy(static_cast<zwp_primary_selection_source_v1*>(source));
    else
        wl_data_source_destroy(static_cast<wl_data_source*>(source));
}

void DataSourceTarget(void*, wl_data_source*, const char*) {}
void DataSourceSend(void* data, wl_data_source*, const char* mimeType, int32_t fd)
{
    auto& s = *static_cast<WaylandState*>(data);
    Send(s, ChannelOf(s, SelectionKind::Clipboard), mimeType, fd);
}
void DataSourceCancelled(void* data, wl_data_source* source)
{
    Cancelled(ChannelOf(*static_cast<WaylandState*>(data), SelectionKind::Clipboard), source);
}
// The three null entries are drag-and-drop events, which a source used only for set_selection does
// not get. libwayland aborts on an event whose handler is null, so a source meant for a drag needs
// a different listener.
const wl_data_source_listener kDataSourceListener = {DataSourceTarget, DataSourceSend, DataSourceCancelled, nullptr, nullptr, nullptr};

void PrimarySourceSend(void* data, zwp_primary_selection_source_v1*, const char* mimeType, int32_t fd)
{
    auto& s = *static_cast<WaylandState*>(data);
    Send(s, ChannelOf(s, SelectionKind::Primary), mimeType, fd);
}
void PrimarySourceCancelled(void* data, zwp_primary_selection_source_v1* source)
{
    Cancelled(ChannelOf(*static_cast<WaylandState*>(data), SelectionKind::Primary), source);
}
const zwp_primary_selection_source_v1_listener kPrimarySourceListener = {PrimarySourceSend, PrimarySourceCancelled};

// --- other programs' offers ---

void DestroyOffer(SelectionKind kind, void* offer)
{
    if (offer == nullptr)
        return;
    if (kind == SelectionKind::Primary)
        zwp_primary_selection_offer_v1_destroy(static_cast<zwp_primary_selection_offer_v1*>(offer));
    else
        wl_data_offer_destroy(static_cast<wl_data_offer*>(offer));
}

// Types arrive one event at a time, before the event that makes the offer the selection, so they
// are gathered by offer pointer until then.
void OfferType(WaylandState& s, void* offer, const char* mimeType)
{
    s.offerTypes[offer].push_back(mimeType);
}

// A null offer means that nobody owns the selection. The old offer's types go together with it:
// the map is keyed by address, and a later offer placed at the same address would otherwise
// inherit them. The same offer announced again is kept, as destroying it would leave the channel
// with a dead pointer.
void SelectionChanged(WaylandState& s, SelectionChannel& channel, void* offer)
{
    if (channel.offer != offer) {
        DestroyOffer(channel.kind, channel.offer);
        s.offerTypes.erase(channel.offer);
    }
    channel.offer = offer;
}

void DataOfferOffer(void* data, wl_data_offer* offer, const char* mimeType)
{
    OfferType(*static_cast<WaylandState*>(data), offer, mimeType);
}
void DataOfferActions(void*, wl_data_offer*, uint32_t) {}
void DataOfferAction(void*, wl_data_offer*, uint32_t) {}
const wl_data_offer_listener kDataOfferListener = {DataOfferOffer, DataOfferActions, DataOfferAction};

// The listener has to be attached within this event, because the offer's types follow directly and
// libwayland drops events for an object without a listener.
void DataDeviceOffer(void* data, wl_data_device*, wl_data_offer* offer)
{
    wl_data_offer_add_listener(offer, &kDataOfferListener, data);
}
// Our own drag over our windows; other programs' drags onto ours are not taken yet.
void DataDeviceEnter(void* data, wl_data_device*, uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y,
    wl_data_offer* offer)
{
    auto& s = *static_cast<WaylandState*>(data);
    // When DragEnter returns false the offer is released here, with its types. An enter can come
    // without an offer, hence the null test.
    if (!DragEnter(s, serial, surface, wl_fixed_to_double(x), wl_fixed_to_double(y), offer) && offer != nullptr) {
        s.offerTypes.erase(offer);
        wl_data_offer_destroy(offer);
    }
}
void DataDeviceLeave(void* data, wl_data_device*)
{
    DragLeave(*static_cast<WaylandState*>(data));
}
void DataDeviceMotion(void* data, wl_data_device*, uint32_t, wl_fixed_t x, wl_fixed_t y)
{
    DragMotion(*static_cast<WaylandState*>(data), wl_fixed_to_double(x), wl_fixed_to_double(y));
}
void DataDeviceDrop(void* data, wl_data_device*)
{
    DragDrop(*static_cast<WaylandState*>(data));
}
void DataDeviceSelection(void* data, wl_data_device*, wl_data_offer* offer)
{
    auto& s = *static_cast<WaylandState*>(data);
    SelectionChanged(s, ChannelOf(s, SelectionKind::Clipboard), offer);
}
const wl_data_device_listener kDataDeviceListener = {DataDeviceOffer, DataDeviceEnter, DataDeviceLeave, DataDeviceMotion,
    DataDeviceDrop, DataDeviceSelection};

void PrimaryOfferOffer(void* data, zwp_primary_selection_offer_v1* offer, const char* mimeType)
{
    OfferType(*static_cast<WaylandState*>(data), offer, mimeType);
}
const zwp_primary_selection_offer_v1_listener kPrimaryOfferListener = {PrimaryOfferOffer};

void PrimaryDeviceOffer(void* data, zwp_primary_selection_device_v1*, zwp_primary_selection_offer_v1* offer)
{
    zwp_primary_selection_offer_v1_add_listener(offer, &kPrimaryOfferListener, data);
}
void PrimaryDeviceSelection(void* data, zwp_primary_selection_device_v1*, zwp_primary_selection_offer_v1* offer)
{
    auto& s = *static_cast<WaylandState*>(data);
    SelectionChanged(s, ChannelOf(s, SelectionKind::Primary), offer);
}
const zwp_primary_selection_device_v1_listener kPrimaryDeviceListener = {PrimaryDeviceOffer, PrimaryDeviceSelection};

// --- reading ---

using Outcome = SelectionResult::Outcome;

// Reads what the pipe has now; true when the read is over (finished, one way or another).
bool Advance(PendingRead& r)
{
    char chunk[65536];
    for (;;) {
        ssize_t n = read(r.fd, chunk, sizeof(chunk));
        if (n > 0) {
            r.text.append(chunk, static_cast<size_t>(n));
            // Each chunk moves the step deadline forward, while the total deadline stays where
            // ReadSelection put it.
            r.stepDeadline = system_time() + r.read->StepTimeout();
            // Exactly MaxBytes is still accepted. The check follows each chunk, so the text held
            // never exceeds the limit by more than one chunk of 65536 bytes.
            if (r.text.size() > r.read->MaxBytes()) {
                if (!r.read->CutsAtLimit()) {
                    r.read->Finish(SelectionResult{Outcome::TooLarge, {}});
                    return true;
                }
                r.read->Finish(SelectionResult{Outcome::Text, kit::utf8::Cut(r.text, r.read->MaxBytes()), true});
                return true;
            }
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            // The pipe is empty for now, and the earlier deadline counts. With a step of 2 seconds
            // and a total of 10, a chunk at second 9 moves the step deadline to 11, but an empty
            // pipe still ends the read at 10.
            if (system_time() < std::min(r.stepDeadline, r.totalDeadline))
                return false;
            r.read->Finish(SelectionResult{Outcome::TimedOut, {}});
            return true;
        }
        // Zero from read means the owner closed its end and the text is complete; another error
        // reports Unavailable with what had arrived. Latin-1 is converted here, once the whole
        // text is in.
        std::string text = r.latin1 ? Utf8FromLatin1(r.text) : std::move(r.text);
        r.read->Finish(SelectionResult{n == 0 ? Outcome::Text : Outcome::Unavailable, std::move(text)});
        return true;
    }
}

} // namespace

// Expects the globals to be bound. The kinds are set even without a seat, since both channels
// start as Clipboard and the destroy functions choose the protocol by kind. A device whose manager
// is absent stays null, which OwnSelection checks. The listeners keep the address of s, so it must
// not move while the devices live.
void StartSelections(WaylandState& s)
{
    s.channels[0].kind = SelectionKind::Clipboard;
    s.channels[1].kind = SelectionKind::Primary;
    if (s.seat == nullptr)
        return;
    if (s.dataManager != nullptr) {
        s.dataDevice = wl_data_device_manager_get_data_device(s.dataManager, s.seat);
        wl_data_device_add_listener(s.dataDevice, &kDataDeviceListener, &s);
    }
    if (s.primaryManager != nullptr) {
        s.primaryDevice = zwp_primary_selection_device_manager_v1_get_device(s.primaryManager, s.seat);
        zwp_primary_selection_device_v1_add_listener(s.primaryDevice, &kPrimaryDeviceListener, &s);
    }
}

void StopSelections(WaylandState& s)
{
    StopDrag(s);
    for (SelectionChannel& channel : s.channels) {
        DestroySource(channel);
        DestroyOffer(channel.kind, channel.offer);
        channel.offer = nullptr;
    }
    for (PendingWrite& w : s.writes)
        close(w.fd);
    s.writes.clear();
    // Each unfinished read still gets its Finish, so that no requester is left waiting for a
    // result.
    for (PendingRead& r : s.reads) {
        close(r.fd);
        r.read->Finish(SelectionResult{});
    }
    s.reads.clear();
}

void AdvanceTransfers(WaylandState& s)
{
    bigtime_t now = system_time();
    // Advance runs before the deadline is looked at, so a write that can be completed now is not
    // cut off for being late.
    std::erase_if(s.writes, [&](PendingWrite& w) {
        if (!Advance(w) && now < w.deadline)
            return false;
        close(w.fd);
        return true;
    });
    // Reads check their own deadlines in Advance. Finish is called during this walk, so nothing it
    // leads to may add to or remove from s.reads.
    std::erase_if(s.reads, [&](PendingRead& r) {
        if (!Advance(r))
            return false;
        close(r.fd);
        return true;
    });
}

void WaylandBackend::OwnSelection(const OwnSelectionRequest& r)
{
    WaylandState& s = *f;
    SelectionChannel& channel = ChannelOf(s, r.selection);
    bool primary = r.selection == SelectionKind::Primary;
    if (primary ? s.primaryDevice == nullptr : s.dataDevice == nullptr)
        return;
    DestroySource(channel);
    void* source = nullptr;
    // With neither text nor data the source stays null, and set_selection below then clears the
    // selection.
    if (r.hasText || !r.data.empty()) {
        s.doing = primary ? "zwp_primary_selection_device_manager_v1.create_source" : "wl_data_device_manager.create_data_source";
        if (primary) {
            auto* p = zwp_primary_selection_device_manager_v1_create_source(s.primaryManager);
            zwp_primary_selection_source_v1_add_listener(p, &kPrimarySourceListener, &s);
            source = p;
        } else {
            auto* d = wl_data_device_manager_create_data_source(s.dataManager);
            wl_data_source_add_listener(d, &kDataSourceListener, &s);
            source = d;
        }
        channel.owned.source = source;
        auto offer = [&](const char* type) {
            if (primary)
                zwp_primary_selection_source_v1_offer(static_cast<zwp_primary_selection_source_v1*>(source), type);
            else
                wl_data_source_offer(static_cast<wl_data_source*>(source), type);
        };
        // Images first: a paste that takes the first type it knows gets the picture.
        for (const SelectionData& d : r.data) {
            // Only names in MIME form are offered: image/png passes, while a bare name such as
            // STRING is left out. Entries without bytes are dropped, as there would be nothing to
            // send.
            if (d.bytes != nullptr && d.type.find('/') != std::string::npos) {
                channel.owned.data.push_back(d);
                offer(d.type.c_str());
            }
        }
        if (r.hasText) {
            channel.owned.text = std::make_shared<const std::string>(r.text);
            for (const char* type : kTextTypes)
                offer(type);
        }
    }
    // The types are offered before this request, so other programs see the full list. The serial
    // ties it to the latest press; a compositor may ignore a selection that no recent input
    // explains.
    s.doing = primary ? "zwp_primary_selection_device_v1.set_selection" : "wl_data_device.set_selection";
    if (primary)
        zwp_primary_selection_device_v1_set_selection(s.primaryDevice, static_cast<zwp_primary_selection_source_v1*>(source), s.inputSerial);
    else
        wl_data_device_set_selection(s.dataDevice, static_cast<wl_data_source*>(source), s.inputSerial);
}

void WaylandBackend::ReadSelection(const ReadSelectionRequest& r)
{
    WaylandState& s = *f;
    SelectionChannel& channel = ChannelOf(s, r.read->Selection());
    // Tested before the offer, because the compositor can announce this program's own selection
    // back to it as an offer.
    if (channel.owned.source != nullptr) {
        r.read->Finish(SelectionResult{Outcome::Ours, {}});
        return;
    }
    // An offer that announced no types gets an empty list here, so nothing is chosen and the
    // result is NoText.
    const std::vector<std::string>& types = s.offerTypes[channel.offer];
    const char* chosen = nullptr;
    // The order of kTextTypes decides, not the owner's: if STRING is announced first and
    // UTF8_STRING second, UTF8_STRING is taken.
    for (const char* type : kTextTypes) {
        if (chosen == nullptr && channel.offer != nullptr && std::find(types.begin(), types.end(), type) != types.end())
            chosen = type;
    }
    int fds[2];
    // The pipe is made only once a type is chosen, so a null chosen means NoText and otherwise it
    // was the pipe that failed. Close-on-exec keeps the write end out of child processes, where it
    // would hold back the end of the file.
    if (chosen == nullptr || pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        r.read->Finish(SelectionResult{chosen == nullptr ? Outcome::NoText : Outcome::Unavailable, {}});
        return;
    }
    s.doing = "a selection offer's receive";
    if (channel.kind == SelectionKind::Primary)
        zwp_primary_selection_offer_v1_receive(static_cast<zwp_primary_selection_offer_v1*>(channel.offer), chosen, fds[1]);
    else
        wl_data_offer_receive(static_cast<wl_data_offer*>(channel.offer), chosen, fds[1]);
    // libwayland duplicates the descriptor as it queues the request, so this can be closed before
    // the request is flushed. It must be closed: read reports the end only when no write end is
    // open.
    close(fds[1]);   // the owner has its own copy now
    bigtime_t now = system_time();
    s.reads.push_back(PendingRead{fds[0], r.read, {}, now + r.read->StepTimeout(), now + r.read->TotalTimeout(),
        strcmp(chosen, "STRING") == 0});
}

// Finds the read by the identity of its shared object. One that has already finished is no longer
// in the list, so a late cancel does nothing.
void WaylandBackend::CancelSelectionRead(const CancelSelectionReadRequest& r)
{
    std::erase_if(f->reads, [&](PendingRead& pending) {
        if (pending.read != r.read)
            return false;
        close(pending.fd);
        pending.read->Finish(SelectionResult{});
        return true;
    });
}

} // namespace kit::display::wayland
