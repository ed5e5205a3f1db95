// A window's back buffer, in memory the backend provides: a shared memory segment that the X
// server reads itself (MIT-SHM), or plain memory whose presents copy their pixels.
//
// With a shared segment the screen reads the pixels after the present is sent, so the two sides
// take turns, and the display thread never waits for the window:
// - the window writes (drawing, moving pixels for a scroll) between BeginWriting and EndWriting;
//   BeginWriting waits until every present sent from the buffer has been put and read;
// - a present holds a SharedPresent from when it is sent until the backend has put it and the
//   screen has read it (an answer from the screen later than the put says so: the next event,
//   or a round trip made when a writer would wait), or until the request is dropped;
// - the display thread repaints an expose from the buffer only if TryReading says the window is
//   not writing and has no scroll on its way (its pixels would be ahead of the screen's copy);
//   otherwise it asks the window to present the area again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "render/Surface.h"

namespace kit::display {

class WindowBuffer : public std::enable_shared_from_this<WindowBuffer> {
public:
    // Plain memory; null when the size is unreasonable or memory runs out.
    static std::shared_ptr<WindowBuffer> MakePlain(int32 width, int32 height);
    // A System V segment already marked for removal (it goes with the last attachment); null
    // when none can be made. Any thread.
    static std::shared_ptr<WindowBuffer> MakeShared(int32 width, int32 height);
    ~WindowBuffer();
    WindowBuffer(const WindowBuffer&) = delete;
    WindowBuffer& operator=(const WindowBuffer&) = delete;

    render::Surface View() const { return fView; }
    int32 Width() const { return fView.width; }
    int32 Height() const { return fView.height; }
    bool Shared() const { return fShmId >= 0; }   // the backend reads the pixels itself
    int ShmId() const { return fShmId; }

    // --- the window side, holding the window's lock. Nested pairs are allowed.
    // False when it stopped waiting for a screen that did not read in time.
    bool BeginWriting();
    void EndWriting();
    // The window moved pixels for a scroll it has not sent yet: the screen's copy is behind until
    // the present that carries the scroll has been carried out.
    void ScrollAhead();

    // --- presenting. Held by a present of a shared buffer; released when the screen has read it.
    class Reading {
    public:
        ~Reading();
        Reading(const Reading&) = delete;
        Reading& operator=(const Reading&) = delete;
        WindowBuffer& Buffer() const { return *fBuffer; }
        const std::shared_ptr<WindowBuffer>& Owner() const { return fBuffer; }

    private:
        friend class WindowBuffer;
        Reading(std::shared_ptr<WindowBuffer> buffer, int32 scrolls, bool counted);
        std::shared_ptr<WindowBuffer> fBuffer;
        int32 fScrolls;
    };
    // Window side: a present of these pixels, carrying scrolls the window made (ScrollAhead).
    std::shared_ptr<Reading> Present(int32 scrolls);
    // Display thread: a read for an expose, or null while the window writes or is ahead.
    std::unique_ptr<Reading> TryReading();
    // Display thread: the backend keeps a present's read past its put, until it sees the screen
    // has read it, instead of waiting for that at once. A writer that would wait for the read
    // calls hurry (on its own thread, once) to have it ended soon. False when a writer waits
    // already: the read must be ended now.
    bool HoldRead(std::function<void()> hurry);

    // How long BeginWriting waits for a screen that does not answer before it writes anyway.
    static constexpr int64 kWriteWaitLimitMs = 2000;
    // How long it waits awake, before it sleeps: a little more than a whole window's put.
    static constexpr int64 kAwakeWaitUs = 200;

private:
    WindowBuffer() = default;
    void EndReading(int32 scrolls);
    bool AwaitReadersAwake();          // without the lock; false when the time ran out

    render::Surface fView{};
    render::PixelBuffer fPlain;
    int fShmId = -1;
    void* fShmAddress = nullptr;

    std::mutex fLock;                  // guards the counts below
    std::condition_variable fRead;
    int32 fReaders = 0;                // presents on their way and expose repaints under way
    std::atomic<int32> fReadersNow{0};  // fReaders, for a wait without the lock
    int32 fWriting = 0;                // nesting depth of BeginWriting
    int32 fScrollsAhead = 0;           // moved in the buffer, not yet carried out on the screen
    int32 fWaitingWriters = 0;         // in BeginWriting, waiting for the readers
    std::function<void()> fHurry;      // from HoldRead, until a writer takes it or the reads end
};

using SharedPresent = std::shared_ptr<WindowBuffer::Reading>;

} // namespace kit::display
