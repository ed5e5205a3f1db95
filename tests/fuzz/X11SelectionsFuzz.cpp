// The X11 selections as another program meets them, over a fake display: the fuzzer's bytes are
// a script of what the other side does (owning a selection or not, answering a conversion with
// some property, trickling INCR chunks, asking for our selections with any target and a MULTIPLE
// list of its own, deleting what we stored, going away) and the real X11Selections code answers.
// The display is this file: it defines the Xlib calls that code makes, so nothing reaches a
// server. Besides not crashing: every read ends exactly once, with no more text than it allows,
// and what is stored in other programs' properties is well formed and bounded by the chunk size.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "display/x11/X11Internal.h"

namespace {

#define Check(condition)                                                              \
    do {                                                                              \
        if (!(condition)) {                                                           \
            fprintf(stderr, "expectation failed at line %d: %s\n", __LINE__, #condition); \
            abort();                                                                  \
        }                                                                             \
    } while (0)

// --- the fake display ------------------------------------------------------------------------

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

    size_t ItemSize(int format) const { return format == 8 ? 1 : format == 16 ? sizeof(short) : sizeof(long); }
};

FakeDisplay* sFake = nullptr;
Display* const kDisplay = reinterpret_cast<Display*>(0x1000);

} // namespace

extern "C" {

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
    size_t itemSize = sFake->ItemSize(p.format);
    size_t items = p.items.size() / itemSize;
    size_t wireSize = items * static_cast<size_t>(p.format / 8);
    *actualType = p.type;
    *actualFormat = p.format;
    if (requested != AnyPropertyType && requested != p.type) {
        *after = wireSize;
        return Success;
    }
    if (offset < 0 || length < 0 || static_cast<size_t>(offset) * 4 > wireSize)
        return BadValue;
    size_t start = static_cast<size_t>(offset) * 4;
    size_t wanted = std::min(wireSize - start, static_cast<size_t>(length) * 4);
    size_t unit = static_cast<size_t>(p.format / 8);
    size_t first = start / unit, taken = wanted / unit;
    *count = taken;
    *after = wireSize - start - taken * unit;
    unsigned char* out = static_cast<unsigned char*>(malloc(taken * itemSize + 1));
    memcpy(out, p.items.data() + first * itemSize, taken * itemSize);
    out[taken * itemSize] = 0;
    *data = out;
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

Status XSendEvent(Display*, ::Window, Bool, long, XEvent* event)
{
    Check(event->type == SelectionNotify);
    sFake->notifications++;
    return 1;
}

int XConvertSelection(Display*, Atom selection, Atom target, Atom property, ::Window requestor, Time time)
{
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
        auto [it, added] = sFake->atoms.emplace(names[i], static_cast<Atom>(100 + sFake->atoms.size()));
        if (added)
            sFake->atomNames.push_back(names[i]);
        atoms[i] = it->second;
    }
    return 1;
}

} // extern "C"

namespace kit::display::x11 {

// BeginTrap and EndTrap are the backend's own: with no error handler installed, nothing fails.
Time CurrentServerTime(X11State&)
{
    return 1000;
}

Time UserTime(X11State&)
{
    return 1000;
}

} // namespace kit::display::x11

namespace {

using namespace kit::display;
using namespace kit::display::x11;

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

const ::Window kOther = 0x900;   // the other program's window

struct Reader {
    std::shared_ptr<SelectionWaiter> waiter = std::make_shared<SelectionWaiter>();
    size_t maxBytes = 0;
};

Atom SomeAtom(Script& script, const X11State& s)
{
    const Atom known[] = {s.atoms.targets, s.atoms.multiple, s.atoms.timestamp, s.atoms.utf8String, XA_STRING,
        s.atoms.text, s.atoms.textPlainUtf8, s.atoms.incr, s.atoms.imagePng, s.atoms.atomPair, None};
    uint8_t pick = script.Byte();
    if (pick < 2 * std::size(known))
        return known[pick % std::size(known)];
    return static_cast<Atom>(script.Short());
}

Property SomeProperty(Script& script, const X11State& s)
{
    Property p;
    p.type = SomeAtom(script, s);
    uint8_t format = script.Byte() % 3;
    p.format = format == 0 ? 8 : format == 1 ? 16 : 32;
    std::string bytes = script.Bytes(1024);
    size_t itemSize = sFake->ItemSize(p.format);
    if (p.format == 32) {
        // Format 32 values as Xlib hands them out: one long per item, from four bytes each.
        for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            uint32_t value;
            memcpy(&value, bytes.data() + i, 4);
            long item = static_cast<long>(value);
            p.items.append(reinterpret_cast<const char*>(&item), sizeof(long));
        }
    } else {
        p.items = bytes.substr(0, bytes.size() / itemSize * itemSize);
    }
    return p;
}

void Run(Script& script)
{
    FakeDisplay fake;
    sFake = &fake;
    auto state = std::make_unique<X11State>();
    X11State& s = *state;
    s.display = kDisplay;
    s.root = 1;
    InternAtoms(kDisplay, 0, s.atoms);
    std::vector<Reader> readers;
    {
        X11Selections selections(s);
        ::Window ours = fake.nextWindow - 1;
        for (int step = 0; step < 256 && script.More(); step++) {
            XEvent event{};
            switch (script.Byte() % 10) {
                case 0: {   // the program reads a selection, owned by the other program or not
                    uint8_t who = script.Byte() % 4;
                    SelectionKind kind = who & 1 ? SelectionKind::Primary : SelectionKind::Clipboard;
                    Atom atom = kind == SelectionKind::Primary ? XA_PRIMARY : s.atoms.clipboard;
                    if (who < 2 && fake.owners[atom] != ours)
                        fake.owners[atom] = kOther;
                    Reader reader;
                    reader.maxBytes = 1 + script.Short() * 4u;
                    ReadSelectionRequest request;
                    request.read = std::make_shared<SelectionRead>(kind, reader.waiter, kSelectionStepTimeout,
                        reader.maxBytes);
                    readers.push_back(reader);
                    selections.Read(request);
                    break;
                }
                case 1: {   // the owner answers the last conversion, with some property or none
                    Property p = SomeProperty(script, s);
                    uint8_t how = script.Byte();
                    event.xselection = fake.lastConversion;
                    event.xselection.type = SelectionNotify;
                    event.xselection.requestor = ours;
                    if (how & 1)
                        event.xselection.property = None;
                    else
                        fake.properties[{ours, fake.lastConversion.property}] = p;
                    if (how & 2)
                        event.xselection.target = SomeAtom(script, s);
                    if (how & 4)
                        event.xselection.time = script.Short();
                    selections.Handle(event);
                    break;
                }
                case 2: {   // an INCR chunk arrives
                    Property p = SomeProperty(script, s);
                    Atom property = fake.lastConversion.property;
                    fake.properties[{ours, property}] = p;
                    event.xproperty.type = PropertyNotify;
                    event.xproperty.window = ours;
                    event.xproperty.atom = property;
                    event.xproperty.state = PropertyNewValue;
                    selections.Handle(event);
                    break;
                }
                case 3: {   // the program owns a selection, with text and maybe typed data
                    OwnSelectionRequest request;
                    request.selection = script.Byte() & 1 ? SelectionKind::Primary : SelectionKind::Clipboard;
                    request.hasText = script.Byte() & 1;
                    request.text = script.Bytes(2048);
                    if (script.Byte() & 1)
                        request.data.push_back(SelectionData{"image/png", std::make_shared<const std::string>(script.Bytes(2048))});
                    selections.Own(request);
                    break;
                }
                case 4: {   // the other program asks for one of our selections
                    event.xselectionrequest.type = SelectionRequest;
                    event.xselectionrequest.owner = script.Byte() & 7 ? ours : kOther;
                    event.xselectionrequest.requestor = kOther;
                    event.xselectionrequest.selection = script.Byte() & 1 ? XA_PRIMARY : s.atoms.clipboard;
                    event.xselectionrequest.target = SomeAtom(script, s);
                    event.xselectionrequest.property = SomeAtom(script, s);
                    event.xselectionrequest.time = script.Byte() & 1 ? CurrentTime : script.Short();
                    if (event.xselectionrequest.target == s.atoms.multiple) {
                        Property pairs = SomeProperty(script, s);
                        fake.properties[{kOther, event.xselectionrequest.property}] = pairs;
                    }
                    selections.Handle(event);
                    break;
                }
                case 5: {   // the other program deletes a property we stored (the next chunk, please)
                    event.xproperty.type = PropertyNotify;
                    event.xproperty.window = kOther;
                    event.xproperty.atom = SomeAtom(script, s);
                    event.xproperty.state = script.Byte() & 1 ? PropertyDelete : PropertyNewValue;
                    fake.properties.erase({kOther, event.xproperty.atom});
                    selections.Handle(event);
                    break;
                }
                case 6:   // another program takes a selection from us
                    event.xselectionclear.type = SelectionClear;
                    event.xselectionclear.window = ours;
                    event.xselectionclear.selection = script.Byte() & 1 ? XA_PRIMARY : s.atoms.clipboard;
                    if (script.Byte() & 1)
                        fake.owners[event.xselectionclear.selection] = kOther;
                    selections.Handle(event);
                    break;
                case 7:   // the other program's window goes
                    event.xdestroywindow.type = DestroyNotify;
                    event.xdestroywindow.window = kOther;
                    selections.Handle(event);
                    break;
                case 8:   // the owner changes
                    fake.owners[script.Byte() & 1 ? XA_PRIMARY : s.atoms.clipboard] = script.Byte() & 1 ? kOther : None;
                    break;
                case 9:
                    selections.UntilNextDeadline();
                    selections.Expire();
                    break;
            }
        }
    }
    // Every read ended, exactly once, within its bound.
    for (Reader& reader : readers) {
        Check(reader.waiter->Wait(0));
        SelectionResult result = reader.waiter->Take();
        if (result.outcome == SelectionResult::Outcome::Text)
            Check(result.text.size() <= reader.maxBytes * 2);   // STRING grows to UTF-8
    }
    state.reset();
    sFake = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Script script(data, size);
    Run(script);
    return 0;
}
