// From the drop answer to the written file, for a 48-point sample in PNG: the program's drop
// reply (render the picture, translate it, write and type the file, on the window thread) against
// a floor that renders the same line with FreeType and HarfBuzz and writes it with libpng, and
// against hb-view writing the same line as a process. Goals: at most 1.2 x the floor and at most
// 0.3 x hb-view.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <AppDefs.h>
#include <Entry.h>
#include <Font.h>
#include <Looper.h>
#include <Message.h>
#include <StorageDefs.h>
#include <Window.h>

#include "FloorRender.h"
#include "FontView.h"
#include "Glyphwise.h"
#include "display/headless/HeadlessControl.h"

extern char** environ;

namespace headless = kit::display::headless;

namespace {

const char* const kSample = "Glyphwise For BeOS!";
const char* const kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const int kSize = 48;

// Removed at exit; kept in a buffer that outlives every static destructor.
char sScratch[64];

std::string ScratchFolder()
{
    if (sScratch[0] == '\0') {
        strcpy(sScratch, "/tmp/glyphwise-drop-bench-XXXXXX");
        if (mkdtemp(sScratch) != nullptr)
            atexit([] { std::filesystem::remove_all(sScratch); });
    }
    return sScratch;
}

// The drop target: it answers each drag with a file request and waits until the program has
// handled it (the answer to an unanswered request comes when the program is done with it).
class FileTarget : public BLooper {
public:
    FileTarget() : BLooper("file target") {}
    void MessageReceived(BMessage* message) override
    {
        if (message->what != B_SIMPLE_DATA)
            return;
        BMessage request(answer);
        BMessage handled;
        message->SendReply(&request, &handled);
        std::lock_guard<std::mutex> guard(lock);
        done++;
        changed.notify_all();
    }
    BMessage answer;
    std::mutex lock;
    std::condition_variable changed;
    int done = 0;
};

// The whole program on the headless screen, started once, showing one row in DejaVu Sans.
struct Program {
    FontApplication* app = nullptr;
    FontView* view = nullptr;
    FileTarget* target = nullptr;
    BMessage drag;
    std::string file;
    bool ok = false;

    Program()
    {
        setenv("XDG_CONFIG_HOME", ScratchFolder().c_str(), 1);
        if (headless::Start() != B_OK)
            return;
        std::atomic<FontApplication*> started{nullptr};
        std::thread([&started] {
            FontApplication* application = new FontApplication();
            myApp = application;
            started.store(application);
            application->Run();
        }).detach();
        for (int i = 0; i < 3000 && (started.load() == nullptr || headless::FindWindow("Glyphwise v0.561") == kit::display::kNoWindow); i++)
            snooze(10000);
        app = started.load();
        if (app == nullptr || !headless::WaitForIdle())
            return;
        view = app->ListView();
        BFont* dejavu = nullptr;
        for (BFont* font : app->Fonts().All()) {
            font_family family;
            font_style style;
            font->GetFamilyAndStyle(&family, &style);
            if (strcmp(family, "DejaVu Sans") == 0 && strcmp(style, "Book") == 0)
                dejavu = font;
        }
        if (dejavu == nullptr)
            return;
        FontList one{dejavu};
        view->SetFonts(one);
        view->SetText(kSample);
        view->SetTextFontSize(kSize);
        headless::WaitForIdle();

        // The drag message as a drag of this row carries it.
        BFont font(*dejavu);
        font.SetSize(kSize);
        font_height height;
        font.GetHeight(&height);
        drag.what = B_SIMPLE_DATA;
        drag.AddRect("glyphwise:rect", BRect(0, 0, font.StringWidth(kSample) + 0.5f * kSize + 2,
            height.ascent + height.descent));
        drag.AddInt32("glyphwise:font_index", 0);
        drag.AddPoint("glyphwise:edge_offset", BPoint(1, 0));

        file = ScratchFolder() + "/Glyphwise_image_clip.png";
        std::ofstream(file).close();   // the file manager makes the file before it answers
        entry_ref folder;
        get_ref_for_path(ScratchFolder().c_str(), &folder);
        target = new FileTarget();
        target->answer.what = B_COPY_TARGET;
        target->answer.AddString("be:types", B_FILE_MIME_TYPE);
        target->answer.AddString("be:filetypes", "image/png");
        target->answer.AddString("name", "Glyphwise_image_clip.png");
        target->answer.AddRef("directory", &folder);
        target->Run();
        ok = true;
    }

    // One drop: the target gets the drag and answers; back when the file is written.
    void Drop()
    {
        std::unique_lock<std::mutex> guard(target->lock);
        int before = target->done;
        BMessage message(drag);
        target->PostMessage(&message, target, view);
        target->changed.wait(guard, [&] { return target->done != before; });
    }
};

Program& TheProgram()
{
    static Program program;
    return program;
}

void BM_ProgramDropToPngFile(benchmark::State& state)
{
    Program& program = TheProgram();
    if (!program.ok) {
        state.SkipWithError("the program did not start, or DejaVu Sans is missing");
        return;
    }
    // Its diagnostic lines would cost a terminal's time; the file is what is measured.
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    for (auto _ : state)
        program.Drop();
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(null);
    close(saved);
    std::ifstream written(program.file, std::ios::binary | std::ios::ate);
    state.counters["bytes"] = double(written.tellg());
}
BENCHMARK(BM_ProgramDropToPngFile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FloorFreeTypeHarfBuzzLibpng(benchmark::State& state)
{
    std::string path = ScratchFolder() + "/floor.png";
    for (auto _ : state) {
        if (!floor_render_png(kFontPath, kSample, kSize, path)) {
            state.SkipWithError("the floor could not render");
            return;
        }
    }
    std::ifstream written(path, std::ios::binary | std::ios::ate);
    state.counters["bytes"] = double(written.tellg());
}
BENCHMARK(BM_FloorFreeTypeHarfBuzzLibpng)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HbViewProcess(benchmark::State& state)
{
    std::string path = ScratchFolder() + "/hb-view.png";
    std::string size = std::to_string(kSize), output = "--output-file=" + path;
    std::string fontSize = "--font-size=" + size;
    const char* argv[] = {"hb-view", fontSize.c_str(), "--output-format=png", output.c_str(), kFontPath,
        kSample, nullptr};
    for (auto _ : state) {
        pid_t pid;
        int status = 0;
        if (posix_spawnp(&pid, "hb-view", nullptr, nullptr, const_cast<char**>(argv), environ) != 0
            || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("hb-view did not run (Debian libharfbuzz-bin)");
            return;
        }
    }
}
BENCHMARK(BM_HbViewProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
