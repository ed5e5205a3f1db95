/*
 * Prints a notice on stderr when a fontconfig scan runs longer than kFontconfigPatience seconds.
 * The caller brackets each scan with WatchFontconfigScan(true) and WatchFontconfigScan(false),
 * which change state under a mutex and wake a single detached thread, created at the first scan.
 * That thread does the timing and the printing.
 */
#include "interface/private/FontconfigWatch.h"

#include <Catalog.h>
#include <stdio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace kit::interface {

namespace {

constexpr char kStillWaiting[] = B_TRANSLATE_MARK("Still waiting for fontconfig to scan the installed "
    "fonts (a font folder may hold a file that cannot be read, such as a FIFO)...\n");

class Watchdog {
public:
    // Never destroyed: its thread may still wait on it while the process exits.
    static Watchdog& Default()
    {
        static Watchdog* sWatchdog = new Watchdog;
        return *sWatchdog;
    }

    void Started()
    {
        std::lock_guard<std::mutex> lock(fLock);
        // The number tells scans apart: if scan 1 ends and scan 2 starts before the thread wakes,
        // fScanning is true again, but 2 != 1 still ends the wait for scan 1.
        fScan++;
        fScanning = true;
        if (!fStarted) {
            fStarted = true;
            std::thread([this] { Run(); }).detach();
        }
        fChanged.notify_one();
    }

    void Ended()
    {
        std::lock_guard<std::mutex> lock(fLock);
        fScanning = false;
        fChanged.notify_one();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(fLock);
        for (;;) {
            fChanged.wait(lock, [this] { return fScanning; });
            const unsigned long scan = fScan;
            const auto over = [this, scan] { return !fScanning || fScan != scan; };
            // True means the scan ended within the time allowed, so nothing is printed.
            if (fChanged.wait_for(lock, std::chrono::seconds(kFontconfigPatience), over))
                continue;
            fputs(B_TRANSLATE_NOCOLLECT(kStillWaiting), stderr);
            fflush(stderr);
            // Waiting for the end of this scan keeps the notice to one per scan.
            fChanged.wait(lock, over);
        }
    }

    std::mutex fLock;
    std::condition_variable fChanged;
    unsigned long fScan = 0;   // scans started
    bool fScanning = false;
    bool fStarted = false;
};

} // namespace

void WatchFontconfigScan(bool scanning)
{
    if (scanning)
        Watchdog::Default().Started();
    else
        Watchdog::Default().Ended();
}

} // namespace kit::interface
