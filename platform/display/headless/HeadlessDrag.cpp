// Drags on the headless screen: the release over one of the program's windows drops the drag
// message there; over a scripted foreign target the target asks the session, through the display
// loop's messages with replies, as another program would over the drag protocol.
#include "display/headless/HeadlessBackend.h"

#include <OS.h>

#include "display/BackendHost.h"

namespace kit::display::headless {

void HeadlessBackend::StartDrag(const StartDragRequest& r)
{
    if (r.session != nullptr) {
        std::lock_guard<std::mutex> lock(fLock);
        fStartedDrags.push_back(r.session);
    }
    std::vector<Event> ended;
    {
        std::lock_guard<std::mutex> lock(fLock);
        if (r.session == nullptr || Host() == nullptr)
            return;
        if (fButtons == 0) {
            // Released before the drag reached the screen: it dropped nowhere.
            fPending.push_back(DragEndedEvent{});
        } else {
            fDrag = r.session;
            fDragSource = r.source;
            fDragHotX = r.hotX;
            fDragHotY = r.hotY;
            fAskedWhileMoving.assign(fForeign.size(), false);
            return;
        }
    }
    EndDragSession(r.session);
}

bool HeadlessBackend::Dragging() const
{
    std::lock_guard<std::mutex> lock(fLock);
    return fDrag != nullptr;
}

std::vector<std::shared_ptr<const DragSession>> HeadlessBackend::StartedDrags() const
{
    std::lock_guard<std::mutex> lock(fLock);
    return fStartedDrags;
}

size_t HeadlessBackend::AddForeignTarget(const ForeignTarget& target)
{
    std::lock_guard<std::mutex> lock(fLock);
    fForeign.push_back(target);
    fAskedWhileMoving.resize(fForeign.size(), false);
    return fForeign.size() - 1;
}

void HeadlessBackend::ClearForeignTargets()
{
    std::lock_guard<std::mutex> lock(fLock);
    fForeign.clear();
    fAskedWhileMoving.clear();
    fForeignDrops.clear();
}

std::vector<ForeignDrop> HeadlessBackend::ForeignDrops() const
{
    std::lock_guard<std::mutex> lock(fLock);
    return fForeignDrops;
}

void HeadlessBackend::Record(ForeignDrop drop)
{
    std::lock_guard<std::mutex> lock(fLock);
    fForeignDrops.push_back(std::move(drop));
}

// The topmost foreign target at the point, where no window of the program covers it.
const ForeignTarget* HeadlessBackend::ForeignTargetAt(int32 x, int32 y, size_t* index) const
{
    if (TopWindowAt(x, y) != nullptr)
        return nullptr;
    for (size_t i = fForeign.size(); i-- > 0;) {
        if (fForeign[i].frame.Contains(x, y)) {
            *index = i;
            return &fForeign[i];
        }
    }
    return nullptr;
}

void HeadlessBackend::DragMoved(int32 x, int32 y)
{
    size_t index = 0;
    const ForeignTarget* target = ForeignTargetAt(x, y, &index);
    if (target == nullptr || !target->asksWhileMoving || fAskedWhileMoving[index] || !fDrag->Offers(kUriListType))
        return;
    // A file manager that looks at the files before the drop (as some do) gets its list now.
    fAskedWhileMoving[index] = true;
    UriListLater(*Host(), fDrag, [this, index](status_t status, const std::string& list) {
        ForeignDrop drop;
        drop.target = index;
        drop.whileMoving = true;
        drop.type = kUriListType;
        drop.status = status;
        drop.bytes = list;
        Record(std::move(drop));
    });
}

void HeadlessBackend::CancelDrag(std::vector<Event>& out)
{
    std::shared_ptr<DragSession> session = std::move(fDrag);
    fDrag = nullptr;
    out.push_back(DragEndedEvent{});
    EndDragSession(session);
}

void HeadlessBackend::DragReleased(int32 x, int32 y, bigtime_t when, std::vector<Event>& out)
{
    std::shared_ptr<DragSession> session = std::move(fDrag);
    fDrag = nullptr;
    BackendHost& host = *Host();
    out.push_back(DragEndedEvent{});
    if (const Window* window = TopWindowAt(x, y)) {
        const IntRect& frame = window->info.frame;
        out.push_back(DropEvent{window->info.id, when, x - frame.x, y - frame.y, x, y, fDragHotX, fDragHotY, session});
        EndDragSession(session);
        return;
    }
    size_t index = 0;
    const ForeignTarget* found = ForeignTargetAt(x, y, &index);
    if (found == nullptr) {
        EndDragSession(session);   // dropped on the bare screen
        return;
    }
    const ForeignTarget target = *found;
    ForeignDrop drop;
    drop.target = index;
    // The session ends once the target has what it asked for.
    auto finish = [this, session](ForeignDrop result) {
        Record(std::move(result));
        EndDragSession(session);
    };
    if (target.kind == ForeignTarget::Kind::DirectSave) {
        drop.suggestedName = session->SuggestedName();
        std::string uri = target.uri;
        if (uri.empty()) {
            std::string folder = target.folder;
            while (folder.size() > 1 && folder.back() == '/')
                folder.pop_back();
            uri = FileUriFromPath(folder + "/" + (target.name.empty() ? drop.suggestedName : target.name));
        }
        if (!session->Offers(kDirectSaveType)) {
            fForeignDrops.push_back(drop);
            EndDragSession(session);
            return;
        }
        DirectSaveLater(host, session, uri, [finish, drop](DirectSaveAnswer answer, const std::string& path) mutable {
            drop.answer = answer;
            drop.savedPath = path;
            finish(drop);
        });
        return;
    }
    for (const std::string& type : target.wanted) {
        if (!session->Offers(type))
            continue;
        drop.type = type;
        auto got = [finish, drop](status_t status, const std::string& bytes) mutable {
            drop.status = status;
            drop.bytes = bytes;
            finish(drop);
        };
        if (type == kUriListType)
            UriListLater(host, session, got);
        else
            ConvertLater(host, session, type, got);
        return;
    }
    fForeignDrops.push_back(drop);   // nothing it takes is offered: it refuses the drop
    EndDragSession(session);
}

} // namespace kit::display::headless
