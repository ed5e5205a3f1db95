#include "display/SystemClipboard.h"

#include <string.h>

#include <algorithm>
#include <optional>

#include "app/private/ClipboardProvider.h"
#include "display/DisplayServer.h"

namespace kit::display {

namespace {

// Longer than any read a backend lets run (it ends each on its own deadlines), so this only
// matters if a backend breaks its promise.
constexpr bigtime_t kFetchBackstop = 60000000;

std::optional<SelectionKind> SelectionNamed(const char* name)
{
    if (name == nullptr)
        return std::nullopt;
    if (strcmp(name, "system") == 0)
        return SelectionKind::Clipboard;
    if (strcmp(name, "primary") == 0)
        return SelectionKind::Primary;
    return std::nullopt;
}

// PNG first, as the drag offers it: requestors that take the first image type they know get
// the one every program reads.
OwnSelectionRequest OwnRequest(SelectionKind selection, const app::ClipboardOffer& offer)
{
    // The flag keeps an empty text apart from no text, since value_or gives an empty string for
    // both.
    OwnSelectionRequest request{selection, offer.text.has_value(), offer.text.value_or(std::string()), {}};
    for (const app::ClipboardData& data : offer.data)
        request.data.push_back(SelectionData{data.type, data.bytes});
    // Stable, so the other types keep their order: text/html, image/png, image/jpeg becomes
    // image/png, text/html, image/jpeg.
    std::stable_partition(request.data.begin(), request.data.end(),
        [](const SelectionData& data) { return data.type == "image/png"; });
    return request;
}

app::ClipboardFetch FetchOf(SelectionResult result)
{
    using Outcome = app::ClipboardFetch::Outcome;
    switch (result.outcome) {
        case SelectionResult::Outcome::Text: return {Outcome::Text, std::move(result.text), result.cut};
        case SelectionResult::Outcome::Ours: return {Outcome::Ours, {}};
        case SelectionResult::Outcome::Unavailable: return {Outcome::Unavailable, {}};
        case SelectionResult::Outcome::NoText:
        case SelectionResult::Outcome::TimedOut:
        case SelectionResult::Outcome::TooLarge: break;
    }
    return {Outcome::Empty, {}};
}

// A read sent to the server. Only the request keeps the read alive, so one the server drops
// still finishes; cancelling asks the server to end it if it is still under way.
class PendingRead : public app::PendingClipboardFetch {
public:
    explicit PendingRead(const std::shared_ptr<SelectionRead>& read) : fRead(read) {}
    void Cancel() override
    {
        std::shared_ptr<SelectionRead> read = fRead.lock();
        DisplayServer* server = DisplayServer::SharedIfRunning();
        if (read && server != nullptr)
            server->Send(CancelSelectionReadRequest{std::move(read)});
    }

private:
    std::weak_ptr<SelectionRead> fRead;
};

class Provider : public app::ClipboardProvider {
public:
    bool Shares(const char* name) const override { return SelectionNamed(name).has_value(); }

    void Publish(const char* name, const app::ClipboardOffer& offer) override
    {
        std::optional<SelectionKind> selection = SelectionNamed(name);
        DisplayServer* server = DisplayServer::SharedIfRunning();
        if (selection && server != nullptr)
            server->Send(OwnRequest(*selection, offer));
    }

    app::ClipboardFetch Fetch(const char* name) override
    {
        using Outcome = app::ClipboardFetch::Outcome;
        std::optional<SelectionKind> selection = SelectionNamed(name);
        DisplayServer* server = DisplayServer::SharedIfRunning();
        if (!selection || server == nullptr)
            return {Outcome::Unavailable, {}};
        auto waiter = std::make_shared<SelectionWaiter>();
        server->Send(ReadSelectionRequest{std::make_shared<SelectionRead>(*selection, waiter)});
        if (!waiter->Wait(kFetchBackstop))
            return {Outcome::Empty, {}};
        return FetchOf(waiter->Take());
    }

    std::shared_ptr<app::PendingClipboardFetch> FetchLater(const char* name, size_t maxBytes,
        app::ClipboardFetchDone done) override
    {
        std::optional<SelectionKind> selection = SelectionNamed(name);
        DisplayServer* server = DisplayServer::SharedIfRunning();
        if (!selection || server == nullptr)
            return nullptr;
        SelectionLimits limits;
        limits.maxBytes = maxBytes;
        limits.cutAtLimit = true;
        auto read = std::make_shared<SelectionRead>(*selection, limits,
            [done = std::move(done)](SelectionResult result) { done(FetchOf(std::move(result))); });
        auto pending = std::make_shared<PendingRead>(read);
        server->Send(ReadSelectionRequest{std::move(read)});
        return pending;
    }
};

} // namespace

void ConnectSystemClipboard(DisplayServer& server)
{
    static Provider* provider = new Provider;   // never freed: clipboards may ask at exit
    app::SetClipboardProvider(provider);
    for (auto [name, selection] : {std::pair{"system", SelectionKind::Clipboard}, std::pair{"primary", SelectionKind::Primary}}) {
        std::optional<app::ClipboardOffer> committed = app::CommittedClipboardOffer(name);
        // An offer with neither text nor data is not sent, so connecting leaves that selection as
        // it is.
        if (committed && (committed->text || !committed->data.empty()))
            server.Send(OwnRequest(selection, *committed));
    }
}

} // namespace kit::display
