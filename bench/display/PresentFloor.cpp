// The floor for presenting a window on X11: XShmPutImage of a whole 751 x 411 window from a
// shared segment, then XSync, nothing else. Prints the median and the fastest of many rounds;
// compare with display_present_bench's X11 figure for the same area.
//
//   DISPLAY=:N present_floor [rounds]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

#include <algorithm>
#include <vector>

namespace {

double NowUs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? atoi(argv[1]) : 2000;
    const unsigned width = 751, height = 411;   // the main window's content area
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr || !XShmQueryExtension(display)) {
        fprintf(stderr, "present_floor: needs an X server with MIT-SHM (DISPLAY)\n");
        return 2;
    }
    const int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    GC gc = XCreateGC(display, window, 0, nullptr);

    XShmSegmentInfo shm{};
    XImage* image = XShmCreateImage(display, DefaultVisual(display, screen), DefaultDepth(display, screen), ZPixmap,
        nullptr, &shm, width, height);
    shm.shmid = shmget(IPC_PRIVATE, image->bytes_per_line * image->height, IPC_CREAT | 0600);
    shm.shmaddr = image->data = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
    shm.readOnly = False;
    XShmAttach(display, &shm);
    XSync(display, False);
    shmctl(shm.shmid, IPC_RMID, nullptr);
    memset(image->data, 0xC0, image->bytes_per_line * image->height);

    std::vector<double> times;
    times.reserve(rounds);
    for (int i = 0; i < rounds; i++) {
        image->data[(i * 4) % (image->bytes_per_line * image->height)] ^= 0xFF;   // not the same frame twice
        const double start = NowUs();
        XShmPutImage(display, window, gc, image, 0, 0, 0, 0, width, height, False);
        XSync(display, False);
        times.push_back(NowUs() - start);
    }
    std::sort(times.begin(), times.end());
    printf("XShmPutImage + XSync of %u x %u: median %.1f us, fastest %.1f us (%d rounds)\n", width, height,
        times[times.size() / 2], times.front(), rounds);
    XShmDetach(display, &shm);
    shmdt(shm.shmaddr);
    XCloseDisplay(display);
    return 0;
}
