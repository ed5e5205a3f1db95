// Messages from the display thread to the program's handlers, with replies. The display thread
// never waits for a handler: it posts the message and goes on; the reply (or its absence) comes
// back to it as a callback. A drag's data requests and direct save work this way.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <Message.h>
#include <Messenger.h>

#include "display/Protocol.h"
#include "display/TimerQueue.h"

namespace kit::app { struct ReplySlot; }

namespace kit::display {

using ReplyId = uint64;
inline constexpr ReplyId kNoReply = 0;

// Display thread, no display lock held; must not block. B_OK with the reply (whose what is
// B_NO_REPLY when the handler let the message go unanswered), B_TIMED_OUT at the deadline, or
// the delivery's error (B_BAD_PORT_ID, B_BAD_HANDLER) with no reply. Runs once.
using ReplyCallback = std::function<void(status_t status, BMessage* reply)>;

class PendingReplies {
public:
    // Deadlines are timers of the loop's queue; wake is called from any thread when a reply
    // has come, so the loop hands it on.
    PendingReplies(TimerQueue& timers, std::function<void()> wake);
    ~PendingReplies();
    PendingReplies(const PendingReplies&) = delete;
    PendingReplies& operator=(const PendingReplies&) = delete;

    // Any thread; never blocks on the handler. Posts a copy of message to target; done runs on
    // the display thread with the reply, or at timeout (microseconds from now;
    // B_INFINITE_TIMEOUT for none) without it. A reply after that is dropped.
    ReplyId Send(const BMessenger& target, const BMessage& message, bigtime_t timeout, ReplyCallback done);
    // Any thread. True when done had not run: it never will, and what it holds is freed. From
    // another thread than the display thread it also waits for a run of done in progress.
    bool Cancel(ReplyId id);
    void Clear();                        // drops every pending reply without calling done
    // Any thread. Answers that come from now on wake nobody; the owner calls it before the
    // wake-up it was given stops being safe to call.
    void Close();

    // The loop's side (display thread): hands on every reply that has come. Returns how many.
    int32 RunArrived();
    bool Busy() const;                   // a reply has come and waits to be handed on, or done runs
    size_t Count() const;                // replies still awaited

private:
    struct Pending {
        std::shared_ptr<kit::app::ReplySlot> slot;
        ReplyCallback done;
        TimerId deadline = kNoTimer;
        status_t delivery = B_OK;        // the post's result
        bool posted = false;             // the post has returned: a reply may be handed on
    };
    // Where answered slots report, from any thread; outlives this object in their hooks.
    struct Inbox {
        std::mutex lock;
        std::vector<ReplyId> arrived;
        std::function<void()> wake;
        bool closed = false;
        void Arrive(ReplyId id);
    };

    void Finish(ReplyId id, status_t status);   // display thread: takes it out and calls done
    static void Abandon(kit::app::ReplySlot& slot);

    TimerQueue& fTimers;
    std::shared_ptr<Inbox> fInbox;
    mutable std::mutex fLock;            // guards everything below; never held while done runs
    std::condition_variable fRunEnded;
    std::unordered_map<ReplyId, Pending> fPending;
    ReplyId fNextId = 1;
    ReplyId fRunning = kNoReply;
    std::thread::id fRunner;
};

// A message for a request, and back. Pack: B_OK, or the flattening's error. Unpack: B_BAD_DATA
// for a damaged one. The reply target is a messenger to the handler wherever it is at the time
// of the call (invalid when there is none).
status_t PackMessage(const BMessage& message, const BHandler* replyTo, CarriedMessage& out);
status_t UnpackMessage(const CarriedMessage& carried, BMessage& out);
BMessenger ReplyTarget(const CarriedMessage& carried);

} // namespace kit::display
