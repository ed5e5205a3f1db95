// A window's back buffer and the turns its window and the screen take (WindowBuffer.h).
#include "display/WindowBuffer.h"

#include <stdio.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace kit::display {

std::shared_ptr<WindowBuffer> WindowBuffer::MakePlain(int32 width, int32 height)
{
    std::shared_ptr<WindowBuffer> buffer(new WindowBuffer);
    if (!buffer->fPlain.Resize(width, height))
        return nullptr;
    buffer->fView = buffer->fPlain.View();
    return buffer;
}

std::shared_ptr<WindowBuffer> WindowBuffer::MakeShared(int32 width, int32 height)
{
    if (width <= 0 || height <= 0 || static_cast<int64>(width) * height > render::PixelBuffer::kMaxPixels)
        return nullptr;
    size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    int id = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (id < 0)
        return nullptr;
    void* address = shmat(id, nullptr, 0);
    // Marked for removal at once, so it never outlives us: Linux still lets the (local) X server
    // attach it, and it goes with the last attachment.
    shmctl(id, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1))
        return nullptr;
    std::shared_ptr<WindowBuffer> buffer(new WindowBuffer);
    buffer->fShmId = id;
    buffer->fShmAddress = address;
    buffer->fView = render::Surface{static_cast<uint8*>(address), width, height, width * 4};
    return buffer;
}

WindowBuffer::~WindowBuffer()
{
    // The X server has its own attachment: detaching ours never takes pixels it still reads.
    if (fShmAddress != nullptr)
        shmdt(fShmAddress);
}

// The screen reads a present within a put's time: waiting for it awake, for about as long,
// spares the wake of an idle core that a sleep would cost when the read ends.
bool WindowBuffer::AwaitReadersAwake()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::microseconds(kAwakeWaitUs);
    while (fReadersNow.load(std::memory_order_acquire) != 0) {
        if (Clock::now() >= until)
            return false;
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#endif
    }
    return true;
}

bool WindowBuffer::BeginWriting()
{
    std::unique_lock<std::mutex> lock(fLock);
    if (fWriting++ > 0 || fReaders == 0)
        return true;
    fWaitingWriters++;
    std::function<void()> hurry = std::move(fHurry);
    fHurry = nullptr;
    lock.unlock();
    if (hurry)
        hurry();
    const bool readAwake = AwaitReadersAwake();
    lock.lock();
    // A screen that stops reading must not hang the window: after the limit a torn frame is
    // the lesser harm.
    const bool read = (readAwake && fReaders == 0)
        || fRead.wait_for(lock, std::chrono::milliseconds(kWriteWaitLimitMs), [this] { return fReaders == 0; });
    if (!read)
        fprintf(stderr, "glyphwise: the screen did not read a present in time; drawing on\n");
    fWaitingWriters--;
    return read;
}

bool WindowBuffer::HoldRead(std::function<void()> hurry)
{
    std::lock_guard<std::mutex> lock(fLock);
    if (fWaitingWriters > 0)
        return false;
    fHurry = std::move(hurry);
    return true;
}

void WindowBuffer::EndWriting()
{
    std::lock_guard<std::mutex> lock(fLock);
    if (fWriting > 0)
        fWriting--;
}

void WindowBuffer::ScrollAhead()
{
    std::lock_guard<std::mutex> lock(fLock);
    fScrollsAhead++;
}

std::shared_ptr<WindowBuffer::Reading> WindowBuffer::Present(int32 scrolls)
{
    return std::shared_ptr<Reading>(new Reading(shared_from_this(), scrolls, false));
}

std::unique_ptr<WindowBuffer::Reading> WindowBuffer::TryReading()
{
    std::lock_guard<std::mutex> lock(fLock);
    if (fWriting > 0 || fScrollsAhead > 0)
        return nullptr;
    // Counted under the same lock as the check, so no write can start in between.
    fReadersNow.store(++fReaders, std::memory_order_release);
    return std::unique_ptr<Reading>(new Reading(shared_from_this(), 0, true));
}

WindowBuffer::Reading::Reading(std::shared_ptr<WindowBuffer> buffer, int32 scrolls, bool counted)
    : fBuffer(std::move(buffer)), fScrolls(scrolls)
{
    if (counted)
        return;
    std::lock_guard<std::mutex> lock(fBuffer->fLock);
    fBuffer->fReadersNow.store(++fBuffer->fReaders, std::memory_order_release);
}

WindowBuffer::Reading::~Reading()
{
    fBuffer->EndReading(fScrolls);
}

void WindowBuffer::EndReading(int32 scrolls)
{
    std::lock_guard<std::mutex> lock(fLock);
    fReadersNow.store(--fReaders, std::memory_order_release);
    fScrollsAhead = std::max<int32>(0, fScrollsAhead - scrolls);
    if (fReaders == 0) {
        fHurry = nullptr;   // nothing left to ask for
        fRead.notify_all();
    }
}

} // namespace kit::display
