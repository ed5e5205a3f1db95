/* Listens on the root window for start-up notification messages, as a launcher does: collects
   the 20-byte pieces of _NET_STARTUP_INFO_BEGIN and _NET_STARTUP_INFO per sending window until
   the NUL, then prints "WINDOW MESSAGE" (window in decimal) and exits 0. Prints "ready" once it
   listens. Usage: startup_listener */
#include <stdio.h>
#include <string.h>

#include <X11/Xlib.h>

int main(void)
{
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "startup_listener: cannot open the display\n");
        return 1;
    }
    Window root = DefaultRootWindow(display);
    Atom begin = XInternAtom(display, "_NET_STARTUP_INFO_BEGIN", False);
    Atom more = XInternAtom(display, "_NET_STARTUP_INFO", False);
    XSelectInput(display, root, PropertyChangeMask);
    XSync(display, False);
    printf("ready\n");
    fflush(stdout);

    char message[4096];
    size_t length = 0;
    Window sender = None;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != ClientMessage || event.xclient.format != 8)
            continue;
        if (event.xclient.message_type == begin) {
            sender = event.xclient.window;
            length = 0;
        } else if (event.xclient.message_type != more || event.xclient.window != sender) {
            continue;
        }
        for (int i = 0; i < 20; i++) {
            char c = event.xclient.data.b[i];
            if (c == '\0') {
                message[length] = '\0';
                printf("%lu %s\n", (unsigned long)sender, message);
                fflush(stdout);
                XCloseDisplay(display);
                return 0;
            }
            if (length + 1 < sizeof(message))
                message[length++] = c;
        }
    }
}
