// Start to the first frame that shows samples, on a private Xvfb: execs a program, polls the
// screen (XShmGetImage every 2 ms) until an area of it holds enough dark pixels (drawn text),
// and reports the time since the exec, the resident and peak memory then (/proc), and the peak
// that wait4 reports once the program is stopped. With --passes, it first turns the wheel
// over the area through the whole list (down, then up, ...), one notch at a time, each once
// the screen has answered the last, and reports the memory after every pass: the resident and
// the peak of that pass alone (the peak is reset before each, /proc/<pid>/clear_refs). With
// --fast, the notches come in bursts of ten, 1 ms apart, whether the screen answered or not.
//
//   first_frame [--area x,y,w,h] [--ink N] [--passes N] [--fast] [--save frame.png] -- program args...
//   first_frame --look MS --save screen.png -- program args...   (where does it draw?)
//
// The area is in screen pixels (the screen is 1280 x 1024); --save writes the screen as it was
// when the frame was taken, so one can see that what was timed is samples.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <math.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;

double NowMs()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void SleepMs(double ms)
{
    timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(fmod(ms, 1000.0) * 1e6)};
    nanosleep(&t, nullptr);
}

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

// Xvfb on a free display number, tied to our life; returns the display name.
std::string StartXvfb(pid_t* pid)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    *pid = fork();
    if (*pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        const std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
            static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    pollfd p{fds[0], POLLIN, 0};
    while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number.push_back(c);
    close(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

struct Area {
    int x = 0, y = 0, width = kScreenWidth, height = kScreenHeight;
};

class ScreenGrabber {
public:
    bool Open(const std::string& name)
    {
        fDisplay = XOpenDisplay(name.c_str());
        if (fDisplay == nullptr || !XShmQueryExtension(fDisplay))
            return false;
        const int screen = DefaultScreen(fDisplay);
        fImage = XShmCreateImage(fDisplay, DefaultVisual(fDisplay, screen), DefaultDepth(fDisplay, screen),
            ZPixmap, nullptr, &fShm, kScreenWidth, kScreenHeight);
        if (fImage == nullptr)
            return false;
        fShm.shmid = shmget(IPC_PRIVATE, fImage->bytes_per_line * fImage->height, IPC_CREAT | 0600);
        fShm.shmaddr = fImage->data = static_cast<char*>(shmat(fShm.shmid, nullptr, 0));
        fShm.readOnly = False;
        XShmAttach(fDisplay, &fShm);
        XSync(fDisplay, False);
        shmctl(fShm.shmid, IPC_RMID, nullptr);   // gone once both sides detach
        return true;
    }
    void Grab() { XShmGetImage(fDisplay, DefaultRootWindow(fDisplay), fImage, 0, 0, AllPlanes); }
    uint32_t Pixel(int x, int y) const
    {
        return *reinterpret_cast<const uint32_t*>(fImage->data + y * fImage->bytes_per_line + x * 4);
    }
    // Pixels darker than mid grey, once most of the area is light: text on the light
    // background all these programs use (Xvfb's empty screen is black).
    int Ink(const Area& a) const
    {
        int dark = 0, light = 0;
        for (int y = a.y; y < a.y + a.height; y++) {
            for (int x = a.x; x < a.x + a.width; x++) {
                const uint32_t p = Pixel(x, y);
                const int luma = (((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10;
                dark += luma < 128;
                light += luma > 200;
            }
        }
        return light * 2 >= a.width * a.height ? dark : 0;
    }
    uint64_t Hash(const Area& a) const
    {
        uint64_t h = 1469598103934665603ull;
        for (int y = a.y; y < a.y + a.height; y++) {
            for (int x = a.x; x < a.x + a.width; x++)
                h = (h ^ Pixel(x, y)) * 1099511628211ull;
        }
        return h;
    }
    // One notch through the XTest extension, as xdotool sends it (a process per notch would
    // cost more than the notch). libXtst is opened at run time: only its library is needed.
    void Wheel(const Area& a, bool down)
    {
        using Motion = int (*)(Display*, int, int, int, unsigned long);
        using Button = int (*)(Display*, unsigned int, Bool, unsigned long);
        static void* library = dlopen("libXtst.so.6", RTLD_NOW);
        static Motion motion = library ? reinterpret_cast<Motion>(dlsym(library, "XTestFakeMotionEvent")) : nullptr;
        static Button button = library ? reinterpret_cast<Button>(dlsym(library, "XTestFakeButtonEvent")) : nullptr;
        if (motion == nullptr || button == nullptr) {
            fprintf(stderr, "first_frame: no libXtst.so.6\n");
            exit(2);
        }
        motion(fDisplay, 0, a.x + a.width / 2, a.y + a.height / 2, 0);
        button(fDisplay, down ? 5 : 4, True, 0);
        button(fDisplay, down ? 5 : 4, False, 0);
        XSync(fDisplay, False);
    }
    bool SavePng(const char* path) const
    {
        FILE* f = fopen(path, "wb");
        if (f == nullptr)
            return false;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        if (setjmp(png_jmpbuf(png))) {
            png_destroy_write_struct(&png, &info);
            fclose(f);
            return false;
        }
        png_init_io(png, f);
        png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
            PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row(kScreenWidth * 3);
        for (int y = 0; y < kScreenHeight; y++) {
            for (int x = 0; x < kScreenWidth; x++) {
                const uint32_t p = Pixel(x, y);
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
    Display* fDisplay = nullptr;
    XImage* fImage = nullptr;
    XShmSegmentInfo fShm{};
};

pid_t Spawn(char** argv, const std::string& display)
{
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        setenv("DISPLAY", display.c_str(), 1);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        execvp(argv[0], argv);
        _exit(127);
    }
    return pid;
}

// Turns the wheel one notch at a time until the area stops changing; false when it never did.
bool WheelThrough(ScreenGrabber& screen, const Area& area, bool down, int* notches)
{
    screen.Grab();
    uint64_t last = screen.Hash(area);
    int still = 0;
    *notches = 0;
    while (still < 3) {
        screen.Wheel(area, down);
        // The answer to a notch shows within a few frames, or a little later when it opens
        // large faces on a loaded machine; a list at its end shows nothing new, three times.
        bool changed = false;
        for (double start = NowMs(); NowMs() - start < 2000;) {
            SleepMs(1);
            screen.Grab();
            const uint64_t h = screen.Hash(area);
            if (h != last) {
                last = h;
                changed = true;
                break;
            }
        }
        still = changed ? 0 : still + 1;
        *notches += changed;
    }
    return *notches > 0;
}

// Turns the wheel in bursts of ten notches 1 ms apart, as a quick hand does, until the area
// stops changing; false when it never did.
bool WheelThroughFast(ScreenGrabber& screen, const Area& area, bool down, int* notches)
{
    screen.Grab();
    uint64_t last = screen.Hash(area);
    int still = 0;
    *notches = 0;
    while (still < 3) {
        for (int i = 0; i < 10; i++) {
            screen.Wheel(area, down);
            SleepMs(1);
        }
        *notches += 10;
        bool changed = false;
        for (double start = NowMs(); NowMs() - start < (still > 0 ? 2000 : 20);) {
            SleepMs(1);
            screen.Grab();
            const uint64_t h = screen.Hash(area);
            if (h != last) {
                last = h;
                changed = true;
                break;
            }
        }
        still = changed ? 0 : still + 1;
    }
    return *notches > 0;
}

// Starts the process's peak resident size afresh (VmHWM), so that a pass reports its own.
void ResetPeak(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof(path), "/proc/%d/clear_refs", int(pid));
    if (FILE* f = fopen(path, "w")) {
        fputs("5", f);
        fclose(f);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Area area;
    int ink = 400, passes = 0, look = 0;
    bool fast = false;
    const char* save = nullptr;
    int i = 1;
    for (; i < argc && strcmp(argv[i], "--") != 0; i++) {
        if (strcmp(argv[i], "--area") == 0 && i + 1 < argc)
            sscanf(argv[++i], "%d,%d,%d,%d", &area.x, &area.y, &area.width, &area.height);
        else if (strcmp(argv[i], "--ink") == 0 && i + 1 < argc)
            ink = atoi(argv[++i]);
        else if (strcmp(argv[i], "--passes") == 0 && i + 1 < argc)
            passes = atoi(argv[++i]);
        else if (strcmp(argv[i], "--fast") == 0)
            fast = true;
        else if (strcmp(argv[i], "--look") == 0 && i + 1 < argc)
            look = atoi(argv[++i]);
        else if (strcmp(argv[i], "--save") == 0 && i + 1 < argc)
            save = argv[++i];
    }
    if (i + 1 >= argc) {
        fprintf(stderr, "usage: first_frame [--area x,y,w,h] [--ink N] [--passes N] [--save f.png] -- program...\n");
        return 2;
    }
    pid_t xvfb = -1;
    const std::string display = StartXvfb(&xvfb);
    ScreenGrabber screen;
    if (display.empty() || !screen.Open(display)) {
        fprintf(stderr, "first_frame: no Xvfb\n");
        return 2;
    }

    const double start = NowMs();
    const pid_t pid = Spawn(argv + i + 1, display);
    double frame = -1;
    if (look > 0) {
        SleepMs(look);
        screen.Grab();
        if (save != nullptr)
            screen.SavePng(save);
        kill(pid, SIGTERM);
        return 0;
    }
    while (NowMs() - start < 60000) {
        screen.Grab();
        if (screen.Ink(area) >= ink) {
            frame = NowMs() - start;
            break;
        }
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            fprintf(stderr, "first_frame: %s ended before its first frame\n", argv[i + 1]);
            return 1;
        }
        SleepMs(2);
    }
    const long rss = StatusKiB(pid, "VmRSS"), hwm = StatusKiB(pid, "VmHWM");
    if (save != nullptr)
        screen.SavePng(save);
    if (frame < 0) {
        fprintf(stderr, "first_frame: no samples on screen after 60 s\n");
        kill(pid, SIGKILL);
        return 1;
    }
    printf("first frame: %.1f ms; resident %.1f MiB, peak %.1f MiB\n", frame, rss / 1024.0, hwm / 1024.0);
    fflush(stdout);

    for (int pass = 1; pass <= passes; pass++) {
        int notches = 0;
        const double passStart = NowMs();
        ResetPeak(pid);
        if (fast)
            WheelThroughFast(screen, area, pass % 2 == 1, &notches);
        else
            WheelThrough(screen, area, pass % 2 == 1, &notches);
        const double resident = StatusKiB(pid, "VmRSS") / 1024.0, peak = StatusKiB(pid, "VmHWM") / 1024.0;
        printf("pass %d: %d notches in %.1f s; resident %.1f MiB, peak of the pass %.1f MiB (%.1f MB above)\n",
            pass, notches, (NowMs() - passStart) / 1000, resident, peak, (peak - resident) * 1.048576);
        fflush(stdout);
    }

    kill(pid, SIGTERM);
    int status;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    printf("peak (wait4): %.1f MiB\n", usage.ru_maxrss / 1024.0);
    if (xvfb > 0) {   // never kill(-1): that would signal every process we may
        kill(xvfb, SIGTERM);
        waitpid(xvfb, &status, 0);
    }
    return 0;
}
