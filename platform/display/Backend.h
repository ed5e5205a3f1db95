// One connection to a screen. Every method runs on the display thread only, unless it says
// otherwise. The base class is a do-nothing backend: optional calls have empty bodies, so a new
// backend overrides only what it must.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "display/Protocol.h"

namespace kit::display {

enum class BackendKind : uint8 { X11, Headless };

struct ScreenInfo {
    int32 width = 0;
    int32 height = 0;
};

class Backend {
public:
    virtual ~Backend() = default;

    virtual status_t Open() = 0;                                    // must override; B_OK or a clear line on stderr
    virtual ScreenInfo Screen() const = 0;                          // must override
    // Waits up to timeout (microseconds; negative waits forever) for input or for wakeFd to become
    // readable, and appends what arrived to out. Never reads wakeFd.
    virtual void WaitEvents(std::vector<Event>& out, int wakeFd, bigtime_t timeout) = 0;   // must override

    virtual void CreateWindow(const CreateWindowRequest&) = 0;      // must override
    virtual void DestroyWindow(const DestroyWindowRequest&) = 0;    // must override
    virtual void Present(const PresentRequest&) = 0;                // must override
    virtual void SetTitle(const SetTitleRequest&) {}                // optional
    virtual void Show(const ShowWindowRequest&) {}                  // optional
    virtual void Hide(const HideWindowRequest&) {}                  // optional
    virtual void Move(const MoveWindowRequest&) {}                  // optional
    virtual void Resize(const ResizeWindowRequest&) {}              // optional
    virtual void SetSizeLimits(const SetSizeLimitsRequest&) {}      // optional
    virtual void Activate(const ActivateWindowRequest&) {}          // optional
    virtual void GrabPointer(const GrabPointerRequest&) {}          // optional
    virtual void Beep() {}                                          // optional
    // Only the headless backend runs test requests (events they cause are appended to out).
    virtual void RunTest(TestRequest&, std::vector<Event>& out) {}  // optional
};

// The one place that picks a backend.
std::unique_ptr<Backend> MakeBackend(BackendKind kind);

// GLYPHWISE_DISPLAY=headless selects the in-memory screen; anything else (or nothing) selects X11.
BackendKind BackendKindFromEnvironment();

} // namespace kit::display
