/* A scripted input method for the seat (input-method-v2): the compositor activates it while a
 * client's text input is enabled, and it composes what it is told. Commands on standard
 * input, one a line, each answered by one line once the compositor has taken it:
 *   wait-active     "active" once a text input is enabled (at once when it already is)
 *   wait-inactive   "inactive" once none is
 *   preedit TEXT    shows TEXT as the composition, the cursor at its end: "done"
 *   commit TEXT     ends the composition and inserts TEXT: "done"
 * It ends when its input closes; killed, it leaves in the middle of whatever it composed. */
#include <errno.h>
#include <poll.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <wayland-client.h>

#include "input-method-client-protocol.h"

static struct zwp_input_method_manager_v2* manager;
static struct wl_seat* seat;
static bool active, pending_active;
static bool unavailable;
static uint32_t serial;   /* the done events so far: what a commit names */

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    if (strcmp(interface, zwp_input_method_manager_v2_interface.name) == 0)
        manager = wl_registry_bind(registry, name, &zwp_input_method_manager_v2_interface, 1);
    else if (strcmp(interface, wl_seat_interface.name) == 0 && seat == NULL)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static void activate(void* data, struct zwp_input_method_v2* im) { pending_active = true; }
static void deactivate(void* data, struct zwp_input_method_v2* im) { pending_active = false; }
static void surrounding_text(void* data, struct zwp_input_method_v2* im, const char* text, uint32_t cursor, uint32_t anchor) {}
static void text_change_cause(void* data, struct zwp_input_method_v2* im, uint32_t cause) {}
static void content_type(void* data, struct zwp_input_method_v2* im, uint32_t hint, uint32_t purpose) {}
static void done(void* data, struct zwp_input_method_v2* im)
{
    serial++;
    active = pending_active;
}
static void gone(void* data, struct zwp_input_method_v2* im) { unavailable = true; }

static const struct zwp_input_method_v2_listener im_listener = {activate, deactivate, surrounding_text,
    text_change_cause, content_type, done, gone};

static void fail(const char* why)
{
    fprintf(stderr, "input_method: %s\n", why);
    exit(1);
}

/* Reads and handles the compositor's events until cond holds or the connection ends. */
static void dispatch_until(struct wl_display* display, bool (*cond)(void))
{
    while (!cond()) {
        if (wl_display_dispatch(display) < 0)
            fail("the compositor went away");
        if (unavailable)
            fail("the seat has another input method");
    }
}

static bool is_active(void) { return active; }
static bool is_inactive(void) { return !active; }

static void answer(const char* text)
{
    printf("%s\n", text);
    fflush(stdout);
}

int main(void)
{
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL)
        fail("no Wayland compositor");
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (manager == NULL || seat == NULL)
        fail("the compositor offers no input method protocol");
    struct zwp_input_method_v2* im = zwp_input_method_manager_v2_get_input_method(manager, seat);
    zwp_input_method_v2_add_listener(im, &im_listener, NULL);
    wl_display_roundtrip(display);
    if (unavailable)
        fail("the seat has another input method");

    char line[4096];
    while (fgets(line, sizeof line, stdin) != NULL) {
        line[strcspn(line, "\n")] = '\0';
        if (strcmp(line, "wait-active") == 0) {
            dispatch_until(display, is_active);
            answer("active");
            continue;
        }
        if (strcmp(line, "wait-inactive") == 0) {
            dispatch_until(display, is_inactive);
            answer("inactive");
            continue;
        }
        if (strncmp(line, "preedit ", 8) == 0) {
            const char* text = line + 8;
            zwp_input_method_v2_set_preedit_string(im, text, (int32_t)strlen(text), (int32_t)strlen(text));
        } else if (strncmp(line, "commit ", 7) == 0) {
            zwp_input_method_v2_commit_string(im, line + 7);
        } else {
            fail("unknown command");
        }
        zwp_input_method_v2_commit(im, serial);
        if (wl_display_roundtrip(display) < 0)
            fail("the compositor went away");
        answer("done");
    }
    zwp_input_method_v2_destroy(im);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
