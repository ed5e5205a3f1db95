// Clipboards live once per name for the whole program; BClipboard objects are views of them.
// A clipboard shared with other programs asks the provider on every download, so what another
// program copied shows up at the next Lock().
#include <Clipboard.h>

#include <string.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include <Locker.h>

#include "app/private/ClipboardProvider.h"
#include "support/private/UTF8.h"

BClipboard* be_clipboard = nullptr;

namespace kit::app {

struct SharedClipboard {
    explicit SharedClipboard(const std::string& name) : name(name), locker(this->name.c_str()) {}
    const std::string name;
    BLocker locker;               // BClipboard::Lock; guards data
    BMessage data;                // the committed data, or the text another program offers
    std::atomic<uint32> count{0};
    // The last commit's offer for a provider that comes later; guarded by sRegistryLock.
    std::optional<ClipboardOffer> committed;
};

namespace {

std::mutex sRegistryLock;
std::atomic<ClipboardProvider*> sProvider{nullptr};

// Never freed: BClipboard objects in static storage may still use theirs at exit.
std::map<std::string, SharedClipboard*>& Registry()
{
    static auto* registry = new std::map<std::string, SharedClipboard*>;
    return *registry;
}

SharedClipboard* SharedNamed(const char* name)
{
    std::lock_guard<std::mutex> lock(sRegistryLock);
    SharedClipboard*& shared = Registry()[name];
    if (shared == nullptr)
        shared = new SharedClipboard(name);
    return shared;
}

std::optional<std::string> TextOf(const BMessage& data)
{
    const void* bytes = nullptr;
    ssize_t size = 0;
    if (data.FindData("text/plain", B_MIME_TYPE, &bytes, &size) != B_OK || size < 0)
        return std::nullopt;
    return std::string(static_cast<const char*>(bytes), static_cast<size_t>(size));
}

// "major/minor" in printable ASCII: the names other programs can ask for.
bool IsMimeTypeName(const char* name)
{
    const char* slash = strchr(name, '/');
    if (slash == nullptr || slash == name || slash[1] == '\0' || strchr(slash + 1, '/') != nullptr)
        return false;
    for (const char* c = name; *c != '\0'; c++) {
        if (*c <= ' ' || *c > '~')
            return false;
    }
    return true;
}

} // namespace

ClipboardOffer OfferOf(const BMessage& data)
{
    ClipboardOffer offer;
    offer.text = TextOf(data);
    char* name = nullptr;
    type_code type;
    int32 count;
    for (int32 i = 0; data.GetInfo(B_MIME_TYPE, i, &name, &type, &count) == B_OK; i++) {
        const void* bytes = nullptr;
        ssize_t size = 0;
        if (strcmp(name, "text/plain") == 0 || !IsMimeTypeName(name)
            || data.FindData(name, B_MIME_TYPE, &bytes, &size) != B_OK || size < 0)
            continue;
        offer.data.push_back(ClipboardData{name,
            std::make_shared<const std::string>(static_cast<const char*>(bytes), static_cast<size_t>(size))});
    }
    return offer;
}

void SetClipboardProvider(ClipboardProvider* provider)
{
    sProvider.store(provider);
}

std::optional<ClipboardOffer> CommittedClipboardOffer(const char* name)
{
    std::lock_guard<std::mutex> lock(sRegistryLock);
    auto it = Registry().find(name);
    if (it == Registry().end())
        return std::nullopt;
    return it->second->committed;
}

std::shared_ptr<PendingClipboardFetch> FetchClipboardTextLater(const char* name, size_t maxBytes,
    ClipboardFetchDone done)
{
    ClipboardProvider* provider = sProvider.load();
    if (provider == nullptr || !provider->Shares(name))
        return nullptr;
    std::string clipboard(name);
    return provider->FetchLater(name, maxBytes, [clipboard, maxBytes, done = std::move(done)](ClipboardFetch fetch) {
        if (fetch.outcome == ClipboardFetch::Outcome::Ours) {
            // Our own last commit: its text, as the clipboard's Data() would give it.
            std::optional<ClipboardOffer> committed = CommittedClipboardOffer(clipboard.c_str());
            if (committed && committed->text) {
                std::string& text = *committed->text;
                fetch.cut = text.size() > maxBytes;
                text.resize(utf8::CutLength(text.data(), text.size(), maxBytes));
                fetch.text = std::move(text);
                fetch.outcome = ClipboardFetch::Outcome::Text;
            } else {
                fetch.outcome = ClipboardFetch::Outcome::Empty;
            }
        }
        done(std::move(fetch));
    });
}

} // namespace kit::app

using kit::app::ClipboardFetch;
using kit::app::ClipboardOffer;
using kit::app::ClipboardProvider;

BClipboard::BClipboard(const char* name, bool /*transient*/)
    : fShared(kit::app::SharedNamed(name != nullptr ? name : "system")),
      fData(new BMessage),
      fLocalCount(0),
      fDepth(0),
      fFetched(false)
{
}

BClipboard::~BClipboard()
{
    while (fDepth > 0 && fShared->locker.IsLocked())
        Unlock();
    delete fData;
}

const char* BClipboard::Name() const
{
    return fShared->name.c_str();
}

// Other programs' text is asked for when Data() or LocalCount() first needs it, not here: a
// lock taken to write the clipboard (Clear, then Commit) never waits for another program.
bool BClipboard::Lock()
{
    if (!fShared->locker.Lock())
        return false;
    if (++fDepth == 1) {
        *fData = fShared->data;
        fLocalCount = fShared->count.load();
        fFetched = false;
    }
    return true;
}

void BClipboard::Unlock()
{
    if (!fShared->locker.IsLocked() || fDepth == 0)
        return;
    // Data() is gone without the lock and the next Lock() reads it again: an image on the
    // clipboard need not be held twice.
    if (--fDepth == 0)
        fData->MakeEmpty();
    fShared->locker.Unlock();
}

bool BClipboard::IsLocked() const
{
    return fDepth > 0 && fShared->locker.IsLocked();
}

// Called with the clipboard locked: brings the shared data up to date with what other
// programs offer. True when that changed it.
bool BClipboard::Fetch()
{
    kit::app::SharedClipboard& shared = *fShared;
    ClipboardProvider* provider = kit::app::sProvider.load();
    if (provider == nullptr || !provider->Shares(shared.name.c_str()))
        return false;
    ClipboardFetch fetch = provider->Fetch(shared.name.c_str());
    switch (fetch.outcome) {
        case ClipboardFetch::Outcome::Text: {
            std::optional<std::string> known = kit::app::TextOf(shared.data);
            if (known && *known == fetch.text && shared.data.CountNames(B_ANY_TYPE) == 1)
                return false;
            shared.data.MakeEmpty();
            shared.data.AddData("text/plain", B_MIME_TYPE, fetch.text.data(), static_cast<ssize_t>(fetch.text.size()));
            shared.count++;
            return true;
        }
        case ClipboardFetch::Outcome::Empty:
            if (shared.data.IsEmpty())
                return false;
            shared.data.MakeEmpty();
            shared.count++;
            return true;
        case ClipboardFetch::Outcome::Ours:
        case ClipboardFetch::Outcome::Unavailable:
            return false;
    }
    return false;
}

// Another program's newer data replaces what the lock copied, unless this program committed
// since (then Commit(true) must fail as it would have).
void BClipboard::FetchOnce() const
{
    if (!IsLocked() || fFetched)
        return;
    BClipboard* self = const_cast<BClipboard*>(this);
    self->fFetched = true;
    const bool unchangedSinceLock = fShared->count.load() == fLocalCount;
    if (self->Fetch() && unchangedSinceLock) {
        *fData = fShared->data;
        self->fLocalCount = fShared->count.load();
    }
}

status_t BClipboard::Clear()
{
    if (!IsLocked())
        return B_NOT_ALLOWED;
    fFetched = true;   // nothing of the old data is needed any more
    return fData->MakeEmpty();
}

status_t BClipboard::Commit()
{
    return Commit(false);
}

status_t BClipboard::Commit(bool failIfChanged)
{
    if (!IsLocked())
        return B_NOT_ALLOWED;
    kit::app::SharedClipboard& shared = *fShared;
    if (failIfChanged && shared.count.load() != fLocalCount)
        return B_ERROR;
    shared.data = *fData;
    fLocalCount = ++shared.count;
    ClipboardOffer offer = kit::app::OfferOf(shared.data);
    {
        std::lock_guard<std::mutex> lock(kit::app::sRegistryLock);
        shared.committed = offer;
    }
    ClipboardProvider* provider = kit::app::sProvider.load();
    if (provider != nullptr && provider->Shares(shared.name.c_str()))
        provider->Publish(shared.name.c_str(), offer);
    return B_OK;
}

status_t BClipboard::Revert()
{
    if (!IsLocked())
        return B_NOT_ALLOWED;
    Fetch();
    fFetched = true;
    *fData = fShared->data;
    fLocalCount = fShared->count.load();
    return B_OK;
}

BMessage* BClipboard::Data() const
{
    FetchOnce();
    return IsLocked() ? fData : nullptr;
}

uint32 BClipboard::LocalCount() const
{
    FetchOnce();
    return fLocalCount;
}

uint32 BClipboard::SystemCount() const
{
    return fShared->count.load();
}
