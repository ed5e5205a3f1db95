// The bare wl_shm present: see WaylandPresentFloor.h.
#define _GNU_SOURCE
#include "WaylandPresentFloor.h"

#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <wayland-client.h>

#include "xdg-shell-client-protocol.h"

// Shows a plain xdg-shell window and presents frames to it with as little work as the protocol
// allows, as a lower bound for other presents. present_floor_open connects, makes two buffers in
// one shared mapping and waits for the first configure before it shows a frame. Each
// present_floor_frame then takes the buffers in turn, waits until the compositor has released the
// one it needs, changes one pixel, commits and makes a round trip. Events are handled only while
// these functions dispatch them.
struct FloorBuffer {
    struct wl_buffer* buffer;
    uint8_t* data;
    int busy;
};

// Starts zeroed, and present_floor_close takes a null pointer to mean "not made yet", so it can
// clean up after open stops at any stage past the connection.
struct PresentFloor {
    struct wl_display* display;
    struct wl_compositor* compositor;
    struct wl_shm* shm;
    struct xdg_wm_base* shell;
    struct wl_surface* surface;
    struct xdg_surface* xdg;
    struct xdg_toplevel* toplevel;
    int configured;
    int32_t width, height;
    // Bytes in one buffer; the mapping holds two.
    size_t size;
    struct FloorBuffer buffers[2];
    unsigned frame;
};

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    struct PresentFloor* f = data;
    // Version 4 is the first whose surfaces accept wl_surface_damage_buffer, which
    // present_floor_frame uses.
    if (strcmp(interface, wl_compositor_interface.name) == 0)
        f->compositor = wl_registry_bind(registry, name, &wl_compositor_interface, 4);
    else if (strcmp(interface, wl_shm_interface.name) == 0)
        f->shm = wl_registry_bind(registry, name, &wl_shm_interface, 1);
    else if (strcmp(interface, xdg_wm_base_interface.name) == 0)
        f->shell = wl_registry_bind(registry, name, &xdg_wm_base_interface, 1);
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {}
static const struct wl_registry_listener registry_listener = {global, global_remove};

static void ping(void* data, struct xdg_wm_base* shell, uint32_t serial) { xdg_wm_base_pong(shell, serial); }
static const struct xdg_wm_base_listener shell_listener = {ping};

// xdg-shell forbids attaching a buffer before the first configure is acknowledged; the flag ends
// the wait in present_floor_open.
static void configure(void* data, struct xdg_surface* xdg, uint32_t serial)
{
    struct PresentFloor* f = data;
    xdg_surface_ack_configure(xdg, serial);
    f->configured = 1;
}
static const struct xdg_surface_listener surface_listener = {configure};

static void toplevel_configure(void* data, struct xdg_toplevel* t, int32_t w, int32_t h, struct wl_array* states) {}
static void toplevel_close(void* data, struct xdg_toplevel* t) {}
// Bound at version 1: the later events never come.
static const struct xdg_toplevel_listener toplevel_listener = {.configure = toplevel_configure, .close = toplevel_close};

// The listener's data is the single FloorBuffer, so a release frees that one and leaves the other
// as it is.
static void release(void* data, struct wl_buffer* buffer) { ((struct FloorBuffer*)data)->busy = 0; }
static const struct wl_buffer_listener buffer_listener = {release};

struct PresentFloor* present_floor_open(int32_t width, int32_t height)
{
    struct PresentFloor* f = calloc(1, sizeof(*f));
    f->display = wl_display_connect(NULL);
    if (f->display == NULL) {
        free(f);
        return NULL;
    }
    struct wl_registry* registry = wl_display_get_registry(f->display);
    wl_registry_add_listener(registry, &registry_listener, f);
    wl_display_roundtrip(f->display);
    if (f->compositor == NULL || f->shm == NULL || f->shell == NULL) {
        present_floor_close(f);
        return NULL;
    }
    xdg_wm_base_add_listener(f->shell, &shell_listener, f);
    f->width = width;
    f->height = height;
    // The cast comes first so that the product is computed as size_t. For 751 x 411 it is 1234644
    // bytes, which is also where the second buffer starts.
    f->size = (size_t)width * 4 * height;
    int fd = memfd_create("present-floor", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, (off_t)(2 * f->size)) != 0) {
        present_floor_close(f);
        return NULL;
    }
    uint8_t* data = mmap(NULL, 2 * f->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    struct wl_shm_pool* pool = wl_shm_create_pool(f->shm, fd, (int32_t)(2 * f->size));
    for (int i = 0; i < 2; i++) {
        f->buffers[i].data = data + i * f->size;
        memset(f->buffers[i].data, 0xC0, f->size);
        f->buffers[i].buffer = wl_shm_pool_create_buffer(pool, (int32_t)(i * f->size), width, height, width * 4,
            WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(f->buffers[i].buffer, &buffer_listener, &f->buffers[i]);
    }
    wl_shm_pool_destroy(pool);
    close(fd);
    f->surface = wl_compositor_create_surface(f->compositor);
    f->xdg = xdg_wm_base_get_xdg_surface(f->shell, f->surface);
    xdg_surface_add_listener(f->xdg, &surface_listener, f);
    f->toplevel = xdg_surface_get_toplevel(f->xdg);
    xdg_toplevel_add_listener(f->toplevel, &toplevel_listener, f);
    xdg_toplevel_set_title(f->toplevel, "present floor");
    xdg_toplevel_set_min_size(f->toplevel, width, height);
    xdg_toplevel_set_max_size(f->toplevel, width, height);
    // A commit with no buffer attached asks the compositor for the first configure; without it the
    // loop below would wait for nothing.
    wl_surface_commit(f->surface);
    while (!f->configured)
        if (wl_display_dispatch(f->display) < 0) {
            present_floor_close(f);
            return NULL;
        }
    // Uses up frame 0, so the cost of mapping the window falls outside the caller's timing and its
    // first own frame goes to buffers[1].
    present_floor_frame(f, 0, 0, width, height);   // mapped
    return f;
}

// Gives 1 once the compositor has handled the commit, 0 when the connection fails. The rectangle
// must lie inside the window and its width must not be 0, as it is a divisor below.
int present_floor_frame(struct PresentFloor* f, int32_t x, int32_t y, int32_t width, int32_t height)
{
    struct FloorBuffer* b = &f->buffers[f->frame % 2];
    while (b->busy)   // the compositor still reads it
        if (wl_display_dispatch(f->display) < 0)
            return 0;
    // The changed byte moves along the rectangle's top row and wraps at its width, so it stays
    // inside the damage. For x 180, y 100, width 400 and frame 1 in a 751 wide window it is (75100
    // + 180 + 1) * 4 = 301124.
    b->data[((size_t)y * f->width + x + f->frame % (unsigned)width) * 4] ^= 0xFF;   // not the same frame twice
    f->frame++;
    wl_surface_attach(f->surface, b->buffer, 0, 0);
    wl_surface_damage_buffer(f->surface, x, y, width, height);
    wl_surface_commit(f->surface);
    // Must come before the round trip, which may already deliver the release; set afterwards, it
    // would wipe that out and a later frame would wait for a release that has passed.
    b->busy = 1;
    return wl_display_roundtrip(f->display) >= 0;
}

void present_floor_close(struct PresentFloor* f)
{
    if (f == NULL)
        return;
    for (int i = 0; i < 2; i++)
        if (f->buffers[i].buffer != NULL)
            wl_buffer_destroy(f->buffers[i].buffer);
    // buffers[0].data is the start of the mapping, so this one call unmaps both buffers.
    if (f->buffers[0].data != NULL)
        munmap(f->buffers[0].data, 2 * f->size);
    // The order matters: xdg-shell wants the toplevel gone before its xdg_surface, and that before
    // the wl_surface.
    if (f->toplevel != NULL)
        xdg_toplevel_destroy(f->toplevel);
    if (f->xdg != NULL)
        xdg_surface_destroy(f->xdg);
    if (f->surface != NULL)
        wl_surface_destroy(f->surface);
    wl_display_disconnect(f->display);
    free(f);
}
