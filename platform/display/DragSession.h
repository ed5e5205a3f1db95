// A drag that other programs may take: what it offers, who answers for it and its picture.
// Backend-free: a backend's drag protocol asks the session for data, direct saves and URI lists,
// and the session asks the drag's reply handler as a drop target of the platform would, with a
// B_COPY_TARGET request in answer to the drag message.
//
// Every call that asks the reply handler waits for its answer: call it from a thread that may
// block (never the reply handler's own looper).
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <Message.h>
#include <Messenger.h>

#include "render/Surface.h"

#include "display/DirectSave.h"

namespace kit::display {

class BackendHost;

inline constexpr const char* kFileMimeType = "application/octet-stream";   // "the source writes a file"
inline constexpr const char* kDirectSaveType = "XdndDirectSave0";
inline constexpr const char* kUriListType = "text/uri-list";

// The negotiation fields of a drag message, read once.
struct DragOffer {
    std::vector<std::string> types;       // "be:types", in order
    std::vector<std::string> fileTypes;   // "be:filetypes"
    std::vector<int32> actions;           // "be:actions"
    std::string clipName;                 // "be:clip_name"

    bool OffersCopy() const;              // B_COPY_TARGET among the actions
    // B_FILE_MIME_TYPE among the types and something to write the file as.
    bool WritesFiles() const;
};
DragOffer ReadDragOffer(const BMessage& drag);

// The types other programs see, preferred first: the image types of "be:types" (PNG first, each
// once however often it is listed), then direct save and a URI list when the drag writes files.
// Nothing when the drag does not offer B_COPY_TARGET.
std::vector<std::string> OfferedTypes(const DragOffer& offer);

// What a direct save answers the target, as the direct save protocol spells it.
enum class DirectSaveAnswer : char { Success = 'S', Failure = 'F', Error = 'E' };

// A file on its way to a target: made by the session, written by the reply handler when it
// gets the request.
struct FileDelivery {
    CreatedFile file;
    BMessage request;   // B_COPY_TARGET with "directory", "name" and "be:filetypes"
    // Once the request was answered (sendStatus B_OK) or could not be: B_OK when the file holds
    // something. A file left empty goes again; one the handler may still write (B_TIMED_OUT) stays.
    status_t Finish(status_t sendStatus);
};

using ConvertDone = std::function<void(status_t status, const std::string& bytes)>;
using DirectSaveDone = std::function<void(DirectSaveAnswer answer, const std::string& savedPath)>;

struct DragImage {
    render::PixelBuffer pixels;   // B, G, R, A with straight alpha, as the backends blend it; may be empty
    int32 hotX = 0, hotY = 0;     // the point of it under the pointer
};

class DragSession {
public:
    static constexpr bigtime_t kDefaultReplyTimeout = 20000000;   // well inside a target's patience

    DragSession(const BMessage& drag, const BMessenger& replyTo, DragImage image = {});
    ~DragSession() = default;
    DragSession(const DragSession&) = delete;
    DragSession& operator=(const DragSession&) = delete;

    const DragOffer& Offer() const { return fOffer; }
    const std::vector<std::string>& Types() const { return fTypes; }
    const DragImage& Image() const { return fImage; }
    const BMessenger& ReplyTo() const { return fReplyTo; }
    // The drag message itself, for a drop on one of the program's own windows, and the token of
    // the handler that answers to it go to.
    BMessage Message() const;
    int32 ReplyHandlerToken() const;
    bigtime_t ReplyTimeout() const { return fReplyTimeout; }
    bool Offers(std::string_view type) const;
    // The file name a direct save target is offered: the clip name with the extension of the
    // type a file would be written as.
    std::string SuggestedName() const;

    // --- the answers, any thread that may block
    // The bytes of an offered type: image data from the reply handler's B_MIME_DATA answer, or
    // the URI list. B_BAD_VALUE for a type not offered; B_ERROR when no data came.
    status_t Convert(std::string_view type, std::string& bytes);
    // A target named where the file goes: check the URI, create the file (under a free name) and
    // let the reply handler write it. The saved path is set on success.
    DirectSaveAnswer DirectSave(std::string_view uri, std::string* savedPath = nullptr);
    // "file:///.../name\r\n" of the file written into a private folder on the first request;
    // later requests get the same list.
    status_t UriList(std::string& list);

    // --- the same in halves, for a transport that does not wait: build the request, send it to
    // the reply handler any way, then make something of the answer
    BMessage DataRequest(std::string_view type) const;
    static status_t DataFromAnswer(const BMessage& answer, std::string_view type, std::string& bytes);
    // Success: send delivery.request, then answer what delivery.Finish says (B_OK: Success,
    // otherwise Error). Any other answer goes to the target at once.
    DirectSaveAnswer BeginDirectSave(std::string_view uri, FileDelivery& delivery) const;

private:
    friend void UriListLater(BackendHost& host, std::shared_ptr<DragSession> session, ConvertDone done);
    enum class UriState : uint8 { NotAsked, Asked, Made, Failed };
    // Display thread: the URI list's file is written (or could not be); everyone waiting hears.
    void UriListMade(status_t status, const std::string& list);
    status_t BeginUriFile(std::string& folder, FileDelivery& delivery) const;
    status_t AskForData(std::string_view type, std::string& bytes);
    status_t BeginFileDelivery(const std::string& folder, const std::string& name, FileDelivery& delivery) const;
    status_t DeliverFile(const std::string& folder, const std::string& name, std::string& path);
    BMessage CopyRequest() const;

    std::string fDrag;                    // the drag message, flattened
    DragOffer fOffer;
    std::vector<std::string> fTypes;
    BMessenger fReplyTo;
    DragImage fImage;
    const bigtime_t fReplyTimeout = kDefaultReplyTimeout;

    std::mutex fUriLock;                  // guards the URI list made once, and what follows
    std::string fUriList;
    UriState fUriState = UriState::NotAsked;
    status_t fUriStatus = B_OK;
    std::vector<ConvertDone> fUriWaiting;
};

// The same answers through the display loop's messages with replies: nothing waits, and done
// runs once on the display thread (refusals too), with the session kept alive until then.
void ConvertLater(BackendHost& host, std::shared_ptr<DragSession> session, const std::string& type,
    ConvertDone done);
void DirectSaveLater(BackendHost& host, std::shared_ptr<DragSession> session, const std::string& uri,
    DirectSaveDone done);
// The URI list, its file written on the first request of the drag; requests that come while it
// is being written wait for that one file, and later ones get the same list (or the same failure).
void UriListLater(BackendHost& host, std::shared_ptr<DragSession> session, ConvertDone done);

// The drag the display server carries now. A kit-internal entry point: the interface's
// DragMessage and the tests start drags here. Null while another drag is under way (until its
// session ends): one drag at a time.
std::shared_ptr<DragSession> StartDragSession(const BMessage& drag, const BMessenger& replyTo,
    DragImage image = {});
std::shared_ptr<DragSession> CurrentDragSession();
void EndDragSession();
// Ends the drag only if it is still the one under way (a late answer never ends a newer drag).
void EndDragSession(const std::shared_ptr<DragSession>& session);

// The private folder (mode 0700) that URI-list files go into, made on first use; empty when it
// cannot be made. It goes at exit, not when a drop ends: the target may still be copying.
std::string DragTemporaryFolder();
void RemoveDragTemporaryFolder();   // with everything in it

} // namespace kit::display
