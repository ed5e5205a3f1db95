// The scripted other program's drops of files (HeadlessControl::PeerDropFiles).
#include "display/FileDrop.h"
#include "display/headless/HeadlessBackend.h"

#include <OS.h>

namespace kit::display::headless {

void HeadlessBackend::Inject(const PeerDropInput& r, std::vector<Event>& out)
{
    std::lock_guard<std::mutex> lock(fLock);
    NextServerTime();
    const Window* window = TopWindowAt(r.x, r.y);
    // As on X11, only document and titled windows say they take drops.
    if (window == nullptr || (window->info.kind != WindowKind::Document && window->info.kind != WindowKind::Titled))
        return;
    const IntRect& frame = window->info.frame;
    out.push_back(FileDropEvent(window->info.id, system_time(), r.x - frame.x, r.y - frame.y, r.x, r.y, r.uriList));
}

} // namespace kit::display::headless
