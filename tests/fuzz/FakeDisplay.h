// A fake X display for the fuzz targets: the Xlib calls the kit's X11 selection and drag code
// makes, answered from a table of window properties, selection owners and atoms that the target
// scripts. Defining them here keeps every call away from a server (the executable's definitions
// come before libX11's). The monotonic clock is the fake's too, so that the script can let time
// pass. Not thread-safe: one fuzz input at a time.
#pragma once

#include <X11/Xlib.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fuzzing {

#define Check(condition)                                                              \
    do {                                                                              \
        if (!(condition)) {                                                           \
            fprintf(stderr, "expectation failed at line %d: %s\n", __LINE__, #condition); \
            abort();                                                                  \
        }                                                                             \
    } while (0)

struct Property {
    Atom type = None;
    int format = 8;
    std::string items;   // as Xlib hands them out: format 32 items are longs
};

struct FakeDisplay {
    std::map<std::pair<::Window, Atom>, Property> properties;
    std::map<Atom, ::Window> owners;
    std::map<std::string, Atom> atoms;
    std::vector<std::string> atomNames;
    ::Window nextWindow = 0x200;
    long maxRequest = 64;        // small, so that INCR starts at a few hundred bytes
    XSelectionEvent lastConversion{};
    int conversions = 0;
    int notifications = 0;
    // The pointer: its buttons (X's state bits) and the windows under it, top-level first.
    unsigned int pointerState = Button1Mask;
    std::vector<::Window> underPointer;
    bool grabSucceeds = true;
    // Every event sent to another client, for the target's checks.
    std::function<void(::Window to, const XEvent& event)> sent;

    size_t ItemSize(int format) const { return format == 8 ? 1 : format == 16 ? sizeof(short) : sizeof(long); }
};

// The script's reader: every value comes from the input, zeros once it is used up.
class Script {
public:
    Script(const uint8_t* data, size_t size) : fData(data), fSize(size) {}
    bool More() const { return fAt < fSize; }
    uint8_t Byte() { return fAt < fSize ? fData[fAt++] : 0; }
    uint16_t Short() { return static_cast<uint16_t>(Byte() | Byte() << 8); }
    std::string Bytes(size_t most)
    {
        size_t length = std::min<size_t>(Short() % (most + 1), fSize - fAt);
        std::string bytes(reinterpret_cast<const char*>(fData + fAt), length);
        fAt += length;
        return bytes;
    }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fAt = 0;
};

// The monotonic clock (system_time(), steady_clock) as the fuzz thread reads it: the real one
// plus how far the script moved it on. Other threads and the wall clock, which libFuzzer times
// its runs by, see the real time.
void MoveClockOn(int64_t microseconds);
void ResetClock();

extern FakeDisplay* sFake;
extern Display* const kFakeDisplay;

} // namespace fuzzing
