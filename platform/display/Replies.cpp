// Messages to handlers and their replies, for the display thread.
#include "display/Replies.h"

#include <new>

#include <OS.h>

#include "app/private/LooperPrivate.h"

namespace kit::display {

using kit::app::kNoToken;
using kit::app::LooperAccess;
using kit::app::MessageAccess;
using kit::app::ReplySlot;

// wake runs with the inbox lock held, so once Close has had that lock no call of wake is in
// progress and none can follow. In return, wake must not come back into this inbox, or it would
// block on that same lock.
void PendingReplies::Inbox::Arrive(ReplyId id)
{
    std::lock_guard<std::mutex> hold(lock);
    if (closed)
        return;
    arrived.push_back(id);
    if (wake)
        wake();
}

PendingReplies::PendingReplies(TimerQueue& timers, std::function<void()> wake)
    : fTimers(timers), fInbox(std::make_shared<Inbox>())
{
    fInbox->wake = std::move(wake);
}

PendingReplies::~PendingReplies()
{
    // Closing first keeps answers that come while Clear drops the entries from calling the
    // wake-up.
    Close();
    Clear();
}

void PendingReplies::Close()
{
    // A handler answering from now on reaches a closed inbox, never this object.
    std::lock_guard<std::mutex> hold(fInbox->lock);
    fInbox->closed = true;
    fInbox->wake = nullptr;
    fInbox->arrived.clear();
}

ReplyId PendingReplies::Send(const BMessenger& target, const BMessage& message, bigtime_t timeout,
    ReplyCallback done)
{
    if (!done)
        return kNoReply;
    std::unique_ptr<BMessage> copy(new (std::nothrow) BMessage(message));
    if (copy == nullptr)
        return kNoReply;
    auto slot = std::make_shared<ReplySlot>();
    int32 looper = LooperAccess::MessengerLooper(target);
    slot->answeringLooper = looper;
    ReplyId id;
    {
        // The entry is stored before the timer is set and the message posted, since either may
        // come back on another thread before Send returns.
        std::lock_guard<std::mutex> hold(fLock);
        id = fNextId++;
        fPending.emplace(id, Pending{slot, std::move(done)});
    }
    // The hook holds the inbox weakly and never touches this object, so a slot can still be
    // answered after PendingReplies is gone.
    slot->onAnswered = [inbox = std::weak_ptr<Inbox>(fInbox), id] {
        if (std::shared_ptr<Inbox> alive = inbox.lock())
            alive->Arrive(id);
    };
    if (timeout != B_INFINITE_TIMEOUT) {
        bigtime_t deadline = system_time() + (timeout > 0 ? timeout : 0);
        TimerId timer = fTimers.Add(deadline, 0, [this, id](std::vector<Event>&) { Finish(id, B_TIMED_OUT); });
        std::lock_guard<std::mutex> hold(fLock);
        // The timer may already have fired and removed the entry, so the id is looked up again.
        auto it = fPending.find(id);
        if (it != fPending.end())
            it->second.deadline = timer;
    }

    MessageAccess::SetReturnAddress(*copy, kNoToken, kNoToken);
    MessageAccess::SetReplySlot(*copy, slot);
    status_t status = LooperAccess::PostOwned(looper, LooperAccess::MessengerHandler(target),
        LooperAccess::MessengerPreferred(target), copy.release());
    {
        std::lock_guard<std::mutex> hold(fLock);
        auto it = fPending.find(id);
        if (it == fPending.end())
            return id;   // timed out or cancelled already
        it->second.delivery = status;
        it->second.posted = true;
    }
    // A reply (or the dropped copy's B_NO_REPLY) that came before the post returned was put
    // aside: report it again now that the outcome of the post is known.
    bool answered = status != B_OK;
    // Finish ignores an arrival while posted is false, and RunArrived has by then taken its id out
    // of the inbox; slot->replied catches that case. A failed post is reported too, so that done
    // hears its error. If the id arrives twice, the second Finish finds no entry and returns.
    if (!answered) {
        std::lock_guard<std::mutex> hold(slot->lock);
        answered = slot->replied;
    }
    if (answered)
        fInbox->Arrive(id);
    return id;
}

void PendingReplies::Abandon(ReplySlot& slot)
{
    std::unique_ptr<BMessage> late;   // freed outside the lock: its destructor may answer others
    std::lock_guard<std::mutex> hold(slot.lock);
    slot.abandoned = true;
    late = std::move(slot.reply);
}

// Whoever takes the entry out of fPending under fLock decides its end, so Finish, Cancel and Clear
// can compete for one id and done still runs at most once. A timeout may end an entry whose post
// has not returned; a reply may not, as delivery is unknown until then.
void PendingReplies::Finish(ReplyId id, status_t status)
{
    Pending entry;
    {
        std::lock_guard<std::mutex> hold(fLock);
        auto it = fPending.find(id);
        if (it == fPending.end() || (status != B_TIMED_OUT && !it->second.posted))
            return;
        entry = std::move(it->second);
        fPending.erase(it);
        // Set under the same lock that removes the entry, so Cancel sees the id either pending or
        // running, with no gap between.
        fRunning = id;
        fRunner = std::this_thread::get_id();
    }
    if (status != B_TIMED_OUT && entry.deadline != kNoTimer)
        fTimers.Cancel(entry.deadline);   // the display thread: never waits

    std::unique_ptr<BMessage> reply;
    if (status == B_OK && entry.delivery != B_OK)
        status = entry.delivery;
    if (status == B_OK) {
        std::lock_guard<std::mutex> hold(entry.slot->lock);
        reply = std::move(entry.slot->reply);
        if (reply == nullptr)
            status = B_NO_MEMORY;   // the answer could not be made
    }
    Abandon(*entry.slot);
    entry.done(status, status == B_OK ? reply.get() : nullptr);
    // The reply and whatever done captured are freed before fRunning is cleared, so a Cancel
    // waiting on another thread returns only after they are gone.
    reply.reset();
    entry = Pending{};

    std::lock_guard<std::mutex> hold(fLock);
    fRunning = kNoReply;
    fRunEnded.notify_all();
}

bool PendingReplies::Cancel(ReplyId id)
{
    Pending entry;
    bool found = false;
    {
        std::unique_lock<std::mutex> hold(fLock);
        auto it = fPending.find(id);
        if (it != fPending.end()) {
            entry = std::move(it->second);
            fPending.erase(it);
            found = true;
        }
        // A callback that cancels its own id would wait for itself, so the thread that runs
        // callbacks skips the wait.
        if (std::this_thread::get_id() != fRunner)
            fRunEnded.wait(hold, [&] { return fRunning != id; });
    }
    if (!found)
        return false;
    if (entry.deadline != kNoTimer)
        fTimers.Cancel(entry.deadline);
    Abandon(*entry.slot);
    return true;
}

void PendingReplies::Clear()
{
    std::unordered_map<ReplyId, Pending> dropped;
    {
        std::unique_lock<std::mutex> hold(fLock);
        // Swapped out so that timers are cancelled and callbacks destroyed without fLock, which a
        // timer's callback takes in Finish.
        dropped.swap(fPending);
    }
    for (auto& [id, entry] : dropped) {
        if (entry.deadline != kNoTimer)
            fTimers.Cancel(entry.deadline);
        Abandon(*entry.slot);
    }
}

int32 PendingReplies::RunArrived()
{
    std::vector<ReplyId> arrived;
    {
        std::lock_guard<std::mutex> hold(fInbox->lock);
        // Swapped out because a callback run by Finish may call Send, which can reach Arrive and
        // this same lock. Ids that come meanwhile wait for the next call.
        arrived.swap(fInbox->arrived);
    }
    for (ReplyId id : arrived)
        Finish(id, B_OK);
    return static_cast<int32>(arrived.size());
}

bool PendingReplies::Busy() const
{
    {
        std::lock_guard<std::mutex> hold(fInbox->lock);
        if (!fInbox->arrived.empty())
            return true;
    }
    std::lock_guard<std::mutex> hold(fLock);
    return fRunning != kNoReply;
}

size_t PendingReplies::Count() const
{
    std::lock_guard<std::mutex> hold(fLock);
    return fPending.size();
}

status_t PackMessage(const BMessage& message, const BHandler* replyTo, CarriedMessage& out)
{
    ssize_t size = message.FlattenedSize();
    // A negative size is an error code. out is written only once flattening has succeeded, so a
    // failure leaves it unchanged.
    if (size < 0)
        return static_cast<status_t>(size);
    std::string flat(static_cast<size_t>(size), '\0');
    status_t status = message.Flatten(flat.data(), size);
    if (status != B_OK)
        return status;
    out.flat = std::move(flat);
    out.replyHandler = kit::app::HandlerToken(replyTo);
    return B_OK;
}

status_t UnpackMessage(const CarriedMessage& carried, BMessage& out)
{
    return out.Unflatten(carried.flat.data(), static_cast<ssize_t>(carried.flat.size()));
}

BMessenger ReplyTarget(const CarriedMessage& carried)
{
    if (carried.replyHandler == kNoToken)
        return BMessenger();
    return LooperAccess::MessengerForHandler(carried.replyHandler);
}

} // namespace kit::display
