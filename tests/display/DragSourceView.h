// A view that drags as the program's font list does: a press starts a drag of a B_SIMPLE_DATA
// message offering image/png (and file writing), with a small translucent picture; the view is
// the reply handler and answers the drop target's B_COPY_TARGET itself, with fixed bytes. And a
// view that takes drops, recording what came, and negotiates like a drop target of the platform.
#pragma once

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <AppDefs.h>
#include <Bitmap.h>
#include <Directory.h>
#include <Entry.h>
#include <Message.h>
#include <Path.h>
#include <View.h>
#include <Window.h>

namespace kit::display::testing {

// What the source writes: the type's name, so a test knows which answer it got.
inline std::string PictureBytes(const std::string& type)
{
    return "picture as " + type;
}

// A drag as the program starts it: file writing first (unless not), then each translator's type.
inline BMessage TestDragMessage(const std::vector<const char*>& types = {"image/png"}, bool writesFiles = true,
    int32 fontIndex = 3)
{
    BMessage drag(B_SIMPLE_DATA);
    if (writesFiles)
        drag.AddString("be:types", "application/octet-stream");
    for (const char* type : types)
        drag.AddString("be:types", type);
    for (const char* type : types)
        drag.AddString("be:filetypes", type);
    drag.AddInt32("be:actions", B_COPY_TARGET);
    drag.AddString("be:clip_name", "Glyphwise_image_clip");
    drag.AddInt32("glyphwise:font_index", fontIndex);
    return drag;
}

class DragSourceView : public BView {
public:
    DragSourceView(BRect frame, std::vector<const char*> types = {"image/png"})
        : BView(frame, "source", B_FOLLOW_NONE, B_WILL_DRAW), fTypes(std::move(types))
    {
        SetViewColor(200, 40, 40);
    }

    void MouseDown(BPoint where) override
    {
        BMessage drag = TestDragMessage(fTypes);
        auto* image = new BBitmap(BRect(0, 0, 39, 19), B_RGBA32);
        uint32* bits = static_cast<uint32*>(image->Bits());
        for (int32 i = 0; i < 40 * 20; i++)
            bits[i] = 0xe6ff0000u;   // red at alpha 230 (B, G, R, A in memory)
        DragMessage(&drag, image, B_OP_ALPHA, BPoint(5, 5), this);
        std::lock_guard<std::mutex> hold(fLock);
        fStarts++;
        (void)where;
    }

    void MessageReceived(BMessage* message) override
    {
        if (message->what != B_COPY_TARGET) {
            BView::MessageReceived(message);
            return;
        }
        const char* type = nullptr;
        message->FindString("be:types", &type);
        int32 fontIndex = -1;
        if (message->Previous() != nullptr)
            message->Previous()->FindInt32("glyphwise:font_index", &fontIndex);
        {
            std::lock_guard<std::mutex> hold(fLock);
            fAnswers.push_back(type != nullptr ? type : "");
            fPreviousFontIndex = fontIndex;
        }
        if (type != nullptr && strcasecmp(type, "application/octet-stream") == 0) {
            WriteFile(message);
            return;
        }
        BMessage data(B_MIME_DATA);
        std::string bytes = LargeData(type != nullptr ? type : "");
        data.AddData(type != nullptr ? type : "", B_MIME_TYPE, bytes.data(), static_cast<ssize_t>(bytes.size()));
        message->SendReply(&data);
    }

    // Data replies of this many bytes (0: the short PictureBytes), for transfers in pieces.
    void SetLargeData(size_t size) { fLargeSize = size; }
    std::string LargeData(const std::string& type) const
    {
        std::string bytes = PictureBytes(type);
        if (fLargeSize == 0)
            return bytes;
        std::string large;
        large.reserve(fLargeSize);
        for (size_t i = 0; large.size() < fLargeSize; i++)
            large += bytes + std::to_string(i);
        large.resize(fLargeSize);
        return large;
    }

    int32 Starts()
    {
        std::lock_guard<std::mutex> hold(fLock);
        return fStarts;
    }
    std::vector<std::string> Answers()
    {
        std::lock_guard<std::mutex> hold(fLock);
        return fAnswers;
    }
    int32 PreviousFontIndex()
    {
        std::lock_guard<std::mutex> hold(fLock);
        return fPreviousFontIndex;
    }

private:
    // Into the file the target made, as the program's ActionCopy does: it must exist already.
    void WriteFile(BMessage* message)
    {
        const char* name = nullptr;
        const char* fileType = nullptr;
        entry_ref directory;
        if (message->FindString("name", &name) != B_OK || message->FindString("be:filetypes", &fileType) != B_OK
            || message->FindRef("directory", &directory) != B_OK)
            return;
        BPath path(&directory);
        path.Append(name);
        int fd = open(path.Path(), O_WRONLY | O_TRUNC);
        if (fd < 0)
            return;
        std::string bytes = PictureBytes(fileType);
        ssize_t written = write(fd, bytes.data(), bytes.size());
        (void)written;
        close(fd);
    }

    std::vector<const char*> fTypes;
    std::atomic<size_t> fLargeSize{0};
    std::mutex fLock;
    int32 fStarts = 0;
    std::vector<std::string> fAnswers;
    int32 fPreviousFontIndex = -1;
};

// Takes drops: records the message and where it landed, and asks the drag's source for the
// first type it offers, as a drop target of the platform does; the data comes back to it.
class DropTargetView : public BView {
public:
    explicit DropTargetView(BRect frame) : BView(frame, "target", B_FOLLOW_NONE, B_WILL_DRAW)
    {
        SetViewColor(40, 40, 200);
    }

    void MessageReceived(BMessage* message) override
    {
        std::lock_guard<std::mutex> hold(fLock);
        if (message->WasDropped()) {
            fDrops++;
            fDropPoint = message->DropPoint(&fDropOffset);
            fDropWhat = message->what;
            const char* type = nullptr;
            for (int32 i = 0; message->FindString("be:types", i, &type) == B_OK; i++) {
                if (strcasecmp(type, "application/octet-stream") == 0)
                    continue;
                BMessage answer(B_COPY_TARGET);
                answer.AddString("be:types", type);
                message->SendReply(&answer, this);
                break;
            }
            return;
        }
        if (message->what == B_MIME_DATA) {
            char* name = nullptr;
            type_code code = 0;
            const void* data = nullptr;
            ssize_t size = 0;
            if (message->GetInfo(B_MIME_TYPE, 0, &name, &code) == B_OK
                && message->FindData(name, B_MIME_TYPE, &data, &size) == B_OK)
                fData = std::string(name) + "=" + std::string(static_cast<const char*>(data), static_cast<size_t>(size));
            return;
        }
        BView::MessageReceived(message);
    }

    int32 Drops()
    {
        std::lock_guard<std::mutex> hold(fLock);
        return fDrops;
    }
    BPoint DropPoint(BPoint* offset = nullptr)
    {
        std::lock_guard<std::mutex> hold(fLock);
        if (offset != nullptr)
            *offset = fDropOffset;
        return fDropPoint;
    }
    uint32 DropWhat()
    {
        std::lock_guard<std::mutex> hold(fLock);
        return fDropWhat;
    }
    std::string Data()
    {
        std::lock_guard<std::mutex> hold(fLock);
        return fData;
    }

private:
    std::mutex fLock;
    int32 fDrops = 0;
    BPoint fDropPoint, fDropOffset;
    uint32 fDropWhat = 0;
    std::string fData;
};

} // namespace kit::display::testing
