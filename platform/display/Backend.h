// One connection to a screen. Every method runs on the display thread only, unless it says
// otherwise. The base class is a do-nothing backend: optional calls have empty bodies, so a new
// backend overrides only what it must.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "display/Protocol.h"

namespace kit::display {

enum class BackendKind : uint8 { X11, Headless, Wayland };

class BackendHost;

// The screen's size in device pixels, and how many device pixels one of the program's units
// takes each way.
struct ScreenInfo {
    int32 width = 0;
    int32 height = 0;
    int32 scale = 1;
};

class Backend {
public:
    virtual ~Backend() = default;

    virtual status_t Open() = 0;                                    // must override; B_OK or a clear line on stderr
    virtual ScreenInfo Screen() const = 0;                          // must override
    // Waits up to timeout (microseconds; negative waits forever) for input or for wakeFd to become
    // readable, and appends what arrived to out. Never reads wakeFd.
    virtual void WaitEvents(std::vector<Event>& out, int wakeFd, bigtime_t timeout) = 0;   // must override

    // One virtual per request of the table (Requests.def): pure for Required, empty for Optional.
#define KIT_BACKEND_Required(Struct, Method) virtual void Method(const Struct&) = 0;
#define KIT_BACKEND_Optional(Struct, Method) virtual void Method(const Struct&) {}
#define KIT_BACKEND_Server(Struct, Method)
#define REQUEST(Struct, Method, Who, ...) KIT_BACKEND_##Who(Struct, Method)
#include "display/Requests.def"
#undef KIT_BACKEND_Required
#undef KIT_BACKEND_Optional
#undef KIT_BACKEND_Server

    // The same, by the request's type, for the server's dispatch.
#define KIT_BACKEND_Required(Struct, Method) void Carry(const Struct& request) { Method(request); }
#define KIT_BACKEND_Optional(Struct, Method) KIT_BACKEND_Required(Struct, Method)
#define KIT_BACKEND_Server(Struct, Method)
#define REQUEST(Struct, Method, Who, ...) KIT_BACKEND_##Who(Struct, Method)
#include "display/Requests.def"
#undef KIT_BACKEND_Required
#undef KIT_BACKEND_Optional
#undef KIT_BACKEND_Server

    // Any thread: a window's back buffer of width x height device pixels in memory this backend
    // reads itself (presents then carry only rectangles), or null for plain memory.
    virtual std::shared_ptr<WindowBuffer> MakeWindowBuffer(int32 width, int32 height) { return nullptr; }

    // The display loop's face for the backend (timers, replies, work on the loop); the server
    // sets it before Open and keeps it for the backend's life.
    void SetHost(BackendHost* host) { fHost = host; }

protected:
    BackendHost* Host() const { return fHost; }

private:
    BackendHost* fHost = nullptr;
};

// The one place that picks a backend. A backend with libraries of its own lives in a module
// (BackendModule.h: X11 is x11.so) and is loaded when it is opened; the headless screen is built in.
std::unique_ptr<Backend> MakeBackend(BackendKind kind);

// The scale the desktop asks for: GDK_SCALE when set (a whole number of at least 1), else the
// X resources' Xft.dpi over 96, rounded to the nearest whole number; 1 when neither says.
// Either may be null.
int32 ScaleFromSettings(const char* gdkScale, const char* xftDpi);
// GLYPHWISE_SCALE for the headless screen (a whole number of at least 1), else 1.
int32 HeadlessScaleFromEnvironment();

// GLYPHWISE_DISPLAY=headless, wayland or x11 selects that backend; otherwise WAYLAND_DISPLAY set
// selects Wayland, and anything else X11.
BackendKind BackendKindFromEnvironment();
// Whether the environment names a screen for the backend (X11: DISPLAY is set; Wayland:
// WAYLAND_DISPLAY), so that opening it early is worth trying.
bool ScreenNamedInEnvironment(BackendKind kind);

} // namespace kit::display
