// What a paste of another program's text costs the window: the peak of resident memory above
// where it stood, per byte the owner offered and per byte that landed, and the time until it
// landed. On a private Xvfb, against a scripted owner: into a text field (which takes 64 KiB)
// and into a text view without a limit, by INCR and in one piece.
// Usage: paste_memory [megabytes for the field, default 60] [megabytes for the view, default 8]
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <memory>
#include <string>

#include <AppDefs.h>
#include <OS.h>
#include <TextControl.h>
#include <TextView.h>
#include <Window.h>

#include "IncrOwner.h"
#include "PrivateXvfb.h"
#include "display/DisplayServer.h"

using namespace kit::display;
using namespace kit::display::testing;

namespace {

// kB from /proc/self/status.
long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, strlen(field), field) == 0)
            return atol(line.c_str() + strlen(field) + 1);
    }
    return -1;
}

void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::string Offer(size_t size)
{
    const std::string pattern = "書体 Glyphwise sample text ";
    std::string text;
    text.reserve(size);
    while (text.size() + pattern.size() <= size)
        text += pattern;
    text.append(size - text.size(), 'x');
    return text;
}

int32 Length(BWindow* window, BTextView* view)
{
    window->Lock();
    int32 length = view->TextLength();
    window->Unlock();
    return length;
}

bool Pasting(BWindow* window, BTextView* view)
{
    window->Lock();
    bool pasting = view->IsPasting();
    window->Unlock();
    return pasting;
}

void Measure(const char* what, const std::string& display, BWindow* window, BTextView* view, size_t size,
    size_t chunk)
{
    std::string offered = Offer(size);
    IncrOwner owner(std::move(offered), chunk);
    if (!owner.Start(display)) {
        fprintf(stderr, "the owner could not take the clipboard\n");
        exit(1);
    }
    window->Lock();
    view->SetText("");
    window->Unlock();
    DisplayServer::Shared()->Sync();
    ResetPeak();
    const long before = StatusKb("VmRSS:");
    const bigtime_t start = system_time();
    window->PostMessage(B_PASTE, view);
    // Landed: the paste went out and came back.
    while (!(Length(window, view) > 0 && !Pasting(window, view)))
        snooze(1000);
    const bigtime_t took = system_time() - start;
    const long peak = StatusKb("VmHWM:");
    const double landed = Length(window, view);
    const double extra = double(peak - before) * 1024;
    printf("%-36s offered %6.1f MiB, landed %9.0f bytes, %6.0f ms, peak +%7.1f MiB: %6.2f bytes per offered byte, "
           "%8.2f per landed byte\n",
        what, double(size) / (1 << 20), landed, double(took) / 1000, extra / (1 << 20), extra / double(size),
        extra / landed);
}

} // namespace

int main(int argc, char** argv)
{
    const size_t fieldMiB = argc > 1 ? size_t(atol(argv[1])) : 60;
    const size_t viewMiB = argc > 2 ? size_t(atol(argv[2])) : 8;
    std::unique_ptr<PrivateXvfb> xvfb;
    if (!EnsureStarted(xvfb)) {
        fprintf(stderr, "Xvfb is not available\n");
        return 1;
    }
    setenv("DISPLAY", xvfb->Name().c_str(), 1);
    if (DisplayServer::StartShared(BackendKind::X11) != B_OK) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    auto* window = new BWindow(BRect(100, 100, 619, 459), "paste", B_TITLED_WINDOW, 0);
    auto* field = new BTextControl(BRect(10, 10, 310, 30), "textcontrol1", "Text :", "", nullptr);
    field->SetDivider(40);
    auto* view = new BTextView(BRect(10, 40, 509, 349), "view", BRect(0, 0, 499, 309), B_FOLLOW_NONE, B_WILL_DRAW);
    if (getenv("PASTE_NO_WRAP") != nullptr)
        view->SetWordWrap(false);
    window->AddChild(field);
    window->AddChild(view);
    window->Show();
    DisplayServer::Shared()->Sync();

    Measure("text field, INCR in 256 KiB parts", xvfb->Name(), window, field->TextView(), fieldMiB << 20, 256 * 1024);
    Measure("text field, one piece", xvfb->Name(), window, field->TextView(), viewMiB << 20, 0);
    Measure("text view, INCR in 256 KiB parts", xvfb->Name(), window, view, viewMiB << 20, 256 * 1024);
    Measure("text view, one piece", xvfb->Name(), window, view, viewMiB << 20, 0);

    window->Lock();
    window->Quit();
    DisplayServer::StopShared();
    return 0;
}
