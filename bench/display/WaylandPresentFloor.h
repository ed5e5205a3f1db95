// The floor for presenting a window on Wayland: a toplevel of its own on a connection of its
// own, two wl_shm buffers, and per frame a changed pixel, attach, damage_buffer of the area,
// commit, and a round trip (the compositor has taken the frame, as XSync says of a put).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct PresentFloor;

// Null when no compositor with wl_shm and xdg-shell answers (WAYLAND_DISPLAY).
struct PresentFloor* present_floor_open(int32_t width, int32_t height);
// One frame of the area; 0 when the connection failed.
int present_floor_frame(struct PresentFloor* floor, int32_t x, int32_t y, int32_t width, int32_t height);
void present_floor_close(struct PresentFloor* floor);

#ifdef __cplusplus
}
#endif
