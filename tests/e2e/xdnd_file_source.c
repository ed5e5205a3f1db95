/* Another program dragging files onto a window by XDND version 5, as a file manager does: it
 * owns XdndSelection, sends XdndEnter and XdndPosition at a root point to the window under it
 * that carries XdndAware, drops once the status accepts, serves text/uri-list (the URIs given,
 * CRLF after each) and waits for XdndFinished. It prints one line for each answer:
 *   aware VERSION / status ACCEPT ACTION / finished ACCEPTED ACTION / refused (no status accepted)
 * and exits 0 once the drop is finished, 1 when the target refused it, 2 on a timeout or error.
 * With -t TYPE it offers that type instead of text/uri-list (and serves the URIs as it).
 *   xdnd_file_source [-t TYPE] X Y URI...
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static Display* d;
static Window self;
static Atom aAware, aEnter, aPosition, aStatus, aLeave, aDrop, aFinished, aSelection, aCopy, aUriList;

static long long now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

/* The next event within the deadline; 0 when none came. */
static int next_event(XEvent* e, long long deadline)
{
    while (!XPending(d)) {
        long long left = deadline - now_ms();
        if (left <= 0)
            return 0;
        struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, (int)left);
    }
    XNextEvent(d, e);
    return 1;
}

static void send(Window to, Atom type, long l1, long l2, long l3, long l4)
{
    XEvent e;
    memset(&e, 0, sizeof e);
    e.xclient.type = ClientMessage;
    e.xclient.window = to;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)self;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(d, to, False, NoEventMask, &e);
    XFlush(d);
}

/* The window under the root point that carries XdndAware, walking down through frames. */
static Window find_target(int x, int y, long* version)
{
    Window current = DefaultRootWindow(d), child = None;
    int tx, ty;
    for (int depth = 0; depth < 32; depth++) {
        if (!XTranslateCoordinates(d, DefaultRootWindow(d), current, x, y, &tx, &ty, &child) || child == None)
            return None;
        current = child;
        Atom type;
        int format;
        unsigned long count, after;
        unsigned char* data = NULL;
        if (XGetWindowProperty(d, current, aAware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data)
                == Success && type == XA_ATOM && count == 1) {
            *version = *(long*)data;
            XFree(data);
            return current;
        }
        if (data)
            XFree(data);
    }
    return None;
}

/* The server's time now: a zero-length append to our own window comes back as a PropertyNotify. */
static Time server_time(void)
{
    XChangeProperty(d, self, XA_WM_NAME, XA_STRING, 8, PropModeAppend, (unsigned char*)"", 0);
    XEvent e;
    long long deadline = now_ms() + 5000;
    while (next_event(&e, deadline)) {
        if (e.type == PropertyNotify && e.xproperty.window == self)
            return e.xproperty.time;
    }
    return CurrentTime;
}

static void answer(const XSelectionRequestEvent* r, const char* list)
{
    XEvent reply;
    memset(&reply, 0, sizeof reply);
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = r->requestor;
    reply.xselection.selection = r->selection;
    reply.xselection.target = r->target;
    reply.xselection.time = r->time;
    reply.xselection.property = None;
    if (r->target == aUriList && r->property != None) {
        XChangeProperty(d, r->requestor, r->property, aUriList, 8, PropModeReplace, (const unsigned char*)list,
            (int)strlen(list));
        reply.xselection.property = r->property;
    }
    XSendEvent(d, r->requestor, False, NoEventMask, &reply);
    XFlush(d);
}

int main(int argc, char** argv)
{
    const char* offered = "text/uri-list";
    if (argc > 2 && strcmp(argv[1], "-t") == 0) {
        offered = argv[2];
        argc -= 2;
        argv += 2;
    }
    if (argc < 4) {
        fprintf(stderr, "usage: xdnd_file_source [-t TYPE] X Y URI...\n");
        return 2;
    }
    int x = atoi(argv[1]), y = atoi(argv[2]);
    size_t size = 1;
    for (int i = 3; i < argc; i++)
        size += strlen(argv[i]) + 2;
    char* list = calloc(1, size);
    for (int i = 3; i < argc; i++) {
        strcat(list, argv[i]);
        strcat(list, "\r\n");
    }

    d = XOpenDisplay(NULL);
    if (d == NULL) {
        fprintf(stderr, "no display\n");
        return 2;
    }
    aAware = XInternAtom(d, "XdndAware", False);
    aEnter = XInternAtom(d, "XdndEnter", False);
    aPosition = XInternAtom(d, "XdndPosition", False);
    aStatus = XInternAtom(d, "XdndStatus", False);
    aLeave = XInternAtom(d, "XdndLeave", False);
    aDrop = XInternAtom(d, "XdndDrop", False);
    aFinished = XInternAtom(d, "XdndFinished", False);
    aSelection = XInternAtom(d, "XdndSelection", False);
    aCopy = XInternAtom(d, "XdndActionCopy", False);
    aUriList = XInternAtom(d, offered, False);

    XSetWindowAttributes attributes;
    memset(&attributes, 0, sizeof attributes);
    attributes.override_redirect = True;
    attributes.event_mask = PropertyChangeMask;
    self = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, CopyFromParent, InputOutput, CopyFromParent,
        CWOverrideRedirect | CWEventMask, &attributes);
    XMapWindow(d, self);
    Time t0 = server_time();
    XSetSelectionOwner(d, aSelection, self, t0);
    if (XGetSelectionOwner(d, aSelection) != self) {
        fprintf(stderr, "cannot own XdndSelection\n");
        return 2;
    }

    long version = 0;
    Window target = find_target(x, y, &version);
    if (target == None) {
        printf("no target\n");
        return 2;
    }
    printf("aware %ld\n", version);
    fflush(stdout);
    long v = version < 5 ? version : 5;
    send(target, aEnter, v << 24, (long)aUriList, 0, 0);
    send(target, aPosition, 0, ((long)(x & 0xffff) << 16) | (y & 0xffff), (long)t0, (long)aCopy);

    int dropped = 0, status = 2;
    long long deadline = now_ms() + 20000;
    XEvent e;
    while (next_event(&e, deadline)) {
        if (e.type == SelectionRequest) {
            answer(&e.xselectionrequest, list);
        } else if (e.type == ClientMessage && e.xclient.message_type == aStatus && !dropped) {
            long accept = e.xclient.data.l[1] & 1;
            printf("status %ld %s\n", accept, e.xclient.data.l[4] == (long)aCopy ? "copy" : "none");
            fflush(stdout);
            if (!accept) {
                send(target, aLeave, 0, 0, 0, 0);
                printf("refused\n");
                status = 1;
                break;
            }
            send(target, aDrop, 0, (long)t0, 0, 0);
            dropped = 1;
        } else if (e.type == ClientMessage && e.xclient.message_type == aFinished) {
            long accepted = e.xclient.data.l[1] & 1;
            printf("finished %ld %s\n", accepted, e.xclient.data.l[2] == (long)aCopy ? "copy" : "none");
            status = accepted ? 0 : 1;
            break;
        }
    }
    if (status == 2)
        printf("timeout\n");
    fflush(stdout);
    XCloseDisplay(d);
    free(list);
    return status;
}
