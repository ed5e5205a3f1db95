/*
 * Turns a drag message into an offer for other programs and answers them by sending the drag's
 * reply handler B_COPY_TARGET requests. The constructor fixes the offer, and later requests are
 * built from it. Data comes back inside the answer, while a file is created here first, written by
 * the handler and then judged by FileDelivery::Finish. The blocking methods and the Later
 * functions share these steps, and both keep the URI list's state under fUriLock. One session at a
 * time sits in sSession; the temporary folder outlives it, until exit.
 */
#include "display/DragSession.h"

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <AppDefs.h>
#include <Entry.h>

#include "app/private/LooperPrivate.h"
#include "app/private/MessagePrivate.h"
#include "support/private/UTF8.h"

#include "display/BackendHost.h"

namespace kit::display {

namespace {

std::vector<std::string> StringsOf(const BMessage& message, const char* name)
{
    std::vector<std::string> values;
    const char* value = nullptr;
    // FindString fails at the first index past the end, which ends the loop; a missing field gives
    // an empty list.
    for (int32 i = 0; message.FindString(name, i, &value) == B_OK; i++)
        values.emplace_back(value);
    return values;
}

bool SameType(std::string_view a, std::string_view b)
{
    // The sizes are compared first because a string_view need not end in a null byte. "image/PNG"
    // equals "image/png", but "image/png2" does not.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool Contains(const std::vector<std::string>& types, std::string_view type)
{
    for (const std::string& candidate : types) {
        if (SameType(candidate, type))
            return true;
    }
    return false;
}

// Leaves room in a file name (255 bytes) for a number and an extension; targets read the name
// with a limit of about a kilobyte.
constexpr size_t kMaxClipNameBytes = 200;

// A clip name fit to be a file name (IsPlainFileName): one component, never empty; "/", control
// characters and bytes that are not UTF-8 become "_".
std::string PlainClipName(const std::string& clipName)
{
    std::string name;
    for (size_t i = 0; i < clipName.size();) {
        uint32 c = 0;
        size_t length = kit::utf8::Decode(clipName.data() + i, clipName.size() - i, &c);
        std::string one = clipName.substr(i, length);
        i += length;
        // A character that decodes to 0 is dropped, not replaced.
        if (c == 0)
            continue;
        // The test sees one character at a time, so "." is let through here by name; a whole name
        // of "." or ".." is caught below.
        name += IsPlainFileName(one) || one == "." ? one : "_";
    }
    // Cutting comes before the checks, so they judge the final name. 200 of 255 bytes leaves 55
    // for the number and the extension.
    name = kit::utf8::Cut(name, kMaxClipNameBytes);
    if (name.empty() || name == "." || name == "..")
        name = "clip";
    return name;
}

// Guards sSession, which is null between drags.
std::mutex sSessionLock;
std::shared_ptr<DragSession> sSession;

std::mutex sFolderLock;
std::string sFolder;          // guarded by sFolderLock
pid_t sFolderOwner = 0;       // the process that made it: a forked child makes its own

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    // Returning 0 keeps nftw walking, so one entry that cannot be removed does not stop the rest.
    remove(path);
    return 0;
}

} // namespace

bool DragOffer::OffersCopy() const
{
    for (int32 action : actions) {
        if (action == static_cast<int32>(B_COPY_TARGET))
            return true;
    }
    return false;
}

bool DragOffer::WritesFiles() const
{
    return Contains(types, kFileMimeType) && !fileTypes.empty();
}

// Missing fields simply stay empty: without actions nothing is offered, and without a clip name
// the suggested name starts from "clip".
DragOffer ReadDragOffer(const BMessage& drag)
{
    DragOffer offer;
    offer.types = StringsOf(drag, "be:types");
    offer.fileTypes = StringsOf(drag, "be:filetypes");
    int32 action = 0;
    for (int32 i = 0; drag.FindInt32("be:actions", i, &action) == B_OK; i++)
        offer.actions.push_back(action);
    const char* clipName = nullptr;
    if (drag.FindString("be:clip_name", &clipName) == B_OK)
        offer.clipName = clipName;
    return offer;
}

// With copy offered and file types present, "image/jpeg", "image/png", "application/octet-stream",
// "IMAGE/JPEG" becomes "image/png", "image/jpeg", then direct save and the URI list: the repeat is
// found without regard to case.
std::vector<std::string> OfferedTypes(const DragOffer& offer)
{
    std::vector<std::string> offered;
    // Every request to the handler is a B_COPY_TARGET, so a drag that does not allow copying has
    // nothing to give.
    if (!offer.OffersCopy())
        return offered;
    if (Contains(offer.types, "image/png"))
        offered.emplace_back("image/png");
    for (const std::string& type : offer.types) {
        // The file type is a promise to write files: other programs get it as direct save.
        if (type.empty() || SameType(type, kFileMimeType) || Contains(offered, type))
            continue;
        offered.push_back(type);
    }
    if (offer.WritesFiles()) {
        offered.emplace_back(kDirectSaveType);
        offered.emplace_back(kUriListType);
    }
    return offered;
}

// fTypes is computed from fOffer, so fOffer must stay declared before it in the class: members are
// initialised in that order.
DragSession::DragSession(const BMessage& drag, const BMessenger& replyTo, DragImage image)
    : fOffer(ReadDragOffer(drag)),
      fTypes(OfferedTypes(fOffer)),
      fReplyTo(replyTo),
      fImage(std::move(image))
{
    // The message is kept as bytes of its own. If flattening fails they are cleared, and Message()
    // then returns an empty message instead of reading half-written data.
    ssize_t size = drag.FlattenedSize();
    if (size > 0) {
        fDrag.resize(static_cast<size_t>(size));
        if (drag.Flatten(fDrag.data(), size) != B_OK)
            fDrag.clear();
    }
}

bool DragSession::Offers(std::string_view type) const
{
    return Contains(fTypes, type);
}

// Each call unflattens a new copy, so a caller may change what it gets without touching the
// session.
BMessage DragSession::Message() const
{
    BMessage drag;
    if (!fDrag.empty())
        drag.Unflatten(fDrag.data(), static_cast<ssize_t>(fDrag.size()));
    return drag;
}

int32 DragSession::ReplyHandlerToken() const
{
    // A messenger to a looper itself names no handler: the looper is the handler then.
    int32 handler = kit::app::LooperAccess::MessengerHandler(fReplyTo);
    return handler != kit::app::kNoToken ? handler : kit::app::LooperAccess::MessengerLooper(fReplyTo);
}

std::string DragSession::SuggestedName() const
{
    std::string name = PlainClipName(fOffer.clipName);
    std::string extension = ExtensionForType(FileTypeForName("", fOffer.fileTypes));
    if (!extension.empty())
        name += "." + extension;
    return name;
}

BMessage DragSession::CopyRequest() const
{
    BMessage request(B_COPY_TARGET);
    // Ties the request to the drag message, so the handler receives it as the answer to that drag.
    kit::app::MessageAccess::MakeReplyTo(request, Message());
    return request;
}

// Direct save is among the offered types but has no bytes to hand over, so it is refused here. The
// URI list is also taken aside, because it needs a file written, not a data answer. On failure
// bytes is left empty.
status_t DragSession::Convert(std::string_view type, std::string& bytes)
{
    bytes.clear();
    if (!Offers(type) || SameType(type, kDirectSaveType))
        return B_BAD_VALUE;
    if (SameType(type, kUriListType))
        return UriList(bytes);
    return AskForData(type, bytes);
}

BMessage DragSession::DataRequest(std::string_view type) const
{
    BMessage request = CopyRequest();
    request.AddString("be:types", std::string(type).c_str());
    return request;
}

status_t DragSession::DataFromAnswer(const BMessage& answer, std::string_view type, std::string& bytes)
{
    bytes.clear();
    const void* data = nullptr;
    ssize_t size = 0;
    // The data must sit in a field named exactly as the type passed in. It is copied below because
    // the pointer refers to memory of the answer.
    if (answer.what != B_MIME_DATA || answer.FindData(std::string(type).c_str(), B_MIME_TYPE, &data, &size) != B_OK)
        return B_ERROR;
    bytes.assign(static_cast<const char*>(data), static_cast<size_t>(size));
    return B_OK;
}

status_t DragSession::AskForData(std::string_view type, std::string& bytes)
{
    BMessage request = DataRequest(type);
    BMessage answer;
    // The timeout is given twice, for delivery and for the reply. At 20,000,000 microseconds each,
    // a caller may wait up to about 40 seconds.
    status_t status = fReplyTo.SendMessage(&request, &answer, fReplyTimeout, fReplyTimeout);
    if (status != B_OK)
        return status;
    return DataFromAnswer(answer, type, bytes);
}

// Creates the file first and then builds a request that names it. On failure no file of its making
// is left behind; on success the caller must send the request and pass the result to Finish.
status_t DragSession::BeginFileDelivery(const std::string& folder, const std::string& name,
    FileDelivery& delivery) const
{
    delivery = FileDelivery();
    status_t status = CreateFreeFile(folder, name, delivery.file);
    if (status != B_OK)
        return status;
    entry_ref directory;
    status = get_ref_for_path(delivery.file.folder.c_str(), &directory);
    if (status != B_OK) {
        // The request can't be built without the folder's entry_ref, so the file just created is
        // taken back.
        delivery.file.RemoveIfEmpty();
        return status;
    }
    delivery.request = CopyRequest();
    delivery.request.AddString("be:types", kFileMimeType);
    // The type and the name come from the file as created, since CreateFreeFile may settle on
    // another name than the one asked for.
    delivery.request.AddString("be:filetypes", FileTypeForName(delivery.file.name, fOffer.fileTypes).c_str());
    delivery.request.AddRef("directory", &directory);
    delivery.request.AddString("name", delivery.file.name.c_str());
    return B_OK;
}

status_t FileDelivery::Finish(status_t sendStatus)
{
    if (sendStatus == B_TIMED_OUT)
        return sendStatus;   // the handler may still write it: the file stays
    // An empty file means nothing was written: it goes again rather than pass for the picture.
    bool nothingWritten = file.RemoveIfEmpty();
    // Checked after the removal, so a request that failed to go out also takes its empty file with
    // it. The send error is then reported in place of B_ERROR.
    if (sendStatus != B_OK)
        return sendStatus;
    return nothingWritten ? B_ERROR : B_OK;
}

status_t DragSession::DeliverFile(const std::string& folder, const std::string& name, std::string& path)
{
    FileDelivery delivery;
    status_t status = BeginFileDelivery(folder, name, delivery);
    if (status != B_OK)
        return status;
    // The handler writes the file and need not answer: the answer B_NO_REPLY says it is done.
    BMessage answer;
    status = delivery.Finish(fReplyTo.SendMessage(&delivery.request, &answer, fReplyTimeout, fReplyTimeout));
    if (status == B_OK)
        path = delivery.file.Path();
    return status;
}

// Success is the one answer after which delivery holds a request to send; the others can go to the
// target as they are.
DirectSaveAnswer DragSession::BeginDirectSave(std::string_view uri, FileDelivery& delivery) const
{
    if (!Offers(kDirectSaveType))
        return DirectSaveAnswer::Error;
    FileUriTarget target;
    status_t status = ParseFileUri(uri, target);
    if (status == B_NOT_ALLOWED)
        return DirectSaveAnswer::Failure;   // another machine: the target may fetch the data itself
    if (status != B_OK || BeginFileDelivery(target.folder, target.name, delivery) != B_OK)
        return DirectSaveAnswer::Error;
    return DirectSaveAnswer::Success;
}

// The blocking form: savedPath is set on success alone. A timeout gives Error even though the file
// stays for a handler that is late.
DirectSaveAnswer DragSession::DirectSave(std::string_view uri, std::string* savedPath)
{
    FileDelivery delivery;
    DirectSaveAnswer answer = BeginDirectSave(uri, delivery);
    if (answer != DirectSaveAnswer::Success)
        return answer;
    BMessage reply;
    if (delivery.Finish(fReplyTo.SendMessage(&delivery.request, &reply, fReplyTimeout, fReplyTimeout)) != B_OK)
        return DirectSaveAnswer::Error;
    if (savedPath != nullptr)
        *savedPath = delivery.file.Path();
    return DirectSaveAnswer::Success;
}

status_t DragSession::BeginUriFile(std::string& folder, FileDelivery& delivery) const
{
    std::string parent = DragTemporaryFolder();
    if (parent.empty())
        return B_ERROR;
    // A folder of its own per drag, so the file keeps its suggested name.
    folder = parent + "/drag-XXXXXX";
    // mkdtemp replaces the X characters in place, so from here folder holds the real path that the
    // caller may have to remove.
    if (mkdtemp(folder.data()) == nullptr)
        return B_ERROR;
    status_t status = BeginFileDelivery(folder, SuggestedName(), delivery);
    // BeginFileDelivery has already taken its file back, so the folder is empty and can go.
    if (status != B_OK)
        rmdir(folder.c_str());
    return status;
}

status_t DragSession::UriList(std::string& list)
{
    list.clear();
    if (!Offers(kUriListType))
        return B_BAD_VALUE;
    // Held while the file is written: a second request waits for the first file, not a second.
    std::lock_guard<std::mutex> guard(fUriLock);
    // Waiting here would keep fUriLock held, and UriListMade needs that lock to finish the list.
    if (fUriState == UriState::Asked)
        return B_BUSY;   // the display thread is making it
    if (fUriState == UriState::NotAsked) {
        std::string folder;
        FileDelivery delivery;
        status_t status = BeginUriFile(folder, delivery);
        if (status == B_OK) {
            BMessage answer;
            status = delivery.Finish(fReplyTo.SendMessage(&delivery.request, &answer, fReplyTimeout, fReplyTimeout));
        }
        if (status != B_OK) {
            // After a timeout the file is still there, so rmdir fails and leaves it to the
            // handler. The state stays NotAsked, so the next call tries again with a new folder.
            rmdir(folder.c_str());
            return status;
        }
        fUriList = FileUriFromPath(delivery.file.Path()) + "\r\n";
        fUriState = UriState::Made;
    }
    // This state comes from UriListMade, so a failure on the display thread is final for the
    // session, unlike one in the branch above.
    if (fUriState == UriState::Failed)
        return fUriStatus;
    list = fUriList;
    return B_OK;
}

// Stores the outcome and takes the waiting callbacks out under the lock, then runs them after
// releasing it. A callback may therefore ask for the list again without a deadlock, and each one
// runs once.
void DragSession::UriListMade(status_t status, const std::string& list)
{
    std::vector<ConvertDone> waiting;
    {
        std::lock_guard<std::mutex> guard(fUriLock);
        fUriState = status == B_OK ? UriState::Made : UriState::Failed;
        fUriStatus = status;
        fUriList = list;
        waiting.swap(fUriWaiting);
    }
    for (ConvertDone& done : waiting)
        done(status, list);
}

namespace {

// Runs done on the display thread, as an answer that came would: later, never inside the call.
void RunOnDisplayThread(BackendHost& host, std::function<void()> done)
{
    host.RunOnLoop([done = std::move(done)](std::vector<Event>&) { done(); });
}

} // namespace

void ConvertLater(BackendHost& host, std::shared_ptr<DragSession> session, const std::string& type,
    ConvertDone done)
{
    if (session == nullptr || !session->Offers(type) || SameType(type, kDirectSaveType)
        || SameType(type, kUriListType)) {
        // The URI list is made once under a lock and is not asked for this way.
        RunOnDisplayThread(host, [done] { done(B_BAD_VALUE, std::string()); });
        return;
    }
    // The callback holds the session by shared_ptr, so it outlives the end of the drag until the
    // answer is handled.
    ReplyId id = host.SendToHandler(session->ReplyTo(), session->DataRequest(type), session->ReplyTimeout(),
        [session, type, done](status_t status, BMessage* reply) {
            std::string bytes;
            // A status of B_OK without a message still counts as an error, as there is nothing to
            // read.
            if (status == B_OK)
                status = reply != nullptr ? DragSession::DataFromAnswer(*reply, type, bytes) : B_ERROR;
            done(status, bytes);
        });
    // The request was not taken, so done is queued from here; it was captured by copy above and is
    // still usable.
    if (id == kNoReply)
        RunOnDisplayThread(host, [done] { done(B_NO_MEMORY, std::string()); });
}

void DirectSaveLater(BackendHost& host, std::shared_ptr<DragSession> session, const std::string& uri,
    DirectSaveDone done)
{
    // Shared: the callbacks are copied, the open file is not.
    auto delivery = std::make_shared<FileDelivery>();
    DirectSaveAnswer answer = session != nullptr ? session->BeginDirectSave(uri, *delivery) : DirectSaveAnswer::Error;
    if (answer != DirectSaveAnswer::Success) {
        RunOnDisplayThread(host, [done, answer] { done(answer, std::string()); });
        return;
    }
    ReplyId id = host.SendToHandler(session->ReplyTo(), delivery->request, session->ReplyTimeout(),
        [session, delivery, done](status_t status, BMessage*) {
            // Finish must come before the path is reported, because it removes a file that was
            // left empty.
            if (delivery->Finish(status) == B_OK)
                done(DirectSaveAnswer::Success, delivery->file.Path());
            else
                done(DirectSaveAnswer::Error, std::string());
        });
    if (id == kNoReply) {
        // Any status except B_OK and B_TIMED_OUT would do here: it makes Finish remove the empty
        // file, and its result is not needed.
        delivery->Finish(B_NO_MEMORY);
        RunOnDisplayThread(host, [done] { done(DirectSaveAnswer::Error, std::string()); });
    }
}

// The first request moves the state from NotAsked to Asked and starts the file; a second one
// meanwhile only joins fUriWaiting. When the answer comes, UriListMade calls both with the same
// list, and a third request is served from the stored result.
void UriListLater(BackendHost& host, std::shared_ptr<DragSession> session, ConvertDone done)
{
    if (session == nullptr || !session->Offers(kUriListType)) {
        RunOnDisplayThread(host, [done] { done(B_BAD_VALUE, std::string()); });
        return;
    }
    {
        std::lock_guard<std::mutex> guard(session->fUriLock);
        using State = DragSession::UriState;
        // A list made by the blocking UriList works here too: it leaves fUriStatus at its initial
        // B_OK.
        if (session->fUriState == State::Made || session->fUriState == State::Failed) {
            status_t status = session->fUriStatus;
            std::string list = session->fUriList;
            RunOnDisplayThread(host, [done, status, list] { done(status, list); });
            return;
        }
        // The first asker waits in the same list as later ones. done is moved away here, so every
        // outcome below has to go through UriListMade.
        session->fUriWaiting.push_back(std::move(done));
        if (session->fUriState == State::Asked)
            return;
        // Set before the lock is released, so a request arriving while the file is being made sees
        // Asked and starts no second one. The rest runs unlocked, since UriListMade takes the same
        // lock.
        session->fUriState = State::Asked;
    }
    auto delivery = std::make_shared<FileDelivery>();
    auto folder = std::make_shared<std::string>();
    // Holds host by reference, which is enough because failed is called only before this function
    // returns.
    auto failed = [&host, session, folder](status_t status) {
        if (!folder->empty())
            rmdir(folder->c_str());   // only when empty: a file the handler may still write stays
        RunOnDisplayThread(host, [session, status] { session->UriListMade(status, std::string()); });
    };
    status_t status = session->BeginUriFile(*folder, *delivery);
    if (status != B_OK) {
        failed(status);
        return;
    }
    ReplyId id = host.SendToHandler(session->ReplyTo(), delivery->request, session->ReplyTimeout(),
        [session, delivery, folder](status_t answered, BMessage*) {
            // Finish comes before rmdir: it removes an empty file, and only then can the folder
            // go. After a timeout the file stays, and so does its folder.
            status_t result = delivery->Finish(answered);
            if (result != B_OK) {
                rmdir(folder->c_str());
                session->UriListMade(result, std::string());
                return;
            }
            session->UriListMade(B_OK, FileUriFromPath(delivery->file.Path()) + "\r\n");
        });
    if (id == kNoReply) {
        // Takes the empty file away so that failed can remove the folder.
        delivery->Finish(B_NO_MEMORY);
        failed(B_NO_MEMORY);
    }
}

// The check and the assignment share one lock, so of two threads starting a drag at once one gets
// null.
std::shared_ptr<DragSession> StartDragSession(const BMessage& drag, const BMessenger& replyTo,
    DragImage image)
{
    std::lock_guard<std::mutex> guard(sSessionLock);
    if (sSession != nullptr)
        return nullptr;
    sSession = std::make_shared<DragSession>(drag, replyTo, std::move(image));
    return sSession;
}

std::shared_ptr<DragSession> CurrentDragSession()
{
    std::lock_guard<std::mutex> guard(sSessionLock);
    return sSession;
}

void EndDragSession()
{
    // Declared before the guard and so destroyed after it: if this was the last reference, the
    // session is torn down with sSessionLock already released.
    std::shared_ptr<DragSession> ended;
    std::lock_guard<std::mutex> guard(sSessionLock);
    ended.swap(sSession);
}

void EndDragSession(const std::shared_ptr<DragSession>& session)
{
    std::shared_ptr<DragSession> ended;
    std::lock_guard<std::mutex> guard(sSessionLock);
    if (sSession == session)
        ended.swap(sSession);
}

std::string DragTemporaryFolder()
{
    std::lock_guard<std::mutex> guard(sFolderLock);
    // After a fork the child inherits the parent's path but has another process id, so it goes on
    // to make its own folder.
    if (!sFolder.empty() && sFolderOwner == getpid())
        return sFolder;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    const char* tmp = getenv("TMPDIR");
    // Only absolute paths are accepted: with XDG_RUNTIME_DIR unset and TMPDIR set to "tmp", the
    // base is "/tmp".
    std::string base = runtime != nullptr && runtime[0] == '/' ? runtime
        : tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
    // mkdtemp makes the folder 0700, whatever the umask: nobody else can read or plant files.
    std::string folder = base + "/glyphwise-drops-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr)
        return {};
    // Guarded by sFolderLock. A forked child inherits both the exit handler and this flag, so it
    // does not register twice; if atexit fails, the next folder made tries again.
    static bool registered = false;
    if (!registered)
        registered = atexit(RemoveDragTemporaryFolder) == 0;
    sFolder = folder;
    sFolderOwner = getpid();
    return sFolder;
}

void RemoveDragTemporaryFolder()
{
    std::lock_guard<std::mutex> guard(sFolderLock);
    // The exit handler also runs in a forked child, which must not delete the folder its parent
    // still uses.
    if (sFolder.empty() || sFolderOwner != getpid())
        return;
    // Depth first, never following a symbolic link out of the folder.
    nftw(sFolder.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    // With the path forgotten, a later DragTemporaryFolder call makes a new folder.
    sFolder.clear();
}

} // namespace kit::display
