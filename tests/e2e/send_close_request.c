/* Asks an X11 window to close as its close box would: a WM_DELETE_WINDOW client message, or with
   --window-manager a _NET_CLOSE_WINDOW request to the window manager, which then asks the window
   if it offers closing it (as its title bar's close button does).
   Usage: send_close_request [--window-manager] WINDOW-ID (decimal or 0x hex). Exit status 0 when
   sent. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <X11/Xlib.h>

int main(int argc, char** argv)
{
    int throughManager = argc == 3 && strcmp(argv[1], "--window-manager") == 0;
    if (argc != 2 && !throughManager) {
        fprintf(stderr, "usage: %s [--window-manager] WINDOW-ID\n", argv[0]);
        return 2;
    }
    const char* text = argv[argc - 1];
    char* end = NULL;
    unsigned long id = strtoul(text, &end, 0);
    if (end == text || *end != '\0' || id == 0) {
        fprintf(stderr, "%s: not a window id: %s\n", argv[0], text);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "%s: cannot open the display\n", argv[0]);
        return 1;
    }
    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = (Window)id;
    event.xclient.format = 32;
    Status sent;
    if (throughManager) {
        event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = 2; /* from a pager: the user asked */
        sent = XSendEvent(display, DefaultRootWindow(display), False,
            SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        sent = XSendEvent(display, (Window)id, False, NoEventMask, &event);
    }
    XSync(display, False);
    XCloseDisplay(display);
    return sent != 0 ? 0 : 1;
}
