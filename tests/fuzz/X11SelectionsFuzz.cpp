// The X11 selections as another program meets them, over a fake display: the fuzzer's bytes are
// a script of what the other side does (owning a selection or not, answering a conversion with
// some property, trickling INCR chunks, asking for our selections with any target and a MULTIPLE
// list of its own, deleting what we stored, going away), of the program's reads (refusing what
// is too large or cutting it, cancelled) and of time passing, and the real X11Selections code
// answers, its owners' large replies through the shared SelectionTransfers. The display is
// FakeDisplay.cpp: it defines the Xlib calls that code makes, so nothing reaches a server.
// Besides not crashing: every read ends exactly once, with no more text than it allows, what is
// stored in other programs' properties is well formed and bounded by the chunk size, every
// request hears back exactly once, and no timer of the display loop outlives the selections.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FakeX11.h"

using namespace fuzzing;

namespace {

using namespace kit::display;
using namespace kit::display::x11;

const ::Window kOther = 0x900;   // the other program's window

// A read of the program: it hands its result to a waiter or to a callback that counts.
struct Reader {
    std::shared_ptr<SelectionRead> read;
    std::shared_ptr<SelectionWaiter> waiter;
    std::shared_ptr<std::vector<SelectionResult>> results;
    size_t maxBytes = 0;
    bool cuts = false;
};

void CheckResult(const Reader& reader, const SelectionResult& result)
{
    // The limit holds for the text, STRING grown to UTF-8 included.
    if (result.outcome == SelectionResult::Outcome::Text)
        Check(result.text.size() <= reader.maxBytes);
    Check(!result.cut || (reader.cuts && result.outcome == SelectionResult::Outcome::Text));
}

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

// Who the read's selection belongs to: the other program, or whoever owns it now.
void SomeOwner(Script& script, FakeDisplay& fake, Atom selection, ::Window ours)
{
    if (script.Byte() % 2 == 0 && fake.owners[selection] != ours)
        fake.owners[selection] = kOther;
}

void Run(Script& script)
{
    FakeDisplay fake;
    sFake = &fake;
    std::vector<Reader> readers;
    {
        FakeConnection connection;
        X11State& s = *connection.state;
        X11Selections selections(s, *connection.transfers);
        ::Window ours = fake.nextWindow - 1;
        for (int step = 0; step < 256 && script.More(); step++) {
            XEvent event{};
            std::vector<Event> out;
            switch (script.Byte() % 12) {
                case 0: {   // the program reads a selection, owned by the other program or not
                    uint8_t who = script.Byte() % 4;
                    SelectionKind kind = who & 1 ? SelectionKind::Primary : SelectionKind::Clipboard;
                    Atom atom = kind == SelectionKind::Primary ? XA_PRIMARY : s.atoms.clipboard;
                    if (who < 2 && fake.owners[atom] != ours)
                        fake.owners[atom] = kOther;
                    Reader reader;
                    reader.maxBytes = 1 + script.Short() * 4u;
                    reader.waiter = std::make_shared<SelectionWaiter>();
                    reader.read = std::make_shared<SelectionRead>(kind, reader.waiter, kSelectionStepTimeout,
                        reader.maxBytes);
                    readers.push_back(reader);
                    selections.Read(ReadSelectionRequest{reader.read});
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
                    connection.Dispatch(event, selections, nullptr, out);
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
                    connection.Dispatch(event, selections, nullptr, out);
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
                    int before = fake.notifications;
                    connection.Dispatch(event, selections, nullptr, out);
                    // Our own text converts at once: the requestor hears back once, served or not.
                    Check(fake.notifications - before == (event.xselectionrequest.owner == ours ? 1 : 0));
                    break;
                }
                case 5: {   // the other program deletes a property we stored (the next chunk, please)
                    event.xproperty.type = PropertyNotify;
                    event.xproperty.window = kOther;
                    event.xproperty.atom = SomeAtom(script, s);
                    event.xproperty.state = script.Byte() & 1 ? PropertyDelete : PropertyNewValue;
                    fake.properties.erase({kOther, event.xproperty.atom});
                    connection.Dispatch(event, selections, nullptr, out);
                    break;
                }
                case 6:   // another program takes a selection from us
                    event.xselectionclear.type = SelectionClear;
                    event.xselectionclear.window = ours;
                    event.xselectionclear.selection = script.Byte() & 1 ? XA_PRIMARY : s.atoms.clipboard;
                    if (script.Byte() & 1)
                        fake.owners[event.xselectionclear.selection] = kOther;
                    connection.Dispatch(event, selections, nullptr, out);
                    break;
                case 7:   // the other program's window goes
                    event.xdestroywindow.type = DestroyNotify;
                    event.xdestroywindow.window = kOther;
                    connection.Dispatch(event, selections, nullptr, out);
                    break;
                case 8:   // the owner changes
                    fake.owners[script.Byte() & 1 ? XA_PRIMARY : s.atoms.clipboard] = script.Byte() & 1 ? kOther : None;
                    break;
                case 9:   // time passes, from a tenth of a second to 25.6 seconds: deadlines come
                    connection.timers.Pass((1 + script.Byte()) * 100000, out);
                    break;
                case 10: {   // a read of limits of its own, whose result goes to a callback
                    SelectionKind kind = script.Byte() & 1 ? SelectionKind::Primary : SelectionKind::Clipboard;
                    SomeOwner(script, fake, kind == SelectionKind::Primary ? XA_PRIMARY : s.atoms.clipboard, ours);
                    SelectionLimits limits;
                    limits.maxBytes = 1 + script.Short() % 4096;
                    limits.cutAtLimit = script.Byte() & 1;
                    limits.stepTimeout = (1 + script.Byte() % 8) * 500000;
                    limits.totalTimeout = (1 + script.Byte() % 8) * 2000000;
                    Reader reader;
                    reader.maxBytes = limits.maxBytes;
                    reader.cuts = limits.cutAtLimit;
                    reader.results = std::make_shared<std::vector<SelectionResult>>();
                    reader.read = std::make_shared<SelectionRead>(kind, limits,
                        [results = reader.results](SelectionResult result) { results->push_back(std::move(result)); });
                    readers.push_back(reader);
                    selections.Read(ReadSelectionRequest{reader.read});
                    break;
                }
                case 11:   // the program gives up one of its reads
                    if (!readers.empty())
                        selections.Cancel(CancelSelectionReadRequest{readers[script.Byte() % readers.size()].read});
                    break;
            }
        }
    }
    // Every read ended, exactly once, within its bound.
    ResetClock();
    for (Reader& reader : readers) {
        if (reader.waiter != nullptr) {
            Check(reader.waiter->Wait(0));
            CheckResult(reader, reader.waiter->Take());
        } else {
            Check(reader.results->size() == 1);
            CheckResult(reader, reader.results->front());
        }
    }
    sFake = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Script script(data, size);
    Run(script);
    return 0;
}
