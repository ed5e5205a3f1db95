/*
 * Answers the Xlib calls of the code under test from memory, so it runs without an X server. The
 * functions have Xlib's own names and C linkage, and share the one state sFake points to:
 * properties by window and atom, selection owners, atoms, the windows under the pointer. What the
 * code writes through one call it reads back through another, while sent events go to a callback.
 * Time is steered too: clock_gettime adds an offset to the monotonic clock. sFake starts null and
 * is used untested, so it must be set before any call that reads it.
 */
#include "FakeDisplay.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <sys/syscall.h>

#include <algorithm>

#include <X11/keysym.h>

namespace fuzzing {

FakeDisplay* sFake = nullptr;
// A made-up address that is not null. Nothing may read through it, so Xlib macros that look inside
// the Display, such as DefaultScreen, cannot be used on it.
Display* const kFakeDisplay = reinterpret_cast<Display*>(0x1000);

namespace {
// Each thread has its own offset: moving the clock on in one leaves the others at real time.
thread_local int64_t tClockAhead = 0;   // microseconds
} // namespace

void MoveClockOn(int64_t microseconds)
{
    tClockAhead += microseconds;
}

void ResetClock()
{
    tClockAhead = 0;
}

} // namespace fuzzing

using fuzzing::Property;
using fuzzing::sFake;


extern "C" {

// Every caller of the process's clock_gettime comes here: the real clock is read by system call.
int clock_gettime(clockid_t clock, struct timespec* now)
{
    int result = static_cast<int>(syscall(SYS_clock_gettime, clock, now));
    if (result == 0 && clock == CLOCK_MONOTONIC && fuzzing::tClockAhead != 0) {
        // The carry keeps tv_nsec below a billion. With 2700000 microseconds ahead and tv_nsec at
        // 600000000, the sum is 1300000000, so tv_sec gains 2 + 1 and tv_nsec becomes 300000000.
        int64_t nanoseconds = now->tv_nsec + fuzzing::tClockAhead % 1000000 * 1000;
        now->tv_sec += static_cast<time_t>(fuzzing::tClockAhead / 1000000 + nanoseconds / 1000000000);
        now->tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    }
    return result;
}

int XGetWindowProperty(Display*, ::Window w, Atom property, long offset, long length, Bool remove, Atom requested,
    Atom* actualType, int* actualFormat, unsigned long* count, unsigned long* after, unsigned char** data)
{
    *actualType = None;
    *actualFormat = 0;
    *count = 0;
    *after = 0;
    *data = nullptr;
    auto it = sFake->properties.find({w, property});
    if (it == sFake->properties.end())
        return Success;
    const Property& p = it->second;
    // Sizes are counted twice because Xlib hands out 32-bit items as longs: itemSize measures the
    // stored copy, p.format / 8 the protocol's bytes, in which offset, length and after are
    // reckoned.
    size_t itemSize = sFake->ItemSize(p.format);
    size_t items = p.items.size() / itemSize;
    size_t wireSize = items * static_cast<size_t>(p.format / 8);
    *actualType = p.type;
    *actualFormat = p.format;
    // On a type mismatch the caller learns the real type and full size but gets no data, and the
    // property stays even if remove is set.
    if (requested != AnyPropertyType && requested != p.type) {
        *after = wireSize;
        return Success;
    }
    if (offset < 0 || length < 0 || static_cast<size_t>(offset) * 4 > wireSize)
        return BadValue;
    // Offset and length come in four-byte units. For three 32-bit items, offset 1 and length 1
    // give start 4 and wanted 4: one item is taken, the second, and after is 12 - 4 - 4 = 4.
    size_t start = static_cast<size_t>(offset) * 4;
    size_t wanted = std::min(wireSize - start, static_cast<size_t>(length) * 4);
    size_t unit = static_cast<size_t>(p.format / 8);
    size_t first = start / unit, taken = wanted / unit;
    *count = taken;
    *after = wireSize - start - taken * unit;
    // The extra byte ends the data with a zero, as Xlib does, and gives an empty value a buffer
    // too. The caller owns it and releases it with XFree.
    unsigned char* out = static_cast<unsigned char*>(malloc(taken * itemSize + 1));
    memcpy(out, p.items.data() + first * itemSize, taken * itemSize);
    out[taken * itemSize] = 0;
    *data = out;
    // A partial read keeps the property, so a reader can go on from the next offset; only the read
    // that reaches the end removes it.
    if (remove && *after == 0)
        sFake->properties.erase(it);
    return Success;
}

int XFree(void* data)
{
    free(data);
    return 1;
}

int XChangeProperty(Display*, ::Window w, Atom property, Atom type, int format, int mode, const unsigned char* data,
    int count)
{
    Check(format == 8 || format == 16 || format == 32);
    Check(count >= 0);
    Check(count == 0 || data != nullptr);
    // What we store for others is bounded by the chunk size or is one of the small lists.
    if (format == 8)
        Check(static_cast<size_t>(count) <= static_cast<size_t>(sFake->maxRequest) * 4);
    Property& p = sFake->properties[{w, property}];
    std::string items(reinterpret_cast<const char*>(data), static_cast<size_t>(count) * sFake->ItemSize(format));
    // Items of another type or format cannot be joined to the old ones, so they replace them
    // whatever the mode.
    if (mode == PropModeReplace || p.format != format || p.type != type) {
        p.type = type;
        p.format = format;
        p.items = items;
    } else {
        p.items += items;
    }
    return 1;
}

int XDeleteProperty(Display*, ::Window w, Atom property)
{
    sFake->properties.erase({w, property});
    return 1;
}

Status XSendEvent(Display*, ::Window to, Bool, long, XEvent* event)
{
    Check(event->type == SelectionNotify || event->type == ClientMessage);
    if (event->type == SelectionNotify)
        sFake->notifications++;
    // The callback runs inside the send, after the count has gone up, so it may see the new total.
    if (sFake->sent)
        sFake->sent(to, *event);
    return 1;
}

int XConvertSelection(Display*, Atom selection, Atom target, Atom property, ::Window requestor, Time time)
{
    // No owner is asked. The request is kept in the form of the SelectionNotify that would answer
    // it, and the next request overwrites it.
    sFake->lastConversion = XSelectionEvent{};
    sFake->lastConversion.type = SelectionNotify;
    sFake->lastConversion.selection = selection;
    sFake->lastConversion.target = target;
    sFake->lastConversion.property = property;
    sFake->lastConversion.requestor = requestor;
    sFake->lastConversion.time = time;
    sFake->conversions++;
    return 1;
}

::Window XGetSelectionOwner(Display*, Atom selection)
{
    auto it = sFake->owners.find(selection);
    return it != sFake->owners.end() ? it->second : None;
}

int XSetSelectionOwner(Display*, Atom selection, ::Window owner, Time)
{
    sFake->owners[selection] = owner;
    return 1;
}

::Window XCreateWindow(Display*, ::Window, int, int, unsigned int, unsigned int, unsigned int, int, unsigned int,
    Visual*, unsigned long, XSetWindowAttributes*)
{
    return sFake->nextWindow++;
}

int XDestroyWindow(Display*, ::Window)
{
    return 1;
}

long XExtendedMaxRequestSize(Display*)
{
    // Zero is Xlib's answer for a server without big requests, which sends callers to
    // XMaxRequestSize.
    return 0;
}

long XMaxRequestSize(Display*)
{
    return sFake->maxRequest;
}

int XSelectInput(Display*, ::Window, long)
{
    return 1;
}

int XFlush(Display*)
{
    return 1;
}

int XSync(Display*, Bool)
{
    return 1;
}

Status XInternAtoms(Display*, char** names, int count, Bool, Atom* atoms)
{
    for (int i = 0; i < count; i++) {
        // Numbers start at 100, above X's predefined atoms. In an empty table the first name gets
        // 100 and the second 101; a name seen before keeps its number.
        auto [it, added] = sFake->atoms.emplace(names[i], static_cast<Atom>(100 + sFake->atoms.size()));
        if (added)
            sFake->atomNames.push_back(names[i]);
        atoms[i] = it->second;
    }
    return 1;
}

Bool XQueryPointer(Display*, ::Window, ::Window* root, ::Window* child, int* rootX, int* rootY, int* x, int* y,
    unsigned int* state)
{
    *root = 1;
    *child = sFake->underPointer.empty() ? None : sFake->underPointer.front();
    *rootX = *rootY = *x = *y = 10;
    *state = sFake->pointerState;
    return True;
}

// Walks down the windows under the pointer: each one's child is the next.
Bool XTranslateCoordinates(Display*, ::Window, ::Window from, int x, int y, int* toX, int* toY, ::Window* child)
{
    *toX = x;
    *toY = y;
    *child = None;
    const std::vector<::Window>& chain = sFake->underPointer;
    if (from == 1) {
        if (!chain.empty())
            *child = chain.front();
        return True;
    }
    // With the chain 5, 6, 7, the root (1) yields 5, window 5 yields 6, and 7 yields None, which
    // ends the descent.
    for (size_t i = 0; i + 1 < chain.size(); i++) {
        if (chain[i] == from)
            *child = chain[i + 1];
    }
    return True;
}

int XGrabPointer(Display*, ::Window, Bool, unsigned int, int, int, ::Window, Cursor, Time)
{
    return sFake->grabSucceeds ? GrabSuccess : AlreadyGrabbed;
}

int XGrabKeyboard(Display*, ::Window, Bool, int, int, Time)
{
    return GrabSuccess;
}

int XUngrabPointer(Display*, Time)
{
    return 1;
}

int XUngrabKeyboard(Display*, Time)
{
    return 1;
}

int XMapWindow(Display*, ::Window)
{
    return 1;
}

Atom XInternAtom(Display* display, const char* name, Bool onlyIfExists)
{
    char* names[] = {const_cast<char*>(name)};
    Atom atom = None;
    XInternAtoms(display, names, 1, onlyIfExists, &atom);
    return atom;
}

char* XGetAtomName(Display*, Atom atom)
{
    for (const auto& [name, value] : sFake->atoms) {
        // The copy comes from malloc, so the caller can release it with XFree.
        if (value == atom)
            return strdup(name.c_str());
    }
    return nullptr;
}

Bool XCheckTypedWindowEvent(Display*, ::Window, int, XEvent*)
{
    // There is no event queue, so a loop that drains events stops at once.
    return False;
}

KeySym XLookupKeysym(XKeyEvent* event, int)
{
    return event->keycode == 9 ? XK_Escape : XK_a;
}

} // extern "C"

namespace kit::display::x11 {

struct X11State;

// BeginTrap and EndTrap are the backend's own: with no error handler installed, nothing fails.
Time CurrentServerTime(X11State&)
{
    // The same constant as UserTime, so the two times always compare equal.
    return 1000;
}

Time UserTime(X11State&)
{
    return 1000;
}

} // namespace kit::display::x11
