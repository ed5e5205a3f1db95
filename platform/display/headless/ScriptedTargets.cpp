/*
 * Runs scripted drop targets against a drag session and records every drop they make. A target can
 * put its questions to the session directly on the calling thread, or post them through the host
 * and block until the callback hands over the reply or a deadline passes. The blocking route must
 * not run on the thread that delivers the reply, or it would wait for itself until the deadline.
 * The records are kept without a lock.
 */
#include "display/headless/ScriptedTargets.h"

#include <condition_variable>
#include <mutex>

#include "display/BackendHost.h"

namespace kit::display::headless {

namespace {

// One answer, handed from the display thread to the waiting target.
template<typename T>
class Answer {
public:
    void Give(T value)
    {
        std::lock_guard<std::mutex> hold(fLock);
        // Value and flag change under one lock, so a waiter that sees the flag also sees the
        // value.
        fValue = std::move(value);
        fGiven = true;
        fChanged.notify_all();
    }
    // False when no answer came by the deadline: the server stopped, or the handler is stuck
    // past the session's own timeout.
    bool Take(bigtime_t timeout, T& value)
    {
        std::unique_lock<std::mutex> hold(fLock);
        // The predicate covers an answer given before the wait began as well as spurious wake-ups.
        // On a timeout value is left untouched, which lets callers preset what a missing answer
        // means.
        if (!fChanged.wait_for(hold, std::chrono::microseconds(timeout), [this] { return fGiven; }))
            return false;
        // The value is moved out while fGiven stays true, so an Answer is good for one Take.
        value = std::move(fValue);
        return true;
    }

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    bool fGiven = false;
    T fValue{};
};

// Long enough for the session's own timeout to have answered.
bigtime_t WaitFor(const DragSession& session)
{
    // Times are in microseconds, so this adds five seconds: a reply timeout of 2000000 gives a
    // wait of 7000000.
    return session.ReplyTimeout() + 5000000;
}

} // namespace

PickingTarget::Drop PickingTarget::DropOn(DragSession& session)
{
    Drop drop;
    // The first wanted type on offer settles the drop; if its conversion fails, the failure is
    // recorded and no later type is tried.
    for (const std::string& type : fWanted) {
        if (session.Offers(type)) {
            drop.type = type;
            drop.status = session.Convert(type, drop.bytes);
            break;
        }
    }
    fDrops.push_back(drop);
    return drop;
}

PickingTarget::Drop PickingTarget::DropOn(BackendHost& host, const std::shared_ptr<DragSession>& session)
{
    Drop drop;
    for (const std::string& type : fWanted) {
        if (!session->Offers(type))
            continue;
        drop.type = type;
        if (type == kUriListType) {
            drop.status = session->Convert(type, drop.bytes);
            break;
        }
        // The callback shares ownership, so a reply that comes after the deadline still has a live
        // object to write to.
        auto answer = std::make_shared<Answer<std::pair<status_t, std::string>>>();
        ConvertLater(host, session, type, [answer](status_t status, const std::string& bytes) {
            answer->Give({status, bytes});
        });
        // This preset stands when Take gives up, which is why its result is not checked.
        std::pair<status_t, std::string> got{B_TIMED_OUT, {}};
        answer->Take(WaitFor(*session), got);
        drop.status = got.first;
        drop.bytes = got.second;
        break;
    }
    fDrops.push_back(drop);
    return drop;
}

std::string DirectSaveTarget::UriFor(const DragSession& session, const std::string& name) const
{
    std::string fileName = name.empty() ? session.SuggestedName() : name;
    // One trailing slash is dropped before joining, so "/tmp/" and "a.txt" give "/tmp/a.txt".
    std::string folder = fFolder.size() > 1 && fFolder.back() == '/' ? fFolder.substr(0, fFolder.size() - 1) : fFolder;
    return FileUriFromPath(folder + "/" + fileName);
}

DirectSaveTarget::Drop DirectSaveTarget::DropOn(DragSession& session, const std::string& name)
{
    return DropWithUri(session, UriFor(session, name));
}

DirectSaveTarget::Drop DirectSaveTarget::DropWithUri(DragSession& session, const std::string& uri)
{
    Drop drop;
    drop.suggestedName = session.SuggestedName();
    drop.uri = uri;
    drop.answer = session.DirectSave(uri, &drop.savedPath);
    fDrops.push_back(drop);
    return drop;
}

DirectSaveTarget::Drop DirectSaveTarget::DropOn(BackendHost& host, const std::shared_ptr<DragSession>& session,
    const std::string& name)
{
    Drop drop;
    drop.suggestedName = session->SuggestedName();
    drop.uri = UriFor(*session, name);
    auto answer = std::make_shared<Answer<std::pair<DirectSaveAnswer, std::string>>>();
    DirectSaveLater(host, session, drop.uri, [answer](DirectSaveAnswer result, const std::string& path) {
        answer->Give({result, path});
    });
    std::pair<DirectSaveAnswer, std::string> got{DirectSaveAnswer::Error, {}};
    answer->Take(WaitFor(*session), got);
    drop.answer = got.first;
    drop.savedPath = got.second;
    fDrops.push_back(drop);
    return drop;
}

} // namespace kit::display::headless
