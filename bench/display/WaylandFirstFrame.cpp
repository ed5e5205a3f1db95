// Start to the first frame that shows samples, on a Wayland compositor with the wlroots screen
// copy (sway): execs a program, copies an area of the output again and again (each copy waits
// for the compositor's next frame), until the area holds enough dark pixels on a light ground
// (drawn text), and reports the time since the exec and the resident and peak memory then, as
// first_frame does on Xvfb. Run it inside bench/display/sway.py.
//
//   wl_first_frame [--area x,y,w,h] [--ink N] [--save frame.png] -- program args...
//   wl_first_frame --look MS --save screen.png -- program args...   (where does it draw?)
#include <fcntl.h>
#include <math.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <wayland-client.h>

#include "screencopy-client-protocol.h"

namespace {

// Times how long a started program takes to put readable text on a Wayland output, by looking at
// the screen itself and not at the program. main connects the ScreenCopier first, then forks the
// program and alternates Grab and Ink until enough dark pixels show, the program ends or 60 s
// pass. Grab pumps the connection's events; the static callbacks only record what the compositor
// said in fState and the size fields, and Grab acts on them. Pixel, Ink and SavePng read the last
// copy, so they need a Grab that succeeded. Memory figures come from /proc and, after the program
// ends, from wait4.
double NowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Scans /proc/PID/status for the line that starts with the field's name and a colon, so "VmRSS:
// 51200 kB" gives 51200. Gives -1 when the file can't be opened or has no such line, as for a
// process that has already exited.
long StatusKiB(pid_t pid, const char* field)
{
    char path[64];
    snprintf(path, sizeof(path), "/proc/%d/status", pid);
    FILE* f = fopen(path, "r");
    if (f == nullptr)
        return -1;
    char line[256];
    long value = -1;
    const size_t n = strlen(field);
    while (fgets(line, sizeof(line), f) != nullptr) {
        if (strncmp(line, field, n) == 0 && line[n] == ':') {
            sscanf(line + n + 1, "%ld", &value);
            break;
        }
    }
    fclose(f);
    return value;
}

struct Area {
    int x = 0, y = 0, width = 0, height = 0;   // 0 x 0: the whole output
};

// The output's pixels through zwlr_screencopy_frame_v1, into a wl_shm buffer of our own.
class ScreenCopier {
public:
    // The round trip makes the compositor's list of globals arrive, through Global, before the
    // three pointers are tested. The listeners keep this pointer, so the object must stay where it
    // is from here on.
    bool Open()
    {
        fDisplay = wl_display_connect(nullptr);
        if (fDisplay == nullptr)
            return false;
        wl_registry* registry = wl_display_get_registry(fDisplay);
        wl_registry_add_listener(registry, &kRegistry, this);
        wl_display_roundtrip(fDisplay);
        return fShm != nullptr && fOutput != nullptr && fManager != nullptr;
    }

    // One copy of the area as the compositor next shows it; false when it failed.
    bool Grab(const Area& a)
    {
        // Only the width chooses between the two requests: a width of 0 copies the whole output,
        // whatever the other numbers are. The 0 after the manager leaves the pointer's image out
        // of the copy.
        zwlr_screencopy_frame_v1* frame = a.width > 0
            ? zwlr_screencopy_manager_v1_capture_output_region(fManager, 0, fOutput, a.x, a.y, a.width, a.height)
            : zwlr_screencopy_manager_v1_capture_output(fManager, 0, fOutput);
        // Must be reset before events are dispatched, or the Ready left by the previous copy would
        // end the loop at once with old pixels.
        fState = Waiting;
        zwlr_screencopy_frame_v1_add_listener(frame, &kFrame, this);
        // Sized needs no place in this condition: the body turns it into Copying or Failed before
        // the condition is tested again.
        while (fState == Waiting || fState == Copying) {
            if (wl_display_dispatch(fDisplay) < 0)
                return false;
            if (fState == Sized) {
                if (!MakeBuffer())
                    fState = Failed;
                else {
                    // The request is only queued here; the next wl_display_dispatch sends it and
                    // then waits for the answer.
                    zwlr_screencopy_frame_v1_copy(frame, fBuffer);
                    fState = Copying;
                }
            }
        }
        zwlr_screencopy_frame_v1_destroy(frame);
        return fState == Ready;
    }

    // Rows are fStride bytes apart, which may be more than four times the width. With a stride of
    // 3200, pixel (10, 2) lies at byte 2 * 3200 + 10 * 4 = 6440. Nothing checks the range, so x
    // and y must lie within Width() and Height().
    uint32_t Pixel(int x, int y) const
    {
        return *reinterpret_cast<const uint32_t*>(fData + static_cast<size_t>(y) * fStride + x * 4);
    }
    int Width() const { return fWidth; }
    int Height() const { return fHeight; }

    // Pixels darker than mid grey, once most of the copy is light (as first_frame counts).
    int Ink() const
    {
        int dark = 0, light = 0;
        for (int y = 0; y < fHeight; y++) {
            for (int x = 0; x < fWidth; x++) {
                const uint32_t p = Pixel(x, y);
                // The weights add up to 10, so luma stays within 0 to 255. Pure red gives 765 / 10
                // = 76 and counts as dark; pure green gives 153 and counts as neither dark nor
                // light.
                const int luma = (((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10;
                dark += luma < 128;
                light += luma > 200;
            }
        }
        // A black or dark screen before the program draws would otherwise pass as a mass of ink.
        // An area of 400 x 74 has 29600 pixels, so at least 14800 must be light before the dark
        // ones count.
        return light * 2 >= fWidth * fHeight ? dark : 0;
    }

    bool SavePng(const char* path) const
    {
        FILE* f = fopen(path, "wb");
        if (f == nullptr)
            return false;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng reports errors by jumping back to this point, so a failed write ends here with
        // whatever part of the file was already written.
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            fclose(f);
            return false;
        }
        png_init_io(png, f);
        png_set_IHDR(png, info, fWidth, fHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
            PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row(fWidth * 3);
        for (int y = 0; y < fHeight; y++) {
            for (int x = 0; x < fWidth; x++) {
                const uint32_t p = Pixel(x, y);
                // PNG wants the bytes as red, green, blue, while the pixel holds blue lowest; its
                // top byte is dropped.
                row[x * 3] = (p >> 16) & 0xFF;
                row[x * 3 + 1] = (p >> 8) & 0xFF;
                row[x * 3 + 2] = p & 0xFF;
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return true;
    }

private:
    enum State { Waiting, Sized, Copying, Ready, Failed };

    // Keeps one buffer across copies and replaces it only when the stride or height changes, so
    // the polling loop in main doesn't map new memory for each copy. A false return makes Grab
    // fail.
    bool MakeBuffer()
    {
        if (fBuffer != nullptr && fOfferedStride == fStride && fOfferedHeight == fHeight)
            return true;
        if (fBuffer != nullptr) {
            wl_buffer_destroy(fBuffer);
            munmap(fData, fSize);
            fBuffer = nullptr;
        }
        fStride = fOfferedStride;
        fSize = static_cast<size_t>(fStride) * fHeight;
        int fd = memfd_create("first-frame-copy", MFD_CLOEXEC);
        // A new memfd is empty; it needs its full size before the mapping is touched or the
        // compositor makes a pool of it.
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(fSize)) != 0)
            return false;
        fData = static_cast<uint8_t*>(mmap(nullptr, fSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        wl_shm_pool* pool = wl_shm_create_pool(fShm, fd, static_cast<int32_t>(fSize));
        fBuffer = wl_shm_pool_create_buffer(pool, 0, fWidth, fHeight, fStride, fFormat);
        // The buffer keeps the pool's memory alive on the compositor's side, and the mapping
        // outlives the descriptor, so both can go now.
        wl_shm_pool_destroy(pool);
        close(fd);
        fOfferedHeight = fHeight;
        return fData != MAP_FAILED;
    }

    // Binds version 1 of each interface. The first output announced is kept and later ones are
    // passed over, so with several outputs the copies come from that one.
    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
    {
        auto* self = static_cast<ScreenCopier*>(data);
        if (strcmp(interface, wl_shm_interface.name) == 0)
            self->fShm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
        else if (strcmp(interface, wl_output_interface.name) == 0 && self->fOutput == nullptr)
            self->fOutput = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
        else if (strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0)
            self->fManager = static_cast<zwlr_screencopy_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, 1));
    }
    static void GlobalRemove(void*, wl_registry*, uint32_t) {}
    // The compositor dictates format, size and stride, and the buffer must match them. They are
    // only noted here; Grab makes the buffer after the dispatch returns.
    static void FrameBuffer(void* data, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t width, uint32_t height,
        uint32_t stride)
    {
        auto* self = static_cast<ScreenCopier*>(data);
        self->fFormat = format;
        self->fWidth = static_cast<int>(width);
        self->fHeight = static_cast<int>(height);
        self->fOfferedStride = static_cast<int>(stride);
        self->fState = Sized;
    }
    static void FrameFlags(void*, zwlr_screencopy_frame_v1*, uint32_t) {}
    static void FrameReady(void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t)
    {
        static_cast<ScreenCopier*>(data)->fState = Ready;
    }
    static void FrameFailed(void* data, zwlr_screencopy_frame_v1*) { static_cast<ScreenCopier*>(data)->fState = Failed; }

    static constexpr wl_registry_listener kRegistry = {Global, GlobalRemove};
    // Four handlers are enough because the manager is bound at version 1; the frame's other events
    // belong to later versions.
    static constexpr zwlr_screencopy_frame_v1_listener kFrame = {FrameBuffer, FrameFlags, FrameReady, FrameFailed};

    wl_display* fDisplay = nullptr;
    wl_shm* fShm = nullptr;
    wl_output* fOutput = nullptr;
    zwlr_screencopy_manager_v1* fManager = nullptr;
    wl_buffer* fBuffer = nullptr;
    uint8_t* fData = nullptr;
    size_t fSize = 0;
    uint32_t fFormat = 0;
    // fStride and fOfferedHeight describe the buffer in use; fOfferedStride, fWidth and fHeight
    // describe the compositor's latest offer. MakeBuffer compares the two sets.
    int fWidth = 0, fHeight = 0, fStride = 0, fOfferedStride = 0, fOfferedHeight = 0;
    State fState = Waiting;
};

pid_t Spawn(char** argv)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // Survives the exec, so the program gets SIGTERM if the benchmark dies first.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        unsetenv("DISPLAY");   // nothing falls back to X11 unnoticed
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv);
        // Reached only when execvp fails. _exit skips the parent's exit handlers and buffered
        // output, which the fork copied.
        _exit(127);
    }
    return pid;
}

} // namespace

int main(int argc, char** argv)
{
    Area area;
    int ink = 400, look = 0;
    const char* save = nullptr;
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; i++) {
        if (strcmp(argv[i], "--area") == 0 && i + 1 < argc)
            sscanf(argv[++i], "%d,%d,%d,%d", &area.x, &area.y, &area.width, &area.height);
        else if (strcmp(argv[i], "--ink") == 0 && i + 1 < argc)
            ink = atoi(argv[++i]);
        else if (strcmp(argv[i], "--look") == 0 && i + 1 < argc)
            look = atoi(argv[++i]);
        else if (strcmp(argv[i], "--save") == 0 && i + 1 < argc)
            save = argv[++i];
    }
    // Without "--" i ends at argc, and with "--" as the last argument i + 1 equals argc; both mean
    // there is no program to run.
    if (i + 1 >= argc) {
        fprintf(stderr, "usage: wl_first_frame [--area x,y,w,h] [--ink N] [--save f.png] -- program...\n");
        return 2;
    }
    ScreenCopier screen;
    if (!screen.Open()) {
        fprintf(stderr, "wl_first_frame: no compositor with wl_shm, an output and the wlroots screen copy\n");
        return 2;
    }

    // Taken after the connection is open and before the fork, so the figure includes fork and exec
    // but not the setup of the screen copy.
    const double start = NowMs();
    const pid_t pid = Spawn(argv + i + 1);
    if (look > 0) {
        usleep(static_cast<useconds_t>(look) * 1000);
        screen.Grab(Area{});
        if (save != nullptr)
            screen.SavePng(save);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return 0;
    }
    double frame = -1;
    while (NowMs() - start < 60000) {
        if (!screen.Grab(area)) {
            fprintf(stderr, "wl_first_frame: the screen copy failed\n");
            kill(pid, SIGKILL);
            return 1;
        }
        if (screen.Ink() >= ink) {
            frame = NowMs() - start;
            break;
        }
        int status;
        // Returns 0 while the program runs. Once it returns pid the process has been reaped, so
        // there is nothing left to kill.
        if (waitpid(pid, &status, WNOHANG) == pid) {
            fprintf(stderr, "wl_first_frame: %s ended before its first frame\n", argv[i + 1]);
            return 1;
        }
    }
    // Read before the PNG is written, so that the figures stay close to the moment of the frame.
    const long rss = StatusKiB(pid, "VmRSS"), hwm = StatusKiB(pid, "VmHWM");
    if (save != nullptr)
        screen.SavePng(save);
    if (frame < 0) {
        fprintf(stderr, "wl_first_frame: no samples on screen after 60 s\n");
        kill(pid, SIGKILL);
        return 1;
    }
    printf("first frame: %.1f ms; resident %.1f MiB, peak %.1f MiB\n", frame, rss / 1024.0, hwm / 1024.0);
    // Puts the first line out before the wait, which lasts as long as the program takes to end.
    fflush(stdout);
    kill(pid, SIGTERM);
    int status;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    // Linux gives ru_maxrss in KiB. It covers the program's whole life, its shutdown included, so
    // it can exceed the peak printed above.
    printf("peak (wait4): %.1f MiB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
