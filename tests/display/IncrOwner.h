// Another program that owns CLIPBOARD and sends UTF8_STRING by INCR, scripted: the whole text in
// chunks of a given size, one per deletion of the requestor's property; or, while held, only
// a few bytes per deletion and those a beat apart, as a slow owner trickles them, until the
// test lets it go on at full speed. It can also stop answering after some chunks, or (chunk 0)
// answer in one piece, the whole text in the property. Include
// after the kit's headers (Xlib's macros spoil names).
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace kit::display::testing {

class IncrOwner {
public:
    // stallAfter >= 0: no chunk after that many.
    IncrOwner(std::string data, size_t chunk, int stallAfter = -1)
        : fData(std::move(data)), fChunk(chunk), fStallAfter(stallAfter)
    {
    }
    ~IncrOwner()
    {
        if (fThread.joinable()) {
            fStop = true;
            Wake();
            fThread.join();
        }
        if (fDisplay != nullptr)
            XCloseDisplay(fDisplay);
        for (int fd : fWake) {
            if (fd >= 0)
                close(fd);
        }
    }
    IncrOwner(const IncrOwner&) = delete;
    IncrOwner& operator=(const IncrOwner&) = delete;

    bool Start(const std::string& name)
    {
        fDisplay = XOpenDisplay(name.c_str());
        if (fDisplay == nullptr || pipe(fWake) != 0)
            return false;
        fClipboard = XInternAtom(fDisplay, "CLIPBOARD", False);
        fUtf8 = XInternAtom(fDisplay, "UTF8_STRING", False);
        fIncr = XInternAtom(fDisplay, "INCR", False);
        fWindow = XCreateSimpleWindow(fDisplay, DefaultRootWindow(fDisplay), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(fDisplay, fClipboard, fWindow, CurrentTime);
        XSync(fDisplay, False);
        if (XGetSelectionOwner(fDisplay, fClipboard) != fWindow)
            return false;
        fThread = std::thread([this] { Run(); });
        return true;
    }

    // Held: a trickle of a few bytes per chunk, so a reader's step deadline never passes
    // while the test looks at it; released, the rest at full speed.
    void Hold(bool hold)
    {
        fHeld = hold;
        Wake();
    }
    int ChunksSent() const { return fSent.load(); }
    int Requests() const { return fRequests.load(); }
    bool Finished() const { return fFinished.load(); }   // the empty last chunk went out

private:
    static constexpr size_t kTrickle = 16;
    static constexpr int kTrickleMs = 100;

    void Wake()
    {
        char c = 0;
        ssize_t ignored = write(fWake[1], &c, 1);
        (void)ignored;
    }
    void Run()
    {
        while (!fStop) {
            while (XPending(fDisplay) > 0) {
                XEvent event;
                XNextEvent(fDisplay, &event);
                if (event.type == SelectionRequest)
                    Answer(event.xselectionrequest);
                else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete
                    && event.xproperty.window == fRequestor && event.xproperty.atom == fProperty)
                    fWanted = true;
            }
            if (fWanted && !fHeld) {
                SendChunk(fChunk);
                continue;   // Xlib may have read events while it wrote: they are queued, not on the socket
            }
            bool trickling = fWanted && fHeld;
            pollfd fds[2] = {{ConnectionNumber(fDisplay), POLLIN, 0}, {fWake[0], POLLIN, 0}};
            if (poll(fds, 2, trickling ? kTrickleMs : -1) == 0 && fWanted && fHeld)
                SendChunk(kTrickle);
            if (fds[1].revents & POLLIN) {
                char buffer[16];
                ssize_t ignored = read(fWake[0], buffer, sizeof buffer);
                (void)ignored;
            }
        }
    }
    void Answer(const XSelectionRequestEvent& request)
    {
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = None;
        if (request.target == fUtf8 && fChunk == 0) {
            fRequests++;
            XChangeProperty(fDisplay, request.requestor, request.property, fUtf8, 8, PropModeReplace,
                reinterpret_cast<const unsigned char*>(fData.data()), static_cast<int>(fData.size()));
            reply.property = request.property;
        } else if (request.target == fUtf8) {
            fRequests++;
            fRequestor = request.requestor;
            fProperty = request.property;
            fOffset = 0;
            fSent = 0;
            fWanted = false;
            fFinished = false;
            XSelectInput(fDisplay, fRequestor, PropertyChangeMask);
            long size = static_cast<long>(fData.size());
            XChangeProperty(fDisplay, fRequestor, fProperty, fIncr, 32, PropModeReplace,
                reinterpret_cast<unsigned char*>(&size), 1);
            reply.property = fProperty;
        }
        XSendEvent(fDisplay, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
        XFlush(fDisplay);
    }
    void SendChunk(size_t most)
    {
        fWanted = false;
        if ((fStallAfter >= 0 && fSent >= fStallAfter) || fFinished)
            return;
        size_t length = std::min(most, fData.size() - fOffset);
        XChangeProperty(fDisplay, fRequestor, fProperty, fUtf8, 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(fData.data() + fOffset), static_cast<int>(length));
        XFlush(fDisplay);
        fOffset += length;
        fSent++;
        if (length == 0)
            fFinished = true;
    }

    std::string fData;
    size_t fChunk;
    int fStallAfter;
    Display* fDisplay = nullptr;
    Window fWindow = None;
    Atom fClipboard = None, fUtf8 = None, fIncr = None;
    Window fRequestor = None;
    Atom fProperty = None;
    size_t fOffset = 0;
    bool fWanted = false;   // the requestor deleted the last chunk and waits for the next
    std::atomic<int> fSent{0};
    std::atomic<int> fRequests{0};
    std::atomic<bool> fFinished{false};
    std::atomic<bool> fHeld{false};
    int fWake[2] = {-1, -1};
    std::atomic<bool> fStop{false};
    std::thread fThread;
};

} // namespace kit::display::testing
