// The floor for presenting a whole 751 x 411 window on Wayland alone (WaylandPresentFloor.h):
// prints the median and the fastest of many frames, a pause after each so that the compositor
// has shown the last (run it inside bench/display/sway.py).
//
//   wl_present_floor [rounds] [pause-ms]
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "WaylandPresentFloor.h"

static double now_us(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

static int by_value(const void* a, const void* b)
{
    double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 500;
    int pause = argc > 2 ? atoi(argv[2]) : 10;
    struct PresentFloor* floor = present_floor_open(751, 411);
    if (floor == NULL || rounds <= 0) {
        fprintf(stderr, "wl_present_floor: needs a Wayland compositor with wl_shm and xdg-shell (WAYLAND_DISPLAY)\n");
        return 2;
    }
    double* times = malloc(sizeof(double) * rounds);
    for (int i = 0; i < rounds; i++) {
        double start = now_us();
        if (!present_floor_frame(floor, 0, 0, 751, 411)) {
            fprintf(stderr, "wl_present_floor: the connection failed\n");
            return 1;
        }
        times[i] = now_us() - start;
        usleep(pause * 1000);
    }
    qsort(times, rounds, sizeof(double), by_value);
    printf("attach + damage_buffer + commit + round trip of 751 x 411: median %.1f us, fastest %.1f us (%d rounds)\n",
        times[rounds / 2], times[0], rounds);
    present_floor_close(floor);
    return 0;
}
