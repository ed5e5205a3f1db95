#include "display/SystemClipboard.h"

#include <string.h>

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

OwnSelectionRequest OwnRequest(SelectionKind selection, const std::optional<std::string>& text)
{
    return OwnSelectionRequest{selection, text.has_value(), text.value_or(std::string())};
}

class Provider : public app::ClipboardProvider {
public:
    bool Shares(const char* name) const override { return SelectionNamed(name).has_value(); }

    void Publish(const char* name, const std::optional<std::string>& text) override
    {
        std::optional<SelectionKind> selection = SelectionNamed(name);
        DisplayServer* server = DisplayServer::SharedIfRunning();
        if (selection && server != nullptr)
            server->Send(OwnRequest(*selection, text));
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
        SelectionResult result = waiter->Take();
        switch (result.outcome) {
            case SelectionResult::Outcome::Text: return {Outcome::Text, std::move(result.text)};
            case SelectionResult::Outcome::Ours: return {Outcome::Ours, {}};
            case SelectionResult::Outcome::Unavailable: return {Outcome::Unavailable, {}};
            case SelectionResult::Outcome::NoText:
            case SelectionResult::Outcome::TimedOut:
            case SelectionResult::Outcome::TooLarge: break;
        }
        return {Outcome::Empty, {}};
    }
};

} // namespace

void ConnectSystemClipboard(DisplayServer& server)
{
    static Provider* provider = new Provider;   // never freed: clipboards may ask at exit
    app::SetClipboardProvider(provider);
    for (auto [name, selection] : {std::pair{"system", SelectionKind::Clipboard}, std::pair{"primary", SelectionKind::Primary}}) {
        if (std::optional<std::string> committed = app::CommittedClipboardText(name); committed.has_value())
            server.Send(OwnRequest(selection, committed));
    }
}

} // namespace kit::display
