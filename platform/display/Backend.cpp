// Backend selection.
#include "display/Backend.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "display/BackendModule.h"
#include "display/headless/HeadlessBackend.h"

namespace kit::display {

std::unique_ptr<Backend> MakeBackend(BackendKind kind)
{
    switch (kind) {
        case BackendKind::X11: return MakeModuleBackend("x11");   // x11.so: Xlib loads only with a screen
        case BackendKind::Wayland: return MakeModuleBackend("wayland");   // wayland.so
        case BackendKind::Headless: {
            // As large in units at any scale.
            int32 scale = HeadlessScaleFromEnvironment();
            return std::make_unique<headless::HeadlessBackend>(headless::HeadlessBackend::kDefaultWidth * scale,
                headless::HeadlessBackend::kDefaultHeight * scale, scale);
        }
    }
    return nullptr;
}

namespace {

constexpr int32 kMaxScale = 8;

// The whole number a setting holds, or 0 when it holds something else.
double ParseNumber(const char* text)
{
    // Null and an empty string both give 0, which the callers take as not set.
    if (text == nullptr || *text == '\0')
        return 0;
    char* end = nullptr;
    double value = strtod(text, &end);
    while (end != nullptr && (*end == ' ' || *end == '\t'))
        end++;
    // The whole text must be a number, bar trailing spaces and tabs: "2 " gives 2, but "2x" gives
    // 0. Written as !(value > 0), the test turns away NaN too, and the upper bound keeps infinity
    // and huge values out of the cast to int32 in Clamped.
    if (end == text || end == nullptr || *end != '\0' || !(value > 0) || value > 1e6)
        return 0;
    return value;
}

int32 Clamped(double scale)
{
    // Halves round up, and the result is held between 1 and kMaxScale: 1.5 becomes 2, 0.3 becomes
    // 1 and 12 becomes 8.
    int32 whole = static_cast<int32>(floor(scale + 0.5));
    return whole < 1 ? 1 : (whole > kMaxScale ? kMaxScale : whole);
}

} // namespace

int32 ScaleFromSettings(const char* gdkScale, const char* xftDpi)
{
    // A GDK_SCALE that does not parse falls through to the dpi rather than ending the search. A
    // dpi of 144 gives 1.5 and so 2; 120 gives 1.25 and so 1.
    if (double scale = ParseNumber(gdkScale); scale > 0)
        return Clamped(scale);
    if (double dpi = ParseNumber(xftDpi); dpi > 0)
        return Clamped(dpi / 96.0);
    return 1;
}

int32 HeadlessScaleFromEnvironment()
{
    double scale = ParseNumber(getenv("GLYPHWISE_SCALE"));
    return scale > 0 ? Clamped(scale) : 1;
}

// A variable that is set but empty counts as not set.
static bool Set(const char* name)
{
    const char* value = getenv(name);
    return value != nullptr && value[0] != '\0';
}

BackendKind BackendKindFromEnvironment()
{
    // The names match exactly, in lower case; another value, such as "X11", is ignored and the
    // display variables decide.
    const char* value = getenv("GLYPHWISE_DISPLAY");
    if (value != nullptr && strcmp(value, "headless") == 0)
        return BackendKind::Headless;
    if (value != nullptr && strcmp(value, "wayland") == 0)
        return BackendKind::Wayland;
    if (value != nullptr && strcmp(value, "x11") == 0)
        return BackendKind::X11;
    // A Wayland session's own compositor first; DISPLAY there is only Xwayland.
    return Set("WAYLAND_DISPLAY") ? BackendKind::Wayland : BackendKind::X11;
}

bool ScreenNamedInEnvironment(BackendKind kind)
{
    switch (kind) {
        case BackendKind::X11: return Set("DISPLAY");
        case BackendKind::Wayland: return Set("WAYLAND_DISPLAY");
        case BackendKind::Headless: return true;
    }
    return false;
}

} // namespace kit::display
