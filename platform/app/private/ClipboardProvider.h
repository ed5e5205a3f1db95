// The system side of the clipboard. The app kit knows no screen: the display server installs a
// provider when it starts, and clipboards it shares with other programs ("system", "primary")
// go through it. Without one, every clipboard is the program's own.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Message.h>
#include <SupportDefs.h>

namespace kit::app {

struct ClipboardFetch {
    enum class Outcome : uint8 {
        Text,          // another program offers this text (UTF-8)
        Ours,          // this program owns it: its own last commit stands
        Empty,         // nobody offers text, or the owner did not answer in time
        Unavailable,   // no screen to ask: keep what the program knows
    };
    Outcome outcome = Outcome::Unavailable;
    std::string text;
    bool cut = false;   // Text: the owner offers more than was asked for; this is its start
};

// A read of a shared clipboard's text under way, for a caller that must not wait (a window's
// paste). Cancel: the read ends now, its done hears Unavailable (if it had not run yet) and the
// owner's rest is never read. Any thread.
class PendingClipboardFetch {
public:
    virtual ~PendingClipboardFetch() = default;
    virtual void Cancel() = 0;
};
using ClipboardFetchDone = std::function<void(ClipboardFetch)>;

// One kind of data a shared clipboard offers besides its text: B_MIME_TYPE data under a MIME
// type name ("image/png"). The bytes are shared, so handing them on copies nothing.
struct ClipboardData {
    std::string type;
    std::shared_ptr<const std::string> bytes;
};

// Everything a shared clipboard offers other programs.
struct ClipboardOffer {
    std::optional<std::string> text;     // "text/plain", UTF-8
    std::vector<ClipboardData> data;     // every other MIME-typed field, in the message's order
};

// The offer a clipboard's data message makes.
ClipboardOffer OfferOf(const BMessage& data);

class ClipboardProvider {
public:
    virtual ~ClipboardProvider() = default;
    // Whether the named clipboard is shared with other programs. Any thread.
    virtual bool Shares(const char* name) const = 0;
    // Takes the shared clipboard for this program, offering what it holds. Any thread;
    // returns at once.
    virtual void Publish(const char* name, const ClipboardOffer& offer) = 0;
    // Asks who holds the shared clipboard and for its text. Any thread but the display
    // thread; waits for the other program, for a bounded time.
    virtual ClipboardFetch Fetch(const char* name) = 0;
    // The same without waiting: at most maxBytes of the text (cut at a character, the rest
    // unread), handed to done once, on another thread, within the same bounded time. Null,
    // and done never called, when there is no screen to ask. Any thread.
    virtual std::shared_ptr<PendingClipboardFetch> FetchLater(const char* name, size_t maxBytes,
        ClipboardFetchDone done) = 0;
};

// Any thread; the provider outlives its use (installed once, never deleted). Null removes it.
void SetClipboardProvider(ClipboardProvider* provider);

// What this program last committed to a clipboard (absent when nothing was committed), so a
// display server that starts later can offer it. Any thread.
std::optional<ClipboardOffer> CommittedClipboardOffer(const char* name);

// The text of a clipboard shared with other programs, without waiting: as FetchLater, where
// this program's own text (Ours) comes as Text too. Null when the clipboard is not shared or
// there is no screen: the caller reads it through a BClipboard, which does not wait then.
std::shared_ptr<PendingClipboardFetch> FetchClipboardTextLater(const char* name, size_t maxBytes,
    ClipboardFetchDone done);

} // namespace kit::app
